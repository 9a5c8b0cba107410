// Copyright 2026 The vesk Authors
//
// Identifier expressions: variables, types, functions and builtin enumerants named by a word.

#include <string>

#include "vesk/ast/continue_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/override.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/resolved_identifier.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/function.h"
#include "vesk/sem/function_expression.h"
#include "vesk/sem/loop_statement.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/type.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"
#include "vesk/utils/suggest.h"

namespace vesk::resolver {

namespace {

/// @returns the continue statement that skips the declaration of `name` when `name` is used in
/// the continuing block around `stmt`, else null. `decl` receives the skipped declaration.
const ast::ContinueStatement* BypassingContinue(const sem::Statement* stmt,
                                                Symbol name,
                                                const sem::LocalVariable** decl) {
    const sem::LoopContinuingBlockStatement* continuing =
        stmt->As<sem::LoopContinuingBlockStatement>();
    if (continuing == nullptr) {
        continuing = stmt->FindFirstParent<sem::LoopContinuingBlockStatement>();
    }
    if (continuing == nullptr) {
        return nullptr;
    }
    auto* body = continuing->FindFirstParent<sem::LoopBlockStatement>();
    if (body == nullptr || body->FirstContinue() == nullptr) {
        return nullptr;
    }
    const sem::OrderedLocalVariable entry = body->FindDecl(name);
    if (entry.variable == nullptr || entry.order < body->NumDeclsAtFirstContinue()) {
        return nullptr;
    }
    *decl = entry.variable;
    return body->FirstContinue();
}

}  // namespace

const sem::Expression* Resolver::ResolveIdentifier(const ast::IdentifierExpression* expr) {
    const ast::Identifier* ident = expr->identifier;
    Mark(ident);

    auto resolved = dependencies_.identifier_bindings.Find(ident);
    if (!resolved) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_)
            << "identifier '" << ident->symbol.Name() << "' was not resolved";
        return nullptr;
    }

    if (const ast::Node* decl = resolved->Node()) {
        const utils::CastableBase* entry = sem_.Get(decl);
        if (entry == nullptr) {
            return nullptr;
        }
        if (auto* variable = entry->As<sem::Variable>()) {
            // The declaration's kind only words the error of a template list.
            if (IsExactly<ast::TemplatedIdentifier>(ident)) {
                auto* var_decl = decl->As<ast::Variable>();
                ReportTemplateArguments(var_decl ? var_decl->Kind() : "variable", ident);
                return nullptr;
            }

            auto* user = builder_->create<sem::VariableUser>(expr, current_statement_, variable);

            // Only a statement inside a continuing block can be in one.
            if (current_statement_ != nullptr && open_continuing_blocks_ != 0) {
                const sem::LocalVariable* skipped = nullptr;
                if (auto* cont = BypassingContinue(current_statement_, ident->symbol, &skipped)) {
                    const std::string name = ident->symbol.Name();
                    AddError("continue statement bypasses declaration of '" + name + "'",
                             cont->source);
                    AddNote("identifier '" + name + "' declared here",
                            skipped->Declaration()->source);
                    AddNote("identifier '" + name + "' referenced in continuing block here",
                            expr->source);
                    return nullptr;
                }
            }

            auto* global = AsExactly<sem::GlobalVariable>(variable);
            const sem::Info& info = builder_->Sem();
            if (current_function_ != nullptr) {
                // The overrides of a module-scope variable are known once it is resolved, so a
                // variable the function referenced before adds nothing new.
                if (global != nullptr &&
                    !current_function_->DirectlyReferencedGlobals().Contains(global)) {
                    current_function_->AddDirectlyReferencedGlobal(global);
                    current_function_->AddTransitivelyReferencedGlobal(global);
                    if (auto* refs = info.TransitivelyReferencedOverrides(global)) {
                        for (const sem::GlobalVariable* override : *refs) {
                            current_function_->AddTransitivelyReferencedGlobal(override);
                        }
                    }
                }
            } else if (IsExactly<ast::Override>(decl)) {
                if (override_collector_ != nullptr && global != nullptr) {
                    override_collector_->Add(global);
                    if (auto* refs = info.TransitivelyReferencedOverrides(global)) {
                        for (const sem::GlobalVariable* override : *refs) {
                            override_collector_->Add(override);
                        }
                    }
                }
            } else if (IsExactly<ast::Var>(decl)) {
                const std::string name = ident->symbol.Name();
                AddError("var '" + name + "' cannot be referenced at module-scope", expr->source);
                AddNote("var '" + name + "' declared here", decl->source);
                return nullptr;
            }

            const_cast<sem::Variable*>(variable)->AddUser(user);
            return user;
        }
        if (auto* type = entry->As<type::Type>()) {
            if (!RejectTemplateArguments("type", ident)) {
                return nullptr;
            }
            return builder_->create<sem::TypeExpression>(expr, current_statement_, type);
        }
        if (auto* func = AsExactly<sem::Function>(entry)) {
            if (!RejectTemplateArguments("function", ident)) {
                return nullptr;
            }
            return builder_->create<sem::FunctionExpression>(expr, current_statement_, func);
        }
        return nullptr;
    }

    if (const builtin::Builtin builtin_type = resolved->Builtin();
        builtin_type != builtin::Builtin::kUndefined) {
        const type::Type* type = ResolvePredeclaredType(builtin_type, ident);
        if (type == nullptr) {
            return nullptr;
        }
        return builder_->create<sem::TypeExpression>(expr, current_statement_, type);
    }

    if (resolved->BuiltinFunction() != builtin::Function::kNone) {
        Source source = expr->source;
        source.range.begin = source.range.end;
        AddError("missing '(' for builtin function call", source);
        return nullptr;
    }

    auto enumerant = [&](const char* kind, auto value) -> const sem::Expression* {
        if (!RejectTemplateArguments(kind, ident)) {
            return nullptr;
        }
        using ENUM = decltype(value);
        return builder_->create<sem::BuiltinEnumExpression<ENUM>>(expr, current_statement_, value);
    };
    if (auto access = resolved->Access(); access != builtin::Access::kUndefined) {
        return enumerant("access", access);
    }
    if (auto space = resolved->AddressSpace(); space != builtin::AddressSpace::kUndefined) {
        return enumerant("address space", space);
    }
    if (auto value = resolved->BuiltinValue(); value != builtin::BuiltinValue::kUndefined) {
        return enumerant("builtin value", value);
    }
    if (auto sampling = resolved->InterpolationSampling();
        sampling != builtin::InterpolationSampling::kUndefined) {
        return enumerant("interpolation sampling", sampling);
    }
    if (auto interpolation = resolved->InterpolationType();
        interpolation != builtin::InterpolationType::kUndefined) {
        return enumerant("interpolation type", interpolation);
    }
    if (auto format = resolved->TexelFormat(); format != builtin::TexelFormat::kUndefined) {
        return enumerant("texel format", format);
    }

    if (auto* unresolved = resolved->Unresolved()) {
        if (expected_kind_hint_.expression == expr) {
            AddError(std::string("unresolved ") + expected_kind_hint_.usage + " '" +
                         unresolved->name + "'",
                     expr->source);
            if (expected_kind_hint_.suggestion_count > 0) {
                utils::Vector<const char*, 16> candidates;
                for (size_t i = 0; i < expected_kind_hint_.suggestion_count; i++) {
                    const char* candidate = expected_kind_hint_.suggestions[i];
                    if (candidate[0] != '_') {
                        candidates.Push(candidate);
                    }
                }
                utils::StringStream msg;
                utils::SuggestAlternatives(unresolved->name, candidates, msg);
                AddNote(msg.str(), expr->source);
            }
        } else {
            AddError("unresolved identifier '" + unresolved->name + "'", expr->source);
        }
        return nullptr;
    }

    VESK_UNREACHABLE(Resolver, diagnostics_)
        << "unhandled resolved identifier: " << resolved->String(diagnostics_);
    return nullptr;
}

bool Resolver::ReportTemplateArguments(const char* kind, const ast::Identifier* ident) {
    AddError(std::string(kind) + " '" + ident->symbol.Name() + "' does not take template arguments",
             ident->source);
    if (auto resolved = dependencies_.identifier_bindings.Find(ident)) {
        if (const ast::Node* decl = resolved->Node()) {
            sem_.NoteDeclaredHere(decl);
        }
    }
    return false;
}

}  // namespace vesk::resolver
