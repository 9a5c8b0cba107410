// Copyright 2026 The vesk Authors
//
// Statement dispatch, statement lists, blocks, if statements, loops, switch statements and their
// case clauses. Statements recurse only through statement scopes, whose number is limited, so
// no input nests the resolver deeper than that limit.

#include <string>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/diagnostic_attribute.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/resolver/resolver_statement_scope.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/if_statement.h"
#include "vesk/sem/loop_statement.h"
#include "vesk/sem/switch_statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/while_statement.h"
#include "vesk/type/i32.h"
#include "vesk/type/u32.h"

namespace vesk::resolver {

namespace {

/// @returns `behaviors` of a loop once it is left: Break, Continue and Next removed, Next added
/// when the loop can be left by a break or, with `has_condition`, by its condition
sem::Behaviors LoopExitBehaviors(sem::Behaviors behaviors, bool has_condition) {
    // Break is read before it is removed, since it alone decides whether a loop without a
    // condition can be left. A body of {Break, Continue, Next} becomes {Next}. A body of {Next} in
    // such a loop becomes the empty set, which makes what follows the loop unreachable. Return, if
    // present, is kept.
    const bool breaks = behaviors.Contains(sem::Behavior::kBreak);
    behaviors.Remove(sem::Behavior::kBreak);
    behaviors.Remove(sem::Behavior::kContinue);
    behaviors.Remove(sem::Behavior::kNext);
    if (breaks || has_condition) {
        behaviors.Add(sem::Behavior::kNext);
    }
    return behaviors;
}

}  // namespace

// Each test matches one exact node type, so the order of the tests does not affect the result. A
// null result means failure: StatementList and the compound statements that call this give up on
// the enclosing statement when they see it.
sem::Statement* Resolver::DispatchStatement(const ast::Statement* stmt) {
    if (auto* block = AsExactly<ast::BlockStatement>(stmt)) {
        return BlockStatement(block);
    }
    if (auto* for_loop = AsExactly<ast::ForLoopStatement>(stmt)) {
        return ForLoopStatement(for_loop);
    }
    if (auto* loop = AsExactly<ast::LoopStatement>(stmt)) {
        return LoopStatement(loop);
    }
    if (auto* while_stmt = AsExactly<ast::WhileStatement>(stmt)) {
        return WhileStatement(while_stmt);
    }
    if (auto* if_stmt = AsExactly<ast::IfStatement>(stmt)) {
        return IfStatement(if_stmt);
    }
    if (auto* switch_stmt = AsExactly<ast::SwitchStatement>(stmt)) {
        return SwitchStatement(switch_stmt);
    }
    if (auto* assign = AsExactly<ast::AssignmentStatement>(stmt)) {
        return AssignmentStatement(assign);
    }
    if (auto* brk = AsExactly<ast::BreakStatement>(stmt)) {
        return BreakStatement(brk);
    }
    if (auto* break_if = AsExactly<ast::BreakIfStatement>(stmt)) {
        return BreakIfStatement(break_if);
    }
    if (auto* call = AsExactly<ast::CallStatement>(stmt)) {
        return CallStatement(call);
    }
    if (auto* compound = AsExactly<ast::CompoundAssignmentStatement>(stmt)) {
        return CompoundAssignmentStatement(compound);
    }
    if (auto* cont = AsExactly<ast::ContinueStatement>(stmt)) {
        return ContinueStatement(cont);
    }
    if (auto* discard = AsExactly<ast::DiscardStatement>(stmt)) {
        return DiscardStatement(discard);
    }
    if (auto* inc_dec = AsExactly<ast::IncrementDecrementStatement>(stmt)) {
        return IncrementDecrementStatement(inc_dec);
    }
    if (auto* ret = AsExactly<ast::ReturnStatement>(stmt)) {
        return ReturnStatement(ret);
    }
    if (auto* decl = AsExactly<ast::VariableDeclStatement>(stmt)) {
        return VariableDeclStatement(decl);
    }
    if (auto* assertion = AsExactly<ast::ConstAssert>(stmt)) {
        return ConstAssert(assertion);
    }
    // SwitchStatement hands its clauses straight to CaseStatement, so a clause that gets this far
    // stands outside a switch.
    if (IsExactly<ast::CaseStatement>(stmt)) {
        AddError("case statement can only be used inside a switch statement", stmt->source);
        return nullptr;
    }
    AddError(std::string("unknown statement type: ") + stmt->TypeInfo().name, stmt->source);
    return nullptr;
}

// Behaviors flow from statement to statement: Next is taken out before each reachable statement
// adds its own set, so it survives only if the last reachable one has it. An empty list gives
// {Next}. For `a = 1; return; b = 2;` the set goes from {Next} to {Next} to {Return}, and the last
// assignment, now unreachable, is resolved but adds nothing.
bool Resolver::StatementList(utils::VectorRef<const ast::Statement*> statements) {
    sem::Behaviors behaviors{sem::Behavior::kNext};
    bool reachable = true;
    for (const ast::Statement* stmt : statements) {
        if (!Mark(stmt)) {
            return false;
        }
        sem::Statement* resolved = DispatchStatement(stmt);
        if (resolved == nullptr) {
            return false;
        }
        resolved->SetIsReachable(reachable);
        if (reachable) {
            behaviors.Remove(sem::Behavior::kNext);
            behaviors.Add(resolved->Behaviors());
            reachable = resolved->Behaviors().Contains(sem::Behavior::kNext);
        }
    }
    // The set goes to the current statement, so the caller must have made its block current first;
    // LoopStatement reads it back from its body right after the call. Reachability is flagged on
    // each statement before the validator looks at the list.
    current_statement_->Behaviors() = behaviors;
    return validator_.CheckUnreachableCode(statements);
}

sem::BlockStatement* Resolver::BlockStatement(const ast::BlockStatement* block) {
    auto* node = builder_->create<sem::BlockStatement>(block, current_compound_statement_,
                                                       current_function_);
    return ResolveBlock(block, node);
}

// A function body is built from the function alone, with no enclosing compound statement, unlike
// the node made in BlockStatement.
sem::BlockStatement* Resolver::FunctionBody(const ast::BlockStatement* body) {
    auto* node = builder_->create<sem::FunctionBlockStatement>(current_function_);
    return ResolveBlock(body, node);
}

// The condition's Next is dropped because control passes on to a branch, and the branches then
// decide. A body of {Return} without an else gives {Return, Next}. With an else that also returns
// it gives {Return}, and StatementList treats what follows as unreachable.
sem::IfStatement* Resolver::IfStatement(const ast::IfStatement* stmt) {
    auto* node =
        builder_->create<sem::IfStatement>(stmt, current_compound_statement_, current_function_);
    return InStatementScope(stmt, node, [&] {
        const sem::ValueExpression* cond = Load(ValueExpression(stmt->condition));
        if (cond == nullptr) {
            return false;
        }
        node->SetCondition(cond);
        node->Behaviors() = cond->Behaviors();
        node->Behaviors().Remove(sem::Behavior::kNext);

        // StatementList marks only the statements it walks, so a body reached through its parent
        // is marked by the parent.
        Mark(stmt->body);
        auto* body = builder_->create<sem::BlockStatement>(stmt->body, current_compound_statement_,
                                                           current_function_);
        if (ResolveBlock(stmt->body, body) == nullptr) {
            return false;
        }
        node->Behaviors().Add(body->Behaviors());

        if (stmt->else_statement != nullptr) {
            // An else-if is resolved inside this statement's scope: each link of a chain counts
            // one more level of nesting.
            Mark(stmt->else_statement);
            sem::Statement* else_stmt = DispatchStatement(stmt->else_statement);
            if (else_stmt == nullptr) {
                return false;
            }
            node->Behaviors().Add(else_stmt->Behaviors());
        } else {
            node->Behaviors().Add(sem::Behavior::kNext);
        }
        return validator_.IfStatement(node);
    });
}

// The body's scope is opened here and not by ResolveBlock, because the continuing block has to be
// resolved before that scope closes. The lambda for the body therefore also finishes the loop: it
// joins the two sets of behaviors, reduces them and calls the validator, while the outer lambda
// only turns the resulting node into a success flag.
sem::LoopStatement* Resolver::LoopStatement(const ast::LoopStatement* stmt) {
    auto* node =
        builder_->create<sem::LoopStatement>(stmt, current_compound_statement_, current_function_);
    return InStatementScope(stmt, node, [&] {
        Mark(stmt->body);
        auto* body = builder_->create<sem::LoopBlockStatement>(
            stmt->body, current_compound_statement_, current_function_);
        // The continuing block is resolved inside the body's scope, so that it sees the body's
        // declarations and the body is its parent.
        return InStatementScope(stmt->body, body, [&] {
                   if (!StatementList(stmt->body->statements)) {
                       return false;
                   }
                   node->Behaviors() = body->Behaviors();

                   if (stmt->continuing != nullptr) {
                       Mark(stmt->continuing);
                       auto* continuing = builder_->create<sem::LoopContinuingBlockStatement>(
                           stmt->continuing, current_compound_statement_, current_function_);
                       {
                           // The count is raised only while the continuing block is resolved. The
                           // guard's own scope ends before the behaviors are joined, and it also
                           // covers the early return on failure.
                           detail::Restore<uint32_t> restore_continuing(open_continuing_blocks_);
                           open_continuing_blocks_++;
                           if (ResolveBlock(stmt->continuing, continuing) == nullptr) {
                               return false;
                           }
                       }
                       node->Behaviors().Add(continuing->Behaviors());
                   }

                   // Behaviors are reduced only after the continuing block has been added, so that
                   // a Break from either part counts as an exit. With no condition to end this
                   // loop, only a Break adds Next.
                   node->Behaviors() =
                       LoopExitBehaviors(node->Behaviors(), /* has_condition */ false);
                   return validator_.LoopStatement(node);
               }) != nullptr;
    });
}

// Initializer, condition and continuing statement are each optional and are resolved in that order
// ahead of the body. The continuing statement is dispatched in the loop's own scope, unlike the
// continuing block of LoopStatement, which sits inside the body.
sem::ForLoopStatement* Resolver::ForLoopStatement(const ast::ForLoopStatement* stmt) {
    auto* node = builder_->create<sem::ForLoopStatement>(stmt, current_compound_statement_,
                                                         current_function_);
    return InStatementScope(stmt, node, [&] {
        if (stmt->initializer != nullptr) {
            Mark(stmt->initializer);
            sem::Statement* init = DispatchStatement(stmt->initializer);
            if (init == nullptr) {
                return false;
            }
            node->Behaviors().Add(init->Behaviors());
        }

        // A missing condition leaves the node without one, and LoopExitBehaviors is told so below:
        // `for (;;) {}` ends up with the empty set, while `for (; c;) {}` gets {Next}.
        if (stmt->condition != nullptr) {
            const sem::ValueExpression* cond = Load(ValueExpression(stmt->condition));
            if (cond == nullptr) {
                return false;
            }
            node->SetCondition(cond);
            node->Behaviors().Add(cond->Behaviors());
        }

        if (stmt->continuing != nullptr) {
            Mark(stmt->continuing);
            sem::Statement* continuing = DispatchStatement(stmt->continuing);
            if (continuing == nullptr) {
                return false;
            }
            node->Behaviors().Add(continuing->Behaviors());
        }

        Mark(stmt->body);
        auto* body = builder_->create<sem::LoopBlockStatement>(
            stmt->body, current_compound_statement_, current_function_);
        if (ResolveBlock(stmt->body, body) == nullptr) {
            return false;
        }
        node->Behaviors().Add(body->Behaviors());

        node->Behaviors() = LoopExitBehaviors(node->Behaviors(), stmt->condition != nullptr);
        return validator_.ForLoopStatement(node);
    });
}

// This works like a for loop with nothing but a condition, and the condition is mandatory. Next is
// therefore in the final set in every case, even for `while (true)` with a body that only returns,
// which gives {Return, Next}.
sem::WhileStatement* Resolver::WhileStatement(const ast::WhileStatement* stmt) {
    auto* node =
        builder_->create<sem::WhileStatement>(stmt, current_compound_statement_, current_function_);
    return InStatementScope(stmt, node, [&] {
        const sem::ValueExpression* cond = Load(ValueExpression(stmt->condition));
        if (cond == nullptr) {
            return false;
        }
        node->SetCondition(cond);
        node->Behaviors().Add(cond->Behaviors());

        Mark(stmt->body);
        auto* body = builder_->create<sem::LoopBlockStatement>(
            stmt->body, current_compound_statement_, current_function_);
        if (ResolveBlock(stmt->body, body) == nullptr) {
            return false;
        }
        node->Behaviors().Add(body->Behaviors());

        node->Behaviors() = LoopExitBehaviors(node->Behaviors(), /* has_condition */ true);
        return validator_.WhileStatement(node);
    });
}

// Clauses are handled in two passes. The first resolves the selector expressions to find one
// common type; the second materializes the selectors to that type and resolves the bodies. The
// passes cannot be merged, as the type for the first clause may depend on a selector in the last
// one.
sem::SwitchStatement* Resolver::SwitchStatement(const ast::SwitchStatement* stmt) {
    auto* node = builder_->create<sem::SwitchStatement>(stmt, current_compound_statement_,
                                                        current_function_);
    return InStatementScope(stmt, node, [&] {
        const sem::ValueExpression* cond = Load(ValueExpression(stmt->condition));
        if (cond == nullptr) {
            return false;
        }
        node->Behaviors() = cond->Behaviors();
        node->Behaviors().Remove(sem::Behavior::kNext);

        // The selector type is the common type of the condition and of every selector value,
        // when that is i32 or u32.
        utils::Vector<const type::Type*, 8> types;
        // The condition has been loaded, but the selector values have not, hence the unwrapping of
        // their types below. A u32 condition with the selectors 1 and 2 gives u32; when all of
        // them are abstract integers, i32 is used.
        types.Push(cond->Type());
        for (const ast::CaseStatement* clause : stmt->body) {
            for (const ast::CaseSelector* selector : clause->selectors) {
                // A default selector has no expression and says nothing about the type.
                if (selector->expr == nullptr) {
                    continue;
                }
                const sem::ValueExpression* value = ValueExpression(selector->expr);
                if (value == nullptr) {
                    return false;
                }
                types.Push(value->Type()->UnwrapRef());
            }
        }
        const type::Type* selector_ty = type::Type::Common(types);
        // The fallback only affects abstract values. A concrete f32 selector keeps its type
        // through materialization and is rejected in CaseStatement.
        if (selector_ty == nullptr || !selector_ty->IsIntegerScalar()) {
            selector_ty = builder_->Types().Get<type::I32>();
        }

        // The returned node is not needed: a materialized condition has already replaced the
        // abstract one in the semantic info.
        if (Materialize(cond, selector_ty) == nullptr) {
            return false;
        }

        for (const ast::Attribute* attr : stmt->body_attributes) {
            Mark(attr);
            if (auto* diagnostic = AsExactly<ast::DiagnosticAttribute>(attr)) {
                DiagnosticControl(diagnostic->control);
                continue;
            }
            ReportAttributeNotValid(attr, "switch body");
            return false;
        }
        if (!validator_.DuplicateAttributes(stmt->body_attributes)) {
            return false;
        }

        for (const ast::CaseStatement* clause : stmt->body) {
            Mark(clause);
            auto* case_stmt = builder_->create<sem::CaseStatement>(
                clause, current_compound_statement_, current_function_);
            if (CaseStatement(clause, case_stmt, selector_ty) == nullptr) {
                return false;
            }
            node->Behaviors().Add(case_stmt->Behaviors());
            node->Cases().push_back(case_stmt);
            CaptureSeverities(case_stmt);
        }

        // A Break ends the switch and not an enclosing statement, so it turns into Next. Clauses
        // of {Break} and {Return} give {Return, Next}; if all of them return, Next is absent.
        // Continue stays in the set for the enclosing loop to absorb.
        if (node->Behaviors().Contains(sem::Behavior::kBreak)) {
            node->Behaviors().Remove(sem::Behavior::kBreak);
            node->Behaviors().Add(sem::Behavior::kNext);
        }
        return validator_.SwitchStatement(stmt);
    });
}

// Runs in the second pass of SwitchStatement, which has created the node and resolved the selector
// expressions. The node's selectors and body are filled in here, and its behaviors are those of
// the body alone.
sem::CaseStatement* Resolver::CaseStatement(const ast::CaseStatement* stmt,
                                            sem::CaseStatement* node,
                                            const type::Type* selector_ty) {
    return InStatementScope(stmt, node, [&] {
        for (const ast::CaseSelector* selector : stmt->selectors) {
            Mark(selector);
            const constant::Value* value = nullptr;
            if (selector->expr != nullptr) {
                // The switch resolved the expression; only its materialization happens here.
                auto* expr = sem_.Get<sem::Expression>(selector->expr);
                if (expr == nullptr) {
                    return false;
                }
                auto* selector_value = expr->As<sem::ValueExpression>();
                if (selector_value == nullptr) {
                    sem_.ReportNotAValue(expr);
                    return false;
                }
                selector_value = Materialize(selector_value, selector_ty);
                if (selector_value == nullptr) {
                    return false;
                }
                // Tested after materialization, when an abstract integer has already become
                // `selector_ty`. A bool or an f32 was concrete before, comes through unchanged and
                // is refused here.
                if (!selector_value->Type()->IsAnyOf<type::I32, type::U32>()) {
                    AddError("case selector must be an i32 or u32 value", selector->source);
                    return false;
                }
                value = selector_value->ConstantValue();
                // A run-time integer passes the type test above but carries no constant, and it is
                // stopped here.
                if (value == nullptr) {
                    AddError("case selector must be a constant expression", selector->source);
                    return false;
                }
            }
            auto* sem_selector = builder_->create<sem::CaseSelector>(selector, value);
            builder_->Sem().Add(selector, sem_selector);
            node->Selectors().push_back(sem_selector);
        }

        Mark(stmt->body);
        auto* body = builder_->create<sem::BlockStatement>(stmt->body, current_compound_statement_,
                                                           current_function_);
        if (ResolveBlock(stmt->body, body) == nullptr) {
            return false;
        }
        // The body is attached once it has resolved without error, and SwitchStatement then adds
        // the clause's behaviors to its own.
        node->SetBody(body);
        node->Behaviors() = body->Behaviors();
        return true;
    });
}

}  // namespace vesk::resolver
