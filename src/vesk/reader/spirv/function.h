// Copyright 2026 The vesk Authors
//
// FunctionEmitter: translates the body of one SPIR-V function into WGSL statements.
//
// The implementation is split by area:
//   function.cc         construction, the body passes, block and definition lookup, the
//                       statement stack and guards
//   function_cfg.cc     control-flow analysis: block order, merge declarations, constructs,
//                       switch cases, edge kinds
//   function_defs.cc    definition analysis: which values stay expressions, become `let`s or
//                       hoisted `var`s; phi state variables
//   function_emit.cc    statement emission: the walk over the blocks and the structured
//                       statements they open
//   function_values.cc  instruction statements, value lookup and block bodies
//   function_expr.cc    arithmetic, comparisons, logic, shifts, conversions, selection and
//                       composite construction
//   function_access.cc  access chains, composite extracts and inserts, shuffles and swizzles
//   function_calls.cc   atomics, barriers, function calls and core builtin calls
//   function_glsl.cc    GLSL.std.450 extended instructions
//   function_image.cc   image instructions and the operands of the texture builtins
//   function_entry.cc   the entry-point wrapper and the flattening of pipeline inputs and outputs
//   function_fold.cc    constant evaluation of the expressions made; those WGSL would refuse
//                       to evaluate are kept at run time
//   function_uniform_builtins.cc  the workgroup id and number of workgroups, passed in as
//                       parameters

#ifndef SRC_VESK_READER_SPIRV_FUNCTION_H_
#define SRC_VESK_READER_SPIRV_FUNCTION_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vesk/builtin/function.h"
#include "vesk/reader/spirv/block_info.h"
#include "vesk/reader/spirv/construct.h"
#include "vesk/reader/spirv/statement_builder.h"
#include "vesk/reader/spirv/typed_expression.h"
#include "vesk/source.h"
#include "vesk/symbol.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"

namespace spvtools::opt {
class BasicBlock;
class Function;
class Instruction;
class IRContext;
namespace analysis {
class ConstantManager;
class DefUseManager;
class TypeManager;
}  // namespace analysis
}  // namespace spvtools::opt

namespace vesk {
class ProgramBuilder;
}  // namespace vesk
namespace vesk::ast {
class Attribute;
class BlockStatement;
class Expression;
class Identifier;
class Let;
class Parameter;
class Statement;
class StructMember;
class Var;
}  // namespace vesk::ast

namespace vesk::reader::spirv {

class FailureStream;
class Namer;
class ParserImpl;
class ParserTypeStore;
class Texture;
class Type;
struct Attributes;
struct EntryPointRecord;

/// The deepest statement nesting the resolver accepts: a function body counts 1, and each
/// statement, block, clause and else part one more than the statement that holds it.
inline constexpr uint32_t kMaxStatementDepth = 127;

/// @param body a function body
/// @returns the depth of its deepest statement, counted as the resolver counts it; the count
/// stops once it passes kMaxStatementDepth
uint32_t StatementDepth(const ast::BlockStatement* body);

/// The declaration of a function, as the emitter makes it.
struct FunctionDeclaration {
    /// Constructor
    FunctionDeclaration();
    /// Destructor
    ~FunctionDeclaration();

    /// The source; left empty
    Source source;
    /// The function's name
    std::string name;
    /// The parameters
    utils::Vector<const ast::Parameter*, 8> params;
    /// The return type
    const Type* return_type = nullptr;
    /// The attributes; left empty
    utils::Vector<const ast::Attribute*, 8> attributes;
};

/// Translates one SPIR-V function into the parser's program builder. One emitter serves one
/// translation of a function: an entry-point function is translated once per entry point.
///
/// The translation is a fixed sequence of passes (RunBodyPasses): the first nine analyse the
/// control flow (blocks, merges, the structured block order, constructs, switch cases, edge
/// kinds and if-clause heads); the rest decide how values are defined and emit the statements.
class FunctionEmitter {
  public:
    /// Constructor
    /// @param pi the parser; it and its builder outlive the emitter
    /// @param function the function to translate
    /// @param ep_info the entry point the function implements, or null for a plain function
    FunctionEmitter(ParserImpl* pi,
                    const spvtools::opt::Function& function,
                    const EntryPointRecord* ep_info);
    /// Constructor for a plain function
    /// @param pi the parser
    /// @param function the function to translate
    FunctionEmitter(ParserImpl* pi, const spvtools::opt::Function& function);
    /// Move constructor: takes the parser, the function and the entry point; the records start
    /// empty
    /// @param other the emitter moved from
    FunctionEmitter(FunctionEmitter&& other);
    /// Destructor: releases the emitter's own state; the parser is untouched
    ~FunctionEmitter();

    FunctionEmitter(const FunctionEmitter&) = delete;
    FunctionEmitter& operator=(const FunctionEmitter&) = delete;
    FunctionEmitter& operator=(FunctionEmitter&&) = delete;

    /// Emits the function.
    /// @returns false when the parse has already failed or the translation fails; true for a
    /// function without a body
    bool EmitFunction();

    /// Fills a declaration from the function's name, return type and parameters.
    /// @param decl the declaration to fill
    /// @returns true on success
    bool ParseFunctionDeclaration(FunctionDeclaration* decl);

    /// Adds the entry point's own function: it takes the pipeline inputs as parameters, copies
    /// them into their private variables, calls the inner function and returns the pipeline
    /// outputs in a structure. Aggregates are flattened into scalars and vectors.
    /// @returns true with the function added to the module; false after a failure
    bool EmitEntryPointWrapper();
    /// Flattens (part of) a pipeline input into parameters and copies into its variable.
    /// @param var_name the private variable's name
    /// @param var_type the variable's store type
    /// @param attributes the attributes of the next parameter; locations advance
    /// @param index_path the indices from the variable down to `part_type`
    /// @param part_type the type of the part to flatten
    /// @param required_type the type WGSL demands for a builtin, else the store type
    /// @param params receives the parameters
    /// @param statements receives the copies
    /// @returns true on success
    bool FlattenPipelineInput(std::string var_name,
                              const Type* var_type,
                              Attributes* attributes,
                              utils::Vector<int, 8> index_path,
                              const Type* part_type,
                              const Type* required_type,
                              utils::Vector<const ast::Parameter*, 8>* params,
                              utils::Vector<const ast::Statement*, 8>* statements);
    /// Flattens (part of) a pipeline output into structure members and their values.
    /// @param var_name the private variable's name
    /// @param var_type the variable's store type
    /// @param attributes the attributes of the next member; locations advance
    /// @param index_path the indices from the variable down to `part_type`
    /// @param part_type the type of the part to flatten
    /// @param required_type the type WGSL demands for a builtin, else the store type
    /// @param members receives the members
    /// @param values receives the members' values
    /// @returns true on success
    bool FlattenPipelineOutput(std::string var_name,
                               const Type* var_type,
                               Attributes* attributes,
                               utils::Vector<int, 8> index_path,
                               const Type* part_type,
                               const Type* required_type,
                               utils::Vector<const ast::StructMember*, 8>* members,
                               utils::Vector<const ast::Expression*, 8>* values);
    /// Receives each scalar or vector part of a flattened pipeline variable: its attributes, the
    /// indices from the variable down to it, and its type.
    using FlattenedPartHandler =
        std::function<void(const Attributes&, const utils::Vector<int, 8>&, const Type*)>;
    /// Walks a pipeline variable's type down to its scalar and vector parts, giving struct
    /// members their interpolation attributes and advancing locations from part to part.
    /// @param var_name the private variable's name
    /// @param var_type the variable's store type
    /// @param attributes the attributes of the next part; locations advance
    /// @param index_path the indices from the variable down to `part_type`
    /// @param part_type the type of the part to flatten
    /// @param handle_part called for each scalar or vector part
    /// @returns true on success
    bool FlattenPipelineParts(const std::string& var_name,
                              const Type* var_type,
                              Attributes* attributes,
                              utils::Vector<int, 8> index_path,
                              const Type* part_type,
                              const FlattenedPartHandler& handle_part);
    /// Replaces every location attribute of the list by one for the next location.
    /// @param attributes the attributes
    void AdvanceLocation(Attributes* attributes);
    /// @param var an OpVariable
    /// @returns the reader type of the variable's pointee, or null after a failure
    const Type* StoreTypeOfVariable(const spvtools::opt::Instruction* var);

    /// Runs the passes and builds the function body.
    /// @returns the body, or null on failure
    const ast::BlockStatement* BuildFunctionBody();

    /// Runs the analysis and emission passes in order, stopping at the first failure.
    /// @returns true on success
    bool RunBodyPasses();

    /// Step 1: makes a BlockInfo for every block.
    void RegisterBlocks();
    /// Step 2: every block has a terminator, and no branch leaves the function or enters its
    /// entry block.
    /// @returns true on success
    bool TerminatorsAreValid();
    /// Step 3: records the merge and continue declarations of the headers.
    /// @returns true on success
    bool RegisterMerges();
    /// Step 4: computes the structured block order.
    void ComputeBlockOrder();
    /// Step 5: headers come before their continue targets, which come before their merges.
    /// @returns true on success
    bool CheckHeaderOrder();
    /// Step 6: makes the constructs and gives every block its innermost construct.
    /// @returns true on success
    bool LabelControlFlowConstructs();
    /// Step 7: records the case and default targets of every switch.
    /// @returns true on success
    bool FindSwitchCaseHeads();
    /// Step 8: gives every edge a kind and names the flow guards.
    /// @returns true on success
    bool ClassifyCFGEdges();
    /// Step 9: finds the then, else and premerge heads of every if-selection.
    /// @returns true on success
    bool FindIfClauseHeads();

    /// Step 10: registers the module-scope built-in variables that are translated specially and
    /// that the function names in an operand.
    /// @returns true on success
    bool RegisterSpecialBuiltins();
    /// Step 11: registers every value defined in an ordered block.
    /// @returns true on success
    bool RegisterLocalDefinitions();
    /// Step 12: records the uses of every value and decides which values need a named `let` or
    /// a hoisted `var`; declares the phis' state variables and records the writes to them.
    void FindValuesNeedingNamedOrHoistedDefinition();
    /// Counts a use of `id` in a block.
    /// @param id a result id
    /// @param using_block the block of the use
    void RecordUse(uint32_t id, const BlockInfo& using_block);
    /// @param id the id of a pointer value
    /// @returns the address space and access of the memory it points into
    PointerInfo PointerInfoOf(uint32_t id) const;
    /// @param inst an OpVariable or OpFunctionParameter
    /// @returns the address space and access of the memory it declares
    PointerInfo PointerInfoOfDeclaration(const spvtools::opt::Instruction& inst) const;

    /// Step 13: declares the function-scope variables.
    /// @returns true on success
    bool EmitFunctionScopeVariables();
    // (function_uniform_builtins.cc)
    /// @returns the ids of the WorkgroupId and NumWorkgroups Input variables that the function
    /// reads, itself or through the functions it calls, in id order
    std::vector<uint32_t> UniformBuiltinInputsUsed() const;
    /// Adds a parameter of the translated function for each of UniformBuiltinInputsUsed(), and
    /// records it in `uniform_builtin_inputs_`.
    /// @param params the parameters
    /// @returns false after a failure
    bool AddUniformBuiltinParameters(utils::Vector<const ast::Parameter*, 8>* params);
    /// @param statements the statements of an entry-point wrapper that copy its parameters into
    /// the variables standing for the Input variables
    /// @returns the arguments of the wrapper's call of the translated function: for each of
    /// UniformBuiltinInputsUsed(), the value the wrapper copies into its variable
    utils::Vector<const ast::Expression*, 2> UniformBuiltinArguments(
        const utils::Vector<const ast::Statement*, 8>& statements);
    /// @param callee_id the id of a function this function calls
    /// @returns the arguments of the call for the callee's uniform built-in inputs: this
    /// function's own values of them; empty after a failure
    utils::Vector<const ast::Expression*, 2> UniformBuiltinCallArguments(uint32_t callee_id);
    /// @returns `return` with the zero value of the function's return type, or without value
    /// for a function that returns none; null after a failure
    const ast::Statement* MakeZeroReturn();
    /// Appends the statements of an OpKill: the kill flag set where a caller or a later check
    /// reads it, `discard`, and what ends the invocation there (EndKilledInvocation).
    /// @returns true on success
    bool EmitKill();
    /// How a killed invocation leaves a frame of the statement stack
    enum class KillExit {
        /// `return`: no continuing block encloses the frame
        kReturn,
        /// `break`: the innermost loop or switch around the frame is a loop body
        kBreak,
        /// the rest of the frame is skipped, for a continuing block (left by its `break if`) or
        /// a switch case encloses it
        kGuard,
    };
    /// @param index a position in the statement stack
    /// @returns how a killed invocation leaves the frame at `index`
    KillExit KillExitAt(size_t index) const;
    /// After an OpKill, or a call of a function that may kill, makes sure that nothing after
    /// it runs: the top frame is left at once, and each frame below whose later statements
    /// could run next is left when it is on top of the stack again. A continuing block
    /// killed in is left by its `break if`, and a `return` follows its loop.
    /// @param killed_here true where the invocation is killed for certain: after an OpKill, or
    /// a call of a function that may kill and never returns; false after a call that may kill
    /// @returns true on success
    bool EndKilledInvocation(bool killed_here);
    /// Appends to the top frame what leaves it once the invocation is killed.
    /// @param killed_here true where the invocation is killed for certain: the kill flag is not
    /// tested, and what would be skipped is left out
    /// @returns true on success
    bool EmitKillExit(bool killed_here);
    /// @returns the kill flag as a value: the entry point's own variable, or what the kill
    /// parameter of another function points to
    const ast::Expression* KillFlag();
    /// @returns the argument for the kill parameter of a callee
    const ast::Expression* KillFlagArgument();
    /// Step 14: emits every block in block order.
    /// @returns true on success
    bool EmitBodyStatements();
    /// Closes the frames that end at a block, opens the statements its constructs start, and
    /// emits its body and terminator.
    /// @param block_info the block
    /// @returns true on success
    bool EmitBlock(const BlockInfo& block_info);
    /// Opens a `loop`.
    /// @param construct the loop construct, or a continue construct that is the whole loop
    /// @returns true on success
    bool EmitLoopStart(const Construct* construct);
    /// Opens the `continuing` block of the loop just closed.
    /// @param construct the continue construct
    /// @returns true on success
    bool EmitContinuingStart(const Construct* construct);
    /// Opens an `if` at an if-selection header.
    /// @param block_info the header
    /// @returns true on success
    bool EmitIfStart(const BlockInfo& block_info);
    /// Opens a `switch` at a switch-selection header.
    /// @param block_info the header
    /// @returns true on success
    bool EmitSwitchStart(const BlockInfo& block_info);
    /// Emits the statements of a block's terminator.
    /// @param block_info the block
    /// @returns true on success
    bool EmitTerminator(const BlockInfo& block_info);
    /// @param src_info the source block
    /// @param dest_info the destination block
    /// @param flow_guard_name receives the guard assigned by the statement; may be null
    /// @returns the statement the edge becomes, or null when it needs none
    const ast::Statement* MakeBranchStatement(const BlockInfo& src_info,
                                              const BlockInfo& dest_info,
                                              std::string* flow_guard_name);
    /// @param condition the condition
    /// @param then_stmt the statement of the then block, or null
    /// @param else_stmt the statement of the else block, or null
    /// @returns `if (condition) {then} else {else}`, or null when both statements are null
    const ast::Statement* MakeBranchIf(const ast::Expression* condition,
                                       const ast::Statement* then_stmt,
                                       const ast::Statement* else_stmt);
    /// Emits the hoisted variables declared in a block, its instructions and its phi writes,
    /// once.
    /// @param block_info the block
    /// @param already_emitted the block's emitted flag
    /// @returns true on success
    bool EmitBlockBody(const BlockInfo& block_info, bool* already_emitted);
    /// Emits the writes of a block into its successors' phi variables, as one parallel copy.
    /// @param block_info the block
    /// @returns true on success
    bool EmitPhiWrites(const BlockInfo& block_info);
    /// A conditional branch that both ends an iteration of a loop (the back edge) and leaves
    /// that loop.
    struct IterationExit {
        /// The branch's condition
        uint32_t condition_id = 0;
        /// The loop header, target of the back edge
        uint32_t header_id = 0;
        /// True when the back edge is the branch's true target
        bool back_on_true = false;
    };
    /// @param block_info a block
    /// @returns the block's terminator as an iteration exit, or nothing when it is none
    std::optional<IterationExit> IterationExitOf(const BlockInfo& block_info) const;
    /// @param phi_id a phi of loop header `header`
    /// @param header the loop header
    /// @returns true when the phi's value is read outside the loop, after it has been left
    bool IsReadAfterLoop(uint32_t phi_id, const BlockInfo& header) const;
    /// Selects the phi writes of a block whose phi variable is read at all, in the order the phis
    /// are defined.
    /// @param block_info the block
    /// @returns the writes to emit
    std::vector<PhiWrite> LivePhiWrites(const BlockInfo& block_info) const;
    /// Moves the writes into phis of loop header `header` that are read after the loop behind
    /// the other writes, keeping the order within each group.
    /// @param header the loop header the block's back edge goes to
    /// @param writes the writes, reordered in place
    /// @returns the index of the first write kept for the back edge alone
    size_t MoveBackEdgeOnlyWritesLast(const BlockInfo& header, std::vector<PhiWrite>* writes) const;
    /// Binds the condition of a block's iteration exit to a `let` ahead of the phi writes when
    /// the writes would change it or it is read twice, and records the name in
    /// `bound_conditions_`.
    /// @param block_info the block
    /// @param exit the block's iteration exit
    /// @param writes the block's phi writes
    /// @param first_back_edge_only the index of the first write kept for the back edge alone
    /// @returns true on success
    bool BindIterationExitCondition(const BlockInfo& block_info,
                                    const IterationExit& exit,
                                    const std::vector<PhiWrite>& writes,
                                    size_t first_back_edge_only);
    /// Emits a `let` copy of each phi variable that is written and also read as the value of
    /// one of the writes, so that the read sees the value from before the writes.
    /// @param block_info the block
    /// @param writes the block's phi writes
    /// @returns the copies, by phi id
    utils::Hashmap<uint32_t, Symbol, 8> CopyPhisReadByWrites(const BlockInfo& block_info,
                                                             const std::vector<PhiWrite>& writes);
    /// Makes the value of each phi write, binding to a `let` each value that reads a phi
    /// variable an earlier write replaces.
    /// @param block_info the block
    /// @param writes the block's phi writes
    /// @param copies the copies of phi variables, by phi id
    /// @param values_in receives the value of each write, in the order of `writes`
    /// @returns true on success
    bool PhiWriteValues(const BlockInfo& block_info,
                        const std::vector<PhiWrite>& writes,
                        const utils::Hashmap<uint32_t, Symbol, 8>& copies,
                        std::vector<const ast::Expression*>* values_in);
    /// Emits the assignments of the phi writes, those kept for the back edge alone inside an
    /// `if` on the iteration exit's condition.
    /// @param block_info the block
    /// @param exit the block's iteration exit, if any
    /// @param writes the block's phi writes
    /// @param values_in the value of each write
    /// @param first_back_edge_only the index of the first write kept for the back edge alone
    /// @returns true on success
    bool EmitPhiAssignments(const BlockInfo& block_info,
                            const std::optional<IterationExit>& exit,
                            const std::vector<PhiWrite>& writes,
                            const std::vector<const ast::Expression*>& values_in,
                            size_t first_back_edge_only);
    /// Emits one instruction of a block.
    /// @param inst the instruction
    /// @returns true on success
    bool EmitInstruction(const spvtools::opt::Instruction& inst);
    /// Declares an instruction's result as a `let`.
    /// @returns true on success
    bool EmitLetDefinition(const spvtools::opt::Instruction& inst, TypedExpression value);
    /// Writes an instruction's result to its hoisted variable, when it has one.
    /// @returns true when the write was made
    bool AssignHoistedVariable(const spvtools::opt::Instruction& inst, TypedExpression value);
    /// Writes to the hoisted variable, or else declares a `let`.
    /// @returns true on success
    bool EmitDefinitionOrHoistedWrite(const spvtools::opt::Instruction& inst,
                                      TypedExpression value);
    /// @param id an id
    /// @returns the expression that stands for the id at its use
    TypedExpression ValueForId(uint32_t id);
    /// @returns the address of a reference value
    TypedExpression AddressOf(const TypedExpression& value);
    /// @returns the address of a reference value when `inst` makes a pointer; else `value`
    TypedExpression AddressOfIfPointerResult(const TypedExpression& value,
                                             const spvtools::opt::Instruction* inst);
    /// @returns `type` with the address space and access recorded for `id`
    const Type* ApplyPointerInfo(const Type* type, uint32_t id);

    /// @param first_pos a block position
    /// @param last_pos a block position, not before first_pos
    /// @returns the innermost construct whose scope covers both positions
    const Construct* EnclosingScopeOf(uint32_t first_pos, uint32_t last_pos) const;
    /// @param construct a construct, or null
    /// @returns the header record of the construct that a break out of `construct` leaves: the
    /// header of a loop or switch, the loop header of a continue construct; otherwise null
    BlockInfo* BreakableHeaderInfo(const Construct* construct) const;
    /// @param construct a construct, or null
    /// @returns the loop construct that owns a continue construct, or null
    const Construct* LoopOfContinueConstruct(const Construct* construct) const;

    /// @param id a block id
    /// @returns the block's record, or null
    BlockInfo* GetBlockInfo(uint32_t id) const;
    /// @param id a result id
    /// @returns the definition's record, or null
    DefInfo* GetDefInfo(uint32_t id) const;
    /// @param id a result id
    /// @returns why the definition is not emitted as such; kKeep when it has no record
    Omission OmissionOf(uint32_t id) const;

    /// @returns the block ids in structured order
    const std::vector<uint32_t>& block_order() const { return block_order_; }
    /// @returns the constructs, enclosing ones first
    const utils::Vector<std::unique_ptr<Construct>, 8>& constructs() const { return constructs_; }

    /// Pushes a frame on the statement stack.
    /// @param construct the construct whose statements the frame gathers
    /// @param end_id the block at which the frame is finished
    /// @param handler called with the finished list; may be empty
    void PushStatementFrame(const Construct* construct, uint32_t end_id, CompletionHandler handler);
    /// Adds a statement to the top frame. Null adds nothing.
    /// @param statement the statement
    /// @returns `statement`
    const ast::Statement* AppendStatement(const ast::Statement* statement);
    /// @returns the last statement of the top frame
    const ast::Statement* LastStatement();
    /// Makes a placeholder, adds it to the top frame, which owns it.
    /// @param args the placeholder's constructor arguments
    /// @returns the placeholder; valid while the frame exists
    template <typename T, typename... ARGS>
    T* AppendStatementBuilder(ARGS&&... args) {
        AssertStackNotEmpty();
        auto builder = std::make_unique<T>(std::forward<ARGS>(args)...);
        T* result = builder.get();
        statements_stack_.Back().AddBuilder(std::move(builder));
        return result;
    }
    /// Opens `if (guard_name) {` in the top frame, closed at block `end_id`.
    /// @param guard_name the guard variable
    /// @param end_id the block that ends the guarded statements
    void PushGuard(const std::string& guard_name, uint32_t end_id);
    /// Opens `if (true) {` in the top frame, closed at block `end_id`.
    /// @param end_id the block that ends the guarded statements
    void PushTrueGuard(uint32_t end_id);
    /// Opens `if (condition) {` in the top frame, closed at block `end_id`.
    /// @param condition the condition
    /// @param end_id the block that ends the guarded statements
    /// @returns the placeholder of the if statement
    IfStatementBuilder* PushConditionGuard(const ast::Expression* condition, uint32_t end_id);
    /// Finalizes the bottom frame.
    /// @returns a copy of its statements
    StatementList FunctionBodyStatements();
    /// @returns the statement stack
    utils::Vector<StatementFrame, 8>& statements_stack() { return statements_stack_; }

    // ---- Value expressions, access chains, composites, GLSL.std.450 ------------------------
    // (function_expr.cc, function_access.cc, function_glsl.cc)

    /// Translates an instruction that computes a value without side effects.
    /// @returns the value, or an empty expression when the opcode is not translated here or
    /// after a failure
    TypedExpression TranslateValueInstruction(const spvtools::opt::Instruction& inst);
    /// @returns the value of in-operand `operand_index` of `inst`, with the signedness the
    /// opcode requires; empty when the value cannot be made
    TypedExpression OperandValue(const spvtools::opt::Instruction& inst, uint32_t operand_index);
    /// @returns `value` converted (a value conversion, not a bitcast) to the signed integer type
    /// of its shape when it is a u32 scalar or vector; any other value unchanged
    TypedExpression AsSignedIfUnsigned(TypedExpression value);
    /// @returns true when `id` is a declared float constant equal to 1.0
    bool IsFloatOneConstant(uint32_t id);
    /// @returns the translation of an OpOuterProduct
    TypedExpression TranslateOuterProduct(const spvtools::opt::Instruction& inst);
    /// @returns the translation of an OpFMod: x - y * floor(x / y)
    TypedExpression TranslateFloatModulo(const spvtools::opt::Instruction& inst);
    /// @returns the packed 4x8-bit integer dot product `inst` (OpSDot, OpUDot, OpSUDot and
    /// their saturating accumulations) of result type `result_type`, or a failure for another
    /// operand form
    TypedExpression TranslateIntegerDot(const spvtools::opt::Instruction& inst,
                                        const Type* result_type);
    /// @returns the translation of an OpIsNan or OpIsInf, a test of the value's bits
    TypedExpression TranslateFloatClassTest(const spvtools::opt::Instruction& inst);
    /// @returns true when `id` is a float scalar or vector constant with an infinity or a NaN
    bool IsNonFiniteFloatConstant(uint32_t id);
    /// @returns the value of such a constant as a bitcast of a `let` holding its bits: WGSL has
    /// no constant of that value
    TypedExpression RunTimeFloatConstant(uint32_t id);
    /// @returns the translation of a conversion between float and integer values
    TypedExpression TranslateNumericConversion(const spvtools::opt::Instruction& inst);
    /// @returns the translation of an OpSelect; empty without a message for a selection of
    /// structures, arrays or matrices
    TypedExpression TranslateSelect(const spvtools::opt::Instruction& inst);
    /// @returns the translation of an OpArrayLength
    TypedExpression TranslateArrayLength(const spvtools::opt::Instruction& inst);

    /// @param i a vector component index
    /// @returns the swizzle member x, y, z or w; null after a failure for an index above 3
    const ast::Identifier* SwizzleComponent(uint32_t i);
    /// @param n a component count
    /// @returns the swizzle member x, xy or xyz; null after a failure for other counts
    const ast::Identifier* PrefixSwizzleOf(uint32_t n);
    /// @returns the translation of an OpAccessChain or OpInBoundsAccessChain; empty when the
    /// chain is omitted (its result takes the base's omission) or after a failure
    TypedExpression TranslateAccessChain(const spvtools::opt::Instruction& inst);
    /// @returns the translation of an OpCompositeExtract
    TypedExpression TranslateCompositeExtract(const spvtools::opt::Instruction& inst);
    /// Follows the literal indexes of an OpCompositeExtract or OpCompositeInsert.
    /// @param inst the instruction
    /// @param composite the value indexed
    /// @param composite_type_id the SPIR-V type of `composite`
    /// @param first_index the in-operand of the first literal index
    /// @returns the accessed part, or empty after a failure
    TypedExpression WalkCompositeIndices(const spvtools::opt::Instruction& inst,
                                         TypedExpression composite,
                                         uint32_t composite_type_id,
                                         uint32_t first_index);
    /// Emits an OpCompositeInsert.
    /// @returns true on success
    bool TranslateCompositeInsert(const spvtools::opt::Instruction& inst);
    /// Emits an OpVectorInsertDynamic.
    /// @returns true on success
    bool TranslateVectorInsertDynamic(const spvtools::opt::Instruction& inst);
    /// @returns the translation of an OpVectorShuffle
    TypedExpression TranslateVectorShuffle(const spvtools::opt::Instruction& inst);

    /// @returns the translation of an OpExtInst of a GLSL.std.450 import, or empty after a
    /// failure
    TypedExpression TranslateGlslStd450(const spvtools::opt::Instruction& inst);
    /// @param ext_opcode a GLSL.std.450 instruction number
    /// @returns the name of the WGSL builtin function it becomes; empty when it has none
    static std::string GlslStd450BuiltinName(uint32_t ext_opcode);
    /// @returns the inline inverse of the square matrix operand of a MatrixInverse; declares a
    /// `let` holding the inverse determinant first
    TypedExpression ExpandMatrixInverse(const spvtools::opt::Instruction& inst);

    /// @param base a name
    /// @returns `base`, or `base` with a numeric suffix, a name that neither the namer nor the
    /// program's symbol table knows; it is registered in both
    std::string MakeFreshName(const std::string& base);
    /// Lets a value be used several times without repeating its tree: an identifier or a literal
    /// is returned as it is; any other value is declared as a `let` named after `base`, and an
    /// identifier of it is returned.
    /// @param value the value
    /// @param base the name of the `let`, made fresh
    /// @returns the value or its identifier; empty for an empty value
    TypedExpression ShareableValue(TypedExpression value, const std::string& base);
    /// Declares `value` as a `let` named after `base`, whose identifier is a run-time value
    /// also when `value` is a constant.
    /// @returns the identifier; empty for an empty value
    TypedExpression RunTimeValue(TypedExpression value, const std::string& base);

    // (function_fold.cc)
    /// Evaluates `expr` as the resolver evaluates a constant expression. Each node that is
    /// constant and whose evaluation the resolver would refuse (a division by zero, a shift by
    /// the bit width, a float overflow, a builtin outside its domain, a constant index past the
    /// end) is rebuilt with one operand bound to a `let` named after `base`, so that it is
    /// evaluated at run time, as SPIR-V evaluates it. Nothing else changes.
    /// @param expr an expression made for an instruction, or null
    /// @param base the name the `let`s are named after, made fresh
    /// @returns `expr`, or the expression rebuilt around run-time operands
    const ast::Expression* KeepFailingConstantsAtRunTime(const ast::Expression* expr,
                                                         const std::string& base);
    /// @param index an index expression
    /// @param count the number of elements indexed
    /// @returns true when `index` is a constant expression whose value is below 0 or not below
    /// `count`, which the resolver refuses whatever the object indexed
    bool IsConstantIndexPastEnd(const ast::Expression* index, uint32_t count);
    /// @returns the name of the `let`s that keep operands of `inst` at run time
    std::string RunTimeOperandName(const spvtools::opt::Instruction& inst);
    /// Records that the expression made for a constant id is a constant expression of that
    /// constant's value, so that the expressions built on it are evaluated with it.
    /// @param id the constant
    /// @param value its expression
    void NoteConstantExpression(uint32_t id, const TypedExpression& value);
    /// The scratch program and the facts of KeepFailingConstantsAtRunTime()
    class ConstantFolder;
    /// Deletes a ConstantFolder, where its class is complete.
    static void DeleteConstantFolder(ConstantFolder* folder);
    /// For the pointers formed again at their uses, whether they are read after the loop of
    /// `pointers_read_after_loop_header_`, by id (IsReadAfterLoop())
    mutable utils::Hashmap<uint32_t, bool, 8> pointers_read_after_loop_;
    /// The header of the loop that `pointers_read_after_loop_` answers for
    mutable uint32_t pointers_read_after_loop_header_ = 0;
    /// @returns the emitter's ConstantFolder, made on first use
    ConstantFolder& Folder();
    /// The emitter's ConstantFolder, or null before its first use
    std::unique_ptr<ConstantFolder, void (*)(ConstantFolder*)> constant_folder_{
        nullptr, &DeleteConstantFolder};

    // ---- Images, atomics, barriers and calls ----------------------------------------------
    // (function_image.cc, function_calls.cc)

    /// Emits an image query instruction.
    bool TranslateImageQuery(const spvtools::opt::Instruction& inst);
    /// Emits an image sampling, fetch, gather, read or write instruction.
    bool TranslateImageAccess(const spvtools::opt::Instruction& inst);
    /// @returns true for the atomic opcodes
    static bool IsAtomicOpcode(uint32_t opcode);
    /// Emits an atomic instruction as a call of a body-less stub function that the SpirvAtomic
    /// clean-up later turns into the atomic builtin.
    bool TranslateAtomic(const spvtools::opt::Instruction& inst);
    /// Emits an OpFunctionCall.
    bool TranslateFunctionCall(const spvtools::opt::Instruction& inst);
    /// Emits an OpControlBarrier.
    bool TranslateControlBarrier(const spvtools::opt::Instruction& inst);
    /// @param inst an instruction with a result type
    /// @returns true when the result type is an image, a sampler, or a pointer into
    /// UniformConstant memory
    bool HasHandleType(const spvtools::opt::Instruction& inst);
    /// @param inst an instruction, or null
    /// @returns false for null, else HasHandleType(*inst)
    bool HasHandleType(const spvtools::opt::Instruction* inst);
    /// @param call an OpFunctionCall
    /// @param index the number of a parameter, from 0
    /// @returns that parameter of the function called, or null
    const spvtools::opt::Instruction* CalleeParameter(const spvtools::opt::Instruction& call,
                                                      uint32_t index);
    /// @param opcode a SPIR-V opcode
    /// @returns the WGSL builtin that a core opcode becomes, or builtin::Function::kNone
    static builtin::Function BuiltinForOpcode(uint32_t opcode);
    /// @returns `extractBits(value, u32(offset), u32(count))` for OpBitField[SU]Extract, or an
    /// empty value after a failure
    TypedExpression MakeExtractBitsCall(const spvtools::opt::Instruction& inst);
    /// @returns `insertBits(base, insert, u32(offset), u32(count))` for OpBitFieldInsert, or an
    /// empty value after a failure
    TypedExpression MakeInsertBitsCall(const spvtools::opt::Instruction& inst);
    /// @returns the call of BuiltinForOpcode(inst.opcode()) with every in-operand, bitcast to
    /// the declared result type where needed; an empty value after a failure
    TypedExpression MakeBuiltinCall(const spvtools::opt::Instruction& inst);

    /// @param inst an image instruction
    /// @returns the variable or function parameter of the image it uses, or null after a
    /// failure
    const spvtools::opt::Instruction* ImageDeclarationOf(const spvtools::opt::Instruction& inst);
    /// @param image_decl an image declaration
    /// @returns its texture type, or null after a failure
    const Texture* TextureTypeOf(const spvtools::opt::Instruction* image_decl);
    /// @returns the identifier of the texture variable an image instruction uses, or null
    const ast::Expression* ImageExpressionOf(const spvtools::opt::Instruction& inst);
    /// @returns the identifier of the sampler variable an image instruction uses, or null
    const ast::Expression* SamplerExpressionOf(const spvtools::opt::Instruction& inst);
    /// @param inst an image access instruction
    /// @returns the coordinates as the texture builtins take them: the coordinate expression,
    /// then the i32 array index for an arrayed texture; empty after a failure
    utils::Vector<const ast::Expression*, 8> ImageCoordinates(
        const spvtools::opt::Instruction& inst);
    /// @param inst an OpImageWrite
    /// @param texel the texel operand
    /// @param texture_type the texture written
    /// @returns the texel widened to the four components of the texture's format, or null after
    /// a failure
    const ast::Expression* TexelForStorageWrite(const spvtools::opt::Instruction& inst,
                                                TypedExpression texel,
                                                const Texture* texture_type);
    /// @returns `i32(value)` unless the value is already i32 (or empty)
    TypedExpression AsI32(TypedExpression value);
    /// @returns `u32(value)` unless the value is already u32 (or empty)
    TypedExpression AsU32(TypedExpression value);
    /// @param id an id
    /// @returns true when the id is a float constant equal to 0.0 (either sign) or a null
    /// constant
    bool IsFloatZeroConstant(uint32_t id);
    /// @returns true when `id` is a 32-bit float constant of a whole value that fits an i32, or
    /// a null constant
    bool IsWholeFloatConstant(uint32_t id);

    // ---- end of the expression and call regions -------------------------------------------

  private:
    /// @returns `var_name` followed by the accessors of `index_path`, walked from `var_type`
    const ast::Expression* ReplayIndexPath(const std::string& var_name,
                                           const Type* var_type,
                                           const utils::Vector<int, 8>& index_path);
    /// @returns the first attribute of the list that is exactly a location attribute, or null
    static const ast::Attribute* FirstLocationAttribute(const Attributes& attributes);
    /// Emits a conditional branch that is not a structured header.
    bool EmitConditionalBranch(const BlockInfo& block_info,
                               const spvtools::opt::Instruction& branch);
    /// Emits a load.
    bool EmitLoad(const spvtools::opt::Instruction& inst);
    /// Emits a store.
    bool EmitStore(const spvtools::opt::Instruction& inst);
    /// @returns the value a pointer value points to
    TypedExpression Dereference(const TypedExpression& value);
    /// @returns the definition records, in registration order
    std::vector<DefInfo*> DefsInIndexOrder();
    /// Makes a construct from the current block order and pushes it on `stack`.
    const Construct* PushConstruct(utils::Vector<const Construct*, 4>& stack,
                                   int depth,
                                   Construct::Kind kind,
                                   uint32_t begin_id,
                                   uint32_t end_id);
    /// Clears the parser's success flag.
    /// @returns the parser's failure stream, to append the message to
    FailureStream& Fail();
    /// Reports an internal error when the statement stack is empty.
    void AssertStackNotEmpty() const;
    /// @returns the position of a block, kInvalidBlockPos for an unknown block
    uint32_t PosOf(uint32_t block_id) const;

    ParserImpl& parser_;
    ParserTypeStore& type_store_;
    ProgramBuilder& builder_;
    spvtools::opt::IRContext& ir_context_;
    spvtools::opt::analysis::DefUseManager* def_use_mgr_;
    spvtools::opt::analysis::ConstantManager* constant_mgr_;
    spvtools::opt::analysis::TypeManager* type_mgr_;
    Namer& namer_;
    const spvtools::opt::Function& function_;
    uint32_t sample_mask_in_id_ = 0;
    uint32_t sample_mask_out_id_ = 0;
    utils::Vector<StatementFrame, 8> statements_stack_;
    /// The loops built so far that hold a `return`
    std::unordered_set<const ast::Statement*> returning_loops_;
    /// A value declared by name: a parameter, `let` or `var`
    struct NamedValue {
        /// The value's type
        const Type* type;
        /// The symbol of the declared name, which every use of the value refers to
        Symbol symbol;
    };
    /// The values declared by name, by id
    utils::Hashmap<uint32_t, NamedValue, 16> named_values_;
    utils::Hashmap<uint32_t, TypedExpression, 16> single_use_exprs_;
    /// The conditions of iteration exits that were taken into a `let` before the block's phi
    /// writes, by block id: the block's branch reads the `let`
    utils::Hashmap<uint32_t, Symbol, 4> bound_conditions_;
    std::vector<uint32_t> block_order_;
    std::unordered_map<uint32_t, std::unique_ptr<BlockInfo>> block_info_;
    /// Owns the function's DefInfo records; a deque keeps each where it was made.
    std::deque<DefInfo> def_storage_;
    utils::Hashmap<uint32_t, DefInfo*, 16> def_info_;
    utils::Vector<std::unique_ptr<Construct>, 8> constructs_;
    const EntryPointRecord* ep_info_ = nullptr;
    /// A built-in input that WGSL takes as uniform across the workgroup, which every function
    /// reading it, itself or through its callees, receives as a parameter: reading it from a
    /// private variable would not be uniform.
    struct UniformBuiltinInput {
        /// The id of the Input variable
        uint32_t var_id;
        /// The parameter's name
        std::string param_name;
        /// The variable's store type
        const Type* store_type;
    };
    /// The uniform built-in inputs of the function, in id order
    std::vector<UniformBuiltinInput> uniform_builtin_inputs_;
    /// The position of the block being emitted in the block order
    uint32_t emitting_pos_ = 0;
    /// Whether the kill flag is used in an entry point, which declares it as a variable
    bool kill_flag_used_ = false;
    /// The variable that holds the exit condition of a continuing block that a kill may end,
    /// for its `break if`; empty until needed
    std::string loop_exit_name_;
    /// The continue constructs in which a kill may end the invocation, each with whether its
    /// own exit condition is held in the variable `loop_exit_name_`
    std::unordered_map<const Construct*, bool> killed_continuings_;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_FUNCTION_H_
