#include "vesk/transform/promote_initializers_to_let.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/module.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/hoist_to_decl_before.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/array.h"
#include "vesk/type/struct.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::PromoteInitializersToLet);

namespace vesk::transform {
namespace {

/// @returns true when `expr` is an array or structure constructor (seen through `const`
/// declarations when constant) that is not the whole initializer of its statement's variable
bool ShouldHoist(const sem::ValueExpression* expr) {
    const type::Type* ty = expr->Type();
    if (!ty->Is<type::Array>() && !ty->Is<type::Struct>()) {
        return false;
    }
    const sem::ValueExpression* value = expr;
    if (expr->Stage() == sem::EvaluationStage::kConstant) {
        if (ty->HoldsAbstract()) {
            return false;
        }
        // Bounded by the number of declarations: each step moves to an earlier one.
        while (auto* user = AsExactly<sem::VariableUser>(value->UnwrapMaterialize())) {
            value = user->Variable()->Initializer();
            if (value == nullptr) {
                return false;
            }
        }
    }
    auto* call = AsExactly<sem::Call>(value->UnwrapMaterialize());
    if (call == nullptr || !IsExactly<sem::ValueConstructor>(call->Target())) {
        return false;
    }
    if (const sem::Statement* stmt = expr->Stmt()) {
        if (auto* decl = AsExactly<ast::VariableDeclStatement>(stmt->Declaration())) {
            if (decl->variable->initializer == expr->Declaration()) {
                return false;
            }
        }
    }
    return true;
}

/// @returns true when `program` holds a constructor call of an array or structure value, anywhere
/// in the module. Every expression that Apply() moves is such a call or a constant whose value
/// comes from one, so without one there is nothing to move, and the walk of the function bodies
/// can be skipped.
bool HasArrayOrStructConstructor(const Program& program) {
    return AnyNode<ast::CallExpression>(program, [&program](const ast::CallExpression* node) {
        auto* expr = program.Sem().Get<sem::ValueExpression>(node);
        if (expr == nullptr) {
            return false;
        }
        const type::Type* ty = expr->Type();
        if (!ty->Is<type::Array>() && !ty->Is<type::Struct>()) {
            return false;
        }
        auto* call = AsExactly<sem::Call>(expr->UnwrapMaterialize());
        return call != nullptr && IsExactly<sem::ValueConstructor>(call->Target());
    });
}

/// The expressions of the function bodies of a program, in the order in which a clone of the
/// program makes them: function by function in declaration order, the parts of each statement in
/// the order of its fields, and each expression after its operands. The order depends on the tree
/// alone, not on the order in which the program's nodes were made.
class TreeOrder {
  public:
    /// Constructor
    /// @param diagnostics receives the internal error of a node of a class the walk does not know
    explicit TreeOrder(diag::List& diagnostics) : diagnostics_(diagnostics) {}

    /// Calls `visit(expr)` for each expression of the function bodies of `program`, in order.
    /// @returns false after an internal error
    template <typename VISIT>
    bool Walk(const Program& program, VISIT&& visit) {
        for (const ast::Node* decl : program.AST().GlobalDeclarations()) {
            auto* fn = decl->As<ast::Function>();
            if (fn == nullptr || fn->body == nullptr) {
                continue;
            }
            pending_.Push(fn->body);
            while (!pending_.IsEmpty()) {
                const ast::Node* node = pending_.Pop();
                if (node == nullptr) {
                    continue;
                }
                if (auto* expr = node->As<ast::Expression>()) {
                    if (!Expression(expr, visit)) {
                        return false;
                    }
                } else if (!PushParts(node->As<ast::Statement>())) {
                    return false;
                }
            }
        }
        return true;
    }

  private:
    /// Visits `root` and its operands, operands first.
    template <typename VISIT>
    bool Expression(const ast::Expression* root, VISIT&& visit) {
        // Visited before its operands, last operand first, a walk read backwards visits each
        // expression after its operands, first operand first.
        order_.Clear();
        const bool ok = ast::TraverseExpressions<ast::TraverseOrder::RightToLeft>(
            root, diagnostics_, [&](const ast::Expression* e) {
                order_.Push(e);
                return ast::TraverseAction::kDescend;
            });
        if (!ok) {
            return false;
        }
        for (size_t i = order_.Length(); i > 0; i--) {
            if (!visit(order_[i - 1])) {
                return false;
            }
        }
        return true;
    }

    /// Pushes the parts of `stmt`, so that they pop in the order of its fields.
    /// @returns false after an internal error for a statement of a class the walk does not know
    bool PushParts(const ast::Statement* stmt) {
        const size_t first = pending_.Length();
        if (auto* block = stmt ? stmt->As<ast::BlockStatement>() : nullptr) {
            for (const ast::Statement* s : block->statements) {
                pending_.Push(s);
            }
        } else if (auto* if_stmt = stmt ? stmt->As<ast::IfStatement>() : nullptr) {
            Push(if_stmt->condition, if_stmt->body, if_stmt->else_statement);
        } else if (auto* for_loop = stmt ? stmt->As<ast::ForLoopStatement>() : nullptr) {
            Push(for_loop->initializer, for_loop->condition, for_loop->continuing, for_loop->body);
        } else if (auto* while_loop = stmt ? stmt->As<ast::WhileStatement>() : nullptr) {
            Push(while_loop->condition, while_loop->body);
        } else if (auto* loop = stmt ? stmt->As<ast::LoopStatement>() : nullptr) {
            Push(loop->body, loop->continuing);
        } else if (auto* switch_stmt = stmt ? stmt->As<ast::SwitchStatement>() : nullptr) {
            pending_.Push(switch_stmt->condition);
            for (const ast::CaseStatement* c : switch_stmt->body) {
                pending_.Push(c);
            }
        } else if (auto* case_stmt = stmt ? stmt->As<ast::CaseStatement>() : nullptr) {
            for (const ast::CaseSelector* selector : case_stmt->selectors) {
                pending_.Push(selector->expr);
            }
            pending_.Push(case_stmt->body);
        } else if (auto* decl = stmt ? stmt->As<ast::VariableDeclStatement>() : nullptr) {
            Push(decl->variable->initializer);
        } else if (auto* assign = stmt ? stmt->As<ast::AssignmentStatement>() : nullptr) {
            Push(assign->lhs, assign->rhs);
        } else if (auto* compound = stmt ? stmt->As<ast::CompoundAssignmentStatement>() : nullptr) {
            Push(compound->lhs, compound->rhs);
        } else if (auto* inc = stmt ? stmt->As<ast::IncrementDecrementStatement>() : nullptr) {
            Push(inc->lhs);
        } else if (auto* ret = stmt ? stmt->As<ast::ReturnStatement>() : nullptr) {
            Push(ret->value);
        } else if (auto* call = stmt ? stmt->As<ast::CallStatement>() : nullptr) {
            Push(call->expr);
        } else if (auto* break_if = stmt ? stmt->As<ast::BreakIfStatement>() : nullptr) {
            Push(break_if->condition);
        } else if (auto* assertion = stmt ? stmt->As<ast::ConstAssert>() : nullptr) {
            Push(assertion->condition);
        } else if (stmt == nullptr || !stmt->IsAnyOf<ast::BreakStatement, ast::ContinueStatement,
                                                     ast::DiscardStatement>()) {
            VESK_INTERNAL_ERROR(Transform, diagnostics_)
                << "PromoteInitializersToLet: unexpected node "
                << (stmt ? stmt->TypeInfo().name : "<none>");
            return false;
        }
        // Pushed in field order: reversed, they pop in it.
        std::reverse(pending_.begin() + static_cast<std::ptrdiff_t>(first), pending_.end());
        return true;
    }

    /// Pushes `parts`, in order.
    template <typename... PARTS>
    void Push(PARTS... parts) {
        (pending_.Push(parts), ...);
    }

    diag::List& diagnostics_;
    /// The statements and expressions still to walk, the next one last
    utils::Vector<const ast::Node*, 64> pending_;
    /// The expressions of one root, each before its operands, last operand first
    utils::Vector<const ast::Expression*, 32> order_;
};

}  // namespace

PromoteInitializersToLet::PromoteInitializersToLet() = default;

PromoteInitializersToLet::~PromoteInitializersToLet() = default;

std::optional<Program> PromoteInitializersToLet::Apply(const Program* src,
                                                       const DataMap& inputs,
                                                       DataMap&) const {
    if (!HasArrayOrStructConstructor(*src)) {
        return std::nullopt;
    }
    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    // The expressions to move, each with its place in the order of the tree.
    utils::Vector<std::pair<size_t, const sem::ValueExpression*>, 32> to_hoist;
    // The constant expressions that no larger constant expression has taken over yet: those of
    // `const_roots` whose flag, indexed by node ID, is still set.
    utils::Vector<std::pair<size_t, const ast::Expression*>, 32> const_roots;
    std::vector<bool> is_const_head;
    auto set_head = [&](const ast::Expression* e, bool head) {
        const size_t id = static_cast<size_t>(e->node_id.value);
        if (id >= is_const_head.size()) {
            is_const_head.resize(id + 1, false);
        }
        is_const_head[id] = head;
    };

    size_t place = 0;
    TreeOrder tree{b.Diagnostics()};
    const bool walked = tree.Walk(*src, [&](const ast::Expression* node) {
        place++;
        auto* expr = src->Sem().Get<sem::ValueExpression>(node);
        if (expr == nullptr || expr->Stmt() == nullptr) {
            return true;
        }
        if (expr->Stage() == sem::EvaluationStage::kConstant) {
            const ast::Expression* root = expr->Declaration();
            if (root->Is<ast::LiteralExpression>()) {
                // A scalar, never hoisted; it has no operands to take over.
                return true;
            }
            // An identifier has no operands either: only a larger expression is walked.
            if (!root->Is<ast::IdentifierExpression>()) {
                const bool ok =
                    ast::TraverseExpressions(root, b.Diagnostics(), [&](const ast::Expression* e) {
                        set_head(e, false);
                        return e == root ? ast::TraverseAction::kDescend
                                         : ast::TraverseAction::kSkip;
                    });
                if (!ok) {
                    return false;
                }
            }
            set_head(root, true);
            const_roots.Push({place, root});
            return true;
        }
        // A value that is not constant is hoisted only as a constructor call itself.
        if (node->Is<ast::CallExpression>() && ShouldHoist(expr)) {
            to_hoist.Push({place, expr});
        }
        return true;
    });
    if (!walked) {
        return Transform::ResolveOutput(std::move(b), inputs);
    }
    for (const auto& [at, head] : const_roots) {
        if (!is_const_head[static_cast<size_t>(head->node_id.value)]) {
            continue;
        }
        auto* expr = src->Sem().GetVal(head);
        if (expr && ShouldHoist(expr)) {
            to_hoist.Push({at, expr});
        }
    }
    if (to_hoist.IsEmpty()) {
        return std::nullopt;
    }
    // In the order of the tree: an initializer nested inside another comes before it.
    std::sort(to_hoist.begin(), to_hoist.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    HoistToDeclBefore hoist{ctx};
    for (const auto& [at, expr] : to_hoist) {
        if (!hoist.Add(expr, expr->Declaration(), HoistToDeclBefore::VariableKind::kLet)) {
            return Transform::ResolveOutput(std::move(b), inputs);
        }
    }
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

}  // namespace vesk::transform
