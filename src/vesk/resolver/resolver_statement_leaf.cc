// Copyright 2026 The vesk Authors
//
// The statements that hold no statement list: declarations, assignments, increments and
// decrements, return, break, break-if, continue, discard and call statements.

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/intrinsic_table.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/resolver/resolver_statement_scope.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/break_if_statement.h"
#include "vesk/sem/function.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/void.h"

namespace vesk::resolver {

namespace {

/// @returns the later of two evaluation stages
sem::EvaluationStage LaterStage(sem::EvaluationStage a, sem::EvaluationStage b) {
    // The comparison relies on the stages being declared from earliest to latest; for equal stages
    // either operand is the answer.
    return a > b ? a : b;
}

}  // namespace

// The variable is resolved first, then counted in its compound statement, and only then validated.
// Statements are resolved in source order, so the count that ContinueStatement() reads from a loop
// body covers exactly the declarations resolved before it.
sem::Statement* Resolver::VariableDeclStatement(const ast::VariableDeclStatement* stmt) {
    auto* node =
        builder_->create<sem::Statement>(stmt, current_compound_statement_, current_function_);
    // The scope maps `stmt` to `node` before it runs the lambda, so the node can still be looked
    // up when a step fails. Returning false only makes the result null.
    return InStatementScope(stmt, node, [&] {
        Mark(stmt->variable);
        sem::Variable* variable = Variable(stmt->variable, /* is_global */ false);
        if (variable == nullptr) {
            return false;
        }
        // Only an exact LocalVariable is added. Any other kind of variable leaves the declaration
        // count unchanged.
        if (auto* local = AsExactly<sem::LocalVariable>(variable)) {
            if (current_compound_statement_ != nullptr) {
                current_compound_statement_->AddDecl(local);
            }
        }
        // Without an initializer the node keeps the behaviours it was created with.
        if (auto* init = variable->Initializer()) {
            node->Behaviors() = init->Behaviors();
        }
        return validator_.LocalVariable(variable);
    });
}

// Resolves the target, then the value, and converts the value to the type the target stores. For
// `a = 1` with `a : f32`, the abstract-int literal becomes an f32. The phony target `_` has no
// type to convert to, so in `_ = 3` the value stays abstract-int.
sem::Statement* Resolver::AssignmentStatement(const ast::AssignmentStatement* stmt) {
    auto* node =
        builder_->create<sem::Statement>(stmt, current_compound_statement_, current_function_);
    return InStatementScope(stmt, node, [&] {
        const sem::ValueExpression* lhs = ValueExpression(stmt->lhs);
        if (lhs == nullptr) {
            return false;
        }
        const bool is_phony = IsExactly<ast::PhonyExpression>(stmt->lhs);

        const sem::ValueExpression* rhs = ValueExpression(stmt->rhs);
        if (rhs == nullptr) {
            return false;
        }
        if (!is_phony) {
            // The target's type is a reference, so it is unwrapped to get the stored type to
            // convert to.
            rhs = Materialize(rhs, lhs->Type()->UnwrapRef());
            if (rhs == nullptr) {
                return false;
            }
        }
        rhs = Load(rhs);
        if (rhs == nullptr) {
            return false;
        }

        node->Behaviors() = rhs->Behaviors();
        // A phony assignment stores nothing, so no write is recorded and the target adds no
        // behaviours.
        if (!is_phony) {
            node->Behaviors().Add(lhs->Behaviors());
            RecordWrite(lhs);
        }

        // The type is looked up by the AST expression, which after the conversion above gives the
        // converted type, f32 in the example.
        const type::Type* rhs_ty = sem_.ValueTypeOf(stmt->rhs);
        if (rhs_ty == nullptr) {
            return false;
        }
        return validator_.Assignment(stmt, rhs_ty);
    });
}

// Treats `a op= b` as a binary operator whose result is then assigned to `a`. The right side is
// not converted to the target's type: in `b += 1` the literal stays abstract-int, and the
// intrinsic table chooses the overload from both operand types.
sem::Statement* Resolver::CompoundAssignmentStatement(
    const ast::CompoundAssignmentStatement* stmt) {
    auto* node =
        builder_->create<sem::Statement>(stmt, current_compound_statement_, current_function_);
    return InStatementScope(stmt, node, [&] {
        const sem::ValueExpression* lhs = ValueExpression(stmt->lhs);
        if (lhs == nullptr) {
            return false;
        }
        const sem::ValueExpression* rhs = Load(ValueExpression(stmt->rhs));
        if (rhs == nullptr) {
            return false;
        }

        // The target was not loaded, so RecordWrite() still gets the expression that names the
        // memory. The write is recorded even if the operator lookup below fails.
        RecordWrite(lhs);

        node->Behaviors() = rhs->Behaviors();
        node->Behaviors().Add(lhs->Behaviors());

        // The operation can happen no earlier than its later operand: a runtime `b` with a
        // constant 1 gives the runtime stage.
        const sem::EvaluationStage stage = LaterStage(lhs->Stage(), rhs->Stage());
        auto op = intrinsic_table_->Lookup(stmt->op, lhs->Type()->UnwrapRef(),
                                           rhs->Type()->UnwrapRef(), stage, stmt->source,
                                           /* is_compound */ true);
        if (op.result_type == nullptr) {
            return false;
        }
        return validator_.Assignment(stmt, op.result_type);
    });
}

// There is no right side, so the behaviours come from the target alone, and the type rules are
// left to the validator.
sem::Statement* Resolver::IncrementDecrementStatement(
    const ast::IncrementDecrementStatement* stmt) {
    auto* node =
        builder_->create<sem::Statement>(stmt, current_compound_statement_, current_function_);
    return InStatementScope(stmt, node, [&] {
        const sem::ValueExpression* lhs = ValueExpression(stmt->lhs);
        if (lhs == nullptr) {
            return false;
        }
        node->Behaviors() = lhs->Behaviors();
        RecordWrite(lhs);
        return validator_.IncrementDecrementStatement(stmt);
    });
}

// The behaviours start as {Return}, and those of the value are added without Next.
sem::Statement* Resolver::ReturnStatement(const ast::ReturnStatement* stmt) {
    auto* node =
        builder_->create<sem::Statement>(stmt, current_compound_statement_, current_function_);
    return InStatementScope(stmt, node, [&] {
        node->Behaviors() = sem::Behaviors{sem::Behavior::kReturn};

        const type::Type* func_ty = current_function_->ReturnType();
        // A bare `return;` is checked as if it returned void, so one validator rule covers both
        // forms.
        if (stmt->value == nullptr) {
            return validator_.Return(stmt, func_ty, builder_->Types().Get<type::Void>(),
                                     current_statement_);
        }

        const sem::ValueExpression* value = Load(ValueExpression(stmt->value));
        if (value == nullptr) {
            return false;
        }
        // In a void function the value is left unconverted, so the validator sees its own type and
        // can name it: `return 1;` is reported as returning 'abstract-int'.
        if (!IsExactly<type::Void>(func_ty)) {
            value = Materialize(value, func_ty);
            if (value == nullptr) {
                return false;
            }
        }
        // Finishing the value leads to the return, not to the next statement, so Next must go or
        // the code after it would count as reachable. The set is a copy; the expression keeps its
        // own behaviours.
        sem::Behaviors value_behaviors = value->Behaviors();
        value_behaviors.Remove(sem::Behavior::kNext);
        node->Behaviors().Add(value_behaviors);

        return validator_.Return(stmt, func_ty, value->Type(), current_statement_);
    });
}

// Inside the scope current_statement_ is this node, so the validator receives the same statement
// in both arguments.
sem::Statement* Resolver::BreakStatement(const ast::BreakStatement* stmt) {
    auto* node =
        builder_->create<sem::Statement>(stmt, current_compound_statement_, current_function_);
    return InStatementScope(stmt, node, [&] {
        node->Behaviors() = sem::Behaviors{sem::Behavior::kBreak};
        return validator_.BreakStatement(node, current_statement_);
    });
}

// Uses a node class of its own to hold the condition. Control may leave the loop or carry on, so
// Break is added to the condition's behaviours: {Next} becomes {Break, Next}.
sem::Statement* Resolver::BreakIfStatement(const ast::BreakIfStatement* stmt) {
    auto* node = builder_->create<sem::BreakIfStatement>(stmt, current_compound_statement_,
                                                         current_function_);
    return InStatementScope(stmt, node, [&] {
        const sem::ValueExpression* cond = Load(ValueExpression(stmt->condition));
        if (cond == nullptr) {
            return false;
        }
        node->SetCondition(cond);
        node->Behaviors() = cond->Behaviors();
        node->Behaviors().Add(sem::Behavior::kBreak);
        return validator_.BreakIfStatement(node, current_statement_);
    });
}

sem::Statement* Resolver::ContinueStatement(const ast::ContinueStatement* stmt) {
    auto* node =
        builder_->create<sem::Statement>(stmt, current_compound_statement_, current_function_);
    return InStatementScope(stmt, node, [&] {
        node->Behaviors() = sem::Behaviors{sem::Behavior::kContinue};

        // The first continue of a loop body is remembered with the number of declarations that
        // precede it: a continuing block may not use the declarations it skips.
        for (const sem::Statement* s = node; s != nullptr; s = s->Parent()) {
            // If blocks and other statements in between are passed over, and the walk stops at the
            // innermost loop body. With no loop around it, nothing is recorded and the validator
            // still runs.
            if (IsExactly<sem::LoopBlockStatement>(s)) {
                auto* body = const_cast<sem::LoopBlockStatement*>(
                    static_cast<const sem::LoopBlockStatement*>(s));
                // The declaration count only grows, so the first continue has the smallest count
                // and skips the most. Later ones add nothing and must not overwrite it.
                if (body->FirstContinue() == nullptr) {
                    body->SetFirstContinue(stmt, body->NumDecls());
                }
                break;
            }
        }
        return validator_.ContinueStatement(node, current_statement_);
    });
}

sem::Statement* Resolver::DiscardStatement(const ast::DiscardStatement* stmt) {
    auto* node =
        builder_->create<sem::Statement>(stmt, current_compound_statement_, current_function_);
    return InStatementScope(stmt, node, [&] {
        // Only the first discard of a function is kept. The behaviours are left as the node was
        // created with.
        if (current_function_->DiscardStatement() == nullptr) {
            current_function_->SetDiscardStatement(node);
        }
        return true;
    });
}

// The result of the call is not used, so it is neither loaded nor converted; only its behaviours
// matter.
sem::Statement* Resolver::CallStatement(const ast::CallStatement* stmt) {
    auto* node =
        builder_->create<sem::Statement>(stmt, current_compound_statement_, current_function_);
    return InStatementScope(stmt, node, [&] {
        const sem::ValueExpression* call = ValueExpression(stmt->expr);
        if (call == nullptr) {
            return false;
        }
        node->Behaviors() = call->Behaviors();
        return true;
    });
}

}  // namespace vesk::resolver
