// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_BLOCK_INFO_H_
#define SRC_VESK_READER_SPIRV_BLOCK_INFO_H_

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/reader/spirv/typed_expression.h"
#include "vesk/utils/vector.h"

namespace spvtools::opt {
class BasicBlock;
class Instruction;
}  // namespace spvtools::opt

namespace vesk::reader::spirv {

struct Construct;

/// The position of a block that the structured order does not reach
constexpr uint32_t kInvalidBlockPos = ~0u;

/// The kind of a control-flow edge between two blocks
enum class CfgEdgeKind : uint32_t {
    /// To a block at the same or an earlier position: a loop's back edge
    kBack = 0,
    /// To the merge block of the innermost enclosing switch, no loop in between
    kSwitchBreak = 1,
    /// To the merge block of the innermost enclosing loop, no switch in between
    kLoopBreak = 2,
    /// From a loop body to the continue target of the innermost enclosing loop
    kLoopContinue = 3,
    /// To the merge block of the innermost enclosing if-selection
    kIfBreak = 4,
    /// From a switch clause to another case or default target of the same switch
    kCaseFallThrough = 5,
    /// Any other edge to a later block
    kForward = 6,
};

/// @param kind an edge kind
/// @returns the name of the kind, such as "LoopBreak"
const char* ToString(CfgEdgeKind kind);

/// A phi state assignment at the end of a block
struct PhiWrite {
    /// The phi whose state variable is assigned
    uint32_t phi_id = 0;
    /// The value assigned
    uint32_t value_id = 0;
};

/// What the function emitter records about one basic block.
struct BlockInfo {
    /// Constructor
    /// @param block the block
    explicit BlockInfo(const spvtools::opt::BasicBlock& block);
    /// Destructor
    ~BlockInfo();

    BlockInfo(const BlockInfo&) = delete;
    BlockInfo& operator=(const BlockInfo&) = delete;

    /// The block itself
    const spvtools::opt::BasicBlock* spirv_block;
    /// The block's label id
    uint32_t id = 0;
    /// The position in the structured block order; kInvalidBlockPos when unreached
    uint32_t order_pos = kInvalidBlockPos;
    /// For a header block: the merge block it declares
    uint32_t merge_id = 0;
    /// For a loop header: the continue target it declares
    uint32_t continue_id = 0;
    /// For a merge block: the header that declares it
    uint32_t merge_header_id = 0;
    /// For a continue target: the loop header that declares it
    uint32_t continue_header_id = 0;
    /// The block is its own continue target, so the continue construct is the whole loop
    bool continue_is_whole_loop = false;
    /// The innermost construct containing the block
    const Construct* construct = nullptr;
    /// The kind of the edge to each successor
    std::unordered_map<uint32_t, CfgEdgeKind> edge_kind;
    /// The switch for which this block is a case target
    const Construct* case_of_switch = nullptr;
    /// The switch for which this block is the default target
    const Construct* default_of_switch = nullptr;
    /// The block is the default target and also the end of that switch
    bool default_is_switch_merge = false;
    /// The case values that lead to this block; present for case targets
    std::optional<utils::Vector<uint64_t, 4>> case_literals;
    /// For an if-selection header: the kind of the edge to the true target
    CfgEdgeKind true_edge_kind = CfgEdgeKind::kForward;
    /// For an if-selection header: the kind of the edge to the false target
    CfgEdgeKind false_edge_kind = CfgEdgeKind::kForward;
    /// For an if-selection header: the true target when it lies inside the selection
    uint32_t then_head = 0;
    /// For an if-selection header: the false target when it lies inside the selection
    uint32_t else_head = 0;
    /// For an if-selection header: the block inside the selection where both clauses meet
    uint32_t premerge_head = 0;
    /// For an if-selection header: the name of its flow-guard variable; empty for none
    std::string guard_var_name;
    /// Ids whose hoisted variable is declared at the start of this block
    utils::Vector<uint32_t, 4> hoisted_def_ids;
    /// Phi state assignments at the end of this block
    utils::Vector<PhiWrite, 4> phi_writes;
    /// Phis whose state variable is declared in this block
    utils::Vector<uint32_t, 4> phi_vars_declared_here;
};

/// The address space and access of a pointer value
struct PointerInfo {
    /// The address space; undefined when not set
    builtin::AddressSpace address_space = builtin::AddressSpace::kUndefined;
    /// The access; undefined when not set
    builtin::Access access = builtin::Access::kUndefined;
};

/// Why a definition is not emitted as such
enum class Omission : uint32_t {
    /// Emitted
    kKeep = 0,
    /// An image, sampler or sampled-image value, or a pointer to one
    kOpaqueHandle = 1,
    /// A pointer whose expression is substituted at its uses
    kSunkPointer = 2,
    /// The PointSize builtin variable, or a pointer into it
    kPointSizePointer = 3,
    /// A value loaded from PointSize
    kPointSizeValue = 4,
    /// The SampleMask input variable
    kSampleMaskInPointer = 5,
    /// The SampleMask output variable
    kSampleMaskOutPointer = 6,
    /// A value that no instruction reads: an undefined pointer left behind by an optimizer
    kUnread = 7,
};

/// What the function emitter records about one definition.
struct DefInfo {
    /// Use facts of a value defined inside the function
    struct LocalInfo {
        /// The position of the defining block
        uint32_t def_block_pos = 0;
        /// The number of uses
        uint32_t use_count = 0;
        /// The position of the first using block
        uint32_t first_use_pos = kInvalidBlockPos;
        /// The position of the last using block
        uint32_t last_use_pos = 0;
        /// Used in a block of another construct than the defining block's
        bool used_outside_construct = false;
        /// The definition is an OpPhi
        bool is_phi = false;
    };

    /// Constructor
    /// @param index the registration index
    /// @param def_inst the defining instruction
    DefInfo(size_t index, const spvtools::opt::Instruction& def_inst);
    /// Destructor
    ~DefInfo();

    DefInfo(const DefInfo&) = delete;
    DefInfo& operator=(const DefInfo&) = delete;

    /// The registration order
    size_t def_index;
    /// The defining instruction
    const spvtools::opt::Instruction* inst;
    /// Use facts; present for definitions inside blocks
    std::optional<LocalInfo> local;
    /// The value must be bound to a named `let`
    bool needs_named_let = false;
    /// The value lives in a `var` declared in an enclosing header block
    bool needs_hoisted_var = false;
    /// An access chain, or a copy of a pointer, used outside the construct that defines it: its
    /// expression is formed where it is defined and written out again at each use, as for
    /// kSunkPointer
    bool sink_to_uses = false;
    /// For kSunkPointer: the expression that stands for the pointer
    TypedExpression sunk_pointer_expr;
    /// Address space and access of a pointer-typed value
    PointerInfo pointer_info;
    /// Why the definition is not emitted as such
    Omission omission = Omission::kKeep;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_BLOCK_INFO_H_
