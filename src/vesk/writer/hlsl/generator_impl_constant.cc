// Copyright 2026 The vesk Authors
//
// Literals, constant values and zero values of the HLSL generator. HLSL has no literal for an
// infinity or a NaN, so those become a zero with a comment naming what they were.

#include <cmath>
#include <string>
#include <string_view>
#include <variant>

#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/constant/splat.h"
#include "vesk/constant/value.h"
#include "vesk/program.h"
#include "vesk/type/array.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/writer/hlsl/generator_impl.h"

namespace vesk::writer::hlsl {
namespace {

// Turns literal expressions, evaluated constants and plain integer values into HLSL text appended
// to the caller's stream. EmitLiteral and EmitConstant share the number printers, while
// EmitConstant and EmitValue choose a form by type and recurse into elements. Scalars, vectors and
// matrices are written in place. A non-zero array or struct constant needs a brace list, so
// outside an initializer EmitConstant declares it under a unique name on an earlier line and
// writes only that name. A false return can leave partial text in the stream.
constexpr const char* kOverrideCountError =
    "array size is an override-expression, when expected a constant-expression.\n"
    "Was the SubstituteOverride transform run?";

/// Writes the decimal digits of `value` followed by `suffix`.
template <typename T>
void PrintInt(utils::TextStream& out, T value, std::string_view suffix = {}) {
    out << value << suffix;
}

// A non-finite value is not reported as an error. The suffix comes directly after 0.0 and before
// the comment, so the number stays one token with its type, as in 0.0f or 0.0h.
void PrintFloat(utils::TextStream& out, float value, const char* suffix) {
    if (std::isinf(value)) {
        out << "0.0" << suffix << " " << (value >= 0 ? "/* inf */" : "/* -inf */");
    } else if (std::isnan(value)) {
        out << "0.0" << suffix << " /* nan */";
    } else {
        out << value << suffix;
    }
}

}  // namespace

void GeneratorImpl::PrintF32(utils::TextStream& out, float value) {
    PrintFloat(out, value, "f");
}

void GeneratorImpl::PrintF16(utils::TextStream& out, float value) {
    PrintFloat(out, value, "h");
}

// Null yields 0, the same result as a constant zero, so a caller that must tell the two apart has
// to test for null first.
int64_t GeneratorImpl::ScalarAsInt64(const constant::Value* value) {
    if (value == nullptr) {
        return 0;
    }
    return value->ValueAs<AInt>().value;
}

// Tries each literal class in turn. The null test is repeated in each condition, so a null literal
// matches none of them and ends at the "unknown literal type" error instead of being dereferenced.
bool GeneratorImpl::EmitLiteral(utils::TextStream& out, const ast::LiteralExpression* lit) {
    if (auto* b = lit ? lit->As<ast::BoolLiteralExpression>() : nullptr) {
        out << (b->value ? "true" : "false");
        return true;
    }
    if (auto* f = lit ? lit->As<ast::FloatLiteralExpression>() : nullptr) {
        if (f->suffix == ast::FloatLiteralExpression::Suffix::kH) {
            out << "float16_t(";
            PrintF16(out, static_cast<float>(f->value));
            out << ")";
        } else {
            // A literal without a suffix also lands here, so both 1.5 and 1.5f print as 1.5f.
            PrintF32(out, static_cast<float>(f->value));
        }
        return true;
    }
    if (auto* i = lit ? lit->As<ast::IntLiteralExpression>() : nullptr) {
        switch (i->suffix) {
            case ast::IntLiteralExpression::Suffix::kNone:
            case ast::IntLiteralExpression::Suffix::kI:
                PrintInt(out, i->value);
                return true;
            case ast::IntLiteralExpression::Suffix::kU:
                PrintInt(out, i->value, "u");
                return true;
        }
        // Reached only when the suffix matches no case above, since each case returns.
        diagnostics_.AddError(diag::System::Writer, "unknown integer literal suffix type");
        return false;
    }
    diagnostics_.AddError(diag::System::Writer, "unknown literal type");
    return false;
}

bool GeneratorImpl::EmitConstant(utils::TextStream& out,
                                 const constant::Value* constant,
                                 bool is_variable_initializer) {
    // Every value starts outside a brace list; the overload below sets the flag itself as it
    // descends into arrays and structs.
    return EmitConstant(out, constant, is_variable_initializer, /* in_brace_list */ false);
}

// The two flags differ. is_variable_initializer means the text is part of a full initializer, so
// arrays and structs can both be written as braces. in_brace_list means only that the direct
// parent is a brace list, which is enough for an array but not for a struct. The constant must not
// be null, as its type is read at once.
bool GeneratorImpl::EmitConstant(utils::TextStream& out,
                                 const constant::Value* constant,
                                 bool is_variable_initializer,
                                 bool in_brace_list) {
    const type::Type* type = constant->Type();
    if (type->Is<type::Bool>()) {
        out << (constant->ValueAs<bool>() ? "true" : "false");
        return true;
    }
    if (type->Is<type::F32>()) {
        PrintF32(out, constant->ValueAs<f32>().value);
        return true;
    }
    if (type->Is<type::F16>()) {
        out << "float16_t(";
        PrintF16(out, constant->ValueAs<f16>().value);
        out << ")";
        return true;
    }
    if (type->Is<type::I32>()) {
        PrintInt(out, constant->ValueAs<i32>().value);
        return true;
    }
    if (type->Is<type::U32>()) {
        PrintInt(out, constant->ValueAs<u32>().value, "u");
        return true;
    }
    // Writes the elements [0, count) separated by ", ". `braced` is true inside a brace list.
    auto elements = [&](size_t count, bool braced) {
        for (size_t i = 0; i < count; i++) {
            if (i > 0) {
                out << ", ";
            }
            // The initializer flag passes down unchanged, so nested aggregates in a whole
            // initializer stay inline. A failing element stops the loop with the earlier ones
            // already written.
            if (!EmitConstant(out, constant->Index(i), is_variable_initializer, braced)) {
                return false;
            }
        }
        return true;
    };
    if (auto* vec = type->As<type::Vector>()) {
        // A splat stores a single element, so it is written once and widened by a swizzle: a
        // three-wide vector of 1.0 becomes (1.0f).xxx. The parentheses keep the swizzle apart from
        // the number.
        if (auto* splat = constant->As<constant::Splat>()) {
            out << "(";
            if (!EmitConstant(out, splat->element, is_variable_initializer)) {
                return false;
            }
            out << ")." << std::string(vec->Width(), 'x');
            return true;
        }
        if (!EmitType(out, vec, builtin::AddressSpace::kUndefined, builtin::Access::kUndefined,
                      "")) {
            return false;
        }
        out << "(";
        if (!elements(vec->Width(), false)) {
            return false;
        }
        out << ")";
        return true;
    }
    if (auto* mat = type->As<type::Matrix>()) {
        if (!EmitType(out, mat, builtin::AddressSpace::kUndefined, builtin::Access::kUndefined,
                      "")) {
            return false;
        }
        out << "(";
        // The elements of a matrix constant are its columns, so each one recurses as a vector,
        // unlike EmitValue, which lists single scalars.
        if (!elements(mat->Columns(), false)) {
            return false;
        }
        out << ")";
        return true;
    }
    if (auto* arr = type->As<type::Array>()) {
        // Tested before the brace list cases because a cast of 0 is an expression and fits
        // anywhere. A zero array is therefore never hoisted: array<u32, 2>() gives (uint[2])0 with
        // or without the initializer flag.
        if (constant->AllZero()) {
            out << "(";
            if (!EmitType(out, arr, builtin::AddressSpace::kUndefined, builtin::Access::kUndefined,
                          "")) {
                return false;
            }
            out << ")0";
            return true;
        }
        auto count = arr->ConstantCount();
        // An array sized by an override has no constant count, so its elements cannot be
        // enumerated and emission fails.
        if (!count) {
            diagnostics_.AddError(diag::System::Writer, kOverrideCountError);
            out << "{}";
            return false;
        }
        // The second condition serves array members of a hoisted struct, where the initializer
        // flag is false: S(array(5u, 6u), 7u) is declared with {{5u, 6u}, 7u}.
        if (is_variable_initializer || in_brace_list) {
            out << "{";
            if (!elements(*count, true)) {
                return false;
            }
            out << "}";
            return true;
        }
        // A brace list is no expression: declare the value on its own line before the
        // statement.
        const std::string hoisted = UniqueIdentifier("c");
        {
            // The scope ends the line before the name is used in the statement. A line begun by a
            // nested value finishes first and so lands above this one.
            auto decl = Line();
            decl << "const ";
            if (!EmitTypeAndName(decl, arr, builtin::AddressSpace::kUndefined,
                                 builtin::Access::kUndefined, hoisted)) {
                return false;
            }
            decl << " = ";
            // Passing true selects the brace branch above, so the recursion does not hoist the
            // same array again.
            if (!EmitConstant(decl, constant, /* is_variable_initializer */ true)) {
                return false;
            }
            decl << ";";
        }
        out << hoisted;
        return true;
    }
    if (auto* str = type->As<type::Struct>()) {
        // The definition goes to the helpers before the name is printed, since both the cast and
        // the declaration below refer to the type by name.
        if (!EmitStructType(&helpers_, str)) {
            return false;
        }
        const std::string_view name = StructNameOf(str);
        if (constant->AllZero()) {
            out << "(" << name << ")0";
            return true;
        }
        const size_t count = str->Members().Length();
        // in_brace_list is not consulted here, so a non-zero struct inside a hoisted struct gets a
        // declaration of its own.
        if (is_variable_initializer) {
            out << "{";
            if (!elements(count, true)) {
                return false;
            }
            out << "}";
            return true;
        }
        // Not a whole initializer: declare the value on its own line before the statement.
        const std::string hoisted = UniqueIdentifier("c");
        {
            auto decl = Line();
            decl << "const " << name << " " << hoisted << " = {";
            for (size_t i = 0; i < count; i++) {
                if (i > 0) {
                    decl << ", ";
                }
                // With false and true, an array member stays a nested brace list while a non-zero
                // struct member is hoisted and only its name appears. T(S(3.0, 4), S()) thus
                // yields the list {c_3, (S)0}, with c_3 declared on the line before.
                if (!EmitConstant(decl, constant->Index(i), false, /* in_brace_list */ true)) {
                    return false;
                }
            }
            decl << "};";
        }
        out << hoisted;
        return true;
    }
    diagnostics_.AddError(diag::System::Writer, "unhandled constant type: " + type->FriendlyName());
    return false;
}

// Writes one integer converted to the given type, repeated for each component of a vector or
// matrix. Nothing is hoisted, because structs and arrays are written as a cast of the value. A
// null type is reported as an error.
bool GeneratorImpl::EmitValue(utils::TextStream& out, const type::Type* type, int value) {
    if (type == nullptr) {
        diagnostics_.AddError(diag::System::Writer, "Invalid type for value emission: null");
        return false;
    }
    if (type->Is<type::Bool>()) {
        out << (value ? "true" : "false");
        return true;
    }
    if (type->Is<type::F32>()) {
        // The value is an integer, so appending .0 always gives a well-formed float: 1 becomes
        // 1.0f.
        out << value << ".0f";
        return true;
    }
    if (type->Is<type::F16>()) {
        out << "float16_t(" << value << ".0h)";
        return true;
    }
    if (type->Is<type::I32>()) {
        PrintInt(out, value);
        return true;
    }
    if (type->Is<type::U32>()) {
        PrintInt(out, value, "u");
        return true;
    }
    // Writes `count` values of `elem` separated by ", ".
    auto values = [&](const type::Type* elem, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            if (i > 0) {
                out << ", ";
            }
            if (!EmitValue(out, elem, value)) {
                return false;
            }
        }
        return true;
    };
    if (auto* vec = type->As<type::Vector>()) {
        if (!EmitType(out, type, builtin::AddressSpace::kUndefined, builtin::Access::kReadWrite,
                      "")) {
            return false;
        }
        out << "(";
        if (!values(vec->type(), vec->Width())) {
            return false;
        }
        out << ")";
        return true;
    }
    if (auto* mat = type->As<type::Matrix>()) {
        if (!EmitType(out, type, builtin::AddressSpace::kUndefined, builtin::Access::kReadWrite,
                      "")) {
            return false;
        }
        out << "(";
        // Lists scalars rather than column vectors, so the count is columns times rows:
        // mat3x2<f32> needs six values inside float3x2.
        if (!values(mat->type(), mat->Columns() * mat->Rows())) {
            return false;
        }
        out << ")";
        return true;
    }
    if (auto* str = type->As<type::Struct>()) {
        // The cast fills every member from the one scalar. Only the name is written; unlike
        // EmitConstant, this path does not call EmitStructType.
        out << "(" << StructNameOf(str) << ")" << value;
        return true;
    }
    if (type->Is<type::Array>()) {
        out << "(";
        if (!EmitType(out, type, builtin::AddressSpace::kUndefined, builtin::Access::kReadWrite,
                      "")) {
            return false;
        }
        out << ")" << value;
        return true;
    }
    // Types with no value form, such as a sampler, end here.
    diagnostics_.AddError(diag::System::Writer,
                          "Invalid type for value emission: " + type->FriendlyName());
    return false;
}

bool GeneratorImpl::EmitZeroValue(utils::TextStream& out, const type::Type* type) {
    return EmitValue(out, type, 0);
}

}  // namespace vesk::writer::hlsl
