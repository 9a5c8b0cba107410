/*
 * Replaces conversions between matrices of different element types by a matrix constructor that
 * converts column by column. One walk over the calls decides whether there is work; if so, a
 * replacement callback is registered on the clone context, and cloning the declarations then
 * drives it call by call. The callback either builds the columns in place or routes the argument
 * through a helper function added to the output program. The symbol of a helper is remembered, so
 * later conversions between the same two types call it again.
 */
#include "vesk/transform/vectorize_matrix_conversions.h"

#include <map>
#include <string>
#include <utility>

#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/call.h"
#include "vesk/sem/info.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/value_expression.h"
#include "vesk/transform/clone_declarations_in_order.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/matrix.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::VectorizeMatrixConversions);

namespace vesk::transform {
namespace {

/// @returns the call of `node` when it is a one-argument conversion to a matrix type
const sem::Call* MatrixConversion(const sem::Info& sem, const ast::Node* node) {
    auto* expr = sem.Get<sem::ValueExpression>(node);
    auto* call = expr ? AsExactly<sem::Call>(expr->UnwrapMaterialize()) : nullptr;
    // The target check leaves out constructors that convert nothing, such as mat2x2<f32>(m) where
    // m already has that type.
    if (call == nullptr || !IsExactly<sem::ValueConversion>(call->Target()) ||
        !IsExactly<type::Matrix>(call->Type()) || call->Arguments().Length() != 1) {
        return nullptr;
    }
    return call;
}

/// @returns true when `src` converts a floating-point matrix to another matrix type
bool HasFloatMatrixConversion(const Program& src) {
    const sem::Info& sem = src.Sem();
    // A semantic call is always the node of a call expression: other nodes need no lookup.
    return AnyNode<ast::CallExpression>(src, [&](const ast::CallExpression* node) {
        const sem::Call* call = MatrixConversion(sem, node);
        // UnwrapRef makes a matrix read from a var count like a matrix value.
        return call && call->Arguments()[0]->Type()->UnwrapRef()->IsFloatMatrix();
    });
}

}  // namespace

VectorizeMatrixConversions::VectorizeMatrixConversions() = default;

VectorizeMatrixConversions::~VectorizeMatrixConversions() = default;

std::optional<Program> VectorizeMatrixConversions::Apply(const Program* src,
                                                         const DataMap& inputs,
                                                         DataMap&) const {
    if (!HasFloatMatrixConversion(*src)) {
        return std::nullopt;
    }
    const sem::Info& sem = src->Sem();

    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    // Keyed by source and destination type, so f32 to f16 and f16 to f32 get separate helpers. The
    // callback below captures the map by reference and fills it while the declarations are cloned.
    std::map<std::pair<const type::Matrix*, const type::Matrix*>, Symbol> helpers;

    // Builds dst(vecR<D>(source()[0]), vecR<D>(source()[1]), ...), the source made per column.
    auto build = [&](const type::Matrix* dst, auto&& source) {
        utils::Vector<const ast::Expression*, 4> columns;
        // For a conversion of m from mat2x3<f32> to mat2x3<f16> this runs twice and gives
        // vec3<f16>(m[0]) and vec3<f16>(m[1]). Calling source() in each round keeps one node from
        // being placed in the tree several times.
        for (uint32_t c = 0; c < dst->Columns(); ++c) {
            const ast::Expression* index = b.create<ast::IntLiteralExpression>(
                Source{}, static_cast<int64_t>(c), ast::IntLiteralExpression::Suffix::kNone);
            const ast::Expression* col =
                b.create<ast::IndexAccessorExpression>(Source{}, source(), index);
            columns.Push(b.Call(Source{}, Transform::CreateASTTypeFor(ctx, dst->ColumnType()).expr,
                                utils::Vector{col}));
        }
        return b.Call(Source{}, Transform::CreateASTTypeFor(ctx, dst).expr, std::move(columns));
    };

    ctx.ReplaceAll([&](const ast::CallExpression* expr) -> const ast::Expression* {
        const sem::Call* call = MatrixConversion(sem, expr);
        // Returning null leaves the call to the ordinary clone.
        if (call == nullptr) {
            return nullptr;
        }
        const sem::ValueExpression* arg = call->Arguments()[0];
        auto* from = AsExactly<type::Matrix>(arg->Type()->UnwrapRef());
        if (from == nullptr) {
            return nullptr;
        }
        auto* to = static_cast<const type::Matrix*>(call->Type());
        // The columns are counted on the destination but index the source, so both shapes must
        // agree.
        if (from->Rows() != to->Rows() || from->Columns() != to->Columns()) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "source and destination matrix has different shape in matrix conversion";
            return nullptr;
        }
        // Repeating the source is only right when evaluating it has no effect: a mat2x3 argument
        // g() would otherwise be called twice, once per column. The clone goes through this same
        // callback, so a conversion nested in the source is rewritten in each copy.
        if (!arg->HasSideEffects()) {
            return build(to, [&] { return ctx.Clone(expr->args[0]); });
        }
        auto key = std::make_pair(from, to);
        auto it = helpers.find(key);
        if (it == helpers.end()) {
            // Columns come before rows, as in WGSL: mat2x3 from f32 to f16 gives
            // "convert_mat2x3_f32_f16".
            const Symbol name =
                b.Symbols().New("convert_mat" + std::to_string(from->Columns()) + "x" +
                                std::to_string(from->Rows()) + "_" + from->type()->FriendlyName() +
                                "_" + to->type()->FriendlyName());
            utils::Vector<const ast::Parameter*, 1> params{b.create<ast::Parameter>(
                Source{}, b.Ident("value"), Transform::CreateASTTypeFor(ctx, from), utils::Empty)};
            const ast::Expression* value = build(to, [&] { return b.Expr("value"); });
            b.Func(Source{}, name, std::move(params), Transform::CreateASTTypeFor(ctx, to),
                   utils::Vector{static_cast<const ast::Statement*>(
                       b.create<ast::ReturnStatement>(Source{}, value))});
            it = helpers.emplace(key, name).first;
        }
        // Cloning the argument can re-enter this callback and add another helper. The iterator
        // stays usable whichever operand is evaluated first, because inserting into a std::map
        // does not invalidate iterators.
        return b.Call(Source{}, b.Expr(it->second), ctx.Clone(expr->args[0]));
    });
    // The callback must be registered before this call, which runs it. A helper ends up ahead of
    // the declaration whose clone first needed it.
    CloneDeclarationsInOrder(ctx);
    return Transform::ResolveOutput(std::move(b), inputs);
}

Transform::Work VectorizeMatrixConversions::HasWork(const Program* src, const DataMap&) const {
    // Uses the same test as Apply(), so the two agree on when there is nothing to do.
    return HasFloatMatrixConversion(*src) ? Work::kSome : Work::kNone;
}

Aspects VectorizeMatrixConversions::HasWorkReads() const {
    // Written as a subtraction, so an aspect added to kAllAspects counts as read unless it is
    // excluded here.
    return kAllAspects & ~(kCompoundAssignments | kMatrixInitializers | kPhonies);
}

}  // namespace vesk::transform
