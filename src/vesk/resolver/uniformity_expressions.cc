// Copyright 2026 The vesk Authors
//
// The expression, assignment-target and call rules of the uniformity analysis. Non-uniformity
// enters the graph here (non-uniform entry-point inputs, writable module-scope variables,
// builtins whose result differs between invocations), and so do the requirements (barriers,
// derivatives, calls of functions that need uniform control flow).

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/diagnostic_rule.h"
#include "vesk/resolver/uniformity_analysis.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/load.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/variable.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

namespace {

/// @returns the first builtin attribute of `attributes`, or null
template <typename LIST>
const ast::BuiltinAttribute* FirstBuiltinAttribute(const LIST& attributes) {
    // Null stands for an input without a builtin attribute, which the entry-point rule in
    // AnalyzeIdentifier() counts as non-uniform.
    for (const ast::Attribute* attr : attributes) {
        if (auto* builtin = attr->As<ast::BuiltinAttribute>()) {
            return builtin;
        }
    }
    return nullptr;
}

/// What a call's target asks of the call and tells about its result.
struct CalleeTags {
    /// True when the call must be in uniform control flow
    bool requires_uniform_control_flow = false;
    /// The severity of that requirement
    builtin::DiagnosticSeverity severity = builtin::DiagnosticSeverity::kUndefined;
    /// True when the returned value may be non-uniform whatever the arguments
    bool result_may_be_non_uniform = false;
    /// True for workgroupUniformLoad, whose pointer argument must be uniform
    bool arguments_must_be_uniform = false;
    /// The record of a user-declared callee
    FunctionUniformityInfo* function = nullptr;
};

}  // namespace

// Gives the node for what is stored in `root` at this point of the analysis. Locals and parameters
// change their node with each tracked write, so the result depends on when it is asked for.
// Writable globals are not tracked and count as non-uniform throughout.
UniformityNode* UniformityAnalysis::ContentsOfRoot(const sem::Variable* root) {
    FunctionUniformityInfo* fn = current_function_;
    if (auto* global = vesk::As<sem::GlobalVariable>(root)) {
        // A read-only global adds nothing: the contents are as uniform as the control flow.
        return global->Access() != builtin::Access::kRead ? fn->maybe_non_uniform : nullptr;
    }
    return fn->variable_nodes.Get(root);
}

// Recurses in evaluation order and threads the control flow from operand to operand. Result nodes
// point at the nodes they depend on. Calls inside the expression also replace entries in
// `variable_nodes`, so the order of the recursion matters and an expression should not be analysed
// twice.
FlowAndValue UniformityAnalysis::AnalyzeExpression(UniformityNode* cf,
                                                   const ast::Expression* expr,
                                                   bool loading) {
    FunctionUniformityInfo* fn = current_function_;
    // A load can sit on an outer expression while the variable is further in. In a loaded `a[i]`
    // the flag travels through the accessor down to `a`, where AnalyzeIdentifier() uses it; `i`
    // starts again with false and has its own load if it needs one.
    if (vesk::Is<sem::Load>(sem_.Get(expr))) {
        loading = true;
    }

    if (auto* binary = expr->As<ast::BinaryExpression>()) {
        if (binary->op == ast::BinaryOp::kLogicalAnd || binary->op == ast::BinaryOp::kLogicalOr) {
            // The right operand is evaluated only for some invocations, decided by the left.
            FlowAndValue lhs = AnalyzeExpression(cf, binary->lhs, false);
            UniformityNode* decision = fn->NewNode(binary);
            decision->decides_control_flow = true;
            decision->AddEdge(lhs.value);
            FlowAndValue rhs = AnalyzeExpression(decision, binary->rhs, false);
            // Invocations meet again after the operator, so the incoming flow is returned and not
            // that of the right operand. The left operand still counts through the decision node:
            // for `c && true` the literal's value is its control flow, which is the decision, and
            // that points at `c`.
            return {cf, rhs.value};
        }
        FlowAndValue lhs = AnalyzeExpression(cf, binary->lhs, false);
        // The right operand starts from the flow the left one ended with, so a call on the left is
        // accounted for before the right side is looked at.
        FlowAndValue rhs = AnalyzeExpression(lhs.control_flow, binary->rhs, false);
        UniformityNode* result = fn->NewNode(binary);
        result->AddEdge(lhs.value);
        result->AddEdge(rhs.value);
        return {rhs.control_flow, result};
    }
    if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
        return AnalyzeExpression(cf, bitcast->expr, false);
    }
    if (auto* call = expr->As<ast::CallExpression>()) {
        return AnalyzeCall(cf, call);
    }
    if (expr->Is<ast::IdentifierExpression>()) {
        return AnalyzeIdentifier(cf, expr, loading);
    }
    if (auto* index = expr->As<ast::IndexAccessorExpression>()) {
        FlowAndValue object = AnalyzeExpression(cf, index->object, loading);
        FlowAndValue idx = AnalyzeExpression(object.control_flow, index->index, false);
        // The element depends on both parts: with a uniform `a`, a non-uniform `i` alone makes
        // `a[i]` non-uniform.
        UniformityNode* result = fn->NewNode();
        result->AddEdge(object.value);
        result->AddEdge(idx.value);
        return {idx.control_flow, result};
    }
    if (expr->Is<ast::LiteralExpression>()) {
        // A literal is as uniform as the place where it is evaluated, so the control flow node
        // serves as its value and no new node is needed.
        return {cf, cf};
    }
    if (auto* member = expr->As<ast::MemberAccessorExpression>()) {
        // Variables are tracked as a whole, so `s.x` is as uniform as `s`, even when another
        // member caused the non-uniformity.
        return AnalyzeExpression(cf, member->object, loading);
    }
    if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
        // For a loaded `*p` the flag reaches the identifier `p` and selects the contents behind
        // the pointer. For `&v` nothing is loaded, so the contents of `v` are not drawn in.
        return AnalyzeExpression(cf, unary->expr, loading);
    }
    VESK_INTERNAL_ERROR(Resolver, diagnostics_)
        << "unknown expression type: " << expr->TypeInfo().name;
    return {nullptr, nullptr};
}

// Creates one node per use and links it according to the kind of variable: entry-point input,
// other parameter, module-scope or local. In the pointer and reference cases `loading` decides
// whether the stored contents matter or just the pointer or reference itself.
FlowAndValue UniformityAnalysis::AnalyzeIdentifier(UniformityNode* cf,
                                                   const ast::Expression* ident,
                                                   bool loading) {
    FunctionUniformityInfo* fn = current_function_;
    UniformityNode* node = fn->NewNode(ident);

    auto* sem_ident = sem_.GetVal(ident);
    VESK_ASSERT(Resolver, sem_ident);
    if (sem_ident == nullptr) {
        return {cf, node};
    }
    auto* user = sem_ident->Unwrap()->As<sem::VariableUser>();
    const sem::Variable* var = user != nullptr ? user->Variable() : nullptr;

    if (auto* param = vesk::As<sem::Parameter>(var)) {
        auto* owner = vesk::As<sem::Function>(param->Owner());
        if (owner != nullptr && owner->Declaration()->IsEntryPoint()) {
            // Only the workgroup id and the number of workgroups are the same for every
            // invocation of a workgroup.
            auto is_uniform_builtin = [&](const ast::BuiltinAttribute* attr) {
                if (attr == nullptr) {
                    return false;
                }
                auto* value =
                    sem_.Get<sem::BuiltinEnumExpression<builtin::BuiltinValue>>(attr->builtin);
                return value != nullptr &&
                       (value->Value() == builtin::BuiltinValue::kWorkgroupId ||
                        value->Value() == builtin::BuiltinValue::kNumWorkgroups);
            };
            bool uniform = true;
            // A struct input is judged as a whole. With a workgroup id and one member lacking a
            // uniform builtin, the parameter counts as non-uniform even where the workgroup id
            // alone is read.
            if (auto* str = param->Type()->As<sem::Struct>()) {
                for (const type::StructMember* member : str->Members()) {
                    auto* sem_member = member->As<sem::StructMember>();
                    if (sem_member == nullptr || !is_uniform_builtin(FirstBuiltinAttribute(
                                                     sem_member->Declaration()->attributes))) {
                        uniform = false;
                        break;
                    }
                }
            } else {
                uniform =
                    is_uniform_builtin(FirstBuiltinAttribute(param->Declaration()->attributes));
            }
            node->AddEdge(uniform ? cf : fn->maybe_non_uniform);
        } else {
            node->AddEdge(cf);
            // When `p` is passed on without a load, the pointer value matters and its own node is
            // used. When it is loaded, the current contents matter, and these are in
            // `variable_nodes`. A parameter of another type has its value there, so one lookup
            // covers both.
            if (!loading && param->Type()->Is<type::Pointer>()) {
                node->AddEdge(fn->parameters[param->Index()].value);
            } else {
                node->AddEdge(fn->variable_nodes.Get(param));
            }
        }
    } else if (auto* global = vesk::As<sem::GlobalVariable>(var)) {
        // Three conditions must meet for non-uniformity: a var, a load and an access other than
        // read. Constants, overrides and a var that is merely named, as in `&v`, follow the
        // control flow.
        if (global->Declaration()->Is<ast::Var>() && loading &&
            global->Access() != builtin::Access::kRead) {
            node->AddEdge(fn->maybe_non_uniform);
        } else {
            node->AddEdge(cf);
        }
    } else if (auto* local = vesk::As<sem::LocalVariable>(var)) {
        node->AddEdge(cf);
        UniformityNode* value = fn->variable_nodes.Get(local);
        if (local->Type()->Is<type::Pointer>()) {
            // Loading through a pointer depends on two things: what the variable behind it holds,
            // and the pointer itself. Even uniform contents can give differing results when
            // invocations point at different elements.
            if (loading) {
                if (UniformityNode* contents = ContentsOfRoot(user->RootIdentifier())) {
                    node->AddEdge(contents);
                }
            }
            node->AddEdge(value);
        } else if (loading || !local->Type()->Is<type::Reference>()) {
            node->AddEdge(value);
        }
    } else {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_)
            << "unknown identifier expression type: "
            << (var != nullptr ? var->TypeInfo().name : sem_ident->TypeInfo().name);
        return {nullptr, nullptr};
    }
    return {cf, node};
}

// Builds the node for the value after the write but does not store it in `variable_nodes`; the
// caller gets the node together with the root variable. `partial` becomes true on the way in
// through an index or member access and tells the innermost case to keep the old value.
LValueNodes UniformityAnalysis::AnalyzeLValue(UniformityNode* cf,
                                              const ast::Expression* expr,
                                              bool partial) {
    FunctionUniformityInfo* fn = current_function_;
    if (expr->Is<ast::IdentifierExpression>()) {
        auto* sem_ident = sem_.GetVal(expr);
        auto* user =
            sem_ident != nullptr ? sem_ident->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
        const sem::Variable* var = user != nullptr ? user->Variable() : nullptr;
        if (vesk::Is<sem::GlobalVariable>(var)) {
            // Contents of module-scope variables are not tracked, so there is no variable to hand
            // back for an update, and the written value counts as non-uniform.
            return {cf, fn->maybe_non_uniform, nullptr};
        }
        if (auto* local = vesk::As<sem::LocalVariable>(var)) {
            UniformityNode* written = fn->NewNode();
            UniformityNode* old_value = fn->variable_nodes.Get(local);
            // A write to the whole variable replaces its history, while a partial one leaves the
            // rest in place. If `a` was non-uniform, `a = b` drops the link to the old node, but
            // `a[0] = 1` keeps it and `a` stays non-uniform.
            if (partial && old_value != nullptr) {
                written->AddEdge(old_value);
            }
            return {cf, written, local};
        }
        VESK_INTERNAL_ERROR(Resolver, diagnostics_)
            << "unknown lvalue identifier expression type: "
            << (var != nullptr ? var->TypeInfo().name
                               : (sem_ident != nullptr ? sem_ident->TypeInfo().name : "null"));
        return {nullptr, nullptr, nullptr};
    }
    if (auto* index = expr->As<ast::IndexAccessorExpression>()) {
        LValueNodes object = AnalyzeLValue(cf, index->object, true);
        FlowAndValue idx = AnalyzeExpression(object.control_flow, index->index, false);
        if (object.new_value != nullptr) {
            // With a non-uniform `i`, `a[i] = 0` changes different elements in different
            // invocations, so the variable depends on the index as well as on the assigned value.
            object.new_value->AddEdge(idx.value);
        }
        return {idx.control_flow, object.new_value, object.root_variable};
    }
    if (auto* member = expr->As<ast::MemberAccessorExpression>()) {
        return AnalyzeLValue(cf, member->object, true);
    }
    if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
        if (unary->op == ast::UnaryOp::kIndirection) {
            // The pointer is evaluated like any other expression: calls in it are analysed,
            // and a non-uniform index in it makes the written variable non-uniform, as in a
            // plain index on the left-hand side.
            FlowAndValue pointer = AnalyzeExpression(cf, unary->expr, false);
            auto* sem_expr = sem_.GetVal(expr);
            const sem::Variable* root = sem_expr != nullptr ? sem_expr->RootIdentifier() : nullptr;
            UniformityNode* written = fn->NewNode();
            UniformityNode* old_value = fn->variable_nodes.Get(root);
            // Keeps the old contents unless the whole variable is overwritten. With `p` made from
            // `&v`, `*p = 1` replaces `v`; with `p` made from `&v[0]`, the other elements survive
            // and the old node must stay linked.
            if (old_value != nullptr && (partial || DereferencesSubobjectPointer(unary))) {
                written->AddEdge(old_value);
            }
            written->AddEdge(pointer.value);
            return {pointer.control_flow, written, root};
        }
        return AnalyzeLValue(cf, unary->expr, partial);
    }
    VESK_INTERNAL_ERROR(Resolver, diagnostics_)
        << "unknown lvalue expression type: " << expr->TypeInfo().name;
    return {nullptr, nullptr, nullptr};
}

bool UniformityAnalysis::DereferencesSubobjectPointer(const ast::UnaryOpExpression* u) const {
    VESK_ASSERT(Resolver, u->op == ast::UnaryOp::kIndirection);
    return PointsIntoPart(u->expr);
}

// Strips address-of and indirection until something else is left. For `&v` that is the variable
// `v`, which is looked up in `subobject_pointers`; for `&*p` it is `p`, looked up in the same way;
// for `&a[1]` it is an accessor, so the answer is true.
bool UniformityAnalysis::PointsIntoPart(const ast::Expression* pointer) const {
    const ast::Expression* e = pointer;
    while (auto* inner = e->As<ast::UnaryOpExpression>()) {
        if (inner->op != ast::UnaryOp::kAddressOf && inner->op != ast::UnaryOp::kIndirection) {
            break;
        }
        e = inner->expr;
    }
    if (auto* user = vesk::As<sem::VariableUser>(sem_.Get(e))) {
        return current_function_->subobject_pointers.Contains(user->Variable());
    }
    VESK_ASSERT(Resolver, e->Is<ast::AccessorExpression>());
    return true;
}

// Works in three steps: analyse the arguments, gather what the callee demands and yields in
// `tags`, then add edges for requirements, result and pointer outputs. The graph of the callee is
// not entered again, since its tags sum it up. The resulting chain is `result` to `after` to
// `call_node` to the flow after the last argument.
FlowAndValue UniformityAnalysis::AnalyzeCall(UniformityNode* cf, const ast::CallExpression* call) {
    FunctionUniformityInfo* fn = current_function_;
    const size_t num_args = call->args.Length();

    // Arguments, left to right.
    utils::Vector<UniformityNode*, 8> args;
    utils::Vector<UniformityNode*, 8> contents;
    utils::Vector<const sem::Variable*, 8> roots;
    UniformityNode* flow = cf;
    for (size_t i = 0; i < num_args; i++) {
        const ast::Expression* arg = call->args[i];
        FlowAndValue value = AnalyzeExpression(flow, arg, false);
        // A node of its own per argument records the call and the argument's position, which the
        // value node alone would not carry.
        UniformityNode* arg_value = fn->NewNode(call);
        arg_value->kind = NodeKind::kCallArgumentValue;
        arg_value->argument_index = static_cast<uint32_t>(i);
        arg_value->AddEdge(value.value);

        UniformityNode* arg_contents = nullptr;
        const sem::Variable* root = nullptr;
        auto* sem_arg = sem_.GetVal(arg);
        if (sem_arg != nullptr && sem_arg->Type()->Is<type::Pointer>()) {
            arg_contents = fn->NewNode(call);
            arg_contents->kind = NodeKind::kCallArgumentContents;
            arg_contents->argument_index = static_cast<uint32_t>(i);
            root = sem_arg->RootIdentifier();
            if (vesk::Is<sem::GlobalVariable>(root)) {
                if (root->Access() != builtin::Access::kRead) {
                    arg_contents->AddEdge(fn->maybe_non_uniform);
                }
            } else {
                // Takes the node that is current before the callee's writes are applied further
                // down, so it stands for the contents passed in.
                arg_contents->AddEdge(fn->variable_nodes.Get(root));
            }
            // What is read through a pointer also depends on where it points. A requirement on the
            // contents therefore covers the pointer value as well, without a second edge.
            arg_contents->AddEdge(arg_value);
        }
        flow = value.control_flow;
        args.Push(arg_value);
        contents.Push(arg_contents);
        roots.Push(root);
    }

    // Stands for the moment of the call. Flow requirements and pointer results attach here, so
    // both see the flow that remains after the arguments have been evaluated.
    UniformityNode* call_node = fn->NewNode(call);
    call_node->AddEdge(flow);
    UniformityNode* result = fn->NewNode(call);
    result->kind = NodeKind::kCallReturnValue;
    UniformityNode* after = fn->NewNode(call);

    // What the callee asks of the call and tells about its result.
    CalleeTags tags;
    const sem::CallTarget* target = nullptr;
    if (const sem::Call* sem_call = SemCall(call)) {
        target = sem_call->Target();
    }
    if (auto* builtin = vesk::As<sem::Builtin>(target)) {
        const builtin::Function type = builtin->Type();
        if (builtin->IsBarrier()) {
            tags.requires_uniform_control_flow = true;
            tags.severity = builtin::DiagnosticSeverity::kError;
        } else if (type == builtin::Function::kWorkgroupUniformLoad) {
            tags.requires_uniform_control_flow = true;
            tags.severity = builtin::DiagnosticSeverity::kError;
            tags.arguments_must_be_uniform = true;
        } else if (builtin->IsDerivative() || type == builtin::Function::kTextureSample ||
                   type == builtin::Function::kTextureSampleBias ||
                   type == builtin::Function::kTextureSampleCompare) {
            // The severity is looked up for this very call, so two calls of one builtin may be
            // treated differently. With the rule off, the requirement goes away but the result
            // still counts as non-uniform.
            const builtin::DiagnosticSeverity severity =
                sem_.DiagnosticSeverity(call, builtin::CoreDiagnosticRule::kDerivativeUniformity);
            if (severity != builtin::DiagnosticSeverity::kOff) {
                tags.requires_uniform_control_flow = true;
                tags.severity = severity;
            }
            tags.result_may_be_non_uniform = true;
        } else if (builtin->IsAtomic()) {
            tags.result_may_be_non_uniform = true;
        }
    } else if (auto* function = vesk::As<sem::Function>(target)) {
        // The record exists because functions are processed after those they call. A null here
        // would mean that this order was broken.
        FunctionUniformityInfo* info = FunctionInfo(function->Declaration());
        VESK_ASSERT(Resolver, info != nullptr);
        if (info != nullptr) {
            tags.function = info;
            // This is how a requirement climbs the call chain. If `h` needs uniform control flow
            // and `g` calls it directly in its entry flow, then `g` gets the tag, and a call of
            // `g` in `f` gets the same demand at the same severity.
            if (info->call_site == CallSiteRequirement::kRequiresUniformControlFlow) {
                tags.requires_uniform_control_flow = true;
                tags.severity = info->call_site_severity;
            }
            tags.result_may_be_non_uniform =
                info->return_uniformity == ReturnUniformity::kReturnMayBeNonUniform;
        }
    } else if (!vesk::Is<sem::ValueConstructor>(target) &&
               !vesk::Is<sem::ValueConversion>(target)) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_)
            << "unhandled function call target: " << call->target->identifier->symbol.Name();
    }

    after->AddEdge(call_node);
    if (tags.result_may_be_non_uniform) {
        result->AddEdge(fn->maybe_non_uniform);
    }
    result->AddEdge(after);

    for (size_t i = 0; i < num_args; i++) {
        FunctionUniformityInfo* callee = tags.function;
        // Builtins, constructors and conversions have no record, so their arguments are taken to
        // feed the result: for `vec2(a, b)` the result points at both `a` and `b`.
        if (callee == nullptr || i >= callee->parameters.Length()) {
            if (tags.arguments_must_be_uniform) {
                // The demand is on the pointer and not on what it points at, hence args and not
                // contents. The argument is not linked to the result either, so the loaded value
                // is as uniform as the control flow.
                fn->uniformity_required_error->AddEdge(args[i]);
            } else {
                result->AddEdge(args[i]);
            }
            continue;
        }
        const ParameterUniformityInfo& param = callee->parameters[i];
        // Repeats the callee's demand in this function at the severity found in the callee. A
        // severity without a requirement node adds no edge.
        switch (param.required) {
            case ParameterEffect::kParameterValue:
                if (UniformityNode* root = fn->RequirementNode(param.required_severity)) {
                    root->AddEdge(args[i]);
                }
                break;
            case ParameterEffect::kParameterContents:
                if (UniformityNode* root = fn->RequirementNode(param.required_severity)) {
                    root->AddEdge(contents[i]);
                }
                break;
            case ParameterEffect::kNoEffect:
                break;
        }
        // Just the parameters that reach the callee's return value are linked. For a function that
        // returns its first parameter and ignores the second, a non-uniform second argument leaves
        // the result uniform.
        switch (param.reaches_return) {
            case ParameterEffect::kParameterValue:
                result->AddEdge(args[i]);
                break;
            case ParameterEffect::kParameterContents:
                result->AddEdge(contents[i]);
                break;
            case ParameterEffect::kNoEffect:
                break;
        }
        if (contents[i] != nullptr) {
            // After the call, the pointed-to variable holds what the callee left behind the
            // pointer.
            UniformityNode* pointer_result = fn->NewNode(call);
            pointer_result->kind = NodeKind::kCallPointerResult;
            pointer_result->argument_index = static_cast<uint32_t>(i);
            if (param.output_may_be_non_uniform) {
                pointer_result->AddEdge(fn->maybe_non_uniform);
            } else {
                // Under non-uniform control flow just some invocations perform the write, so the
                // variable can differ afterwards even when the values written are uniform.
                pointer_result->AddEdge(call_node);
                // For a callee that stores parameter 1 behind parameter 0, the list for parameter
                // 0 holds parameter 1, and the new contents point at `args[1]`.
                for (const sem::Parameter* dep : param.output_depends_on_values) {
                    if (dep->Index() < num_args) {
                        pointer_result->AddEdge(args[dep->Index()]);
                    }
                }
                for (const sem::Parameter* dep : param.output_depends_on_contents) {
                    if (dep->Index() < num_args) {
                        // Uses the nodes collected before the call. When a callee swaps what two
                        // pointers hold, the second variable must depend on the old contents of
                        // the first, although `variable_nodes` already has the first one's new
                        // node by then.
                        pointer_result->AddEdge(contents[dep->Index()]);
                    }
                }
            }
            const sem::Variable* root_ident = roots[i];
            VESK_ASSERT(Resolver, root_ident);
            if (root_ident != nullptr) {
                // Later reads of the variable find the new node, while nodes built earlier keep
                // their edges to the old one. That is how the graph follows the order of writes.
                fn->variable_nodes.Set(root_ident, pointer_result);
            }
        }
    }

    // Links the requirement to `call_node`, from where the search follows the control flow back.
    // In `c && dpdx(x) > 0.0` the call node points at the decision node and that at `c`, so a
    // non-uniform `c` is found as the cause.
    if (tags.requires_uniform_control_flow) {
        if (UniformityNode* root = fn->RequirementNode(tags.severity)) {
            root->AddEdge(call_node);
        }
    }
    return {after, result};
}

}  // namespace vesk::resolver
