/*
 * Implements the statement tree's parent lookups, per-statement diagnostic severities and the
 * local declarations of compound statements. Severity maps and declaration lists are allocated on
 * first use, so readers must handle their absence. AddDecl and FindDecl work together: the first
 * keeps names unique and positions consecutive, which the second relies on.
 */
#include "vesk/sem/statement.h"

#include <memory>

#include "vesk/ast/identifier.h"
#include "vesk/ast/variable.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/variable.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::Statement);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::CompoundStatement);

namespace vesk::sem {

Statement::Statement(const ast::Node* declaration,
                     const CompoundStatement* parent,
                     const sem::Function* function)
    : declaration_(declaration), parent_(parent), function_(function) {}

Statement::~Statement() = default;

const BlockStatement* Statement::Block() const {
    if (auto* block = As<BlockStatement>()) {
        return block;
    }
    return FindFirstParent<BlockStatement>();
}

void Statement::SetDiagnosticSeverity(builtin::DiagnosticRule rule,
                                      builtin::DiagnosticSeverity severity) {
    // A reference obtained from DiagnosticSeverities() before this first allocation still refers
    // to the shared empty map and does not show the new severity.
    if (!diagnostic_severities_) {
        diagnostic_severities_ = std::make_unique<builtin::RuleSeverityMap>();
    }
    diagnostic_severities_->Replace(rule, severity);
}

const builtin::RuleSeverityMap& Statement::EmptySeverities() {
    // One immutable map serves all statements without severities, so DiagnosticSeverities() can
    // return a reference in either case.
    static const builtin::RuleSeverityMap empty;
    return empty;
}

CompoundStatement::CompoundStatement(const ast::Node* declaration,
                                     const CompoundStatement* parent,
                                     const sem::Function* function)
    : Base(declaration, parent, function) {}

CompoundStatement::~CompoundStatement() = default;

namespace {

/// @returns the name of a local variable
Symbol NameOf(const LocalVariable* var) {
    return var->Declaration()->name->symbol;
}

}  // namespace

// `var` must have a declaration, as its name is read at once. A duplicate returns before anything
// changes, so it uses up no position.
void CompoundStatement::AddDecl(const LocalVariable* var) {
    const Symbol name = NameOf(var);
    if (!decls_) {
        decls_ = std::make_unique<DeclList>();
    } else if (FindDecl(name).variable != nullptr) {
        return;
    }
    auto& variables = decls_->variables;
    const auto position = static_cast<uint32_t>(variables.Length());
    // The table is built once, when the 16th name arrives: position is 15, the loop enters names 0
    // to 14, and the new name is added as 15. Later names take the first branch. Testing for
    // equality is enough because the list grows by one at a time.
    if (decls_->positions) {
        decls_->positions->Add(name.Value(), position);
    } else if (position + 1 == kIndexedLength) {
        decls_->positions = std::make_unique<utils::Hashmap<uint32_t, uint32_t, 16>>();
        for (uint32_t i = 0; i < position; i++) {
            decls_->positions->Add(NameOf(variables[i]).Value(), i);
        }
        decls_->positions->Add(name.Value(), position);
    }
    // The push comes last because `position` is the length before it, which is the index the
    // variable gets.
    variables.Push(var);
}

utils::VectorRef<const LocalVariable*> CompoundStatement::Decls() const {
    if (!decls_) {
        return utils::Empty;
    }
    return decls_->variables;
}

OrderedLocalVariable CompoundStatement::FindDecl(Symbol name) const {
    if (!decls_) {
        return {};
    }
    const auto& variables = decls_->variables;
    if (decls_->positions) {
        if (const uint32_t* position = decls_->positions->Find(name.Value())) {
            return OrderedLocalVariable{*position, variables[*position]};
        }
        // The table holds every name in the list, so a miss is final and needs no scan.
        return {};
    }
    for (size_t i = 0; i < variables.Length(); i++) {
        if (NameOf(variables[i]) == name) {
            return OrderedLocalVariable{i, variables[i]};
        }
    }
    return {};
}

}  // namespace vesk::sem
