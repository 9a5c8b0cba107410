// Copyright 2026 The vesk Authors
//
// Aliasing of pointer arguments: a function must not write, through a pointer parameter, memory
// that it reaches another way during the same call, nor read through a pointer parameter
// memory that it writes another way. Each checked call is logged in the caller's record, so that
// what a function reaches through its callees is found by following its logged calls.

#include <algorithm>
#include <string>
#include <utility>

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

Resolver::FunctionVariableAccesses* Resolver::FindVariableAccesses(const sem::Function* func) {
    // A call looks up the callee's record and the caller's in turn: the last two found are
    // kept, the latest first. A slot without a record is empty.
    if (recent_accesses_[0].record != nullptr && recent_accesses_[0].function == func) {
        return recent_accesses_[0].record;
    }
    if (recent_accesses_[1].record != nullptr && recent_accesses_[1].function == func) {
        std::swap(recent_accesses_[0], recent_accesses_[1]);
        return recent_accesses_[0].record;
    }
    FunctionVariableAccesses** found = function_variable_accesses_.Find(func);
    if (found == nullptr) {
        return nullptr;
    }
    recent_accesses_[1] = recent_accesses_[0];
    recent_accesses_[0] = RecentAccesses{func, *found};
    return *found;
}

Resolver::FunctionVariableAccesses& Resolver::VariableAccessesFor(const sem::Function* func) {
    if (FunctionVariableAccesses* record = FindVariableAccesses(func)) {
        return *record;
    }
    // The arena keeps the records in place as it grows.
    FunctionVariableAccesses* record = variable_access_records_.Create();
    function_variable_accesses_.Add(func, record);
    recent_accesses_[1] = recent_accesses_[0];
    recent_accesses_[0] = RecentAccesses{func, record};
    return *record;
}

const sem::ValueExpression* Resolver::ModuleScopeAccessOf(const sem::Function* func,
                                                          const sem::GlobalVariable* global,
                                                          bool write) const {
    FunctionVariableAccesses* const* record = function_variable_accesses_.Find(func);
    return record != nullptr ? FindModuleScopeAccess(**record, global, write) : nullptr;
}

const sem::ValueExpression* Resolver::FindModuleScopeAccess(const FunctionVariableAccesses& record,
                                                            const sem::GlobalVariable* global,
                                                            bool write) const {
    // A depth-first walk in event order: the first matching access, either in the record's own
    // body or in a callee called before it, is the one the record reaches first. A record
    // searched without success is stamped and never searched again in this walk.
    const uint32_t stamp = ++access_search_stamp_;
    struct Frame {
        const FunctionVariableAccesses* record;
        size_t next;
    };
    utils::Vector<Frame, 8> stack;
    record.search_stamp = stamp;
    stack.Push(Frame{&record, 0});
    while (!stack.IsEmpty()) {
        Frame& top = stack.Back();
        if (top.next == top.record->events.Length()) {
            stack.Pop();
            continue;
        }
        const FunctionVariableAccesses::Event& event = top.record->events[top.next++];
        if (event.callee == nullptr) {
            if (event.global == global && event.write == write) {
                return event.expr;
            }
            continue;
        }
        if (event.callee->search_stamp != stamp) {
            event.callee->search_stamp = stamp;
            stack.Push(Frame{event.callee, 0});
        }
    }
    return nullptr;
}

bool Resolver::CheckPointerAliasing(const sem::Call* call) {
    auto* target = AsExactly<sem::Function>(call->Target());
    if (target == nullptr) {
        return true;
    }
    if (validator_.IsValidationDisabled(target->Declaration()->attributes,
                                        ast::ValidationKind::kIgnorePointerAliasing)) {
        return true;
    }

    // A callee without a record accesses nothing through its parameters nor at module scope:
    // there is nothing to check, and nothing to pass on.
    const FunctionVariableAccesses* callee_record = FindVariableAccesses(target);
    if (callee_record == nullptr) {
        return true;
    }
    // Records live in an arena: making the caller's never moves the callee's.
    const FunctionVariableAccesses& callee = *callee_record;
    FunctionVariableAccesses& caller = VariableAccessesFor(current_function_);
    const bool self_call = &callee == &caller;

    // Only pointers to what the callee reads or writes through a parameter can alias.
    if (callee.parameter_writes.IsEmpty() && callee.parameter_reads.IsEmpty()) {
        PassOnAccesses(callee, caller, self_call);
        return true;
    }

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
                if (auto* other = FindModuleScopeAccess(callee, global, false)) {
                    return report(arg, AliasFound{other, true, "read"});
                }
                if (auto* other = FindModuleScopeAccess(callee, global, true)) {
                    return report(arg, AliasFound{other, true, "write"});
                }
            }
            arg_writes.Add(root, arg);
            if (self_call) {
                continue;
            }
            if (global != nullptr) {
                caller.events.Push({nullptr, global, arg, true});
            } else if (auto* p = AsExactly<sem::Parameter>(root)) {
                caller.parameter_writes.Add(p);
            }
        } else if (callee.parameter_reads.Contains(param)) {
            if (auto* other = arg_writes.Find(root)) {
                return report(arg, AliasFound{*other, false, "write"});
            }
            if (global != nullptr) {
                if (auto* other = FindModuleScopeAccess(callee, global, true)) {
                    return report(arg, AliasFound{other, true, "write"});
                }
            }
            arg_reads.Add(root, arg);
            if (self_call) {
                continue;
            }
            if (global != nullptr) {
                caller.events.Push({nullptr, global, arg, false});
            } else if (auto* p = AsExactly<sem::Parameter>(root)) {
                caller.parameter_reads.Add(p);
            }
        }
    }

    PassOnAccesses(callee, caller, self_call);
    return true;
}

void Resolver::PassOnAccesses(const FunctionVariableAccesses& callee,
                              FunctionVariableAccesses& caller,
                              bool self_call) {
    if (!self_call && !callee.events.IsEmpty() &&
        (caller.events.IsEmpty() || caller.events.Back().callee != &callee)) {
        // The callee's module-scope accesses count as the caller's from here on.
        caller.events.Push({&callee, nullptr, nullptr, false});
    }
}

}  // namespace vesk::resolver
