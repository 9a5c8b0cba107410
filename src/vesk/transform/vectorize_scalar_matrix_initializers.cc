#include "vesk/transform/vectorize_scalar_matrix_initializers.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/call.h"
#include "vesk/sem/info.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_expression.h"
#include "vesk/transform/clone_declarations_in_order.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/abstract_numeric.h"
#include "vesk/type/matrix.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::VectorizeScalarMatrixInitializers);

namespace vesk::transform {
namespace {

/// @returns the call of `node` when it is a matrix value constructor with a first argument,
/// unwrapping a materialization when `unwrap` is set
const sem::Call* MatrixConstructor(const sem::Info& sem, const ast::Node* node, bool unwrap) {
    auto* expr = sem.Get<sem::ValueExpression>(node);
    if (expr == nullptr) {
        return nullptr;
    }
    auto* call = AsExactly<sem::Call>(unwrap ? expr->UnwrapMaterialize() : expr);
    if (call == nullptr || !IsExactly<sem::ValueConstructor>(call->Target()) ||
        !IsExactly<type::Matrix>(call->Type()) || call->Arguments().IsEmpty()) {
        return nullptr;
    }
    return call;
}

}  // namespace

VectorizeScalarMatrixInitializers::VectorizeScalarMatrixInitializers() = default;

VectorizeScalarMatrixInitializers::~VectorizeScalarMatrixInitializers() = default;

Transform::Work VectorizeScalarMatrixInitializers::HasWork(const Program* src,
                                                           const DataMap&) const {
    const sem::Info& sem = src->Sem();
    // A semantic call is always the node of a call expression: other nodes need no lookup.
    for (const ast::CallExpression* node : NodeCensus::Of(src).Nodes<ast::CallExpression>()) {
        const sem::Call* call = MatrixConstructor(sem, node, false);
        if (call && call->Arguments()[0]->Type()->UnwrapRef()->IsScalar()) {
            return Work::kSome;
        }
    }
    return Work::kNone;
}

std::optional<Program> VectorizeScalarMatrixInitializers::Apply(const Program* src,
                                                                const DataMap& inputs,
                                                                DataMap&) const {
    if (HasWork(src, inputs) == Work::kNone) {
        return std::nullopt;
    }
    const sem::Info& sem = src->Sem();

    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    std::unordered_map<const type::Matrix*, Symbol> helpers;

    // Builds matCxR(vecR(e(0, 0), ...), ...) where e(c, r) makes the element of column c, row r.
    auto build = [&](const type::Matrix* mat, auto&& element) {
        utils::Vector<const ast::Expression*, 4> columns;
        for (uint32_t c = 0; c < mat->Columns(); ++c) {
            utils::Vector<const ast::Expression*, 4> rows;
            for (uint32_t r = 0; r < mat->Rows(); ++r) {
                rows.Push(element(c, r));
            }
            columns.Push(b.Call(
                Source{},
                b.ty.vec(Source{}, Transform::CreateASTTypeFor(ctx, mat->type()), mat->Rows()).expr,
                std::move(rows)));
        }
        return b.Call(Source{}, Transform::CreateASTTypeFor(ctx, mat).expr, std::move(columns));
    };

    ctx.ReplaceAll([&](const ast::CallExpression* expr) -> const ast::Expression* {
        const sem::Call* call = MatrixConstructor(sem, expr, true);
        if (call == nullptr) {
            return nullptr;
        }
        const type::Type* first = call->Arguments()[0]->Type()->UnwrapRef();
        if (first->Is<type::Matrix>() || first->Is<type::Vector>() ||
            first->Is<type::AbstractNumeric>()) {
            return nullptr;
        }
        auto* mat = static_cast<const type::Matrix*>(call->Type());
        const size_t count = expr->args.Length();
        if (count == 1) {
            auto it = helpers.find(mat);
            if (it == helpers.end()) {
                const Symbol name = b.Symbols().New("build_mat" + std::to_string(mat->Columns()) +
                                                    "x" + std::to_string(mat->Rows()));
                utils::Vector<const ast::Parameter*, 1> params{b.create<ast::Parameter>(
                    Source{}, b.Ident("value"), Transform::CreateASTTypeFor(ctx, mat->type()),
                    utils::Empty)};
                const ast::Expression* value =
                    build(mat, [&](uint32_t, uint32_t) { return b.Expr("value"); });
                b.Func(Source{}, name, std::move(params), Transform::CreateASTTypeFor(ctx, mat),
                       utils::Vector{static_cast<const ast::Statement*>(
                           b.create<ast::ReturnStatement>(Source{}, value))});
                it = helpers.emplace(mat, name).first;
            }
            return b.Call(Source{}, b.Expr(it->second), ctx.Clone(expr->args[0]));
        }
        if (count == static_cast<size_t>(mat->Columns()) * mat->Rows()) {
            return build(mat, [&](uint32_t c, uint32_t r) {
                return ctx.Clone(expr->args[c * mat->Rows() + r]);
            });
        }
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
            << "matrix initializer has unexpected number of arguments";
        return nullptr;
    });
    CloneDeclarationsInOrder(ctx);
    return Transform::ResolveOutput(std::move(b), inputs);
}

Aspects VectorizeScalarMatrixInitializers::HasWorkReads() const {
    return kOtherAspects;
}

}  // namespace vesk::transform
