// Copyright 2026 The vesk Authors
//
// The HLSL text generator: walks the module-scope declarations of a sanitized program and
// writes them as HLSL. Every emitting operation returns false after it added an error to the
// generator's diagnostics; callers pass the failure straight up.

#ifndef SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_H_
#define SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/function.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/transform/decompose_memory_access.h"
#include "vesk/writer/text_generator.h"

namespace vesk {
class Symbol;
}  // namespace vesk
namespace vesk::ast {
class BlockStatement;
class Function;
class Statement;
class Variable;
}  // namespace vesk::ast
namespace vesk::ast {
class AssignmentStatement;
class BinaryExpression;
class BitcastExpression;
class CallExpression;
class ContinueStatement;
class Expression;
class ForLoopStatement;
class IdentifierExpression;
class IfStatement;
class IndexAccessorExpression;
class Let;
class LiteralExpression;
class LoopStatement;
class MemberAccessorExpression;
class ReturnStatement;
class SwitchStatement;
class UnaryOpExpression;
class Var;
class WhileStatement;
}  // namespace vesk::ast
namespace vesk::constant {
class Value;
}  // namespace vesk::constant
namespace vesk::sem {
class Builtin;
class Call;
class Function;
class GlobalVariable;
class ValueConstructor;
class ValueConversion;
}  // namespace vesk::sem
namespace vesk::type {
class Matrix;
class Struct;
class Texture;
class Type;
class Vector;
}  // namespace vesk::type

namespace vesk::writer::hlsl {

/// The text of the system-value semantic of a builtin value, empty when HLSL has none.
/// @param builtin the builtin value
/// @returns the semantic name
std::string SemanticForBuiltin(builtin::BuiltinValue builtin);

/// The HLSL modifiers of an interpolation, each followed by a blank, empty when none applies.
/// @param type the interpolation type
/// @param sampling the interpolation sampling
/// @returns the modifier text
std::string InterpolationPrefix(builtin::InterpolationType type,
                                builtin::InterpolationSampling sampling);

/// @param name a name as written in the program
/// @returns true when `name` is a keyword, reserved word or built-in type name of HLSL
bool IsHlslReservedName(std::string_view name);

/// @param name a name as written in the program
/// @returns true when `name` is the name of an HLSL intrinsic function
bool IsHlslIntrinsicName(std::string_view name);

/// @returns the keywords, reserved words and type names of HLSL that no program name may take;
/// the numeric type names (`float4`, `int2x3`, ...) are recognised by their form instead
std::vector<std::string_view> HlslReservedWords();

/// @returns the names of HLSL's intrinsic functions, which no program function or variable may
/// take
std::vector<std::string_view> HlslIntrinsicNames();

/// @param function a builtin function
/// @returns the name of the one HLSL intrinsic a call of `function` is written as, or "" when
/// the call is written otherwise
std::string_view HlslBuiltinName(builtin::Function function);

/// The HLSL text generator. Made for one program and used once.
class GeneratorImpl : public TextGenerator {
  public:
    /// Constructor
    /// @param program the sanitized program
    explicit GeneratorImpl(const Program* program);
    /// Destructor
    ~GeneratorImpl();

    /// Writes the whole module into the main buffer.
    /// @returns true on success
    bool Generate();

    /// Writes a function that is not an entry point.
    /// @param func the function
    /// @returns true on success
    bool EmitFunction(const ast::Function* func);
    /// Writes the body of a function that returns a value and contains a discard.
    /// @param func the function
    /// @returns true on success
    bool EmitFunctionBodyWithDiscard(const ast::Function* func);

    /// Writes a module-scope variable declaration.
    /// @param var the declaration
    /// @returns true on success
    bool EmitGlobalVariable(const ast::Variable* var);
    /// Writes a uniform buffer as a cbuffer of uint4 rows.
    /// @param var the declaration
    /// @param sem the semantic variable
    /// @returns true on success
    bool EmitUniformVariable(const ast::Variable* var, const sem::GlobalVariable* sem);
    /// Writes a storage buffer as a byte-address buffer.
    /// @param var the declaration
    /// @param sem the semantic variable
    /// @returns true on success
    bool EmitStorageVariable(const ast::Variable* var, const sem::GlobalVariable* sem);
    /// Writes a texture or sampler with its register.
    /// @param var the declaration
    /// @param sem the semantic variable
    /// @returns true on success
    bool EmitHandleVariable(const ast::Variable* var, const sem::GlobalVariable* sem);
    /// Writes a private variable as a static with its initial value.
    /// @param sem the semantic variable
    /// @returns true on success
    bool EmitPrivateVariable(const sem::GlobalVariable* sem);
    /// Writes a workgroup variable as groupshared.
    /// @param sem the semantic variable
    /// @returns true on success
    bool EmitWorkgroupVariable(const sem::GlobalVariable* sem);

    /// Writes an entry point with its attribute and its implicit final return.
    /// @param func the function
    /// @returns true on success
    bool EmitEntryPointFunction(const ast::Function* func);
    /// Writes a structure declaration into `buffer`, once per structure.
    /// @param buffer the buffer to write into
    /// @param str the structure
    /// @returns true on success (also when the structure was written before)
    bool EmitStructType(TextBuffer* buffer, const type::Struct* str);

    /// Writes the HLSL form of a type.
    /// @param out the stream to write into
    /// @param type the type (may be null, which is an error)
    /// @param address_space the address space of the declared object
    /// @param access the access of the declared object
    /// @param name the declared name, written only where the form needs it inside the type
    /// @param name_printed when not null, set to whether the name was written
    /// @returns true on success
    bool EmitType(utils::TextStream& out,
                  const type::Type* type,
                  builtin::AddressSpace address_space,
                  builtin::Access access,
                  std::string_view name,
                  bool* name_printed = nullptr);
    /// EmitType followed by the name when EmitType did not write it.
    /// @param out the stream to write into
    /// @param type the type
    /// @param address_space the address space of the declared object
    /// @param access the access of the declared object
    /// @param name the declared name
    /// @returns true on success
    bool EmitTypeAndName(utils::TextStream& out,
                         const type::Type* type,
                         builtin::AddressSpace address_space,
                         builtin::Access access,
                         std::string_view name);

    /// Writes the statements of a block one indent deeper.
    /// @param block the block
    /// @returns true on success
    bool EmitStatementsWithIndent(const ast::BlockStatement* block);
    /// Writes the statements of a block at the current indent.
    /// @param block the block
    /// @returns true on success
    bool EmitStatements(const ast::BlockStatement* block);
    /// Writes one statement.
    /// @param stmt the statement
    /// @returns true on success
    bool EmitStatement(const ast::Statement* stmt);

    /// The name under which a program-defined name is written: the name itself, or for an HLSL
    /// keyword, reserved word or intrinsic function name a fresh "vesk_"-prefixed name, the same
    /// for every use. The name's kind is found once per symbol.
    /// @param symbol the program's symbol
    /// @returns the written name, valid as long as the program and the generator
    std::string_view NameOf(const Symbol& symbol);
    /// NameOf for a name given as text.
    /// @param name the program's name
    /// @returns the written name: `name` itself, or a name held by the generator
    std::string_view NameOf(std::string_view name);
    /// The name under which a structure member is written: as NameOf(), except that names of
    /// intrinsic functions are kept, since members are not in scope.
    /// @param symbol the member's name
    /// @returns the written name, valid as long as the program and the generator
    std::string_view MemberNameOf(const Symbol& symbol);
    /// The name under which an entry point is written: the name it was declared with (see
    /// transform::UnshadowBuiltins), through NameOf().
    /// @param func the entry point
    /// @returns the written name
    std::string EntryPointNameOf(const ast::Function* func);
    /// The written name of a structure type.
    /// @param str the structure
    /// @returns the written name, valid as long as the program and the generator
    std::string_view StructNameOf(const type::Struct* str);

    // ---- Expressions, constants and statements (generator_impl_expr.cc and siblings) ----

    /// Writes an f32 value; infinities and NaN become a zero with a comment naming them.
    /// @param out the stream to write to
    /// @param value the value
    static void PrintF32(utils::TextStream& out, float value);
    /// Writes an f16 value (held in a float) with the suffix "h"; infinities and NaN become a
    /// zero with a comment naming them.
    /// @param out the stream to write to
    /// @param value the value
    static void PrintF16(utils::TextStream& out, float value);
    /// @param value a scalar constant
    /// @returns the integer value, a float truncated toward zero, 0 for no value
    static int64_t ScalarAsInt64(const constant::Value* value);

    /// Writes a literal expression.
    /// @param out the stream to write to
    /// @param lit the literal
    /// @returns true on success
    bool EmitLiteral(utils::TextStream& out, const ast::LiteralExpression* lit);
    /// Writes a constant value.
    /// @param out the stream to write to
    /// @param constant the value
    /// @param is_variable_initializer true when the value is the whole initializer of a
    /// variable: structure and array values are then written in place as brace lists instead
    /// of being hoisted into a "const" declaration before the statement
    /// @returns true on success
    bool EmitConstant(utils::TextStream& out,
                      const constant::Value* constant,
                      bool is_variable_initializer);
    /// Writes a constant value, as EmitConstant() above.
    /// @param in_brace_list true when the value is an element of a brace list being written,
    /// where an array value is written in place
    /// @returns true on success
    bool EmitConstant(utils::TextStream& out,
                      const constant::Value* constant,
                      bool is_variable_initializer,
                      bool in_brace_list);
    /// Writes the value `value` of a type (all elements `value`).
    /// @param out the stream to write to
    /// @param type the type
    /// @param value the value, normally 0
    /// @returns true on success
    bool EmitValue(utils::TextStream& out, const type::Type* type, int value);
    /// Writes the zero value of a type.
    /// @param out the stream to write to
    /// @param type the type
    /// @returns true on success
    bool EmitZeroValue(utils::TextStream& out, const type::Type* type);

    /// Writes an expression.
    /// @param out the stream to write to
    /// @param expr the expression
    /// @returns true on success
    bool EmitExpression(utils::TextStream& out, const ast::Expression* expr);
    /// Writes an index accessor.
    bool EmitIndexAccessor(utils::TextStream& out, const ast::IndexAccessorExpression* expr);
    /// Writes an identifier.
    bool EmitIdentifier(utils::TextStream& out, const ast::IdentifierExpression* expr);
    /// Writes a member accessor: a swizzle or a structure member.
    bool EmitMemberAccessor(utils::TextStream& out, const ast::MemberAccessorExpression* expr);
    /// Writes a unary operation.
    bool EmitUnaryOp(utils::TextStream& out, const ast::UnaryOpExpression* expr);
    /// Writes a binary operation; `&&` and `||` become a temporary set under an `if`.
    bool EmitBinary(utils::TextStream& out, const ast::BinaryExpression* expr);
    /// Writes a bitcast as asint, asuint or asfloat.
    bool EmitBitcast(utils::TextStream& out, const ast::BitcastExpression* expr);
    /// Writes a call by its target.
    bool EmitCall(utils::TextStream& out, const ast::CallExpression* expr);
    /// Writes a value constructor call.
    bool EmitValueConstructor(utils::TextStream& out,
                              const sem::Call* call,
                              const sem::ValueConstructor* ctor);
    /// Writes `select(f, t, c)` as a conditional expression.
    bool EmitSelectCall(utils::TextStream& out, const ast::CallExpression* expr);
    /// Writes `sign`, converted back to the argument's type.
    bool EmitSignCall(utils::TextStream& out, const sem::Call* call);
    /// Writes `quantizeToF16`.
    bool EmitQuantizeToF16Call(utils::TextStream& out,
                               const ast::CallExpression* expr,
                               const sem::Builtin* builtin);

    /// Writes an assignment; stores through run-time indices into vectors and matrices call a
    /// setter helper.
    bool EmitAssign(const ast::AssignmentStatement* stmt);
    /// Writes the initializer of a module-scope variable.
    bool EmitGlobalInitializer(utils::TextStream& out, const ast::Expression* init);
    /// Writes a function-scope `var`.
    bool EmitVar(const ast::Var* var);
    /// Writes a `let` as a "const" local.
    bool EmitLet(const ast::Let* let);

    /// Writes a block in braces.
    bool EmitBlock(const ast::BlockStatement* stmt);
    /// Writes an if statement; an else-if chain is nested in else blocks.
    bool EmitIf(const ast::IfStatement* stmt);
    /// Writes a switch statement.
    bool EmitSwitch(const ast::SwitchStatement* stmt);
    /// Writes a switch whose only clause holds the default selector as a `do { } while (false)`.
    bool EmitDefaultOnlySwitch(const ast::SwitchStatement* stmt);
    /// Writes case clause `case_idx` of a switch.
    bool EmitCase(const ast::SwitchStatement* s, size_t case_idx);
    /// Writes a return statement.
    bool EmitReturn(const ast::ReturnStatement* stmt);
    /// Writes the loop's continuing code, then "continue;".
    bool EmitContinue(const ast::ContinueStatement* stmt);
    /// Writes a `loop` as `while (true)`.
    bool EmitLoop(const ast::LoopStatement* stmt);
    /// Writes a `for` loop, as a `for` or as a `while (true)` loop.
    bool EmitForLoop(const ast::ForLoopStatement* stmt);
    /// Writes a `while` loop.
    bool EmitWhile(const ast::WhileStatement* stmt);

    /// Writes a store into a vector component through a run-time index as a setter call.
    bool EmitDynamicVectorAssignment(const ast::AssignmentStatement* stmt, const type::Vector* vec);
    /// Writes a store into a matrix column through a run-time index as a setter call.
    bool EmitDynamicMatrixVectorAssignment(const ast::AssignmentStatement* stmt,
                                           const type::Matrix* mat);
    /// Writes a store into a matrix element through a run-time index as a setter call.
    bool EmitDynamicMatrixScalarAssignment(const ast::AssignmentStatement* stmt,
                                           const type::Matrix* mat);
    /// One index of a store into a component of workgroup data: the index expression and the
    /// number of components it chooses from.
    struct ComponentIndex {
        /// The index expression
        const ast::Expression* index;
        /// The number of components (vector width, matrix columns or rows)
        uint32_t count;
    };
    /// Writes a store into a component of workgroup data, chosen by `indices` (outermost first)
    /// of which at least one has a run-time value, as a store of that component alone: a
    /// `switch` on each run-time index. The parts are evaluated once, in their order.
    bool EmitGroupsharedComponentAssignment(const ast::AssignmentStatement* stmt,
                                            const ast::Expression* object,
                                            std::initializer_list<ComponentIndex> indices);

    // ---- Builtin calls, textures, atomics, calls and buffer access ----
    // (generator_impl_calls.cc and siblings)

    /// Writes the body lines of a builtin helper function into the buffer it is given; the
    /// vector holds the parameter names. Returns false after a diagnostic.
    using HelperBody = std::function<bool(TextBuffer*, const std::vector<std::string>&)>;

    /// Writes a call of a builtin function.
    bool EmitBuiltinCall(utils::TextStream& out,
                         const sem::Call* call,
                         const sem::Builtin* builtin);
    /// @returns the HLSL name of a builtin that maps to one intrinsic, or "" after the error
    /// "Unknown builtin method: "
    std::string_view GenerateBuiltinName(const sem::Builtin* builtin);
    /// Writes a value conversion such as `f32(x)`.
    bool EmitValueConversion(utils::TextStream& out,
                             const sem::Call* call,
                             const sem::ValueConversion* conv);
    /// Writes a call of a function of the program, or the buffer access or buffer size that a
    /// generated buffer function stands for.
    bool EmitFunctionCall(utils::TextStream& out, const sem::Call* call, const sem::Function* func);

    /// Writes a call of the helper function of `builtin`, writing the helper into the helper
    /// text the first time the overload is called.
    bool CallBuiltinHelper(utils::TextStream& out,
                           const ast::CallExpression* expr,
                           const sem::Builtin* builtin,
                           const HelperBody& body);
    /// The builtins written through helper functions.
    bool EmitModfCall(utils::TextStream& out,
                      const ast::CallExpression* expr,
                      const sem::Builtin* builtin);
    bool EmitFrexpCall(utils::TextStream& out,
                       const ast::CallExpression* expr,
                       const sem::Builtin* builtin);
    bool EmitDegreesCall(utils::TextStream& out,
                         const ast::CallExpression* expr,
                         const sem::Builtin* builtin);
    bool EmitRadiansCall(utils::TextStream& out,
                         const ast::CallExpression* expr,
                         const sem::Builtin* builtin);
    bool EmitTruncCall(utils::TextStream& out,
                       const ast::CallExpression* expr,
                       const sem::Builtin* builtin);
    bool EmitDataPackingCall(utils::TextStream& out,
                             const ast::CallExpression* expr,
                             const sem::Builtin* builtin);
    bool EmitDataUnpackingCall(utils::TextStream& out,
                               const ast::CallExpression* expr,
                               const sem::Builtin* builtin);
    bool EmitDP4aCall(utils::TextStream& out,
                      const ast::CallExpression* expr,
                      const sem::Builtin* builtin);

    /// Writes a texture builtin as a method of the texture, or a store as an indexed
    /// assignment. Dimension queries first write a temporary and its GetDimensions line.
    bool EmitTextureCall(utils::TextStream& out,
                         const sem::Call* call,
                         const sem::Builtin* builtin);
    /// Writes an expression that may have been built by the writer itself (the coordinate
    /// vectors of texture calls), whose semantic nodes only the writer's builder knows.
    bool EmitBuiltExpression(utils::TextStream& out, const ast::Expression* expr);

    /// Writes `workgroupBarrier` or `storageBarrier`.
    bool EmitBarrierCall(utils::TextStream& out, const sem::Builtin* builtin);
    /// Writes an atomic builtin on a workgroup variable: the Interlocked line and its result
    /// variable come first, the expression is the result variable.
    bool EmitWorkgroupAtomicCall(utils::TextStream& out,
                                 const ast::CallExpression* expr,
                                 const sem::Builtin* builtin);
    /// Writes the helper function that performs a storage-buffer atomic.
    /// @param func the bodiless placeholder function
    /// @param intrinsic its buffer-intrinsic attribute
    bool EmitStorageAtomicIntrinsic(const ast::Function* func,
                                    const transform::DecomposeMemoryAccess::Intrinsic* intrinsic);

    /// Writes a load or store of a byte-address buffer.
    bool EmitStorageBufferAccess(utils::TextStream& out,
                                 const ast::CallExpression* expr,
                                 const transform::DecomposeMemoryAccess::Intrinsic* intrinsic);
    /// Writes a load of a constant buffer of uint4 rows.
    bool EmitUniformBufferAccess(utils::TextStream& out,
                                 const ast::CallExpression* expr,
                                 const transform::DecomposeMemoryAccess::Intrinsic* intrinsic);

    // ---- end of the expression and call regions ----

  private:
    /// How HLSL treats a name of the program.
    enum class NameKind : uint8_t {
        /// Not looked at yet
        kUnknown,
        /// Written as it is
        kPlain,
        /// The name of an intrinsic function: renamed, except as a structure member
        kIntrinsic,
        /// A keyword, reserved word or built-in type name: always renamed
        kReserved,
    };
    /// @returns the kind of `name`
    static NameKind KindOfName(std::string_view name);
    /// @returns the kind of the name of `symbol`, found on its first use
    NameKind KindOf(const Symbol& symbol);
    /// @returns the fresh "vesk_"-prefixed name of `name`, the same for every use
    std::string_view FreshNameFor(std::string_view name);

    /// The register suffix of a resource: " : register(<letter><binding>[, space<group>])".
    void EmitRegister(utils::TextStream& out, char letter, const sem::GlobalVariable* sem);
    bool EmitTextureType(utils::TextStream& out, const type::Texture* texture);

    /// Helper functions, structures and constants, placed at the top of the output
    TextBuffer helpers_;
    /// Writes the continuing part of the innermost loop being written
    std::function<bool()> emit_continuing_;
    /// The helper written for each builtin overload
    std::unordered_map<const sem::Builtin*, std::string> builtin_helpers_;
    /// The dynamic-index vector store helpers
    std::unordered_map<const type::Vector*, std::string> vector_setters_;
    /// The dynamic-index matrix column store helpers
    std::unordered_map<const type::Matrix*, std::string> matrix_column_setters_;
    /// The dynamic-index matrix element store helpers
    std::unordered_map<const type::Matrix*, std::string> matrix_scalar_setters_;
    /// Expressions whose value a temporary already holds, written as its name
    std::unordered_map<const ast::Expression*, std::string> evaluated_;
    /// The structures already written
    std::unordered_set<const type::Struct*> emitted_structs_;
    /// The written names of the program's names that are reserved in HLSL; the nodes keep the
    /// names in place, so views of them stay valid
    std::unordered_map<std::string, std::string> renamed_;
    /// The written names of the structures whose names start with "__" (see StructName())
    std::unordered_map<const type::Struct*, std::string> renamed_structs_;
    /// The kind of each symbol's name, by symbol value: every symbol the generator meets comes
    /// from the program's table, which its builder continues
    std::vector<NameKind> name_kinds_;
    /// The number of expressions being written, one inside the other
    uint32_t expression_depth_ = 0;
};

}  // namespace vesk::writer::hlsl

#endif  // SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_H_
