#include "vesk/transform/remove_phonies.h"

#include <map>
#include <memory>
#include <optional>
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
#include "vesk/sem/while_statement.h"
#include "vesk/transform/clone_declarations_in_order.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/type.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::RemovePhonies);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::RemovePhonies::AsCloned);

namespace vesk::transform {
namespace {

/// The value types of the kept calls of one phony assignment: the key of a sink function.
using SinkTypeList = std::vector<const type::Type*>;

}  // namespace

RemovePhonies::RemovePhonies() : as_cloned_(std::make_unique<AsCloned>()) {}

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

namespace {

/// @returns the calls of the phony assignment `stmt` that RemovePhonies keeps, in evaluation
/// order: those of functions and builtins with side effects, outside such calls; nothing after
/// an internal error, which `diagnostics` then holds
std::optional<std::vector<const ast::CallExpression*>>
KeptCalls(const sem::Info& sem, const ast::AssignmentStatement* stmt, diag::List& diagnostics) {
    std::vector<const ast::CallExpression*> kept;
    const bool ok =
        ast::TraverseExpressions(stmt->rhs, diagnostics, [&](const ast::CallExpression* call) {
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
        return std::nullopt;
    }
    return kept;
}

/// Registers on `ctx` the rewrite of each statement of `work` (see PhonyWork()), each made when
/// the clone reaches it. The "phony_sink" functions are added as the clone makes them, one per
/// list of argument types.
void RegisterPhonyEdits(CloneContext& ctx, const utils::Vector<const ast::Statement*, 8>& work) {
    CloneContext* context = &ctx;
    ProgramBuilder& b = *ctx.dst;
    const sem::Info& sem = ctx.src->Sem();
    // Sinks by argument types; lives until the clone has run every replacement.
    auto sinks = std::make_shared<std::map<SinkTypeList, Symbol>>();
    for (const ast::Statement* node : work) {
        if (auto* stmt = AsExactly<ast::AssignmentStatement>(node)) {
            std::optional<std::vector<const ast::CallExpression*>> found =
                KeptCalls(sem, stmt, b.Diagnostics());
            if (!found) {
                continue;  // the internal error is in b's diagnostics
            }
            std::vector<const ast::CallExpression*> kept = std::move(*found);
            if (kept.empty()) {
                Transform::RemoveStatement(ctx, stmt);
                continue;
            }
            if (kept.size() == 1) {
                const ast::CallExpression* call = kept[0];
                const sem::ValueExpression* value = sem.GetVal(call);
                auto* call_sem = value ? value->Unwrap()->As<sem::Call>() : nullptr;
                if (call_sem && call_sem->Target()->MustUse()) {
                    ctx.Replace(stmt, [context, call]() -> const ast::Statement* {
                        ProgramBuilder& b = *context->dst;
                        const Symbol name = b.Symbols().New("vesk_phony");
                        return b.Decl(b.Let(Source{}, name, context->Clone(call)));
                    });
                } else {
                    ctx.Replace(stmt, [context, call]() -> const ast::Statement* {
                        return context->dst->create<ast::CallStatement>(Source{},
                                                                        context->Clone(call));
                    });
                }
                continue;
            }
            ctx.Replace(stmt, [context, sinks, kept]() -> const ast::Statement* {
                ProgramBuilder& b = *context->dst;
                const sem::Info& sem = context->src->Sem();
                SinkTypeList types;
                types.reserve(kept.size());
                for (const ast::CallExpression* call : kept) {
                    const sem::ValueExpression* value = sem.GetVal(call);
                    types.push_back(value ? value->Type()->UnwrapRef() : nullptr);
                }
                auto it = sinks->find(types);
                if (it == sinks->end()) {
                    const Symbol name = b.Symbols().New("phony_sink");
                    utils::Vector<const ast::Parameter*, 4> params;
                    for (size_t i = 0; i < types.size(); ++i) {
                        params.Push(b.create<ast::Parameter>(
                            Source{}, b.Ident("p" + std::to_string(i)),
                            Transform::CreateASTTypeFor(*context, types[i]), utils::Empty));
                    }
                    b.Func(Source{}, name, std::move(params), ast::Type{}, utils::Empty);
                    it = sinks->emplace(std::move(types), name).first;
                }
                utils::Vector<const ast::Expression*, 8> args;
                for (const ast::CallExpression* call : kept) {
                    args.Push(context->Clone(call));
                }
                return b.create<ast::CallStatement>(
                    Source{}, b.Call(Source{}, b.Expr(it->second), std::move(args)));
            });
            continue;
        }
        // A constant call statement; also handles a statement in a for-loop header.
        Transform::RemoveStatement(ctx, node);
    }
}

/// What the work of RemovePhonies on a program holds.
struct PhonyShape {
    /// Whether it has work
    bool any = false;
    /// Whether a statement calls a "phony_sink", or the walk of a right-hand side failed
    bool sinks = false;
    /// Whether a statement it removes lies right in the body of a `while` loop
    bool removes_in_while_body = false;
};

/// @returns the shape of the work of RemovePhonies on `src`. A chain asks EditForms(), the edit
/// form's Edit() and the FusesAfter() of the forms after it of one program in turn, so the thread
/// keeps its last answer (see LastAnswer()).
const PhonyShape& ShapeOf(const Program* src) {
    return LastAnswer<PhonyShape>(src, [](const Program* program) {
        PhonyShape shape;
        const sem::Info& sem = program->Sem();
        for (const ast::Statement* node : PhonyWork(program)) {
            shape.any = true;
            bool removed = true;
            if (auto* stmt = AsExactly<ast::AssignmentStatement>(node)) {
                diag::List diagnostics;
                std::optional<std::vector<const ast::CallExpression*>> kept =
                    KeptCalls(sem, stmt, diagnostics);
                shape.sinks = shape.sinks || !kept || kept->size() > 1;
                removed = kept && kept->empty();
            }
            const sem::Statement* stmt = sem.Get(node);
            const sem::CompoundStatement* block = stmt ? stmt->Parent() : nullptr;
            if (removed && block != nullptr && block->Parent() != nullptr &&
                block->Parent()->Is<sem::WhileStatement>()) {
                shape.removes_in_while_body = true;
            }
        }
        return shape;
    });
}

}  // namespace

std::optional<Program> RemovePhonies::Apply(const Program* src,
                                            const DataMap& inputs,
                                            DataMap&) const {
    // Found before a builder is made: most programs have none.
    utils::Vector<const ast::Statement*, 8> work = PhonyWork(src);
    if (work.IsEmpty()) {
        return std::nullopt;
    }
    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    RegisterPhonyEdits(ctx, work);
    // A sink stands right before the declaration whose clone made it.
    CloneDeclarationsInOrder(ctx);
    return Transform::ResolveOutput(std::move(b), inputs);
}

bool RemovePhonies::FitsAsCloned(const Program* src) {
    const PhonyShape& shape = ShapeOf(src);
    return shape.any && !shape.sinks;
}

bool RemovePhonies::RemovesFromWhileBody(const Program* src) {
    return ShapeOf(src).removes_in_while_body;
}

bool RemovePhonies::EditForms(const Program* src,
                              const DataMap&,
                              std::vector<const EditTransform*>& forms) const {
    if (!FitsAsCloned(src)) {
        return false;
    }
    forms.push_back(as_cloned_.get());
    return true;
}

template <>
bool RemovePhonies::AsCloned::Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const {
    if (!RemovePhonies::FitsAsCloned(ctx.src)) {
        return false;
    }
    // No sink: the module clone keeps every declaration where it stands.
    RegisterPhonyEdits(ctx, PhonyWork(ctx.src));
    return true;
}

template <>
Aspects RemovePhonies::AsCloned::Changes(const Program*, const DataMap&) const {
    return kPhonies;
}

template <>
bool RemovePhonies::AsCloned::FusesAfter(Aspects earlier, const Program*, const DataMap&) const {
    return (earlier & ~kMatrixInitializers) == 0;
}

Aspects RemovePhonies::HasWorkReads() const {
    return kOtherAspects;
}

}  // namespace vesk::transform
