/*
 * Rewrites arrays whose stride differs from the natural one into arrays of a one-member structure
 * padded to that stride. Three handlers registered on one CloneContext do the work during a single
 * clone of the module: type expressions create the wrapper structures, index accesses go through
 * the wrapper's member, and constructors wrap their arguments. They share the wrappers map, which
 * the type handler fills and the constructor handler reads, so a constructor's type is cloned
 * before the map is searched.
 */
#include "vesk/transform/decompose_strided_array.h"

#include <optional>
#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/struct_member_size_attribute.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/call.h"
#include "vesk/sem/info.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_expression.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/array.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::DecomposeStridedArray);

namespace vesk::transform {
namespace {

/// @returns true when `arr`'s stride differs from its natural one
bool IsStrided(const type::Array* arr) {
    // An attribute alone does not make an array strided: array<f32, 4> with a stride of 4 has its
    // natural layout, while with a stride of 16 it needs a wrapper.
    return arr->Stride() != arr->ImplicitStride();
}

/// @returns true when `ident` carries a stride attribute
bool HasStride(const ast::TemplatedIdentifier* ident) {
    for (auto* attr : ident->attributes) {
        if (IsExactly<ast::StrideAttribute>(attr)) {
            return true;
        }
    }
    return false;
}

/// Clones the global declarations of the source module one at a time, appending each clone to
/// the destination module as soon as it is complete, so that a declaration generated while a
/// declaration is being cloned stands immediately before it.
void CloneGlobalsInOrder(CloneContext& ctx) {
    ast::Module& out = ctx.dst->AST();
    for (const ast::Node* decl : ctx.src->AST().GlobalDeclarations()) {
        if (auto* clone = ctx.Clone(decl)) {
            out.AddGlobalDeclaration(clone);
        }
    }
}

}  // namespace

DecomposeStridedArray::DecomposeStridedArray() = default;

DecomposeStridedArray::~DecomposeStridedArray() = default;

std::optional<Program> DecomposeStridedArray::Apply(const Program* src,
                                                    const DataMap& inputs,
                                                    DataMap&) const {
    // When no templated identifier carries a stride attribute there is nothing to rewrite, and
    // returning nullopt avoids the clone.
    if (!AnyExactly<ast::TemplatedIdentifier>(*src, HasStride)) {
        return std::nullopt;
    }

    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    // Holds one structure name per strided array type, so a later mention of the same type reuses
    // the structure instead of declaring a second one.
    vesk::utils::Hashmap<const type::Array*, Symbol, 8> wrappers;

    // Makes `array<elem>` or `array<elem, count>` without attributes, after the template
    // arguments of `ident`.
    auto make_array = [&](const ast::TemplatedIdentifier* ident, ast::Type elem) {
        // With a single template argument the array is runtime-sized and has no count to clone.
        if (ident->arguments.Length() < 2) {
            return b.ty.array(b.GetSource(), elem);
        }
        return b.ty.array(b.GetSource(), elem, ctx.Clone(ident->arguments[1]));
    };

    // Array type expressions: strided element types are wrapped, stride attributes dropped.
    ctx.ReplaceAll([&](const ast::IdentifierExpression* expr) -> const ast::IdentifierExpression* {
        auto* ident = AsExactly<ast::TemplatedIdentifier>(expr->identifier);
        if (ident == nullptr) {
            return nullptr;
        }
        auto* type_expr = src->Sem().Get<sem::TypeExpression>(expr);
        auto* arr = type_expr ? AsExactly<type::Array>(type_expr->Type()) : nullptr;
        if (arr == nullptr) {
            return nullptr;
        }
        if (IsStrided(arr)) {
            Symbol name;
            if (Symbol* found = wrappers.Find(arr)) {
                name = *found;
            } else {
                // The name is taken before the element type is cloned. If the element is itself a
                // strided array, that clone comes back to this handler and declares the inner
                // wrapper first, so it stands ahead of the outer one that uses it.
                name = b.Symbols().New("strided_arr");
                ast::Type el_ty;
                if (!ident->arguments.IsEmpty()) {
                    if (auto* el = AsExactly<ast::IdentifierExpression>(ident->arguments[0])) {
                        el_ty = ast::Type{ctx.Clone(el)};
                    }
                }
                auto* size = b.create<ast::IntLiteralExpression>(
                    b.GetSource(), arr->Stride(), ast::IntLiteralExpression::Suffix::kNone);
                // The size attribute pads the member up to the stride. For f32 elements 32 bytes
                // apart, the structure holds a 4-byte value in a member of size 32, so an array of
                // it has 32 as its natural stride.
                auto* size_attr = b.create<ast::StructMemberSizeAttribute>(b.GetSource(), size);
                auto* member = b.create<ast::StructMember>(
                    b.GetSource(), b.Ident("el"), el_ty,
                    vesk::utils::Vector<const ast::Attribute*, 1>{size_attr});
                auto* str = b.create<ast::Struct>(
                    b.GetSource(), b.Ident(name),
                    vesk::utils::Vector<const ast::StructMember*, 1>{member}, vesk::utils::Empty);
                b.AST().AddTypeDecl(str);
                wrappers.Add(arr, name);
            }
            return make_array(ident, ast::Type{b.Expr(name)}).expr;
        }
        // Reached when the attribute merely repeats the natural stride: the array is rebuilt
        // without the attribute, and its elements stay unwrapped.
        if (HasStride(ident)) {
            ast::Type elem;
            if (!ident->arguments.IsEmpty()) {
                elem = ast::Type{ctx.Clone(ident->arguments[0])->As<ast::IdentifierExpression>()};
            }
            return make_array(ident, elem).expr;
        }
        return nullptr;
    });

    // Index accesses of strided arrays read the wrapper's member.
    ctx.ReplaceAll([&](const ast::IndexAccessorExpression* expr) -> const ast::Expression* {
        const type::Type* ty = src->TypeOf(expr->object);
        // The object may be a reference, as with a var, or a plain value, and UnwrapRef lets both
        // through. The stride is read from the source program's type, as the clone has no semantic
        // information yet.
        auto* arr = ty ? AsExactly<type::Array>(ty->UnwrapRef()) : nullptr;
        if (arr == nullptr || !IsStrided(arr)) {
            return nullptr;
        }
        // CloneDirect copies this node without handing it to the same handler again, which would
        // recurse without end. The result turns a[i] into a[i].el, whether the access is read or
        // assigned.
        auto* copy = ctx.CloneDirect(expr);
        return b.create<ast::MemberAccessorExpression>(b.GetSource(), copy, b.Ident("el"));
    });

    // Constructors of strided arrays wrap each element.
    ctx.ReplaceAll([&](const ast::CallExpression* call) -> const ast::Expression* {
        // A constructor without arguments makes the zero value and has no elements to wrap, so the
        // ordinary clone, with its type rewritten by the first handler, is enough.
        if (call->args.IsEmpty()) {
            return nullptr;
        }
        auto* sem_val = src->Sem().Get<sem::ValueExpression>(call);
        auto* sem_call = sem_val ? AsExactly<sem::Call>(sem_val->UnwrapMaterialize()) : nullptr;
        auto* ctor = sem_call ? AsExactly<sem::ValueConstructor>(sem_call->Target()) : nullptr;
        auto* arr = ctor ? AsExactly<type::Array>(ctor->ReturnType()) : nullptr;
        if (arr == nullptr) {
            return nullptr;
        }
        // This has to come before the lookup: where the strided type is spelled out here for the
        // first time, cloning it is what adds its wrapper to the map.
        auto* target = ctx.Clone(call->target);
        // Copied: cloning the arguments may add wrappers, which moves the map's entries.
        std::optional<Symbol> wrapper;
        if (Symbol* found = wrappers.Find(arr)) {
            wrapper = *found;
        }
        vesk::utils::Vector<const ast::Expression*, 8> args;
        for (auto* arg : call->args) {
            auto* copy = ctx.Clone(arg);
            // For a wrapped type, the arguments 1, 2 become strided_arr(1), strided_arr(2). An
            // array without a wrapper gets its cloned arguments as they are.
            if (wrapper.has_value()) {
                copy = b.Call(b.GetSource(), b.Expr(*wrapper),
                              vesk::utils::Vector<const ast::Expression*, 1>{copy});
            }
            args.Push(copy);
        }
        return b.Call(b.GetSource(), target, std::move(args));
    });

    // The handlers above are only registered until this point; they run from here, as each
    // declaration is cloned.
    CloneGlobalsInOrder(ctx);
    return Transform::ResolveOutput(std::move(b), inputs);
}

}  // namespace vesk::transform
