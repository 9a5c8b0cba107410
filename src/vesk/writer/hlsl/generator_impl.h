// Copyright 2026 The vesk Authors
//
// The HLSL text generator: walks the module-scope declarations of a sanitized program and
// writes them as HLSL. Every emitting operation returns false after it added an error to the
// generator's diagnostics; callers pass the failure straight up.

#ifndef SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_H_
#define SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_H_

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin_value.h"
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
class CallExpression;
class Expression;
}  // namespace vesk::ast
namespace vesk::sem {
class Builtin;
class Call;
class Function;
class GlobalVariable;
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
    bool EmitType(utils::StringStream& out,
                  const type::Type* type,
                  builtin::AddressSpace address_space,
                  builtin::Access access,
                  const std::string& name,
                  bool* name_printed = nullptr);
    /// EmitType followed by the name when EmitType did not write it.
    /// @param out the stream to write into
    /// @param type the type
    /// @param address_space the address space of the declared object
    /// @param access the access of the declared object
    /// @param name the declared name
    /// @returns true on success
    bool EmitTypeAndName(utils::StringStream& out,
                         const type::Type* type,
                         builtin::AddressSpace address_space,
                         builtin::Access access,
                         const std::string& name);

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
    /// keyword or reserved word a fresh "vesk_"-prefixed name, the same for every use.
    /// @param symbol the program's symbol
    /// @returns the written name
    std::string NameOf(const Symbol& symbol);
    /// NameOf for a name given as text.
    /// @param name the program's name
    /// @returns the written name
    std::string NameOf(std::string_view name);
    /// The written name of a structure type.
    /// @param str the structure
    /// @returns the written name
    std::string StructNameOf(const type::Struct* str);

    // ---- Expressions, constants and statements (generator_impl_expr.cc and siblings) ----

    /// Writes an expression.
    /// @param out the stream to write to
    /// @param expr the expression
    /// @returns true on success
    bool EmitExpression(utils::StringStream& out, const ast::Expression* expr);
    /// Writes `select(f, t, c)` as a conditional expression.
    bool EmitSelectCall(utils::StringStream& out, const ast::CallExpression* expr);
    /// Writes `sign`, converted back to the argument's type.
    bool EmitSignCall(utils::StringStream& out, const sem::Call* call);
    /// Writes `quantizeToF16`.
    bool EmitQuantizeToF16Call(utils::StringStream& out,
                               const ast::CallExpression* expr,
                               const sem::Builtin* builtin);

    // ---- Builtin calls, textures, atomics, calls and buffer access ----
    // (generator_impl_calls.cc and siblings)

    /// Writes a call of a builtin function.
    bool EmitBuiltinCall(utils::StringStream& out,
                         const sem::Call* call,
                         const sem::Builtin* builtin);
    /// Writes a value conversion such as `f32(x)`.
    bool EmitValueConversion(utils::StringStream& out,
                             const sem::Call* call,
                             const sem::ValueConversion* conv);
    /// Writes a call of a function of the program.
    bool EmitFunctionCall(utils::StringStream& out,
                          const sem::Call* call,
                          const sem::Function* func);

    /// Writes the helper function that performs a storage-buffer atomic.
    /// @param func the bodiless placeholder function
    /// @param intrinsic its buffer-intrinsic attribute
    bool EmitStorageAtomicIntrinsic(const ast::Function* func,
                                    const transform::DecomposeMemoryAccess::Intrinsic* intrinsic);

    // ---- end of the expression and call regions ----

  private:
    /// The register suffix of a resource: " : register(<letter><binding>[, space<group>])".
    void EmitRegister(utils::StringStream& out, char letter, const sem::GlobalVariable* sem);
    bool EmitTextureType(utils::StringStream& out, const type::Texture* texture);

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
    /// The structures already written
    std::unordered_set<const type::Struct*> emitted_structs_;
    /// The written names of the program's names that are reserved in HLSL
    std::unordered_map<std::string, std::string> renamed_;
};

}  // namespace vesk::writer::hlsl

#endif  // SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_H_
