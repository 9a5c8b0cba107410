/*
 * Implements the semantic nodes for a switch, its clauses and their selectors. Construction only
 * links a node to its declaration and surroundings; cases, bodies and selectors are filled in
 * afterwards through the accessors in the header. Both statement nodes require a parent and a
 * function.
 */
#include "vesk/sem/switch_statement.h"

#include "vesk/ast/case_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::SwitchStatement);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::CaseStatement);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::CaseSelector);

namespace vesk::sem {

SwitchStatement::SwitchStatement(const ast::SwitchStatement* declaration,
                                 const CompoundStatement* parent,
                                 const sem::Function* function)
    : Base(declaration, parent, function) {
    VESK_ASSERT(Semantic, parent);
    VESK_ASSERT(Semantic, function);
}

SwitchStatement::~SwitchStatement() = default;

const ast::SwitchStatement* SwitchStatement::Declaration() const {
    // The cast needs no run-time check, because the constructor accepts only an
    // ast::SwitchStatement.
    return static_cast<const ast::SwitchStatement*>(Base::Declaration());
}

CaseStatement::CaseStatement(const ast::CaseStatement* declaration,
                             const CompoundStatement* parent,
                             const sem::Function* function)
    : Base(declaration, parent, function) {
    VESK_ASSERT(Semantic, parent);
    VESK_ASSERT(Semantic, function);
}

CaseStatement::~CaseStatement() = default;

const ast::CaseStatement* CaseStatement::Declaration() const {
    return static_cast<const ast::CaseStatement*>(Base::Declaration());
}

// The value is not asserted, since null marks `default`: an ordinary selector given null would
// answer true to IsDefault().
CaseSelector::CaseSelector(const ast::CaseSelector* declaration, const constant::Value* value)
    : declaration_(declaration), value_(value) {}

CaseSelector::~CaseSelector() = default;

}  // namespace vesk::sem
