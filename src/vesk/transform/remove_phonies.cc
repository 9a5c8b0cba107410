#include "vesk/transform/remove_phonies.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/value_expression.h"
#include "vesk/transform/clone_declarations_in_order.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/type.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::RemovePhonies);

namespace vesk::transform {
namespace {

/// The value types of the kept calls of one phony assignment: the key of a sink function.
using SinkTypeList = std::vector<const type::Type*>;

}  // namespace

RemovePhonies::RemovePhonies() = default;

RemovePhonies::~RemovePhonies() = default;

namespace {

/// @returns the statements RemovePhonies rewrites, in node order: the assignments to a phony, and
/// the call statements of a constant value without side effects
utils::Vector<const ast::Statement*, 8> PhonyWork(const Program* src) {
    const sem::Info& sem = src->Sem();
    const NodeCensus& census = NodeCensus::Of(src);
    const auto& assignments = census.Nodes<ast::AssignmentStatement>();
    const auto& calls = census.Nodes<ast::CallStatement>();
    // The two kinds of statement merged into node order: node ids grow in the order the nodes
    // were made.
    utils::Vector<const ast::Statement*, 8> work;
    size_t a = 0;
    size_t c = 0;
    while (a < assignments.size() || c < calls.size()) {
        if (c == calls.size() ||
            (a < assignments.size() && assignments[a]->node_id < calls[c]->node_id)) {
            const ast::AssignmentStatement* assign = assignments[a++];
            if (IsExactly<ast::AssignmentStatement>(assign) && assign->lhs &&
                assign->lhs->Is<ast::PhonyExpression>()) {
                work.Push(assign);
            }
        } else {
            const ast::CallStatement* stmt = calls[c++];
            if (!IsExactly<ast::CallStatement>(stmt)) {
                continue;
            }
            const sem::ValueExpression* value = sem.GetVal(stmt->expr);
            if (value && value->ConstantValue() != nullptr && !value->HasSideEffects()) {
                work.Push(stmt);
            }
        }
    }
    return work;
}

}  // namespace

Transform::Work RemovePhonies::HasWork(const Program* src, const DataMap&) const {
    return PhonyWork(src).IsEmpty() ? Work::kNone : Work::kSome;
}

std::optional<Program> RemovePhonies::Apply(const Program* src,
                                            const DataMap& inputs,
                                            DataMap&) const {
    const sem::Info& sem = src->Sem();
    // Found before a builder is made: most programs have none.
    utils::Vector<const ast::Statement*, 8> work = PhonyWork(src);
    if (work.IsEmpty()) {
        return std::nullopt;
    }

    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    // Sinks by argument types; lives until the clone below has run every replacement.
    std::map<SinkTypeList, Symbol> sinks;
    for (const ast::Statement* node : work) {
        if (auto* stmt = AsExactly<ast::AssignmentStatement>(node)) {
            std::vector<const ast::CallExpression*> kept;
            const bool ok = ast::TraverseExpressions(
                stmt->rhs, b.Diagnostics(), [&](const ast::CallExpression* call) {
                    auto* call_sem = AsExactly<sem::Call>(sem.Get(call));
                    if (call_sem == nullptr) {
                        // Includes a materialized constant call: nothing inside can matter.
                        return ast::TraverseAction::kSkip;
                    }
                    const sem::CallTarget* target = call_sem->Target();
                    if ((target->Is<sem::Function>() || target->Is<sem::Builtin>()) &&
                        call_sem->HasSideEffects()) {
                        kept.push_back(call);
                        return ast::TraverseAction::kSkip;
                    }
                    return ast::TraverseAction::kDescend;
                });
            if (!ok) {
                continue;  // the internal error is in b's diagnostics
            }
            if (kept.empty()) {
                Transform::RemoveStatement(ctx, stmt);
                continue;
            }
            if (kept.size() == 1) {
                const ast::CallExpression* call = kept[0];
                const sem::ValueExpression* value = sem.GetVal(call);
                auto* call_sem = value ? value->Unwrap()->As<sem::Call>() : nullptr;
                if (call_sem && call_sem->Target()->MustUse()) {
                    ctx.Replace(stmt, [&ctx, &b, call]() -> const ast::Statement* {
                        const Symbol name = b.Symbols().New("vesk_phony");
                        return b.Decl(b.Let(Source{}, name, ctx.Clone(call)));
                    });
                } else {
                    ctx.Replace(stmt, [&ctx, &b, call]() -> const ast::Statement* {
                        return b.create<ast::CallStatement>(Source{}, ctx.Clone(call));
                    });
                }
                continue;
            }
            ctx.Replace(stmt, [&ctx, &b, &sem, &sinks, kept]() -> const ast::Statement* {
                SinkTypeList types;
                types.reserve(kept.size());
                for (const ast::CallExpression* call : kept) {
                    const sem::ValueExpression* value = sem.GetVal(call);
                    types.push_back(value ? value->Type()->UnwrapRef() : nullptr);
                }
                auto it = sinks.find(types);
                if (it == sinks.end()) {
                    const Symbol name = b.Symbols().New("phony_sink");
                    utils::Vector<const ast::Parameter*, 4> params;
                    for (size_t i = 0; i < types.size(); ++i) {
                        params.Push(b.create<ast::Parameter>(
                            Source{}, b.Ident("p" + std::to_string(i)),
                            Transform::CreateASTTypeFor(ctx, types[i]), utils::Empty));
                    }
                    b.Func(Source{}, name, std::move(params), ast::Type{}, utils::Empty);
                    it = sinks.emplace(std::move(types), name).first;
                }
                utils::Vector<const ast::Expression*, 8> args;
                for (const ast::CallExpression* call : kept) {
                    args.Push(ctx.Clone(call));
                }
                return b.create<ast::CallStatement>(
                    Source{}, b.Call(Source{}, b.Expr(it->second), std::move(args)));
            });
            continue;
        }
        // A constant call statement; also handles a statement in a for-loop header.
        Transform::RemoveStatement(ctx, node);
    }
    CloneDeclarationsInOrder(ctx);
    return Transform::ResolveOutput(std::move(b), inputs);
}

Aspects RemovePhonies::HasWorkReads() const {
    return kOtherAspects;
}

}  // namespace vesk::transform
