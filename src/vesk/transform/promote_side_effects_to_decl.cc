#include "vesk/transform/promote_side_effects_to_decl.h"

#include <memory>
#include <utility>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/builtin/access.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/sem/while_statement.h"
#include "vesk/transform/hoist_to_decl_before.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/node_walk.h"
#include "vesk/transform/utils/get_insertion_point.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/sampler.h"
#include "vesk/type/texture.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::PromoteSideEffectsToDecl);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::PromoteSideEffectsToDecl::AsCloned);

namespace vesk::transform {
namespace {

/// @returns true when `op` is `&&` or `||`
bool IsShortCircuit(ast::BinaryOp op) {
    return op == ast::BinaryOp::kLogicalAnd || op == ast::BinaryOp::kLogicalOr;
}

/// @returns the semantic expression of `node` when the evaluation of `node` may have side
/// effects, else null
const sem::ValueExpression* WithSideEffects(const Program& src, const ast::Node* node) {
    auto* expr = src.Sem().Get<sem::ValueExpression>(node);
    return expr != nullptr && expr->HasSideEffects() ? expr : nullptr;
}

/// The first pass: reshapes the else-ifs, `while` loops and `for` loops whose headers hold an
/// expression with side effects, so that declarations can be placed before that expression.
class SimplifySideEffectStatements final : public Transform {
  public:
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap&) const override {
        ProgramBuilder b;
        CloneContext ctx{&b, src, true};
        HoistToDeclBefore hoist{ctx};

        bool changed = false;
        for (const ast::Node* node : src->ASTNodes().Objects()) {
            if (auto* expr = WithSideEffects(*src, node)) {
                hoist.PrepareInsertionPoint(expr);
                changed = true;
            }
        }
        if (!changed || ctx.IsPlainCopy()) {
            return std::nullopt;
        }
        ctx.Clone();
        return Transform::ResolveOutput(std::move(b), inputs);
    }
};

/// A list of source expressions that are hoisted if something with a side effect follows them.
using PendingList = vesk::utils::Vector<const ast::Expression*, 8>;

/// The collecting walk of the second pass: finds, statement by statement, the expressions that
/// must be evaluated into declarations of their own to keep the order of evaluation.
class HoistCollector {
  public:
    HoistCollector(const Program& src, ProgramBuilder& builder) : b(builder), sem(src.Sem()) {}

    /// Visits the expressions of `stmt`. Whatever is still pending at the end is not hoisted.
    void VisitStatement(const ast::Statement* stmt) {
        PendingList pending;
        if (auto* assign = AsExactly<ast::AssignmentStatement>(stmt)) {
            VisitExpression(assign->lhs, pending);
            VisitExpression(assign->rhs, pending);
        } else if (auto* call = AsExactly<ast::CallStatement>(stmt)) {
            VisitExpression(call->expr, pending);
        } else if (auto* for_loop = AsExactly<ast::ForLoopStatement>(stmt)) {
            if (for_loop->condition) {
                VisitExpression(for_loop->condition, pending);
            }
        } else if (auto* while_loop = AsExactly<ast::WhileStatement>(stmt)) {
            VisitExpression(while_loop->condition, pending);
        } else if (auto* if_stmt = AsExactly<ast::IfStatement>(stmt)) {
            VisitExpression(if_stmt->condition, pending);
        } else if (auto* ret = AsExactly<ast::ReturnStatement>(stmt)) {
            if (ret->value) {
                VisitExpression(ret->value, pending);
            }
        } else if (auto* sw = AsExactly<ast::SwitchStatement>(stmt)) {
            VisitExpression(sw->condition, pending);
        } else if (auto* decl = AsExactly<ast::VariableDeclStatement>(stmt)) {
            if (decl->variable->initializer) {
                VisitExpression(decl->variable->initializer, pending);
            }
        }
    }

    /// The expressions to hoist
    vesk::utils::Hashset<const ast::Expression*, 8> to_hoist;
    /// True when some `&&` or `||` has an operand with a side effect, which the rewrite
    /// decomposes into a `var` and an `if`
    bool short_circuit_side_effects = false;

  private:
    /// @returns true when evaluating `expr` may cause a side effect that has not been hoisted
    /// already. Recurses once per level of the expression.
    bool CausesSideEffects(const ast::Expression* expr) {
        if (no_side_effects_.Contains(expr)) {
            return false;
        }
        // The resolver flags every expression above a call with side effects: without the flag
        // no call below `expr` has one, hoisted or not.
        if (auto* value = sem.GetVal(expr); value != nullptr && !value->HasSideEffects()) {
            return false;
        }
        auto operands = [&](const ast::Expression* a, const ast::Expression* c) {
            if (CausesSideEffects(a) || (c != nullptr && CausesSideEffects(c))) {
                return true;
            }
            no_side_effects_.Add(expr);
            return false;
        };
        if (auto* call = AsExactly<ast::CallExpression>(expr)) {
            auto* sem_call = sem.GetVal(call);
            return sem_call != nullptr && sem_call->HasSideEffects();
        }
        if (auto* bin = AsExactly<ast::BinaryExpression>(expr)) {
            return operands(bin->lhs, bin->rhs);
        }
        if (auto* idx = AsExactly<ast::IndexAccessorExpression>(expr)) {
            return operands(idx->object, idx->index);
        }
        if (auto* member = AsExactly<ast::MemberAccessorExpression>(expr)) {
            return operands(member->object, nullptr);
        }
        if (auto* bitcast = AsExactly<ast::BitcastExpression>(expr)) {
            return operands(bitcast->expr, nullptr);
        }
        if (auto* unary = AsExactly<ast::UnaryOpExpression>(expr)) {
            return operands(unary->expr, nullptr);
        }
        if (IsExactly<ast::IdentifierExpression>(expr) || expr->Is<ast::LiteralExpression>() ||
            IsExactly<ast::PhonyExpression>(expr)) {
            no_side_effects_.Add(expr);
            return false;
        }
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << "Unhandled expression type";
        return false;
    }

    /// @returns true when the semantic information flags `expr` with a side effect
    bool HasSideEffects(const ast::Expression* expr) const {
        auto* value = sem.GetVal(expr);
        return value != nullptr && value->HasSideEffects();
    }

    /// Marks every pending expression for hoisting and empties the list.
    void HoistPending(PendingList& pending) {
        for (const ast::Expression* expr : pending) {
            no_side_effects_.Add(expr);
            to_hoist.Add(expr);
        }
        pending.Clear();
    }

    /// Visits `expr`, appending it to `pending` when it may be hoisted, then hoists the pending
    /// expressions when `expr` causes a side effect.
    void Default(const ast::Expression* expr, PendingList& pending) {
        if (VisitExpression(expr, pending)) {
            pending.Push(expr);
        }
        if (CausesSideEffects(expr)) {
            HoistPending(pending);
        }
    }

    /// Visits an accessor's object and, when given, its index.
    bool Accessor(const ast::Expression* object,
                  const ast::Expression* index,
                  PendingList& pending) {
        bool may_hoist = VisitExpression(object, pending);
        if (may_hoist && CausesSideEffects(object)) {
            pending.Push(object);
            HoistPending(pending);
            may_hoist = false;
        }
        if (index != nullptr) {
            // An object that is a value (a constructor, a swizzle, a call's result) is evaluated
            // before the index, whose side effects must not change it: it goes ahead of them.
            // A reference is loaded only after the index, as the whole accessor is.
            if (may_hoist && CausesSideEffects(index) && IsChangeableValue(object)) {
                pending.Push(object);
            }
            Default(index, pending);
        }
        return may_hoist;
    }

    /// @returns true when `expr` is a value that is not a constant nor an identifier (a `let`
    /// or a parameter, which nothing changes)
    bool IsChangeableValue(const ast::Expression* expr) const {
        if (IsExactly<ast::IdentifierExpression>(expr)) {
            return false;
        }
        auto* value = sem.GetVal(expr);
        return value != nullptr && value->ConstantValue() == nullptr && value->Type() != nullptr &&
               !value->Type()->IsAnyOf<type::Reference, type::Pointer>();
    }

    /// @returns true when `expr` reads something that a later side effect could change, or is
    /// itself a call, so that its parent has to hoist it if a side effect follows it.
    bool VisitExpression(const ast::Expression* expr, PendingList& pending) {
        if (auto* call = AsExactly<ast::CallExpression>(expr)) {
            if (CausesSideEffects(call)) {
                HoistPending(pending);
            }
            // The arguments are evaluated against a list of their own.
            PendingList outer = std::move(pending);
            pending.Clear();
            for (const ast::Expression* arg : call->args) {
                Default(arg, pending);
            }
            pending = std::move(outer);
            return true;
        }
        if (auto* ident = AsExactly<ast::IdentifierExpression>(expr)) {
            auto* value = sem.GetVal(ident);
            if (value == nullptr) {
                return false;
            }
            auto* user = AsExactly<sem::VariableUser>(value->UnwrapLoad());
            if (user == nullptr || user->ConstantValue() != nullptr) {
                return false;
            }
            const sem::Variable* var = user->Variable();
            if (var->Access() == builtin::Access::kRead) {
                return false;
            }
            const type::Type* ty = var->Type();
            return ty == nullptr || !(ty->UnwrapRef()->IsAnyOf<type::Texture, type::Sampler>());
        }
        if (auto* bin = AsExactly<ast::BinaryExpression>(expr)) {
            if (IsShortCircuit(bin->op) && (HasSideEffects(bin->lhs) || HasSideEffects(bin->rhs))) {
                short_circuit_side_effects = true;
            }
            if (IsShortCircuit(bin->op) && CausesSideEffects(bin)) {
                // Becomes a var and an if: the operands are never hoisted as a whole.
                VisitExpression(bin->lhs, pending);
                VisitExpression(bin->rhs, pending);
                return false;
            }
            if (!CausesSideEffects(bin->lhs) && !CausesSideEffects(bin->rhs)) {
                // Both operands are visited; the parent decides about the whole expression.
                const bool lhs = VisitExpression(bin->lhs, pending);
                const bool rhs = VisitExpression(bin->rhs, pending);
                return lhs || rhs;
            }
            Default(bin->lhs, pending);
            Default(bin->rhs, pending);
            return false;
        }
        if (auto* bitcast = AsExactly<ast::BitcastExpression>(expr)) {
            return VisitExpression(bitcast->expr, pending);
        }
        if (auto* unary = AsExactly<ast::UnaryOpExpression>(expr)) {
            const bool may_hoist = VisitExpression(unary->expr, pending);
            // An address is never hoisted: it would only copy the pointer.
            return unary->op == ast::UnaryOp::kAddressOf ? false : may_hoist;
        }
        if (auto* idx = AsExactly<ast::IndexAccessorExpression>(expr)) {
            return Accessor(idx->object, idx->index, pending);
        }
        if (auto* member = AsExactly<ast::MemberAccessorExpression>(expr)) {
            return Accessor(member->object, nullptr, pending);
        }
        if (expr->Is<ast::LiteralExpression>() || IsExactly<ast::PhonyExpression>(expr)) {
            return false;
        }
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << "Unhandled expression type";
        return false;
    }

    ProgramBuilder& b;
    const sem::Info& sem;
    /// Expressions known to cause no side effect, or hoisted already
    vesk::utils::Hashset<const ast::Expression*, 8> no_side_effects_;
};

/// A list of new statements to place before the statement being rewritten.
using HoistedList = vesk::utils::Vector<const ast::Statement*, 8>;

/// The rewriting walk of the second pass: runs during the clone, block by block (see
/// RewriteBlock()).
class DecomposeState : public std::enable_shared_from_this<DecomposeState> {
  public:
    DecomposeState(CloneContext& context,
                   ProgramBuilder& builder,
                   vesk::utils::Hashset<const ast::Expression*, 8>&& hoist)
        : ctx(context), b(builder), sem(context.src->Sem()), to_hoist(std::move(hoist)) {}

    /// Registers the block handler that rewrites the statements of each block when the clone
    /// reaches it (see RewriteBlock()). The handler holds the state, which so lives as long as
    /// the context.
    void Run() {
        ctx.ReplaceAll([self = shared_from_this()](const ast::BlockStatement* block) {
            return self->RewriteBlock(block);
        });
    }

  private:
    /// The block handler, run when the clone reaches `block`: registers the rewrites of its
    /// statements.
    /// @returns null, so that the block clones itself with the rewrites
    const ast::BlockStatement* RewriteBlock(const ast::BlockStatement* block) {
        for (const ast::Statement* stmt : block->statements) {
            RewriteAndReplace(stmt);
            if (auto* for_loop = AsExactly<ast::ForLoopStatement>(stmt)) {
                RewriteAndReplace(for_loop->initializer);
                RewriteAndReplace(for_loop->continuing);
            }
        }
        return nullptr;
    }

    /// @returns true when `expr` has a side effect
    bool Flagged(const ast::Expression* expr) const {
        auto* value = sem.GetVal(expr);
        return value != nullptr && value->HasSideEffects();
    }

    /// Rewrites `stmt`, when present, and registers the result as its replacement.
    void RewriteAndReplace(const ast::Statement* stmt) {
        if (stmt == nullptr) {
            return;
        }
        if (auto* replacement = RewriteStatement(stmt)) {
            ctx.Replace(stmt, replacement);
        }
    }

    /// Registers the replacement of `expr` by its rewritten form.
    void Rewrite(const ast::Expression* expr, HoistedList& hoisted) {
        ctx.Replace(expr, RewriteExpression(expr, hoisted));
    }

    /// @returns the rewritten `stmt`, or null when it needs no rewriting
    const ast::Statement* RewriteStatement(const ast::Statement* stmt) {
        HoistedList hoisted;
        const ast::Statement* result = nullptr;
        if (auto* assign = AsExactly<ast::AssignmentStatement>(stmt)) {
            if (!Flagged(assign->lhs) && !Flagged(assign->rhs)) {
                return nullptr;
            }
            Rewrite(assign->lhs, hoisted);
            Rewrite(assign->rhs, hoisted);
            result = assign->Clone(ctx);
        } else if (auto* call = AsExactly<ast::CallStatement>(stmt)) {
            if (!Flagged(call->expr)) {
                return nullptr;
            }
            Rewrite(call->expr, hoisted);
            result = call->Clone(ctx);
        } else if (auto* for_loop = AsExactly<ast::ForLoopStatement>(stmt)) {
            if (!for_loop->condition || !Flagged(for_loop->condition)) {
                return nullptr;
            }
            Rewrite(for_loop->condition, hoisted);
            result = for_loop->Clone(ctx);
        } else if (auto* while_loop = AsExactly<ast::WhileStatement>(stmt)) {
            if (!Flagged(while_loop->condition)) {
                return nullptr;
            }
            Rewrite(while_loop->condition, hoisted);
            result = while_loop->Clone(ctx);
        } else if (auto* if_stmt = AsExactly<ast::IfStatement>(stmt)) {
            if (!Flagged(if_stmt->condition)) {
                return nullptr;
            }
            Rewrite(if_stmt->condition, hoisted);
            result = if_stmt->Clone(ctx);
        } else if (auto* ret = AsExactly<ast::ReturnStatement>(stmt)) {
            if (!ret->value || !Flagged(ret->value)) {
                return nullptr;
            }
            Rewrite(ret->value, hoisted);
            result = ret->Clone(ctx);
        } else if (auto* sw = AsExactly<ast::SwitchStatement>(stmt)) {
            if (!Flagged(sw->condition)) {
                return nullptr;
            }
            Rewrite(sw->condition, hoisted);
            result = sw->Clone(ctx);
        } else if (auto* decl = AsExactly<ast::VariableDeclStatement>(stmt)) {
            const ast::Expression* init = decl->variable->initializer;
            if (!init || !Flagged(init)) {
                return nullptr;
            }
            Rewrite(init, hoisted);
            result = b.Decl(decl->variable->Clone(ctx));
        } else {
            return nullptr;
        }
        InsertHoisted(hoisted, stmt);
        return result;
    }

    /// @returns the rewritten `expr`; hoisted declarations are appended to `hoisted`.
    /// Recurses once per level of the expression.
    const ast::Expression* RewriteExpression(const ast::Expression* expr, HoistedList& hoisted) {
        if (auto* bin = AsExactly<ast::BinaryExpression>(expr)) {
            if (IsShortCircuit(bin->op) && (Flagged(bin->lhs) || Flagged(bin->rhs))) {
                return ShortCircuit(bin, hoisted);
            }
            Rewrite(bin->lhs, hoisted);
            Rewrite(bin->rhs, hoisted);
            return HoistIfMarked(expr, hoisted);
        }
        if (auto* idx = AsExactly<ast::IndexAccessorExpression>(expr)) {
            Rewrite(idx->object, hoisted);
            Rewrite(idx->index, hoisted);
            return HoistIfMarked(expr, hoisted);
        }
        if (auto* bitcast = AsExactly<ast::BitcastExpression>(expr)) {
            Rewrite(bitcast->expr, hoisted);
            return HoistIfMarked(expr, hoisted);
        }
        if (auto* call = AsExactly<ast::CallExpression>(expr)) {
            for (const ast::Expression* arg : call->args) {
                Rewrite(arg, hoisted);
            }
            return HoistIfMarked(expr, hoisted);
        }
        if (auto* member = AsExactly<ast::MemberAccessorExpression>(expr)) {
            Rewrite(member->object, hoisted);
            return HoistIfMarked(expr, hoisted);
        }
        if (auto* unary = AsExactly<ast::UnaryOpExpression>(expr)) {
            Rewrite(unary->expr, hoisted);
            return HoistIfMarked(expr, hoisted);
        }
        if (expr->Is<ast::LiteralExpression>() || IsExactly<ast::IdentifierExpression>(expr) ||
            IsExactly<ast::PhonyExpression>(expr)) {
            return HoistIfMarked(expr, hoisted);
        }
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
            << "unhandled expression type: " << expr->TypeInfo().name;
        return nullptr;
    }

    /// Rewrites `lhs && rhs` into `var n = lhs; if (n) { n = rhs; }` (`if (!n)` for `||`), with
    /// the declarations of each operand placed where it is evaluated.
    /// @returns an identifier naming n
    const ast::Expression* ShortCircuit(const ast::BinaryExpression* bin, HoistedList& hoisted) {
        const Symbol name = b.Symbols().New();
        const ast::Expression* lhs = RewriteExpression(bin->lhs, hoisted);
        hoisted.Push(b.Decl(b.create<ast::Var>(b.GetSource(), b.Ident(name), ast::Type{}, nullptr,
                                               nullptr, lhs, vesk::utils::Empty)));
        const ast::Expression* cond = b.Expr(name);
        if (bin->op == ast::BinaryOp::kLogicalOr) {
            cond = b.create<ast::UnaryOpExpression>(b.GetSource(), ast::UnaryOp::kNot, cond);
        }
        HoistedList body;
        const ast::Expression* rhs = RewriteExpression(bin->rhs, body);
        body.Push(b.create<ast::AssignmentStatement>(b.GetSource(), b.Expr(name), rhs));
        hoisted.Push(b.create<ast::IfStatement>(b.GetSource(), cond, b.Block(std::move(body)),
                                                nullptr, vesk::utils::Empty));
        return b.Expr(name);
    }

    /// @returns the clone of `expr`, or, when it is marked for hoisting, an identifier naming a
    /// new `let` holding that clone, appended to `hoisted`
    const ast::Expression* HoistIfMarked(const ast::Expression* expr, HoistedList& hoisted) {
        if (!to_hoist.Contains(expr)) {
            return ctx.Clone(expr);
        }
        const Symbol name = b.Symbols().New();
        hoisted.Push(b.Decl(b.create<ast::Let>(b.GetSource(), b.Ident(name), ast::Type{},
                                               ctx.Clone(expr), vesk::utils::Empty)));
        return b.Expr(name);
    }

    /// Inserts the statements of `hoisted` before `stmt`.
    void InsertHoisted(HoistedList& hoisted, const ast::Statement* stmt) {
        if (hoisted.IsEmpty()) {
            return;
        }
        const utils::InsertionPoint ip = utils::GetInsertionPoint(ctx, stmt);
        if (ip.block == nullptr || ip.before == nullptr) {
            // Only a for-loop's continuing statement gets here, which the first pass rules out.
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "no place for declarations before statement " << stmt->TypeInfo().name;
            return;
        }
        for (const ast::Statement* decl : hoisted) {
            ctx.InsertBefore(ip.block->Declaration()->statements, ip.before, decl);
        }
    }

    CloneContext& ctx;
    ProgramBuilder& b;
    const sem::Info& sem;
    /// The expressions to hoist
    vesk::utils::Hashset<const ast::Expression*, 8> to_hoist;
};

/// Collects the expressions of `ctx.src` to hoist and registers on `ctx` the rewrite of the
/// blocks, whose state the handler keeps.
/// @returns false when the rewrite would only clone every statement as it is: nothing was
/// registered
bool RegisterDecomposition(CloneContext& ctx) {
    ProgramBuilder& b = *ctx.dst;
    HoistCollector collector{*ctx.src, b};
    ForEachNode<ast::Statement>(
        *ctx.src, [&](const ast::Statement* stmt) { collector.VisitStatement(stmt); });
    if (collector.to_hoist.IsEmpty() && !collector.short_circuit_side_effects &&
        b.Diagnostics().Count() == 0) {
        return false;
    }
    std::make_shared<DecomposeState>(ctx, b, std::move(collector.to_hoist))->Run();
    return true;
}

/// The second pass: hoists the expressions that the collector marks and decomposes
/// short-circuiting operators with side effects.
class DecomposeSideEffects final : public Transform {
  public:
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap&) const override {
        ProgramBuilder b;
        CloneContext ctx{&b, src, true};
        if (!RegisterDecomposition(ctx)) {
            return std::nullopt;
        }
        ctx.Clone();
        return Transform::ResolveOutput(std::move(b), inputs);
    }
};

/// @returns true when `stmt`, the statement of an expression with side effects, lies in a block
/// and is neither an else-if nor a `while` or `for` loop: the first pass leaves it as it is, and
/// the declarations of the second go right before it
bool InBlock(const sem::Statement* stmt) {
    // The parent of an else-if is the `if` it follows.
    return stmt != nullptr && stmt->Parent() != nullptr &&
           stmt->Parent()->Is<sem::BlockStatement>() && !IsExactly<sem::ForLoopStatement>(stmt) &&
           !IsExactly<sem::WhileStatement>(stmt);
}

/// What the calls with side effects of a program need.
struct SideEffectCalls {
    /// Whether some call has side effects
    bool any = false;
    /// Whether some call with side effects lies where InBlock() does not hold
    bool reshaped = false;
};

/// @returns what the calls with side effects of `src` need, from one walk over its calls. Every
/// side effect comes from a call, and an expression around a call shares its statement, so the
/// calls give the statements of all expressions with side effects. A chain asks HasWork(),
/// EditForms() and the edit form's Edit() of one program in turn, so the thread keeps its last
/// answer (see LastAnswer()).
SideEffectCalls FindSideEffectCalls(const Program& src) {
    return LastAnswer<SideEffectCalls>(&src, [](const Program* program) {
        SideEffectCalls found;
        AnyNode<ast::CallExpression>(*program, [&](const ast::CallExpression* call) {
            if (const sem::ValueExpression* expr = WithSideEffects(*program, call)) {
                found.any = true;
                found.reshaped = !InBlock(expr->Stmt());
            }
            return found.reshaped;
        });
        return found;
    });
}

}  // namespace

PromoteSideEffectsToDecl::PromoteSideEffectsToDecl() : PromoteSideEffectsToDecl(Fusing::kAlone) {}

PromoteSideEffectsToDecl::PromoteSideEffectsToDecl(Fusing fusing)
    : as_cloned_(fusing == Fusing::kAsCloned ? std::make_unique<AsCloned>() : nullptr) {}

PromoteSideEffectsToDecl::~PromoteSideEffectsToDecl() = default;

Transform::Work PromoteSideEffectsToDecl::HasWork(const Program* src, const DataMap&) const {
    // Both passes work only around expressions with side effects: without one, each would scan
    // the program only to skip it. Every side effect comes from a call, and an expression
    // around a call with side effects has them too, so the calls are enough to look at.
    return FindSideEffectCalls(*src).any ? Work::kSome : Work::kNone;
}

Aspects PromoteSideEffectsToDecl::HasWorkReads() const {
    return kAllAspects & ~kCompoundAssignments;
}

std::optional<Program> PromoteSideEffectsToDecl::Apply(const Program* src,
                                                       const DataMap& inputs,
                                                       DataMap& outputs) const {
    if (HasWork(src, inputs) == Work::kNone) {
        return std::nullopt;
    }
    Manager manager;
    manager.Add<SimplifySideEffectStatements>();
    manager.Add<DecomposeSideEffects>();
    return manager.Apply(src, inputs, outputs);
}

bool PromoteSideEffectsToDecl::EditForms(const Program* src,
                                         const DataMap&,
                                         std::vector<const EditTransform*>& forms) const {
    if (as_cloned_ == nullptr) {
        return false;
    }
    const SideEffectCalls calls = FindSideEffectCalls(*src);
    if (calls.reshaped) {
        return false;
    }
    forms.push_back(as_cloned_.get());
    return true;
}

bool PromoteSideEffectsToDecl::FitsAsCloned(const Program* src) {
    const SideEffectCalls calls = FindSideEffectCalls(*src);
    return calls.any && !calls.reshaped;
}

template <>
bool PromoteSideEffectsToDecl::AsCloned::Edit(CloneContext& ctx,
                                              const DataMap&,
                                              DataMap&,
                                              Sharing) const {
    return PromoteSideEffectsToDecl::FitsAsCloned(ctx.src) && RegisterDecomposition(ctx);
}

template <>
Aspects PromoteSideEffectsToDecl::AsCloned::Changes(const Program*, const DataMap&) const {
    return kAllAspects;
}

template <>
bool PromoteSideEffectsToDecl::AsCloned::FusesAfter(Aspects earlier,
                                                    const Program* src,
                                                    const DataMap&) const {
    if (earlier == 0) {
        return true;
    }
    if ((earlier & ~kCompoundAssignments) != 0) {
        return false;
    }
    // An increment or a decrement adds the literal 1; a plain target (an identifier, or a member
    // of one) has no side effect.
    return !AnyNode<ast::CompoundAssignmentStatement>(
        *src, [src](const ast::CompoundAssignmentStatement* assign) {
            return WithSideEffects(*src, assign->rhs) != nullptr;
        });
}

}  // namespace vesk::transform
