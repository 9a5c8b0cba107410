// Copyright 2026 The vesk Authors
//
// The statement scope of the resolver: the frame in which every statement of a function body is
// resolved. Included by the resolver's source files that resolve statements; not part of the
// resolver's interface.
#ifndef SRC_VESK_RESOLVER_RESOLVER_STATEMENT_SCOPE_H_
#define SRC_VESK_RESOLVER_RESOLVER_STATEMENT_SCOPE_H_

#include <string>
#include <utility>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/diagnostic_attribute.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/statement.h"

namespace vesk::resolver {

namespace detail {

/// The greatest number of statement scopes open at once
inline constexpr uint32_t kMaxStatementDepth = 127;

/// @returns the word naming the statements of the exact class of `stmt` in attribute errors, or
/// null for a class whose attributes the statement scope does not look at
inline const char* StatementAttributeUse(const ast::Statement* stmt) {
    if (IsExactly<ast::BlockStatement>(stmt)) {
        return "block statements";
    }
    if (IsExactly<ast::ForLoopStatement>(stmt)) {
        return "for statements";
    }
    if (IsExactly<ast::IfStatement>(stmt)) {
        return "if statements";
    }
    if (IsExactly<ast::LoopStatement>(stmt)) {
        return "loop statements";
    }
    if (IsExactly<ast::SwitchStatement>(stmt)) {
        return "switch statements";
    }
    if (IsExactly<ast::WhileStatement>(stmt)) {
        return "while statements";
    }
    return nullptr;
}

/// @returns the attributes of the statement's own attribute list; `stmt` is of one of the six
/// classes named by StatementAttributeUse()
inline utils::VectorRef<const ast::Attribute*> StatementAttributes(const ast::Statement* stmt) {
    if (auto* block = AsExactly<ast::BlockStatement>(stmt)) {
        return block->attributes;
    }
    if (auto* for_loop = AsExactly<ast::ForLoopStatement>(stmt)) {
        return for_loop->attributes;
    }
    if (auto* if_stmt = AsExactly<ast::IfStatement>(stmt)) {
        return if_stmt->attributes;
    }
    if (auto* loop = AsExactly<ast::LoopStatement>(stmt)) {
        return loop->attributes;
    }
    if (auto* switch_stmt = AsExactly<ast::SwitchStatement>(stmt)) {
        return switch_stmt->attributes;
    }
    return static_cast<const ast::WhileStatement*>(stmt)->attributes;
}

}  // namespace detail

template <typename SEM, typename STEP>
SEM* Resolver::InStatementScope(const ast::Statement* stmt, SEM* node, STEP&& step) {
    builder_->Sem().Add(stmt, node);

    // Only a statement that carries attributes can set severities, so only such a statement
    // opens a severity scope: an empty scope would change no severity and capture none.
    struct PopSeverities {
        DiagnosticSeverityStack* stack;
        ~PopSeverities() {
            if (stack) {
                stack->Pop();
            }
        }
    } pop_severities{nullptr};

    if (const char* use = detail::StatementAttributeUse(stmt)) {
        auto attributes = detail::StatementAttributes(stmt);
        if (!attributes.IsEmpty()) {
            auto& severities = validator_.SeverityStack();
            severities.Push();
            pop_severities.stack = &severities;
            for (const ast::Attribute* attr : attributes) {
                Mark(attr);
                if (auto* diagnostic = AsExactly<ast::DiagnosticAttribute>(attr)) {
                    DiagnosticControl(diagnostic->control);
                    continue;
                }
                ReportAttributeNotValid(attr, use);
                return nullptr;
            }
            if (!validator_.DuplicateAttributes(attributes)) {
                return nullptr;
            }
            CaptureSeverities(node);
        }
    }

    detail::Restore<sem::Statement*> restore_statement(current_statement_);
    detail::Restore<sem::CompoundStatement*> restore_compound(current_compound_statement_);
    detail::Restore<uint32_t> restore_depth(statement_depth_);

    current_statement_ = node;
    if (auto* compound = node->template As<sem::CompoundStatement>()) {
        current_compound_statement_ = compound;
    }
    statement_depth_++;

    if (statement_depth_ > detail::kMaxStatementDepth) {
        AddError("statement nesting depth / chaining length exceeds limit of " +
                     std::to_string(detail::kMaxStatementDepth),
                 stmt->source);
        return nullptr;
    }
    return step() ? node : nullptr;
}

template <typename SEM>
SEM* Resolver::ResolveBlock(const ast::BlockStatement* body, SEM* node) {
    return InStatementScope(body, node, [&] { return StatementList(body->statements); });
}

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_RESOLVER_STATEMENT_SCOPE_H_
