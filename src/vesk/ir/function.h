// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_FUNCTION_H_
#define SRC_VESK_IR_FUNCTION_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "vesk/ir/flow_node.h"
#include "vesk/symbol.h"

// Forward declarations
namespace vesk::type {
class Type;
}  // namespace vesk::type
namespace vesk::utils {
class StringStream;
}  // namespace vesk::utils

namespace vesk::ir {

class Block;
class FunctionTerminator;

/// Function is a function of the module: the root of its flow graph.
class Function final : public utils::Castable<Function, FlowNode> {
  public:
    /// The pipeline stage of an entry point. The values are fixed.
    enum class PipelineStage : uint32_t {
        kUndefined = 0,
        kCompute = 1,
        kFragment = 2,
        kVertex = 3,
    };

    /// An attribute of the return value. The values are fixed.
    enum class ReturnAttribute : uint32_t {
        kNone = 0,
        kLocation = 1,
        kPosition = 2,
        kFragDepth = 3,
        kSampleMask = 4,
        kInvariant = 5,
    };

    Function();
    ~Function() override;

    /// The function's name in the module's symbol table; invalid until set
    Symbol name;
    /// The pipeline stage; kUndefined for a function that is not an entry point
    PipelineStage pipeline_stage = PipelineStage::kUndefined;
    /// The workgroup size (x, y, z) of a compute entry point
    std::optional<std::array<uint32_t, 3>> workgroup_size;
    /// The return type, or null until set
    const type::Type* return_type = nullptr;
    /// The attributes of the return value
    utils::Vector<ReturnAttribute, 1> return_attributes;
    /// The location of the return value
    std::optional<uint32_t> return_location;
    /// The number of parameters the function declares. The IR does not hold the parameters
    /// themselves yet, so whatever writes a function with any must refuse it rather than leave
    /// them out of its signature.
    size_t parameter_count = 0;
    /// The entry block
    Block* start_target = nullptr;
    /// The exit node
    FunctionTerminator* end_target = nullptr;
};

/// Writes "compute", "fragment" or "vertex", or "<unknown>" for any other value.
/// @param out the stream
/// @param value the pipeline stage
/// @returns `out`
utils::StringStream& operator<<(utils::StringStream& out, Function::PipelineStage value);

/// Writes "location", "position", "frag_depth", "sample_mask" or "invariant", or "<unknown>"
/// for any other value.
/// @param out the stream
/// @param value the return attribute
/// @returns `out`
utils::StringStream& operator<<(utils::StringStream& out, Function::ReturnAttribute value);

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_FUNCTION_H_
