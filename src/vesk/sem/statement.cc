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
    if (!diagnostic_severities_) {
        diagnostic_severities_ = std::make_unique<builtin::RuleSeverityMap>();
    }
    diagnostic_severities_->Replace(rule, severity);
}

const builtin::RuleSeverityMap& Statement::EmptySeverities() {
    static const builtin::RuleSeverityMap empty;
    return empty;
}

CompoundStatement::CompoundStatement(const ast::Node* declaration,
                                     const CompoundStatement* parent,
                                     const sem::Function* function)
    : Base(declaration, parent, function) {}

CompoundStatement::~CompoundStatement() = default;

void CompoundStatement::AddDecl(const LocalVariable* var) {
    const Symbol name = var->Declaration()->name->symbol;
    if (!decls_) {
        decls_ = std::make_unique<DeclMap>();
    }
    decls_->Add(name, OrderedLocalVariable{decls_->Count(), var});
}

const CompoundStatement::DeclMap& CompoundStatement::EmptyDecls() {
    static const DeclMap empty;
    return empty;
}

}  // namespace vesk::sem
