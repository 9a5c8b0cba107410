// Copyright 2026 The vesk Authors
//
// Builder: turns a resolved, sanitized program into a SPIR-V module, one instruction list per
// section.
//
// The implementation is split by area:
//   builder.cc              construction, the module walk, scopes, statements, functions and
//                           entry points with their execution modes
//   builder_type.cc         types, their decorations, address-space and builtin conversions
//   builder_variable.cc     module-scope and function-scope variables
//   builder_constant.cc     constants, composites, splats and null values
//   builder_expression.cc   loads, identifiers, accessors, unary and binary operators, bitcasts
//   builder_constructor.cc  value constructors and conversions
//   builder_call.cc         call expressions and calls of user functions
//   builder_builtin.cc      builtin calls (GLSL.std.450 and core instructions)
//   builder_texture.cc      texture builtins and sampled images
//   builder_atomic.cc       atomic builtins and the control barrier
//   builder_control_flow.cc if, switch, loop and return statements
//   builder_limits.cc       checks against SPIR-V's limits on instruction size and counts

#ifndef SRC_VESK_WRITER_SPIRV_BUILDER_H_
#define SRC_VESK_WRITER_SPIRV_BUILDER_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/extension.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/call_target.h"
#include "vesk/source.h"
#include "vesk/symbol.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"
#include "vesk/writer/spirv/function.h"
#include "vesk/writer/spirv/module.h"
#include "vesk/writer/spirv/operand_list_key.h"
#include "vesk/writer/spirv/scalar_constant.h"

// Forward declarations
namespace vesk {
class Program;
}  // namespace vesk
namespace vesk::ast {
class AccessorExpression;
class AssignmentStatement;
class BinaryExpression;
class BitcastExpression;
class BlockStatement;
class BreakIfStatement;
class CallExpression;
class Expression;
class Function;
class IdentifierExpression;
class IfStatement;
class IndexAccessorExpression;
class LiteralExpression;
class LoopStatement;
class MemberAccessorExpression;
class ReturnStatement;
class Statement;
class SwitchStatement;
class UnaryOpExpression;
class Variable;
class VariableDeclStatement;
}  // namespace vesk::ast
namespace vesk::constant {
class Value;
}  // namespace vesk::constant
namespace vesk::sem {
class Builtin;
class Call;
class Expression;
class Function;
class Materialize;
class Variable;
}  // namespace vesk::sem
namespace vesk::type {
class Array;
class Manager;
class Matrix;
class Pointer;
class Reference;
class Struct;
class StructMember;
class Texture;
class Type;
class Vector;
}  // namespace vesk::type

namespace vesk::writer::spirv {

/// @returns the GLSL.std.450 instruction of `builtin` chosen by its return type `ret` as written,
/// 0 when it has none
uint32_t GlslStd450InstructionFor(const sem::Builtin* builtin, const type::Type* ret);

/// Fills a SPIR-V module model from a sanitized, resolved program.
class Builder {
  public:
    /// What a `break if` needs of the continuing block being generated.
    struct ContinuingInfo {
        /// Constructor
        /// @param last_statement the last statement of the continuing block
        /// @param loop_header_id the id of the loop header
        /// @param break_target_id the id of the loop's merge block
        ContinuingInfo(const ast::Statement* last_statement,
                       uint32_t loop_header_id,
                       uint32_t break_target_id);

        /// The last statement of the continuing block
        const ast::Statement* last_statement = nullptr;
        /// The id of the loop header
        uint32_t loop_header_id = 0u;
        /// The id of the loop's merge block
        uint32_t break_target_id = 0u;
    };

    /// The instruction that ends a loop's continuing block.
    struct Backedge {
        /// Constructor
        /// @param opcode the opcode
        /// @param operands the operands
        Backedge(uint32_t opcode, OperandList operands);
        /// Copy constructor
        Backedge(const Backedge&);
        /// Move constructor
        Backedge(Backedge&&) noexcept;
        /// Copy assignment
        Backedge& operator=(const Backedge&);
        /// Move assignment
        Backedge& operator=(Backedge&&) noexcept;
        ~Backedge();

        /// The opcode
        uint32_t opcode;
        /// The operands
        OperandList operands;
    };

    /// The working record of an accessor chain.
    struct AccessorInfo {
        /// The id of the value or pointer reached so far
        uint32_t source_id = 0;
        /// Its type; a reference while the chain still addresses memory
        const type::Type* source_type = nullptr;
        /// The indices of the pending OpAccessChain
        utils::Vector<uint32_t, 8> access_chain_indices;
    };

    /// Constructor
    /// @param program the sanitized program
    /// @param zero_initialize_workgroup_memory when true workgroup variables get an
    /// OpConstantNull initializer
    explicit Builder(const Program* program, bool zero_initialize_workgroup_memory = false);
    ~Builder();

    /// Generates the whole module.
    /// @returns true on success; failures are in Diagnostics()
    bool Build();

    /// @returns the diagnostics
    diag::List& Diagnostics() { return builder_.Diagnostics(); }
    /// @returns the diagnostics
    const diag::List& Diagnostics() const { return builder_.Diagnostics(); }
    /// @returns the type manager of the program
    type::Manager& Types() { return builder_.Types(); }
    /// @returns the module
    Module& module() { return module_; }
    /// @returns the module
    const Module& module() const { return module_; }

    /// @returns an integer operand holding a new id
    Operand result_op() { return Operand(module_.NextId()); }

    /// Appends an instruction to the current function.
    /// @returns false (after an internal error) outside a function
    bool push_function_inst(uint32_t opcode, OperandList operands);
    /// Appends an instruction to the current function; its operands are encoded in place,
    /// without an operand list, when the function keeps its body encoded.
    /// @returns false (after an internal error) outside a function
    bool push_function_inst(uint32_t opcode, std::initializer_list<Operand> operands);
    /// Appends an OpVariable to the current function's variables.
    void push_function_var(OperandList operands);
    /// Starts a block with the label `id`.
    /// @returns true on success
    bool GenerateLabel(uint32_t id);
    /// @returns true when the block being filled has no terminator yet
    bool InsideBasicBlock() const;

    /// Records the id of a variable or parameter.
    void RegisterVariable(const sem::Variable* var, uint32_t id);
    /// @returns the id of a variable, or 0 after an internal error
    uint32_t LookupVariableID(const sem::Variable* var);

    /// Opens a block scope: constructions recorded in it are seen only until it is closed.
    void PushScope();
    /// Closes the innermost block scope.
    void PopScope();
    /// @returns the id recorded for the construction of operand list `key` (result id 0), null
    /// when there is none. The module scope sees every module-scope construction; a block sees
    /// its own, those of the blocks that enclose it and the module-scope constructions recorded
    /// before its function started.
    /// @param module_scope looks in the module scope rather than the innermost block
    const uint32_t* FindConstruction(const OperandListKey& key, bool module_scope) const;
    /// Records `id` as the construction of operand list `key` (result id 0).
    /// @param module_scope records it in the module scope rather than the innermost block
    void AddConstruction(OperandListKey key, uint32_t id, bool module_scope);

    // Functions, entry points and extensions
    bool GenerateFunction(const ast::Function* func);
    bool GenerateEntryPoint(const ast::Function* func, uint32_t id);
    bool GenerateExecutionModes(const ast::Function* func, uint32_t id);
    void GenerateExtension(builtin::Extension extension);
    uint32_t GenerateFunctionTypeIfNeeded(const sem::Function* func);
    uint32_t GenerateCallExpression(const ast::CallExpression* expr);
    uint32_t GenerateFunctionCall(const sem::Call* call, const sem::Function* callee);
    uint32_t GenerateBuiltinCall(const sem::Call* call, const sem::Builtin* builtin);
    uint32_t GetGLSLstd450Import();

    // Builtin calls
    /// Writes a texture builtin call; `result_id` holds the call's value afterwards.
    /// @returns true on success
    bool GenerateTextureBuiltin(const sem::Call* call,
                                const sem::Builtin* builtin,
                                Operand result_type,
                                Operand result_id);
    /// @returns the id of an OpSampledImage of `texture` and `sampler`, 0 on failure
    uint32_t GenerateSampledImage(const type::Type* texture_type, Operand texture, Operand sampler);
    /// Writes storageBarrier or workgroupBarrier.
    /// @returns true on success
    bool GenerateControlBarrierBuiltin(const sem::Builtin* builtin);
    /// Writes an atomic builtin call; `result_id` holds the call's value afterwards.
    /// @returns true on success
    bool GenerateAtomicBuiltin(const sem::Call* call,
                               const sem::Builtin* builtin,
                               Operand result_type,
                               Operand result_id);

    // Statements
    bool GenerateStatement(const ast::Statement* stmt);
    bool GenerateAssignStatement(const ast::AssignmentStatement* assign);
    bool GenerateStore(uint32_t to, uint32_t from);
    bool GenerateBreakStatement();
    bool GenerateBreakIfStatement(const ast::BreakIfStatement* stmt);
    bool GenerateContinueStatement();
    bool GenerateDiscardStatement();
    bool GenerateBlockStatement(const ast::BlockStatement* block);
    bool GenerateBlockStatementWithoutScoping(const ast::BlockStatement* block);
    bool GenerateIfStatement(const ast::IfStatement* stmt);
    bool GenerateConditionalBlock(const ast::Expression* cond,
                                  const ast::BlockStatement* true_body,
                                  const ast::Statement* else_stmt);
    bool GenerateSwitchStatement(const ast::SwitchStatement* stmt);
    bool GenerateLoopStatement(const ast::LoopStatement* stmt);
    bool GenerateReturnStatement(const ast::ReturnStatement* stmt);

    // Variables
    bool GenerateGlobalVariable(const ast::Variable* var);
    bool GenerateVariableDeclStatement(const ast::VariableDeclStatement* stmt);
    bool GenerateFunctionVariable(const ast::Variable* var);

    // Expressions
    uint32_t GenerateExpression(const ast::Expression* expr);
    uint32_t GenerateExpression(const sem::Expression* expr);
    uint32_t GenerateLoad(const type::Reference* type, uint32_t id);
    uint32_t GenerateLoadIfNeeded(const type::Type* type, uint32_t id);
    uint32_t GenerateIdentifierExpression(const ast::IdentifierExpression* expr);
    uint32_t GenerateAccessorExpression(const ast::AccessorExpression* expr);
    bool GenerateIndexAccessor(const ast::IndexAccessorExpression* expr, AccessorInfo* info);
    bool GenerateMemberAccessor(const ast::MemberAccessorExpression* expr, AccessorInfo* info);
    uint32_t GenerateValueConstructorOrConversion(const sem::Call* call, const ast::Variable* var);
    uint32_t GenerateCastOrCopyOrPassthrough(const type::Type* to,
                                             const ast::Expression* from,
                                             bool is_global_init);
    uint32_t GenerateConversion(const type::Type* to,
                                const type::Type* from,
                                uint32_t val_id,
                                uint32_t result_type_id,
                                uint32_t result_id);
    uint32_t GenerateValuelessMaterialize(const sem::Materialize* materialize);
    uint32_t GenerateAbstractIntAsFloat(const type::Type* from,
                                        const type::Type* to,
                                        uint32_t id,
                                        const type::Type** written = nullptr);
    bool IsConstructorConst(const ast::Expression* expr);
    uint32_t GenerateConstructorExpression(const ast::Variable* var,
                                           const ast::Expression* initializer);
    uint32_t GenerateUnaryOpExpression(const ast::UnaryOpExpression* expr);
    uint32_t GenerateBitcastExpression(const ast::BitcastExpression* expr);
    uint32_t GenerateBinaryExpression(const ast::BinaryExpression* expr);
    uint32_t GenerateShortCircuitBinaryExpression(const ast::BinaryExpression* expr);
    uint32_t GenerateSplat(uint32_t scalar_id, const type::Type* vec_type);
    uint32_t GenerateMatrixAddOrSub(uint32_t lhs_id,
                                    uint32_t rhs_id,
                                    const type::Matrix* type,
                                    uint32_t op);

    // Types
    uint32_t GenerateTypeIfNeeded(const type::Type* type);
    bool GenerateArrayType(const type::Array* arr, const Operand& result);
    bool GenerateMatrixType(const type::Matrix* mat, const Operand& result);
    bool GeneratePointerType(const type::Pointer* ptr, const Operand& result);
    bool GenerateStructType(const type::Struct* str, const Operand& result);
    uint32_t GenerateStructMember(uint32_t struct_id,
                                  uint32_t idx,
                                  const type::StructMember* member);
    bool GenerateVectorType(const type::Vector* vec, const Operand& result);
    bool GenerateTextureType(const type::Texture* texture, const Operand& result);
    static uint32_t ConvertAddressSpace(builtin::AddressSpace address_space);
    uint32_t ConvertBuiltin(builtin::BuiltinValue builtin, builtin::AddressSpace address_space);
    void AddInterpolationDecorations(uint32_t id,
                                     builtin::InterpolationType type,
                                     builtin::InterpolationSampling sampling);
    uint32_t ConvertTexelFormatToSpv(builtin::TexelFormat format);

    // Constants
    uint32_t GenerateConstantIfNeeded(const ScalarConstant& constant);
    uint32_t GenerateConstantIfNeeded(const constant::Value* constant);
    uint32_t GenerateConstantNullIfNeeded(const type::Type* type);
    uint32_t GenerateConstantVectorSplatIfNeeded(const type::Vector* type, uint32_t value_id);
    uint32_t GenerateLiteralIfNeeded(const ast::LiteralExpression* lit,
                                     const type::Type* type = nullptr);
    const type::Type* WrittenType(const type::Type* type);

  private:
    /// Reports an instruction pushed outside a function.
    void ReportInstructionOutsideFunction(uint32_t opcode);
    // SPIR-V's universal limits that spirv-val enforces and a module of this builder can
    // reach. The resolver already holds the program as written to the limits on structure
    // members, structure depth, parameters and (through the nesting of composite types) access
    // chain indices; the builder checks the sanitized program against them again.
    static constexpr uint32_t kMaxSwitchPairs = 16383;
    static constexpr uint32_t kMaxStructMembers = 16383;
    static constexpr uint32_t kMaxStructDepth = 255;
    static constexpr uint32_t kMaxFunctionParameters = 255;
    static constexpr uint32_t kMaxAccessChainIndices = 255;
    static constexpr uint32_t kMaxGlobalVariables = 65535;
    static constexpr uint32_t kMaxLocalVariables = 524287;
    static constexpr uint32_t kMaxIdBound = 4194303;

    // Limit checks (builder_limits.cc). Each returns true when the module stays within the
    // limit, and otherwise reports an error at `source` and returns false.
    /// Checks the instruction `name` with `operands` against the limits on the length of an
    /// instruction and of its literal strings.
    bool CheckInstruction(const char* name, const OperandList& operands, const Source& source);
    /// Checks `count` against `limit`; the message reads "`what` is `count`, more than the
    /// `limit` allowed". `what` is a string or a function that makes one; it is turned into
    /// text only for the error, so a check within the limit costs one comparison.
    template <typename WHAT>
    bool CheckLimit(uint64_t count, uint32_t limit, WHAT&& what, const Source& source) {
        if (count <= limit) {
            return true;
        }
        if constexpr (std::is_invocable_v<WHAT>) {
            ReportLimit(count, limit, what(), source);
        } else {
            ReportLimit(count, limit, what, source);
        }
        return false;
    }
    /// Reports that `what` is `count`, more than `limit`, at `source`.
    void ReportLimit(uint64_t count, uint32_t limit, const std::string& what, const Source& source);
    /// Checks and then pushes an OpName or OpMemberName.
    bool PushName(uint32_t opcode, OperandList operands, const Source& source);
    /// Checks the id bound that the module has reached after the declaration at `source`.
    bool CheckIdBound(const Source& source);
    /// Checks the nesting depth of `str` and records it for the structures that contain it.
    bool CheckStructDepth(const type::Struct* str, const Source& source);
    /// Checks every instruction of the module for its word count: the last guard before the
    /// module is written.
    bool CheckModuleInstructions();

    uint32_t GenerateCompositeConstant(const constant::Value* constant, uint32_t count);
    const sem::Expression* SemOf(const ast::Expression* expr) const;
    const type::Type* TypeOf(const ast::Expression* expr);

    struct SignatureHasher {
        size_t operator()(const sem::CallTargetSignature& sig) const {
            return static_cast<size_t>(sig.HashCode());
        }
    };
    struct SymbolHasher {
        size_t operator()(const Symbol& sym) const { return static_cast<size_t>(sym.HashCode()); }
    };
    struct IdListHasher {
        size_t operator()(const std::vector<uint32_t>& ids) const;
    };

    /// What the builder reads of the program, read in place, and the parts it adds to: the
    /// types it makes and the diagnostics it reports. The program's semantic table and symbols
    /// are copied only when the builder makes nodes of its own (Builder()), which few programs
    /// need.
    class ProgramParts {
      public:
        explicit ProgramParts(const Program* program);
        ~ProgramParts();
        /// @returns the semantic table
        const sem::Info& Sem() const { return builder_ ? builder_->Sem() : program_->Sem(); }
        /// @returns the program's module
        const ast::Module& AST() const { return program_->AST(); }
        /// @returns the semantic type of `expr`, or null
        const type::Type* TypeOf(const ast::Expression* expr) const {
            return builder_ ? builder_->TypeOf(expr) : program_->TypeOf(expr);
        }
        /// @returns the program's types and those the builder made
        type::Manager& Types() { return builder_ ? builder_->Types() : types_; }
        /// @returns the program's diagnostics and those the builder reported
        diag::List& Diagnostics() { return builder_ ? builder_->Diagnostics() : diagnostics_; }
        /// @returns the program's diagnostics and those the builder reported
        const diag::List& Diagnostics() const {
            return builder_ ? builder_->Diagnostics() : diagnostics_;
        }
        /// @returns a builder that wraps the program, for nodes of the writer's own; made on
        /// the first call, it takes the types and diagnostics gathered so far
        ProgramBuilder* Builder();

      private:
        const Program* const program_;
        type::Manager types_;
        diag::List diagnostics_;
        std::unique_ptr<ProgramBuilder> builder_;
    };

    ProgramParts builder_;
    Module module_;
    Function current_function_;
    uint32_t current_label_id_ = 0;
    utils::Hashmap<const sem::Variable*, uint32_t, 16, utils::AddressHasher> var_to_id_;
    uint32_t glsl_std450_import_id_ = 0;
    std::unordered_map<Symbol, uint32_t, SymbolHasher> func_symbol_to_id_;
    std::unordered_map<sem::CallTargetSignature, uint32_t, SignatureHasher> func_sig_to_id_;
    // OpTypeFunction ids by [return type id, parameter type ids]: signatures that differ in
    // WGSL may map to the same SPIR-V types (both sampler kinds, depth and f32 textures).
    std::unordered_map<std::vector<uint32_t>, uint32_t, IdListHasher> func_type_ids_to_id_;
    utils::Hashmap<const type::Type*, uint32_t, 16, utils::AddressHasher> type_to_id_;
    utils::Hashmap<ScalarConstant, uint32_t, 16, ScalarConstant::Hasher> const_to_id_;
    utils::Hashmap<const type::Type*, uint32_t, 8, utils::AddressHasher> const_null_to_id_;
    utils::Hashmap<uint64_t, uint32_t, 4> const_splat_to_id_;
    utils::Hashmap<const type::Type*, uint32_t, 4, utils::AddressHasher>
        texture_type_to_sampled_image_type_id_;
    // Module-scope constructions with the number recorded before each one.
    struct ModuleConstruction {
        uint32_t id = 0;
        uint32_t order = 0;
    };
    std::unordered_map<OperandListKey, ModuleConstruction, OperandListKey::Hasher>
        module_constructions_;
    // The constructions of the open block scopes, the keys in the order they were recorded
    // (for PopScope to remove them), and where each open scope starts in that order.
    std::unordered_map<OperandListKey, uint32_t, OperandListKey::Hasher> block_constructions_;
    std::vector<const OperandListKey*> block_construction_keys_;
    std::vector<size_t> scope_starts_;
    // The number of module-scope constructions the open function's blocks see.
    size_t visible_module_constructions_ = 0;
    std::vector<uint32_t> merge_stack_;
    std::vector<uint32_t> continue_stack_;
    bool zero_initialize_workgroup_memory_ = false;
    std::vector<ContinuingInfo> continuing_stack_;
    std::vector<Backedge> backedge_stack_;
    // Where the constant being generated comes from, for the errors of its instructions.
    Source constant_source_;
    // The expressions under a materialization without value that are being generated: their
    // type is their own, not the materialized one (see GenerateValuelessMaterialize()).
    std::vector<const ast::Expression*> unmaterialized_;
    // The structure nesting depth of each structure type generated so far.
    std::unordered_map<const type::Struct*, uint32_t> struct_depths_;
    uint64_t global_variable_count_ = 0;
    uint64_t local_variable_count_ = 0;
};

}  // namespace vesk::writer::spirv

#endif  // SRC_VESK_WRITER_SPIRV_BUILDER_H_
