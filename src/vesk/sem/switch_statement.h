#ifndef SRC_VESK_SEM_SWITCH_STATEMENT_H_
#define SRC_VESK_SEM_SWITCH_STATEMENT_H_

#include <vector>

#include "vesk/sem/block_statement.h"

// Forward declarations
namespace vesk::ast {
class CaseSelector;
class CaseStatement;
class SwitchStatement;
}  // namespace vesk::ast
namespace vesk::constant {
class Value;
}  // namespace vesk::constant
namespace vesk::sem {
class CaseSelector;
class CaseStatement;
}  // namespace vesk::sem

namespace vesk::sem {

/// SwitchStatement is the semantic node of a `switch` statement.
class SwitchStatement final : public utils::Castable<SwitchStatement, CompoundStatement> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree statement
    /// @param parent the enclosing compound statement
    /// @param function the function whose body holds the statement
    SwitchStatement(const ast::SwitchStatement* declaration,
                    const CompoundStatement* parent,
                    const sem::Function* function);
    ~SwitchStatement() override;

    /// @returns the syntax-tree statement
    const ast::SwitchStatement* Declaration() const;

    /// @returns the case statements in source order
    const std::vector<const CaseStatement*>& Cases() const { return cases_; }

    /// @returns the case statements in source order, for the resolver to append to
    std::vector<const CaseStatement*>& Cases() { return cases_; }

  private:
    std::vector<const CaseStatement*> cases_;
};

/// CaseStatement is the semantic node of one clause of a `switch` statement.
class CaseStatement final : public utils::Castable<CaseStatement, CompoundStatement> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree case clause
    /// @param parent the enclosing compound statement (the switch)
    /// @param function the function whose body holds the statement
    CaseStatement(const ast::CaseStatement* declaration,
                  const CompoundStatement* parent,
                  const sem::Function* function);
    ~CaseStatement() override;

    /// @returns the syntax-tree case clause
    const ast::CaseStatement* Declaration() const;

    /// @returns the body of the clause, or null until it is set
    const BlockStatement* Body() const { return body_; }

    /// Sets the body of the clause
    void SetBody(const BlockStatement* body) { body_ = body; }

    /// @returns the selectors in source order
    const std::vector<const CaseSelector*>& Selectors() const { return selectors_; }

    /// @returns the selectors in source order, for the resolver to append to
    std::vector<const CaseSelector*>& Selectors() { return selectors_; }

  private:
    const BlockStatement* body_ = nullptr;
    std::vector<const CaseSelector*> selectors_;
};

/// CaseSelector is the semantic node of one selector of a case clause (not a statement).
class CaseSelector final : public utils::Castable<CaseSelector, Node> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = CaseSelector;

    /// Constructor
    /// @param declaration the syntax-tree selector
    /// @param value the selector value, null for `default`
    CaseSelector(const ast::CaseSelector* declaration, const constant::Value* value);
    ~CaseSelector() override;

    /// @returns the syntax-tree selector
    const ast::CaseSelector* Declaration() const { return declaration_; }

    /// @returns the selector value, null for `default`
    const constant::Value* Value() const { return value_; }

    /// @returns true for the `default` selector
    bool IsDefault() const { return value_ == nullptr; }

  private:
    const ast::CaseSelector* const declaration_;
    const constant::Value* const value_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_SWITCH_STATEMENT_H_
