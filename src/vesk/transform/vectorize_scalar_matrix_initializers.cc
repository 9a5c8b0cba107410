#include "vesk/transform/vectorize_scalar_matrix_initializers.h"

#include <memory>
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
VESK_INSTANTIATE_TYPEINFO(vesk::transform::VectorizeScalarMatrixInitializers::AsCloned);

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

/// @returns the matrix type of the initializer `expr` that VectorizeScalarMatrixInitializers
/// rewrites, or null when it leaves `expr` as it is
const type::Matrix* RewrittenMatrix(const sem::Info& sem, const ast::CallExpression* expr) {
    const sem::Call* call = MatrixConstructor(sem, expr, true);
    if (call == nullptr) {
        return nullptr;
    }
    const type::Type* first = call->Arguments()[0]->Type()->UnwrapRef();
    if (first->Is<type::Matrix>() || first->Is<type::Vector>() ||
        first->Is<type::AbstractNumeric>()) {
        return nullptr;
    }
    return static_cast<const type::Matrix*>(call->Type());
}

/// What the matrix initializers of a program need.
struct ScalarInitializers {
    /// Whether the transform has work (see VectorizeScalarMatrixInitializers::HasWork())
    bool any = false;
    /// Whether some rewritten initializer has a single scalar, which a helper function fills
    /// every element with
    bool helper = false;
};

/// @returns what the matrix initializers of `src` need, from one walk over its calls. A chain
/// asks HasWork(), EditForms() and the edit form's Edit() of one program in turn, so the thread
/// keeps its last answer (see LastAnswer()).
const ScalarInitializers& FindScalarInitializers(const Program* src) {
    return LastAnswer<ScalarInitializers>(src, [](const Program* program) {
        ScalarInitializers found;
        const sem::Info& sem = program->Sem();
        // A semantic call is always the node of a call expression: other nodes need no lookup.
        for (const ast::CallExpression* node :
             NodeCensus::Of(program).Nodes<ast::CallExpression>()) {
            const sem::Call* call = MatrixConstructor(sem, node, false);
            if (call && call->Arguments()[0]->Type()->UnwrapRef()->IsScalar()) {
                found.any = true;
            }
            if (node->args.Length() == 1 && RewrittenMatrix(sem, node) != nullptr) {
                found.helper = true;
            }
        }
        return found;
    });
}

/// Registers on `ctx` the replacement of each matrix initializer given scalars, each made when
/// the clone reaches it, its arguments cloned through the context. The helper functions of
/// initializers given a single scalar are added as the clone makes them, one per matrix type.
void RegisterVectorized(CloneContext& ctx) {
    CloneContext* context = &ctx;
    auto helpers = std::make_shared<std::unordered_map<const type::Matrix*, Symbol>>();
    ctx.ReplaceAll([context, helpers](const ast::CallExpression* expr) -> const ast::Expression* {
        CloneContext& ctx = *context;
        ProgramBuilder& b = *ctx.dst;
        const type::Matrix* mat = RewrittenMatrix(ctx.src->Sem(), expr);
        if (mat == nullptr) {
            return nullptr;
        }
        // Builds matCxR(vecR(e(0, 0), ...), ...) where e(c, r) makes the element of column c,
        // row r.
        auto build = [&](auto&& element) {
            utils::Vector<const ast::Expression*, 4> columns;
            for (uint32_t c = 0; c < mat->Columns(); ++c) {
                utils::Vector<const ast::Expression*, 4> rows;
                for (uint32_t r = 0; r < mat->Rows(); ++r) {
                    rows.Push(element(c, r));
                }
                columns.Push(b.Call(
                    Source{},
                    b.ty.vec(Source{}, Transform::CreateASTTypeFor(ctx, mat->type()), mat->Rows())
                        .expr,
                    std::move(rows)));
            }
            return b.Call(Source{}, Transform::CreateASTTypeFor(ctx, mat).expr, std::move(columns));
        };
        const size_t count = expr->args.Length();
        if (count == 1) {
            auto it = helpers->find(mat);
            if (it == helpers->end()) {
                const Symbol name = b.Symbols().New("build_mat" + std::to_string(mat->Columns()) +
                                                    "x" + std::to_string(mat->Rows()));
                utils::Vector<const ast::Parameter*, 1> params{b.create<ast::Parameter>(
                    Source{}, b.Ident("value"), Transform::CreateASTTypeFor(ctx, mat->type()),
                    utils::Empty)};
                const ast::Expression* value =
                    build([&](uint32_t, uint32_t) { return b.Expr("value"); });
                b.Func(Source{}, name, std::move(params), Transform::CreateASTTypeFor(ctx, mat),
                       utils::Vector{static_cast<const ast::Statement*>(
                           b.create<ast::ReturnStatement>(Source{}, value))});
                it = helpers->emplace(mat, name).first;
            }
            return b.Call(Source{}, b.Expr(it->second), ctx.Clone(expr->args[0]));
        }
        if (count == static_cast<size_t>(mat->Columns()) * mat->Rows()) {
            return build(
                [&](uint32_t c, uint32_t r) { return ctx.Clone(expr->args[c * mat->Rows() + r]); });
        }
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
            << "matrix initializer has unexpected number of arguments";
        return nullptr;
    });
}

}  // namespace

VectorizeScalarMatrixInitializers::VectorizeScalarMatrixInitializers()
    : as_cloned_(std::make_unique<AsCloned>()) {}

VectorizeScalarMatrixInitializers::~VectorizeScalarMatrixInitializers() = default;

Transform::Work VectorizeScalarMatrixInitializers::HasWork(const Program* src,
                                                           const DataMap&) const {
    return FindScalarInitializers(src).any ? Work::kSome : Work::kNone;
}

std::optional<Program> VectorizeScalarMatrixInitializers::Apply(const Program* src,
                                                                const DataMap& inputs,
                                                                DataMap&) const {
    if (HasWork(src, inputs) == Work::kNone) {
        return std::nullopt;
    }
    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    RegisterVectorized(ctx);
    // A helper stands right before the declaration whose clone made it.
    CloneDeclarationsInOrder(ctx);
    return Transform::ResolveOutput(std::move(b), inputs);
}

bool VectorizeScalarMatrixInitializers::FitsAsCloned(const Program* src) {
    const ScalarInitializers& found = FindScalarInitializers(src);
    return found.any && !found.helper;
}

bool VectorizeScalarMatrixInitializers::EditForms(const Program* src,
                                                  const DataMap&,
                                                  std::vector<const EditTransform*>& forms) const {
    if (!FitsAsCloned(src)) {
        return false;
    }
    forms.push_back(as_cloned_.get());
    return true;
}

template <>
bool VectorizeScalarMatrixInitializers::AsCloned::Edit(CloneContext& ctx,
                                                       const DataMap&,
                                                       DataMap&,
                                                       Sharing) const {
    if (!VectorizeScalarMatrixInitializers::FitsAsCloned(ctx.src)) {
        return false;
    }
    // No helper: the module clone keeps every declaration where it stands.
    RegisterVectorized(ctx);
    return true;
}

template <>
Aspects VectorizeScalarMatrixInitializers::AsCloned::Changes(const Program*, const DataMap&) const {
    return kMatrixInitializers;
}

template <>
bool VectorizeScalarMatrixInitializers::AsCloned::FusesAfter(Aspects earlier,
                                                             const Program*,
                                                             const DataMap&) const {
    return (earlier & ~kPhonies) == 0;
}

Aspects VectorizeScalarMatrixInitializers::HasWorkReads() const {
    return kOtherAspects;
}

}  // namespace vesk::transform
