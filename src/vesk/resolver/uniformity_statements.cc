// Copyright 2026 The vesk Authors
//
// The statement rules of the uniformity analysis. Every statement is analysed once, in source
// order; loops are closed with edges from their entry nodes back to the values at the end of an
// iteration instead of being analysed again.

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/resolver/uniformity_analysis.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/info.h"
#include "vesk/sem/loop_statement.h"
#include "vesk/sem/switch_statement.h"
#include "vesk/sem/variable.h"
#include "vesk/sem/while_statement.h"
#include "vesk/type/pointer.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

namespace {

/// @returns true when `behaviors` holds Next
bool HasNext(const sem::Statement* stmt) {
    // Null counts as having no Next, so a statement without semantic information is treated as one
    // that cannot end normally: AnalyzeBlock stops after it and AnalyzeIf leaves its branch out of
    // the merge.
    return stmt != nullptr && stmt->Behaviors().Contains(sem::Behavior::kNext);
}

/// @returns true when the behaviours of `stmt` are exactly {Next}
bool OnlyNext(const sem::Statement* stmt) {
    // This is equality, not containment: {Next, Return} gives false. The rules for compound
    // statements rely on it to decide whether the invocations that entered meet again afterwards.
    // With a Return in the set some of them may be gone, so the control flow after the statement
    // has to depend on what happened inside.
    return stmt != nullptr && stmt->Behaviors() == sem::Behaviors(sem::Behavior::kNext);
}

/// @returns the nearest statement above `stmt` that is of one of the classes TYPES, or null
template <typename... TYPES>
const sem::Statement* EnclosingOf(const sem::Statement* stmt) {
    // The walk begins at the parent, so `stmt` itself cannot match, and it goes outwards, so the
    // innermost construct wins: a break in a switch inside a loop finds the switch.
    for (const sem::Statement* s = stmt ? stmt->Parent() : nullptr; s != nullptr; s = s->Parent()) {
        if (s->IsAnyOf<TYPES...>()) {
            return s;
        }
    }
    return nullptr;
}

/// @returns true when `var` is a function-scope variable declared by `construct` or by a
/// statement inside it
bool DeclaredInside(const sem::Variable* var, const sem::Statement* construct) {
    // Function parameters and module-scope variables are not local variables and therefore count
    // as declared outside.
    auto* local = var != nullptr ? var->As<sem::LocalVariable>() : nullptr;
    if (local == nullptr) {
        return false;
    }
    // Starting at the declaring statement and climbing the parents also finds variables that sit
    // several blocks deep inside `construct`.
    for (const sem::Statement* s = local->Statement(); s != nullptr; s = s->Parent()) {
        if (s == construct) {
            return true;
        }
    }
    return false;
}

}  // namespace

const sem::Statement* UniformityAnalysis::SemStatement(const ast::Statement* stmt) const {
    return sem_.Get(stmt);
}

// Applies the rule for one statement. `cf` stands for the control flow on entry and the result for
// the control flow after it; the caller passes that on to the next statement. Edges run from a
// node to the nodes it depends on, so a later traversal from a requirement finds its causes. As a
// side effect `variable_nodes` is updated to the node of each variable's latest value, which makes
// the order of the calls significant.
UniformityNode* UniformityAnalysis::AnalyzeStatement(UniformityNode* cf,
                                                     const ast::Statement* stmt) {
    FunctionUniformityInfo* fn = current_function_;

    if (auto* assign = stmt->As<ast::AssignmentStatement>()) {
        // An assignment to `_` stores nothing, so it is handled before the left-hand side is
        // analysed as a variable to update.
        if (assign->lhs->Is<ast::PhonyExpression>()) {
            return AnalyzeExpression(cf, assign->rhs, false).control_flow;
        }
        LValueNodes lhs = AnalyzeLValue(cf, assign->lhs, false);
        FlowAndValue rhs = AnalyzeExpression(lhs.control_flow, assign->rhs, false);
        if (lhs.new_value != nullptr) {
            lhs.new_value->AddEdge(rhs.value);
        }
        // The map changes after both sides are analysed. In `x = x + 1` the right-hand side
        // therefore still meets the old node of x, and the new node gets an edge to the sum.
        fn->variable_nodes.Set(lhs.root_variable, lhs.new_value);
        return rhs.control_flow;
    }
    if (stmt->Is<ast::BlockStatement>()) {
        return AnalyzeBlock(cf, stmt);
    }
    if (stmt->Is<ast::BreakStatement>()) {
        const sem::Statement* construct =
            EnclosingOf<sem::SwitchStatement, sem::LoopStatement, sem::ForLoopStatement,
                        sem::WhileStatement>(SemStatement(stmt));
        // The values at the break are among those the variables may have after the construct.
        // Variables declared inside it are skipped because they are out of scope there.
        if (construct != nullptr) {
            PropagateExits(construct, fn->LoopSwitchStateFor(construct), true);
        }
        return cf;
    }
    if (auto* break_if = stmt->As<ast::BreakIfStatement>()) {
        FlowAndValue cond = AnalyzeExpression(cf, break_if->condition, false);
        // The node keeps the statement as its syntax node and is marked as deciding control flow,
        // so ReportCallSite can place its "control flow depends on" note here.
        UniformityNode* decision = fn->NewNode(break_if);
        decision->decides_control_flow = true;
        decision->AddEdge(cond.value);
        const sem::Statement* sem_break_if = SemStatement(stmt);
        const sem::Statement* loop = EnclosingOf<sem::LoopStatement>(sem_break_if);
        // This comes after the condition is analysed, so the exit values include whatever
        // evaluating the condition changed.
        if (loop != nullptr) {
            PropagateExits(loop, fn->LoopSwitchStateFor(loop), true);
        }
        if (OnlyNext(sem_break_if)) {
            return cf;
        }
        // Invocations that did not break go on under the condition. The end of the iteration
        // depends on this node, and through the back edge to the loop start so does the next
        // iteration.
        UniformityNode* end = fn->NewNode();
        end->AddEdge(decision);
        return end;
    }
    if (auto* call = stmt->As<ast::CallStatement>()) {
        return AnalyzeCall(cf, call->expr).control_flow;
    }
    if (auto* compound = stmt->As<ast::CompoundAssignmentStatement>()) {
        LValueNodes lhs = AnalyzeLValue(cf, compound->lhs, false);
        // The old value must be fetched before the map is updated below, or the result would
        // depend on itself instead of on the previous value.
        UniformityNode* old_value = fn->variable_nodes.Get(lhs.root_variable);
        FlowAndValue rhs = AnalyzeExpression(lhs.control_flow, compound->rhs, false);
        // For `x += y` the chain is new x -> result -> {y, old x}. A uniform y thus does not make
        // x uniform again when its old value was not.
        UniformityNode* result = fn->NewNode();
        result->AddEdge(rhs.value);
        if (old_value != nullptr) {
            result->AddEdge(old_value);
        }
        if (lhs.new_value != nullptr) {
            lhs.new_value->AddEdge(result);
        }
        fn->variable_nodes.Set(lhs.root_variable, lhs.new_value);
        return rhs.control_flow;
    }
    if (stmt->Is<ast::ContinueStatement>()) {
        // Switches are left out of the search: a continue in a switch inside a loop belongs to the
        // loop.
        const sem::Statement* loop =
            EnclosingOf<sem::LoopStatement, sem::ForLoopStatement, sem::WhileStatement>(
                SemStatement(stmt));
        if (loop != nullptr) {
            // The values at the continue are carried into the next iteration, so the entry nodes
            // get edges to them now. They would be lost later, because a block that cannot end
            // normally does not hand its assignments to the enclosing scope.
            AddBackEdges(fn->LoopSwitchStateFor(loop));
        }
        return cf;
    }
    if (stmt->Is<ast::DiscardStatement>()) {
        // In WGSL a discarded invocation carries on as a helper invocation, so control flow is
        // unchanged.
        return cf;
    }
    if (stmt->Is<ast::ForLoopStatement>()) {
        return AnalyzeForLoop(cf, stmt);
    }
    if (stmt->Is<ast::WhileStatement>()) {
        return AnalyzeWhileLoop(cf, stmt);
    }
    if (stmt->Is<ast::IfStatement>()) {
        return AnalyzeIf(cf, stmt);
    }
    if (auto* incdec = stmt->As<ast::IncrementDecrementStatement>()) {
        LValueNodes lhs = AnalyzeLValue(cf, incdec->lhs, false);
        UniformityNode* old_value = fn->variable_nodes.Get(lhs.root_variable);
        UniformityNode* result = fn->NewNode();
        // There is no right-hand expression here; the control flow takes the place of the constant
        // one that is added or subtracted.
        result->AddEdge(lhs.control_flow);
        if (old_value != nullptr) {
            result->AddEdge(old_value);
        }
        if (lhs.new_value != nullptr) {
            lhs.new_value->AddEdge(result);
        }
        fn->variable_nodes.Set(lhs.root_variable, lhs.new_value);
        return lhs.control_flow;
    }
    if (stmt->Is<ast::LoopStatement>()) {
        return AnalyzeLoop(cf, stmt);
    }
    if (auto* ret = stmt->As<ast::ReturnStatement>()) {
        UniformityNode* result = cf;
        if (ret->value != nullptr) {
            FlowAndValue value = AnalyzeExpression(cf, ret->value, false);
            if (fn->return_value != nullptr) {
                fn->return_value->AddEdge(value.value);
            }
            result = value.control_flow;
        } else {
            VESK_ASSERT(Resolver, cf != nullptr);
        }
        // What a pointer parameter's target holds at this return is one possible output of the
        // function. Two returns add two edges, so a non-uniform value at either one is found. The
        // returned expression is analysed first because a call in it may write through the
        // pointer.
        for (ParameterUniformityInfo& param : fn->parameters) {
            if (param.pointer_output_contents != nullptr) {
                param.pointer_output_contents->AddEdge(fn->variable_nodes.Get(param.sem));
            }
        }
        return result;
    }
    if (stmt->Is<ast::SwitchStatement>()) {
        return AnalyzeSwitch(cf, stmt);
    }
    if (stmt->Is<ast::VariableDeclStatement>()) {
        return AnalyzeVariableDecl(cf, stmt);
    }
    if (stmt->Is<ast::ConstAssert>()) {
        return cf;
    }
    VESK_INTERNAL_ERROR(Resolver, diagnostics_)
        << "unknown statement type: " << stmt->TypeInfo().name;
    return nullptr;
}

// Analyses the statements in a scope of their own and hands the control flow from one to the next.
// The assignments move to the enclosing scope when the block can end normally; otherwise they are
// dropped, since break, continue and return have already recorded the values they carry away.
UniformityNode* UniformityAnalysis::AnalyzeBlock(UniformityNode* cf, const ast::Statement* stmt) {
    FunctionUniformityInfo* fn = current_function_;
    auto* block = stmt->As<ast::BlockStatement>();
    auto* sem_block = sem_.Get<sem::BlockStatement>(block);

    fn->variable_nodes.Push();
    for (const ast::Statement* s : block->statements) {
        cf = AnalyzeStatement(cf, s);
        // Statements after one that cannot end normally are unreachable and must not add edges or
        // change variable values.
        if (!HasNext(SemStatement(s))) {
            break;
        }
    }

    if (sem_block != nullptr) {
        // The continuing block of a loop is analysed inside the body's scope, so that it sees
        // the body's declarations.
        if (auto* loop = vesk::As<sem::LoopStatement>(sem_block->Parent())) {
            auto* loop_decl = loop->Declaration()->As<ast::LoopStatement>();
            const sem::Behaviors& behaviors = sem_block->Behaviors();
            // The continuing block runs after a normal end of the body or after a continue. A body
            // that can do neither, such as one that ends in a return, never reaches it.
            if (loop_decl != nullptr && loop_decl->continuing != nullptr &&
                (behaviors.Contains(sem::Behavior::kNext) ||
                 behaviors.Contains(sem::Behavior::kContinue))) {
                cf = AnalyzeStatement(cf, loop_decl->continuing);
            }
        }
        // Reaching the end of the function body is treated like a return for the contents of
        // pointer parameters.
        if (sem_block->Is<sem::FunctionBlockStatement>()) {
            for (ParameterUniformityInfo& param : fn->parameters) {
                if (param.pointer_output_contents != nullptr) {
                    param.pointer_output_contents->AddEdge(fn->variable_nodes.Get(param.sem));
                }
            }
        }
    }

    // Copied out first, because Pop discards the scope that holds these entries.
    auto assigned = fn->variable_nodes.Innermost();
    fn->variable_nodes.Pop();
    if (HasNext(sem_block)) {
        for (auto& entry : assigned) {
            fn->variable_nodes.Set(entry.first, entry.second);
        }
    }

    if (sem_block != nullptr) {
        // Variables of this block must leave the set, or later ifs and loops would go on making
        // merge, entry and exit nodes for them.
        for (const sem::LocalVariable* decl : sem_block->Decls()) {
            fn->local_variables.Remove(static_cast<const sem::Variable*>(decl));
        }
    }
    return cf;
}

UniformityNode* UniformityAnalysis::AnalyzeForLoop(UniformityNode* cf, const ast::Statement* stmt) {
    FunctionUniformityInfo* fn = current_function_;
    auto* loop = stmt->As<ast::ForLoopStatement>();
    const sem::Statement* sem_loop = SemStatement(stmt);

    UniformityNode* loop_start = fn->NewNode();
    UniformityNode* init = cf;
    if (loop->initializer != nullptr) {
        // The initializer runs once, before the entry nodes are made. Its variable thus gets an
        // entry node as well, which is needed because the update usually changes it in each
        // iteration.
        init = AnalyzeStatement(cf, loop->initializer);
    }

    LoopSwitchState* state = fn->LoopSwitchStateFor(sem_loop);
    state->construct = "forloop";
    EnterLoop(state, /* with_declarations */ false);

    // Every iteration starts from the loop-start node, which depends on the control flow at the
    // end of the previous one: a break, continue or return under a non-uniform condition in one
    // iteration makes the next one non-uniform, with or without a condition.
    UniformityNode* start = loop_start;
    if (loop->condition != nullptr) {
        // The condition is evaluated again in each iteration, so it starts from `loop_start` and
        // not from `init`.
        FlowAndValue cond = AnalyzeExpression(loop_start, loop->condition, false);
        UniformityNode* decision = fn->NewNode(loop);
        decision->decides_control_flow = true;
        decision->AddEdge(cond.value);
        start = decision;
        // Leaving through the condition: a variable of the initializer gets an exit node too.
        PropagateExits(sem_loop, state, /* skip_inner */ false);
    }

    UniformityNode* body = AnalyzeStatement(start, loop->body);
    // As the continuing block of a loop, the update runs only when the body can end normally or
    // through a continue.
    const sem::Statement* sem_body = SemStatement(loop->body);
    if (loop->continuing != nullptr && sem_body != nullptr &&
        (sem_body->Behaviors().Contains(sem::Behavior::kNext) ||
         sem_body->Behaviors().Contains(sem::Behavior::kContinue))) {
        body = AnalyzeStatement(body, loop->continuing);
    }
    // The loop is entered with the control flow after the initializer.
    loop_start->AddEdge(body);
    // With the edge to `body` this makes `loop_start` depend on both ways into an iteration: from
    // the initializer and from the end of the previous iteration.
    loop_start->AddEdge(init);

    // Back edges have to come before the exit nodes are set. SetExitNodes overwrites the map with
    // the values after the loop, while the entry nodes need those at the end of an iteration.
    AddBackEdges(state);
    SetExitNodes(state);

    if (auto* decl = vesk::As<ast::VariableDeclStatement>(loop->initializer)) {
        fn->local_variables.Remove(sem_.Get(decl->variable));
    }
    fn->RemoveLoopSwitchState(sem_loop);

    // When the loop can do nothing but continue with the next statement, the invocations meet
    // again and the flow from before the iterations holds. For example, a return in the body gives
    // {Next, Return}, and `loop_start` is passed on instead.
    return OnlyNext(sem_loop) ? init : loop_start;
}

UniformityNode* UniformityAnalysis::AnalyzeWhileLoop(UniformityNode* cf,
                                                     const ast::Statement* stmt) {
    FunctionUniformityInfo* fn = current_function_;
    auto* loop = stmt->As<ast::WhileStatement>();
    const sem::Statement* sem_loop = SemStatement(stmt);

    UniformityNode* loop_start = fn->NewNode();
    LoopSwitchState* state = fn->LoopSwitchStateFor(sem_loop);
    state->construct = "whileloop";
    EnterLoop(state, /* with_declarations */ false);

    FlowAndValue cond = AnalyzeExpression(loop_start, loop->condition, false);
    UniformityNode* decision = fn->NewNode(loop);
    decision->decides_control_flow = true;
    decision->AddEdge(cond.value);
    // The condition may fail in any iteration, including the first, so the current values are
    // possible results of the loop. No body variable is in `local_variables` yet, so nothing needs
    // skipping.
    PropagateExits(sem_loop, state, /* skip_inner */ false);

    UniformityNode* body = AnalyzeStatement(decision, loop->body);
    loop_start->AddEdge(body);
    loop_start->AddEdge(cf);

    AddBackEdges(state);
    SetExitNodes(state);
    fn->RemoveLoopSwitchState(sem_loop);

    return OnlyNext(sem_loop) ? cf : loop_start;
}

// Analyses both branches from the same decision node, each in its own scope, then gives every
// local variable assigned in either branch one merged node for its value after the if.
UniformityNode* UniformityAnalysis::AnalyzeIf(UniformityNode* cf, const ast::Statement* stmt) {
    FunctionUniformityInfo* fn = current_function_;
    auto* if_stmt = stmt->As<ast::IfStatement>();

    FlowAndValue cond = AnalyzeExpression(cf, if_stmt->condition, false);
    UniformityNode* decision = fn->NewNode(if_stmt);
    decision->decides_control_flow = true;
    decision->AddEdge(cond.value);

    using Assignments = utils::Hashmap<const sem::Variable*, UniformityNode*, 8>;

    // Both branches start from the condition; neither sees the other's assignments.
    Assignments true_assigned;
    fn->variable_nodes.Push();
    UniformityNode* true_cf = AnalyzeStatement(decision, if_stmt->body);
    for (auto& entry : fn->variable_nodes.Innermost()) {
        true_assigned.Replace(entry.first, entry.second);
    }
    fn->variable_nodes.Pop();
    const bool true_next = HasNext(SemStatement(if_stmt->body));

    Assignments false_assigned;
    UniformityNode* false_cf = nullptr;
    // Without an else, the path that skips the body always reaches the next statement, so the old
    // value stays possible.
    bool false_next = true;
    if (if_stmt->else_statement != nullptr) {
        fn->variable_nodes.Push();
        false_cf = AnalyzeStatement(decision, if_stmt->else_statement);
        for (auto& entry : fn->variable_nodes.Innermost()) {
            false_assigned.Replace(entry.first, entry.second);
        }
        fn->variable_nodes.Pop();
        false_next = HasNext(SemStatement(if_stmt->else_statement));
    }

    for (const sem::Variable* var : fn->local_variables) {
        UniformityNode* const* true_value = true_assigned.Find(var);
        UniformityNode* const* false_value = false_assigned.Find(var);
        if (true_value == nullptr && false_value == nullptr) {
            continue;
        }
        // Example: after `if (c) { x = a; } else { return; }` the merged node of x gets an edge to
        // the value of a alone, as the else branch cannot reach the next statement. Without the
        // else it gets two edges, to that value and to the one x had before.
        UniformityNode* merged = fn->NewNode();
        if (true_next) {
            merged->AddEdge(true_value ? *true_value : fn->variable_nodes.Get(var));
        }
        if (false_next) {
            merged->AddEdge(false_value ? *false_value : fn->variable_nodes.Get(var));
        }
        fn->variable_nodes.Set(var, merged);
    }

    if (OnlyNext(SemStatement(stmt))) {
        return cf;
    }
    // A branch may leave through return, break or continue, so what follows depends on how the
    // branches went and, through them, on the condition.
    UniformityNode* end = fn->NewNode();
    end->AddEdge(true_cf);
    if (false_cf != nullptr) {
        end->AddEdge(false_cf);
    }
    return end;
}

UniformityNode* UniformityAnalysis::AnalyzeLoop(UniformityNode* cf, const ast::Statement* stmt) {
    FunctionUniformityInfo* fn = current_function_;
    auto* loop = stmt->As<ast::LoopStatement>();
    const sem::Statement* sem_loop = SemStatement(stmt);

    UniformityNode* loop_start = fn->NewNode();
    LoopSwitchState* state = fn->LoopSwitchStateFor(sem_loop);
    state->construct = "loop";
    EnterLoop(state, /* with_declarations */ true);

    // The block rule analyses the continuing block as part of the body.
    UniformityNode* body = AnalyzeStatement(loop_start, loop->body);
    loop_start->AddEdge(body);
    loop_start->AddEdge(cf);

    AddBackEdges(state);
    SetExitNodes(state);
    fn->RemoveLoopSwitchState(sem_loop);

    return OnlyNext(sem_loop) ? cf : loop_start;
}

UniformityNode* UniformityAnalysis::AnalyzeSwitch(UniformityNode* cf, const ast::Statement* stmt) {
    FunctionUniformityInfo* fn = current_function_;
    auto* switch_stmt = stmt->As<ast::SwitchStatement>();
    const sem::Statement* sem_switch = SemStatement(stmt);

    FlowAndValue cond = AnalyzeExpression(cf, switch_stmt->condition, false);
    UniformityNode* decision = fn->NewNode(switch_stmt);
    decision->decides_control_flow = true;
    decision->AddEdge(cond.value);

    // The node is created before the clauses because each of them adds its final control flow to
    // it; null means that the flow from before the switch is passed on.
    UniformityNode* end = OnlyNext(sem_switch) ? nullptr : fn->NewNode();

    // The state of a switch stays registered until the function's record dies.
    LoopSwitchState* state = fn->LoopSwitchStateFor(sem_switch);
    state->construct = "switch";

    for (const ast::CaseStatement* clause : switch_stmt->body) {
        // Clauses do not see each other's assignments. The scope is dropped after each one, and
        // the values get out solely through the exit nodes.
        fn->variable_nodes.Push();
        UniformityNode* case_cf = AnalyzeStatement(decision, clause->body);
        if (end != nullptr) {
            end->AddEdge(case_cf);
        }
        const sem::Statement* sem_case = SemStatement(clause);
        if (sem_case == nullptr) {
            sem_case = SemStatement(clause->body);
        }
        // A clause that ends normally leaves the switch like a break. Clauses that end in a break
        // were recorded by the break itself, and those that return add no value.
        if (HasNext(sem_case)) {
            PropagateExits(sem_switch, state, /* skip_inner */ true);
        }
        fn->variable_nodes.Pop();
    }

    SetExitNodes(state);
    return end != nullptr ? end : cf;
}

UniformityNode* UniformityAnalysis::AnalyzeVariableDecl(UniformityNode* cf,
                                                        const ast::Statement* stmt) {
    FunctionUniformityInfo* fn = current_function_;
    const ast::Variable* decl = stmt->As<ast::VariableDeclStatement>()->variable;
    const sem::Variable* var = sem_.Get(decl);

    // Without an initializer the variable's value depends on nothing but the control flow that
    // reaches the declaration.
    UniformityNode* node = cf;
    if (decl->initializer != nullptr) {
        FlowAndValue init = AnalyzeExpression(cf, decl->initializer, false);
        cf = init.control_flow;
        node = init.value;
        // A pointer copied from a pointer into a part of a variable points into that part too.
        if (var != nullptr && var->Type()->Is<type::Pointer>() &&
            PointsIntoPart(decl->initializer)) {
            fn->subobject_pointers.Add(var);
        }
    }
    fn->variable_nodes.Set(var, node);
    // Only a `var` can be assigned again, so other declarations need no merge, entry or exit
    // nodes; their node in `variable_nodes` is enough.
    if (decl->Is<ast::Var>() && var != nullptr) {
        fn->local_variables.Add(var);
    }
    return cf;
}

void UniformityAnalysis::EnterLoop(LoopSwitchState* state, bool with_declarations) {
    FunctionUniformityInfo* fn = current_function_;
    for (const sem::Variable* var : fn->local_variables) {
        // A loop's entry nodes carry the declaration, so DescribeNonUniformSource can report a
        // read from that variable. The other loops pass null, and there the report falls back to
        // the pointer parameter, if there is one.
        UniformityNode* entry = fn->NewNode(with_declarations ? var->Declaration() : nullptr);
        entry->AddEdge(fn->variable_nodes.Get(var));
        state->entry_nodes.Replace(var, entry);
        // Reads in the loop now go through the entry node. This is what lets back edges added
        // later reach uses that were analysed earlier, without a second pass over the body.
        fn->variable_nodes.Set(var, entry);
    }
}

void UniformityAnalysis::PropagateExits(const sem::Statement* construct,
                                        LoopSwitchState* state,
                                        bool skip_inner) {
    FunctionUniformityInfo* fn = current_function_;
    for (const sem::Variable* var : fn->local_variables) {
        if (skip_inner && DeclaredInside(var, construct)) {
            continue;
        }
        UniformityNode* exit = nullptr;
        if (UniformityNode** found = state->exit_nodes.Find(var)) {
            exit = *found;
        } else {
            // One exit node per variable is shared by all the exits of a construct. With `x = a;
            // break;` in one place and `x = b; break;` in another, the first break creates the
            // node and the second adds an edge, so it leads to both values.
            exit = fn->NewNode();
            state->exit_nodes.Add(var, exit);
        }
        exit->AddEdge(fn->variable_nodes.Get(var));
    }
}

void UniformityAnalysis::AddBackEdges(LoopSwitchState* state) {
    FunctionUniformityInfo* fn = current_function_;
    for (const auto& entry : state->entry_nodes) {
        UniformityNode* current = fn->variable_nodes.Get(entry.key);
        // A variable that was not assigned still maps to its entry node, and an edge from that
        // node to itself would add nothing.
        if (current != entry.value) {
            entry.value->AddEdge(current);
        }
    }
}

void UniformityAnalysis::SetExitNodes(LoopSwitchState* state) {
    FunctionUniformityInfo* fn = current_function_;
    // Replaces the values at the end of the body with the merge of those at the exits. A loop
    // without a recorded exit has no entries here and leaves the map as it is.
    for (const auto& entry : state->exit_nodes) {
        fn->variable_nodes.Set(entry.key, entry.value);
    }
}

}  // namespace vesk::resolver
