// The type-expression builders of ProgramBuilder.

#include <utility>

#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/variable.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/program_builder.h"
#include "vesk/type/sampler_kind.h"
#include "vesk/type/texture_dimension.h"
#include "vesk/utils/ice.h"

namespace vesk {

using TypesBuilder = ProgramBuilder::TypesBuilder;
using Dim = type::TextureDimension;

// Const covers only the builder_ pointer; the list behind it stays writable. Internal errors
// raised by the checks below go on this list, which belongs to the builder.
diag::List& TypesBuilder::Diagnostics() const {
    return builder_->Diagnostics();
}

// Wraps a plain identifier expression as a type, for types written without template arguments. The
// name is not looked up or checked in this function.
ast::Type TypesBuilder::Named(const Source& source, std::string_view name) const {
    return ast::Type{builder_->Expr(builder_->Ident(source, name))};
}

// Builds a name with template arguments, such as vec3<f32>. args holds the expressions in the
// order they stand between the angle brackets, and attrs go on the identifier itself. Both are
// taken by value and moved into the node.
ast::Type TypesBuilder::Templated(const Source& source,
                                  std::string_view name,
                                  ExpressionList args,
                                  AttributeList attrs) const {
    const ast::Identifier* ident = builder_->create<ast::TemplatedIdentifier>(
        source, builder_->Sym(name), std::move(args), std::move(attrs));
    return ast::Type{builder_->Expr(ident)};
}

// The trailing underscore keeps the name apart from the keyword bool. Like the scalar builders
// after it, it takes no source and uses the builder's current one.
ast::Type TypesBuilder::bool_() const {
    return Named(builder_->GetSource(), "bool");
}

ast::Type TypesBuilder::i32() const {
    return Named(builder_->GetSource(), "i32");
}

ast::Type TypesBuilder::u32() const {
    return Named(builder_->GetSource(), "u32");
}

ast::Type TypesBuilder::f32() const {
    return Named(builder_->GetSource(), "f32");
}

ast::Type TypesBuilder::f16() const {
    return Named(builder_->GetSource(), "f16");
}

ast::Type TypesBuilder::FromSymbol(Symbol name) const {
    return ast::Type{builder_->Expr(builder_->Ident(builder_->GetSource(), name))};
}

// The name comes from builtin::ToString and arg becomes the single template argument, so this
// suits builtins that take exactly one.
ast::Type TypesBuilder::FromBuiltin(builtin::Builtin builtin, ast::Type arg) const {
    utils::Vector<const ast::Expression*, 1> args{arg.expr};
    return Templated(builder_->GetSource(), builtin::ToString(builtin), std::move(args));
}

ast::Type TypesBuilder::atomic(ast::Type type) const {
    utils::Vector<const ast::Expression*, 1> args{type.expr};
    return Templated(builder_->GetSource(), "atomic", std::move(args));
}

ast::Type TypesBuilder::external_texture() const {
    return Named(builder_->GetSource(), "texture_external");
}

// Maps width to the type name: an f32 type with width 3 becomes vec3<f32>. Only 2, 3 and 4 are
// accepted; any other width is an internal error and gives an empty type.
ast::Type TypesBuilder::vec(const Source& source, ast::Type type, uint32_t width) const {
    const char* name = nullptr;
    switch (width) {
        case 2:
            name = "vec2";
            break;
        case 3:
            name = "vec3";
            break;
        case 4:
            name = "vec4";
            break;
        default:
            VESK_INTERNAL_ERROR(ProgramBuilder, Diagnostics()) << "invalid vector width " << width;
            // The error macro can come back, so this return is needed: name is still null here,
            // and a std::string_view must not be made from a null char pointer.
            return ast::Type{};
    }
    utils::Vector<const ast::Expression*, 1> args{type.expr};
    return Templated(source, name, std::move(args));
}

// Columns come before rows, in the parameters as in the names: columns 2 and rows 3 give mat2x3.
ast::Type TypesBuilder::mat(const Source& source,
                            ast::Type type,
                            uint32_t columns,
                            uint32_t rows) const {
    // Guards the table index below. Testing the index alone would not do: columns 1 and rows 5
    // give 1 * 3 + 5 - 8 = 0, which would pick mat2x2.
    if (columns < 2 || rows < 2 || columns > 4 || rows > 4) {
        VESK_INTERNAL_ERROR(ProgramBuilder, Diagnostics())
            << "invalid matrix dimensions " << columns << "x" << rows;
        return ast::Type{};
    }
    // Sorted by columns, then rows; the index computed below depends on this order.
    static constexpr const char* kNames[] = {
        "mat2x2", "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4",
    };
    utils::Vector<const ast::Expression*, 1> args{type.expr};
    // There are three names per column count, and the smallest matrix contributes 2 * 3 + 2 = 8,
    // which is taken off. 2x2 gives index 0, 3x4 gives 9 + 4 - 8 = 5 and 4x4 gives 12 + 4 - 8 = 8,
    // the last entry.
    return Templated(source, kNames[columns * 3 + rows - 8], std::move(args));
}

// With the element type as the sole argument, this is the runtime-sized form, array<T>.
ast::Type TypesBuilder::array(const Source& source, ast::Type type, AttributeList attrs) const {
    utils::Vector<const ast::Expression*, 1> args{type.expr};
    return Templated(source, "array", std::move(args), std::move(attrs));
}

// Turns the number into an unsigned literal, so 4 reads as array<T, 4u>, and passes it to the
// expression overload. The literal takes the builder's current source, not the source argument. A
// count of 0 is not refused here.
ast::Type TypesBuilder::array(const Source& source,
                              ast::Type type,
                              uint32_t count,
                              AttributeList attrs) const {
    const ast::Expression* count_expr = builder_->create<ast::IntLiteralExpression>(
        builder_->GetSource(), static_cast<int64_t>(count), ast::IntLiteralExpression::Suffix::kU);
    return array(source, type, count_expr, std::move(attrs));
}

ast::Type TypesBuilder::array(const Source& source,
                              ast::Type type,
                              const ast::Expression* count,
                              AttributeList attrs) const {
    utils::Vector<const ast::Expression*, 2> args{type.expr, count};
    return Templated(source, "array", std::move(args), std::move(attrs));
}

// The count is named, not copied: a new identifier expression, placed at the variable's own
// source, refers to it by symbol. count is dereferenced and must not be null.
ast::Type TypesBuilder::array(const Source& source,
                              ast::Type type,
                              const ast::Variable* count,
                              AttributeList attrs) const {
    const ast::Expression* count_expr =
        builder_->Expr(builder_->Ident(count->source, count->name->symbol));
    return array(source, type, count_expr, std::move(attrs));
}

// The argument order is address space, store type, access, as in ptr<storage, i32, read_write>.
ast::Type TypesBuilder::ptr(const Source& source,
                            ast::Type type,
                            builtin::AddressSpace address_space,
                            builtin::Access access) const {
    const ast::Expression* address_space_expr = builder_->Expr(address_space);
    // An undefined access is left out instead of being written as an argument, which gives the
    // two-argument form ptr<function, i32>.
    if (access == builtin::Access::kUndefined) {
        utils::Vector<const ast::Expression*, 2> args{address_space_expr, type.expr};
        return Templated(source, "ptr", std::move(args));
    }
    const ast::Expression* access_expr = builder_->Expr(access);
    utils::Vector<const ast::Expression*, 3> args{address_space_expr, type.expr, access_expr};
    return Templated(source, "ptr", std::move(args));
}

ast::Type TypesBuilder::sampler(const Source& source, type::SamplerKind kind) const {
    switch (kind) {
        case type::SamplerKind::kSampler:
            return Named(source, "sampler");
        case type::SamplerKind::kComparisonSampler:
            return Named(source, "sampler_comparison");
    }
    // Both cases return, so this is reached only by a value that matches neither enumerator.
    VESK_INTERNAL_ERROR(ProgramBuilder, Diagnostics()) << "invalid sampler kind " << kind;
    return ast::Type{};
}

// Depth textures carry no sampled type, hence Named instead of Templated. The 1d and 3d dimensions
// have no case and end in the error after the switch.
ast::Type TypesBuilder::depth_texture(const Source& source, Dim dims) const {
    switch (dims) {
        case Dim::k2d:
            return Named(source, "texture_depth_2d");
        case Dim::k2dArray:
            return Named(source, "texture_depth_2d_array");
        case Dim::kCube:
            return Named(source, "texture_depth_cube");
        case Dim::kCubeArray:
            return Named(source, "texture_depth_cube_array");
        default:
            break;
    }
    VESK_INTERNAL_ERROR(ProgramBuilder, Diagnostics())
        << "invalid depth_texture dimensions: " << dims;
    return ast::Type{};
}

ast::Type TypesBuilder::depth_multisampled_texture(const Source& source, Dim dims) const {
    if (dims == Dim::k2d) {
        return Named(source, "texture_depth_multisampled_2d");
    }
    VESK_INTERNAL_ERROR(ProgramBuilder, Diagnostics())
        << "invalid depth_multisampled_texture dimensions: " << dims;
    return ast::Type{};
}

// type is the sampled type: Dim::k2d with f32 gives texture_2d<f32>.
ast::Type TypesBuilder::sampled_texture(const Source& source, Dim dims, ast::Type type) const {
    const char* name = nullptr;
    switch (dims) {
        case Dim::k1d:
            name = "texture_1d";
            break;
        case Dim::k2d:
            name = "texture_2d";
            break;
        case Dim::k2dArray:
            name = "texture_2d_array";
            break;
        case Dim::k3d:
            name = "texture_3d";
            break;
        case Dim::kCube:
            name = "texture_cube";
            break;
        case Dim::kCubeArray:
            name = "texture_cube_array";
            break;
        default:
            VESK_INTERNAL_ERROR(ProgramBuilder, Diagnostics())
                << "invalid sampled_texture dimensions: " << dims;
            return ast::Type{};
    }
    utils::Vector<const ast::Expression*, 1> args{type.expr};
    return Templated(source, name, std::move(args));
}

ast::Type TypesBuilder::multisampled_texture(const Source& source, Dim dims, ast::Type type) const {
    if (dims != Dim::k2d) {
        VESK_INTERNAL_ERROR(ProgramBuilder, Diagnostics())
            << "invalid multisampled_texture dimensions: " << dims;
        return ast::Type{};
    }
    utils::Vector<const ast::Expression*, 1> args{type.expr};
    return Templated(source, "texture_multisampled_2d", std::move(args));
}

// Cube and cube array dimensions are refused, unlike in sampled_texture.
ast::Type TypesBuilder::storage_texture(const Source& source,
                                        Dim dims,
                                        builtin::TexelFormat format,
                                        builtin::Access access) const {
    const char* name = nullptr;
    switch (dims) {
        case Dim::k1d:
            name = "texture_storage_1d";
            break;
        case Dim::k2d:
            name = "texture_storage_2d";
            break;
        case Dim::k2dArray:
            name = "texture_storage_2d_array";
            break;
        case Dim::k3d:
            name = "texture_storage_3d";
            break;
        default:
            VESK_INTERNAL_ERROR(ProgramBuilder, Diagnostics())
                << "invalid storage_texture  dimensions: " << dims;
            return ast::Type{};
    }
    // The texel format comes first, then the access, as in texture_storage_2d<rgba8unorm, write>.
    // Access is passed on as given; ptr's shorter form without it has no counterpart here.
    const ast::Expression* format_expr = builder_->Expr(format);
    const ast::Expression* access_expr = builder_->Expr(access);
    utils::Vector<const ast::Expression*, 2> args{format_expr, access_expr};
    return Templated(source, name, std::move(args));
}

}  // namespace vesk
