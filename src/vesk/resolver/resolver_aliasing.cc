// Copyright 2026 The vesk Authors
//
// Aliasing of pointer arguments: a function must not write, through a pointer parameter, memory
// that it reaches another way during the same call, nor read through a pointer parameter
// memory that it writes another way. Each check also folds the callee's accesses into the
// caller's record, so that every record covers the function's callees transitively.

#include <algorithm>
#include <string>

#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/pointer.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

namespace {

/// What a pointer argument was found to alias.
struct AliasFound {
    /// The other expression reaching the same memory
    const sem::ValueExpression* other = nullptr;
    /// True when `other` is a module-scope access inside the callee (or its callees), false
    /// when it is another argument of the call
    bool module_scope = false;
    /// "read" or "write"
    const char* access = "";
};

/// @returns the name of the function whose body holds `expr`, or an empty string
std::string FunctionNameOf(const sem::ValueExpression* expr) {
    const sem::Statement* stmt = expr->Stmt();
    if (stmt == nullptr || stmt->Function() == nullptr ||
        stmt->Function()->Declaration() == nullptr) {
        return "";
    }
    return stmt->Function()->Declaration()->name->symbol.Name();
}

}  // namespace

bool Resolver::CheckPointerAliasing(const sem::Call* call) {
    auto* target = AsExactly<sem::Function>(call->Target());
    if (target == nullptr) {
        return true;
    }
    if (validator_.IsValidationDisabled(target->Declaration()->attributes,
                                        ast::ValidationKind::kIgnorePointerAliasing)) {
        return true;
    }

    // Both records must exist before a reference to either is held: inserting the caller's
    // record can move the callee's within the map.
    function_variable_accesses_.GetOrCreate(target);
    FunctionVariableAccesses& caller = *function_variable_accesses_.GetOrCreate(current_function_);
    const FunctionVariableAccesses* callee_ptr = function_variable_accesses_.Find(target);
    if (callee_ptr == nullptr) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_)
            << "no variable accesses recorded for the callee";
        return false;
    }
    const FunctionVariableAccesses& callee = *callee_ptr;
    const bool self_call = &callee == &caller;

    utils::Hashmap<const sem::Variable*, const sem::ValueExpression*, 4> arg_writes;
    utils::Hashmap<const sem::Variable*, const sem::ValueExpression*, 4> arg_reads;

    auto report = [&](const sem::ValueExpression* arg, const AliasFound& alias) {
        AddError("invalid aliased pointer argument", arg->Declaration()->source);
        if (alias.module_scope) {
            AddNote(std::string("aliases with module-scope variable ") + alias.access + " in '" +
                        FunctionNameOf(alias.other) + "'",
                    alias.other->Declaration()->source);
        } else {
            AddNote("aliases with another argument passed here",
                    alias.other->Declaration()->source);
        }
        return false;
    };

    const auto& params = target->Parameters();
    const auto& args = call->Arguments();
    const size_t count = std::min(params.Length(), args.Length());
    for (size_t i = 0; i < count; i++) {
        const sem::ValueExpression* arg = args[i];
        if (!IsExactly<type::Pointer>(arg->Type())) {
            continue;
        }
        const sem::Variable* root = arg->RootIdentifier();
        const sem::Parameter* param = params[i];
        auto* global = AsExactly<sem::GlobalVariable>(root);

        if (callee.parameter_writes.Contains(param)) {
            if (auto* other = arg_writes.Find(root)) {
                return report(arg, AliasFound{*other, false, "write"});
            }
            if (auto* other = arg_reads.Find(root)) {
                return report(arg, AliasFound{*other, false, "read"});
            }
            if (global != nullptr) {
                if (auto* other = callee.module_scope_reads.Find(global)) {
                    return report(arg, AliasFound{*other, true, "read"});
                }
                if (auto* other = callee.module_scope_writes.Find(global)) {
                    return report(arg, AliasFound{*other, true, "write"});
                }
            }
            arg_writes.Add(root, arg);
            if (self_call) {
                continue;
            }
            if (global != nullptr) {
                caller.module_scope_writes.Add(global, arg);
            } else if (auto* p = AsExactly<sem::Parameter>(root)) {
                caller.parameter_writes.Add(p);
            }
        } else if (callee.parameter_reads.Contains(param)) {
            if (auto* other = arg_writes.Find(root)) {
                return report(arg, AliasFound{*other, false, "write"});
            }
            if (global != nullptr) {
                if (auto* other = callee.module_scope_writes.Find(global)) {
                    return report(arg, AliasFound{*other, true, "write"});
                }
            }
            arg_reads.Add(root, arg);
            if (self_call) {
                continue;
            }
            if (global != nullptr) {
                caller.module_scope_reads.Add(global, arg);
            } else if (auto* p = AsExactly<sem::Parameter>(root)) {
                caller.parameter_reads.Add(p);
            }
        }
    }

    if (!self_call) {
        for (const auto& entry : callee.module_scope_reads) {
            caller.module_scope_reads.Add(entry.key, entry.value);
        }
        for (const auto& entry : callee.module_scope_writes) {
            caller.module_scope_writes.Add(entry.key, entry.value);
        }
    }
    return true;
}

}  // namespace vesk::resolver
