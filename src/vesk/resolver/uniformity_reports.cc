// Copyright 2026 The vesk Authors
//
// The reports of the uniformity analysis: the path that a traversal leaves in the `visited_from`
// marks becomes one diagnostic (which operation needed uniformity) and a chain of notes (through
// which call, under which condition, and what value was non-uniform in the first place).

#include <string>

#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/variable.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/resolver/uniformity_analysis.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/variable.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

namespace {

/// @returns the words that name the address space of `var` in a "reading from" note
const char* AddressSpaceWords(const sem::Variable* var) {
    if (var == nullptr) {
        return "";
    }
    switch (var->AddressSpace()) {
        case builtin::AddressSpace::kPrivate:
            return "module-scope private variable ";
        case builtin::AddressSpace::kStorage:
            return "read_write storage buffer ";
        case builtin::AddressSpace::kWorkgroup:
            return "workgroup storage variable ";
        default:
            return "";
    }
}

/// @returns the name that `call` calls
std::string CalledName(const ast::CallExpression* call) {
    return call->target->identifier->symbol.Name();
}

}  // namespace

const sem::Call* UniformityAnalysis::SemCall(const ast::CallExpression* call) const {
    auto* expr = sem_.GetVal(call);
    return expr != nullptr ? expr->UnwrapMaterialize()->As<sem::Call>() : nullptr;
}

void UniformityAnalysis::AddReport(const Source& source,
                                   const std::string& message,
                                   bool note,
                                   builtin::DiagnosticSeverity severity) {
    diag::Diagnostic diagnostic;
    diagnostic.severity = note ? diag::Severity::kNote : builtin::ToSeverity(severity);
    diagnostic.source = source;
    diagnostic.message = message;
    diagnostic.system = diag::System::Resolver;
    diagnostics_.Add(diagnostic);
}

void UniformityAnalysis::ReportViolation(FunctionUniformityInfo* function,
                                         UniformityNode* source_node,
                                         builtin::DiagnosticSeverity severity) {
    // A value passed to a parameter that must be uniform is explained by the callee's report
    // first. The descent follows a call chain as long as the program makes it, so it runs as a
    // loop; the notes of the callers wait on this list and are added innermost caller first.
    struct PendingArgument {
        const ast::CallExpression* call;
        const UniformityNode* argument;
        const UniformityNode* cause;
        const ast::Variable* contents_parameter;
    };
    utils::Vector<PendingArgument, 8> pending;

    while (function != nullptr && source_node != nullptr) {
        // Fresh paths from the requirement root alone.
        function->ResetVisited();
        UniformityNode* root = function->RequirementNode(severity);
        if (root == nullptr) {
            break;
        }
        CollectReachable(root);
        VESK_ASSERT(Resolver, source_node->visited_from);
        if (source_node->visited_from == nullptr) {
            break;
        }

        // The node just below the root is where uniformity is required.
        const UniformityNode* required = source_node;
        while (required->visited_from != nullptr && required->visited_from != root) {
            required = required->visited_from;
        }
        const ast::CallExpression* call = AsExactly<ast::CallExpression>(required->ast_node);
        VESK_ASSERT(Resolver, call);
        if (call == nullptr) {
            break;
        }
        const sem::CallTarget* target = nullptr;
        if (const sem::Call* sem_call = SemCall(call)) {
            target = sem_call->Target();
        }

        if (required->kind != NodeKind::kCallArgumentValue &&
            required->kind != NodeKind::kCallArgumentContents) {
            ReportCallSite(function, source_node, required, call, target, severity);
            break;
        }

        auto* callee = vesk::As<sem::Function>(target);
        FunctionUniformityInfo* callee_info =
            callee != nullptr ? FunctionInfo(callee->Declaration()) : nullptr;
        if (callee_info == nullptr ||
            required->argument_index >= callee_info->parameters.Length()) {
            // A builtin argument that must be uniform (the pointer of workgroupUniformLoad): the
            // argument is the violation itself.
            AddReport(call->args[required->argument_index]->source, ArgumentMessage(required),
                      /* note */ false, severity);
            DescribeNonUniformSource(source_node->visited_from,
                                     ContentsParameter(function, source_node));
            break;
        }

        pending.Push(PendingArgument{call, required, source_node->visited_from,
                                     ContentsParameter(function, source_node)});
        const ParameterUniformityInfo& param = callee_info->parameters[required->argument_index];
        source_node = required->kind == NodeKind::kCallArgumentValue ? param.value
                                                                     : param.pointer_input_contents;
        function = callee_info;
    }

    while (!pending.IsEmpty()) {
        PendingArgument caller = pending.Pop();
        AddReport(caller.call->args[caller.argument->argument_index]->source,
                  ArgumentMessage(caller.argument), /* note */ true, severity);
        DescribeNonUniformSource(caller.cause, caller.contents_parameter);
    }
}

const ast::Variable* UniformityAnalysis::ContentsParameter(const FunctionUniformityInfo* function,
                                                           const UniformityNode* source_node) {
    for (const ParameterUniformityInfo& param : function->parameters) {
        if (param.pointer_input_contents != nullptr &&
            param.pointer_input_contents == source_node && param.sem != nullptr) {
            return param.sem->Declaration();
        }
    }
    return nullptr;
}

std::string UniformityAnalysis::ArgumentMessage(const UniformityNode* argument) {
    std::string message = "possibly non-uniform value passed";
    if (argument->kind == NodeKind::kCallArgumentContents) {
        message += " via pointer";
    }
    message += " here";
    return message;
}

void UniformityAnalysis::ReportCallSite(FunctionUniformityInfo* function,
                                        UniformityNode* source_node,
                                        const UniformityNode* required,
                                        const ast::CallExpression* call,
                                        const sem::CallTarget* target,
                                        builtin::DiagnosticSeverity severity) {
    // Find the innermost call that needs uniform control flow, through the callees' first
    // requirement at this severity.
    const ast::CallExpression* innermost = call;
    const sem::Call* innermost_sem = nullptr;
    while (innermost != nullptr) {
        innermost_sem = SemCall(innermost);
        const sem::CallTarget* innermost_target =
            innermost_sem != nullptr ? innermost_sem->Target() : nullptr;
        if (vesk::Is<sem::Builtin>(innermost_target)) {
            break;
        }
        auto* callee = vesk::As<sem::Function>(innermost_target);
        if (callee == nullptr) {
            VESK_ASSERT(Resolver, false && "unexpected call expression type");
            break;
        }
        FunctionUniformityInfo* info = FunctionInfo(callee->Declaration());
        UniformityNode* root = info != nullptr ? info->RequirementNode(severity) : nullptr;
        const UniformityNode* child = nullptr;
        if (root != nullptr) {
            for (const UniformityNode* edge : root->edges) {
                if (edge->kind == NodeKind::kRegular) {
                    child = edge;
                    break;
                }
            }
        }
        const ast::CallExpression* child_call =
            child ? AsExactly<ast::CallExpression>(child->ast_node) : nullptr;
        if (child_call == nullptr) {
            VESK_ASSERT(Resolver, false && "unable to find child call with uniformity requirement");
            break;
        }
        innermost = child_call;
    }

    AddReport(innermost->source,
              "'" + CalledName(innermost) + "' must only be called from uniform control flow",
              /* note */ false, severity);
    if (innermost != call) {
        const sem::Function* container = nullptr;
        if (innermost_sem != nullptr && innermost_sem->Stmt() != nullptr) {
            container = innermost_sem->Stmt()->Function();
        }
        std::string message = "called ";
        if (static_cast<const sem::CallTarget*>(container) != target) {
            message += "indirectly ";
        }
        message += "by '" + CalledName(call) + "' from '" + function->name + "'";
        AddReport(call->source, message, /* note */ true, severity);
    }

    // Fresh paths from the call.
    function->ResetVisited();
    CollectReachable(required);
    const UniformityNode* non_uniform_source = source_node->visited_from;
    VESK_ASSERT(Resolver, non_uniform_source);
    if (non_uniform_source == nullptr) {
        return;
    }
    const UniformityNode* cause = non_uniform_source;

    // The first condition on the way back to the call. The marks of a traversal may form a
    // cycle through its start node, so the walk is bounded by the number of nodes.
    size_t steps = function->NodeCount();
    for (const UniformityNode* n = cause; n != nullptr && steps > 0; n = n->visited_from, steps--) {
        if (n->decides_control_flow) {
            diagnostics_.AddNote(diag::System::Resolver,
                                 "control flow depends on possibly non-uniform value",
                                 n->ast_node != nullptr ? n->ast_node->source : Source{});
            break;
        }
    }

    DescribeNonUniformSource(cause, ContentsParameter(function, source_node));
}

void UniformityAnalysis::DescribeNonUniformSource(const UniformityNode* node,
                                                  const ast::Variable* contents_parameter) {
    const UniformityNode* non_uniform_source = node;
    VESK_ASSERT(Resolver, non_uniform_source);
    if (non_uniform_source == nullptr) {
        return;
    }
    const ast::Node* ast_node = node->ast_node;
    if (ast_node == nullptr) {
        // A node without syntax node that leads straight to the contents of a pointer parameter
        // on entry is one of the nodes that merge the values of the pointed-to variable (at the
        // entry and exits of a loop or switch, after an if, at a compound assignment, an
        // increment or a partial write): the value it stands for comes from the parameter.
        ast_node = contents_parameter;
    }
    auto note = [&](const std::string& message, const Source& source) {
        diagnostics_.AddNote(diag::System::Resolver, message, source);
    };

    if (ast_node != nullptr && IsExactly<ast::IdentifierExpression>(ast_node)) {
        auto* ident = static_cast<const ast::IdentifierExpression*>(ast_node);
        const std::string name = ident->identifier->symbol.Name();
        const sem::Variable* var = nullptr;
        if (auto* sem_ident = sem_.GetVal(ident)) {
            if (auto* user = sem_ident->UnwrapLoad()->As<sem::VariableUser>()) {
                var = user->Variable();
            }
        }
        if (IsExactly<sem::Parameter>(var)) {
            auto* param = static_cast<const sem::Parameter*>(var);
            const char* prefix = "parameter ";
            bool has_builtin = false;
            bool has_location = false;
            for (const ast::Attribute* attr : param->Declaration()->attributes) {
                has_builtin = has_builtin || attr->Is<ast::BuiltinAttribute>();
                has_location = has_location || attr->Is<ast::LocationAttribute>();
            }
            if (has_builtin) {
                prefix = "builtin ";
            } else if (has_location) {
                prefix = "user-defined input ";
            }
            std::string function_name;
            if (auto* owner = vesk::As<sem::Function>(param->Owner())) {
                function_name = owner->Declaration()->name->symbol.Name();
            }
            note(std::string(prefix) + "'" + name + "' of '" + function_name +
                     "' may be non-uniform",
                 ident->source);
        } else {
            note(std::string("reading from ") + AddressSpaceWords(var) + "'" + name +
                     "' may result in a non-uniform value",
                 ident->source);
        }
        return;
    }
    if (auto* decl = vesk::As<ast::Variable>(ast_node)) {
        note(std::string("reading from ") + AddressSpaceWords(sem_.Get(decl)) + "'" +
                 decl->name->symbol.Name() + "' may result in a non-uniform value",
             decl->source);
        return;
    }
    if (const ast::CallExpression* call = AsExactly<ast::CallExpression>(ast_node)) {
        const std::string name = CalledName(call);
        const size_t index = node->argument_index;
        switch (node->kind) {
            case NodeKind::kCallArgumentValue:
                if (index < call->args.Length()) {
                    note("passing non-uniform pointer to '" + name +
                             "' may produce a non-uniform output",
                         call->args[index]->source);
                    return;
                }
                break;
            case NodeKind::kCallArgumentContents:
                if (index < call->args.Length()) {
                    const sem::Variable* root = nullptr;
                    if (auto* arg = sem_.GetVal(call->args[index])) {
                        root = arg->RootIdentifier();
                    }
                    if (root != nullptr) {
                        note(std::string("reading from ") + AddressSpaceWords(root) + "'" +
                                 root->Declaration()->name->symbol.Name() +
                                 "' may result in a non-uniform value",
                             root->Declaration()->source);
                        return;
                    }
                }
                break;
            case NodeKind::kCallPointerResult:
                if (index < call->args.Length()) {
                    note("contents of pointer may become non-uniform after calling '" + name + "'",
                         call->args[index]->source);
                    return;
                }
                break;
            case NodeKind::kCallReturnValue:
                note("return value of '" + name + "' may be non-uniform", call->source);
                return;
            case NodeKind::kRegular:
                break;
        }
        VESK_INTERNAL_ERROR(Resolver, diagnostics_) << "unhandled source of non-uniformity";
        return;
    }
    if (auto* expr = vesk::As<ast::Expression>(ast_node)) {
        note("result of expression may be non-uniform", expr->source);
        return;
    }
    VESK_INTERNAL_ERROR(Resolver, diagnostics_) << "unhandled source of non-uniformity";
}

}  // namespace vesk::resolver
