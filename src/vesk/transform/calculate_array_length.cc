#include "vesk/transform/calculate_array_length.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/function.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/array.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::CalculateArrayLength);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::CalculateArrayLength::BufferSizeIntrinsic);

namespace vesk::transform {
namespace {

constexpr const char* kExpectedForm =
    "expected form of arrayLength argument to be &array_var or &struct_var.array_member";

/// @returns true when some function of `src` calls arrayLength directly
bool CallsArrayLength(const Program* src) {
    for (auto* fn : src->AST().Functions()) {
        auto* fn_sem = fn ? src->Sem().Get(fn) : nullptr;
        if (fn_sem == nullptr) {
            continue;
        }
        for (auto* builtin : fn_sem->DirectlyCalledBuiltins()) {
            if (builtin->Type() == builtin::Function::kArrayLength) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

CalculateArrayLength::BufferSizeIntrinsic::BufferSizeIntrinsic(ProgramID pid, ast::NodeID nid)
    : Base(pid, nid, vesk::utils::VectorRef<const ast::IdentifierExpression*>{}) {}

CalculateArrayLength::BufferSizeIntrinsic::~BufferSizeIntrinsic() = default;

std::string CalculateArrayLength::BufferSizeIntrinsic::InternalName() const {
    return "intrinsic_buffer_size";
}

const CalculateArrayLength::BufferSizeIntrinsic* CalculateArrayLength::BufferSizeIntrinsic::Clone(
    CloneContext& ctx) const {
    return ctx.dst->create<BufferSizeIntrinsic>();
}

CalculateArrayLength::CalculateArrayLength() = default;

CalculateArrayLength::~CalculateArrayLength() = default;

std::optional<Program> CalculateArrayLength::Apply(const Program* src,
                                                   const DataMap&,
                                                   DataMap&) const {
    if (!CallsArrayLength(src)) {
        return std::nullopt;
    }

    ProgramBuilder b;
    CloneContext ctx{&b, src, /* premap_symbols */ true};
    auto u32_lit = [&](uint32_t value) {
        return b.create<ast::IntLiteralExpression>(Source{}, value,
                                                   ast::IntLiteralExpression::Suffix::kU);
    };

    std::unordered_map<const type::Reference*, Symbol> helpers;
    std::map<std::pair<const ast::BlockStatement*, const sem::Variable*>, Symbol> lengths;

    auto get_helper = [&](const type::Reference* ref) {
        if (auto it = helpers.find(ref); it != helpers.end()) {
            return it->second;
        }
        const Symbol name = b.Symbols().New();
        ast::Type store = CreateASTTypeFor(ctx, ref);
        auto* param_attr =
            b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionParameter);
        auto* intrinsic = b.create<BufferSizeIntrinsic>();
        auto* no_body =
            b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionHasNoBody);
        utils::Vector<const ast::Parameter*, 2> params{
            b.create<ast::Parameter>(Source{}, b.Ident("buffer"),
                                     b.ty.ptr(Source{}, store, ref->AddressSpace(), ref->Access()),
                                     utils::Vector<const ast::Attribute*, 1>{param_attr}),
            b.create<ast::Parameter>(
                Source{}, b.Ident("result"),
                b.ty.ptr(Source{}, b.ty.u32(), builtin::AddressSpace::kFunction,
                         builtin::Access::kUndefined),
                utils::Empty)};
        auto* fn = b.create<ast::Function>(
            Source{}, b.Ident(name), std::move(params), ast::Type{}, nullptr,
            utils::Vector<const ast::Attribute*, 2>{intrinsic, no_body}, utils::Empty);
        b.AST().AddFunction(fn);
        helpers.emplace(ref, name);
        return name;
    };

    for (const ast::Node* node : src->ASTNodes().Objects()) {
        if (!IsExactly<ast::CallExpression>(node)) {
            continue;
        }
        auto* call_expr = node->As<ast::CallExpression>();
        auto* expr_sem = src->Sem().Get<sem::ValueExpression>(call_expr);
        auto* call = expr_sem ? expr_sem->UnwrapMaterialize()->As<sem::Call>() : nullptr;
        if (!IsExactly<sem::Call>(call) || !IsExactly<sem::Builtin>(call->Target()) ||
            call->Target()->As<sem::Builtin>()->Type() != builtin::Function::kArrayLength) {
            continue;
        }
        const ast::Node* stmt_node = call->Stmt() ? call->Stmt()->Declaration() : nullptr;
        if (auto* call_stmt = stmt_node ? stmt_node->As<ast::CallStatement>() : nullptr;
            call_stmt && call_stmt->expr == call_expr) {
            RemoveStatement(ctx, call_stmt);
            continue;
        }

        auto* addr =
            call_expr->args.IsEmpty() ? nullptr : call_expr->args[0]->As<ast::UnaryOpExpression>();
        if (addr == nullptr || addr->op != ast::UnaryOp::kAddressOf) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "arrayLength() expected address-of, got "
                << (call_expr->args.IsEmpty() ? "nothing" : call_expr->args[0]->TypeInfo().name);
            continue;
        }
        const ast::Expression* buffer_expr = addr->expr;
        if (IsExactly<ast::MemberAccessorExpression>(buffer_expr)) {
            buffer_expr = buffer_expr->As<ast::MemberAccessorExpression>()->object;
        }
        auto* user = buffer_expr ? src->Sem().Get<sem::VariableUser>(buffer_expr) : nullptr;
        // A pointer-typed buffer expression has no reference type to take the size of.
        auto* ref = user ? user->Type()->As<type::Reference>() : nullptr;
        if (!IsExactly<sem::VariableUser>(user) || ref == nullptr) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << kExpectedForm;
            break;
        }
        const sem::Variable* buffer_var = user->Variable();

        const Symbol helper = get_helper(ref);

        const sem::Statement* stmt = call->Stmt();
        const sem::BlockStatement* block_sem =
            stmt ? (stmt->As<sem::BlockStatement>() ? stmt->As<sem::BlockStatement>()
                                                    : stmt->Block())
                 : nullptr;
        auto* block = block_sem ? block_sem->Declaration()->As<ast::BlockStatement>() : nullptr;
        if (block == nullptr || block->statements.IsEmpty()) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "arrayLength() call outside of a block";
            continue;
        }

        Symbol length;
        const auto key = std::make_pair(block, buffer_var);
        if (auto it = lengths.find(key); it != lengths.end()) {
            length = it->second;
        } else {
            const Symbol size_var = b.Symbols().New();
            auto* var_decl = b.Decl(b.create<ast::Var>(Source{}, b.Ident(size_var), b.ty.u32(),
                                                       nullptr, nullptr, u32_lit(0), utils::Empty));
            auto* size_call = b.create<ast::CallStatement>(
                Source{},
                b.Call(Source{}, b.Expr(helper),
                       utils::Vector<const ast::Expression*, 2>{
                           b.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kAddressOf,
                                                            ctx.Clone(buffer_expr)),
                           b.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kAddressOf,
                                                            b.Expr(size_var))}));
            length = b.Symbols().New();
            const ast::Expression* total = b.Expr(size_var);
            const type::Type* store = ref->StoreType();
            const type::Array* array = nullptr;
            if (auto* str = store->As<type::Struct>()) {
                auto* last = str->Members().IsEmpty() ? nullptr : str->Members().Back();
                if (last && IsExactly<type::Array>(last->Type())) {
                    array = last->Type()->As<type::Array>();
                    total = b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kSubtract,
                                                            total, u32_lit(last->Offset()));
                }
            } else if (IsExactly<type::Array>(store)) {
                array = store->As<type::Array>();
            }
            if (array == nullptr) {
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << kExpectedForm;
            } else {
                auto* value = b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kDivide,
                                                              total, u32_lit(array->Size()));
                auto* let_decl = b.Decl(
                    b.create<ast::Let>(Source{}, b.Ident(length), b.ty.u32(), value, utils::Empty));
                const ast::Statement* first = block->statements[0];
                ctx.InsertBefore(block->statements, first, var_decl);
                ctx.InsertBefore(block->statements, first, size_call);
                ctx.InsertBefore(block->statements, first, let_decl);
            }
            lengths.emplace(key, length);
        }
        ctx.Replace(call_expr, b.Expr(length));
    }

    ctx.Clone();
    return Transform::ResolveOutput(std::move(b));
}

}  // namespace vesk::transform
