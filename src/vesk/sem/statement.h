#ifndef SRC_VESK_SEM_STATEMENT_H_
#define SRC_VESK_SEM_STATEMENT_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vesk/builtin/diagnostic_rule.h"
#include "vesk/builtin/diagnostic_severity.h"
#include "vesk/sem/behavior.h"
#include "vesk/sem/node.h"
#include "vesk/symbol.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Node;
}  // namespace vesk::ast
namespace vesk::sem {
class BlockStatement;
class CompoundStatement;
class Function;
class LocalVariable;
}  // namespace vesk::sem

namespace vesk::sem {

/// Statement is the semantic node of a statement.
class Statement : public utils::Castable<Statement, Node> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree statement
    /// @param parent the enclosing compound statement, null for a function body
    /// @param function the function whose body holds the statement
    Statement(const ast::Node* declaration,
              const CompoundStatement* parent,
              const sem::Function* function);
    ~Statement() override;

    /// @returns the syntax-tree statement
    const ast::Node* Declaration() const { return declaration_; }

    /// @returns the enclosing compound statement, null for a function body
    const CompoundStatement* Parent() const { return parent_; }

    /// @returns the function whose body holds the statement
    const sem::Function* Function() const { return function_; }

    /// @returns the statement itself when it is a block statement, otherwise the first block
    /// statement on the parent chain; null when there is none
    const BlockStatement* Block() const;

    /// @returns the first statement of class T on the parent chain (the statement itself not
    /// included), or null
    template <typename T>
    const T* FindFirstParent() const;

    /// @returns the behaviours of the statement
    const sem::Behaviors& Behaviors() const { return behaviors_; }

    /// @returns the behaviours of the statement, for the resolver to set
    sem::Behaviors& Behaviors() { return behaviors_; }

    /// @returns true when the statement is reachable
    bool IsReachable() const { return is_reachable_; }

    /// Sets whether the statement is reachable
    void SetIsReachable(bool is_reachable) { is_reachable_ = is_reachable; }

    /// @returns the diagnostic-rule severities set on the statement
    const builtin::RuleSeverityMap& DiagnosticSeverities() const {
        return diagnostic_severities_ ? *diagnostic_severities_ : EmptySeverities();
    }

    /// Sets the severity of a diagnostic rule on the statement
    void SetDiagnosticSeverity(builtin::DiagnosticRule rule, builtin::DiagnosticSeverity severity);

  private:
    const ast::Node* const declaration_;
    const CompoundStatement* const parent_;
    const sem::Function* const function_;
    sem::Behaviors behaviors_{Behavior::kNext};
    bool is_reachable_ = true;
    /// The severities set on this statement, made on the first one: few statements have any,
    /// and an empty map inside every statement would be most of its size.
    std::unique_ptr<builtin::RuleSeverityMap> diagnostic_severities_;

    /// @returns the map of a statement that sets no severity
    static const builtin::RuleSeverityMap& EmptySeverities();
};

/// OrderedLocalVariable is a local variable declared in a compound statement, with its order.
struct OrderedLocalVariable {
    /// The number of declarations the statement had before this one
    size_t order = 0;
    /// The local variable
    const LocalVariable* variable = nullptr;
};

/// CompoundStatement is a statement that can declare local variables.
class CompoundStatement : public utils::Castable<CompoundStatement, Statement> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree statement
    /// @param parent the enclosing compound statement, null for a function body
    /// @param function the function whose body holds the statement
    CompoundStatement(const ast::Node* declaration,
                      const CompoundStatement* parent,
                      const sem::Function* function);
    ~CompoundStatement() override;

    /// Records a local variable declared directly in this statement. A name already present
    /// keeps its first entry.
    void AddDecl(const LocalVariable* var);

    /// @returns the local variables declared directly in this statement, in declaration order
    utils::VectorRef<const LocalVariable*> Decls() const;

    /// @returns the number of local variables declared directly in this statement
    size_t NumDecls() const { return decls_ ? decls_->variables.Length() : 0; }

    /// @returns the local variable of `name` declared directly in this statement, with its
    /// order; the variable is null when there is none
    OrderedLocalVariable FindDecl(Symbol name) const;

  private:
    /// The declarations of a compound statement. Most statements declare a name or two, which
    /// are held inline and found by looking at each; a long list also keeps the position of each
    /// name, by the symbol's value.
    struct DeclList {
        /// The variables, in declaration order
        utils::Vector<const LocalVariable*, 3> variables;
        /// The position of each name in `variables`, made when the list grows long
        std::unique_ptr<utils::Hashmap<uint32_t, uint32_t, 16>> positions;
    };

    /// The length from which a list keeps the positions of its names. Looking at each of fewer
    /// names costs less than making and filling the table of positions.
    static constexpr size_t kIndexedLength = 16;

    /// The declarations, made on the first one: most compound statements declare nothing.
    std::unique_ptr<DeclList> decls_;
};

template <typename T>
const T* Statement::FindFirstParent() const {
    for (const Statement* s = parent_; s != nullptr; s = s->parent_) {
        if (auto* t = s->template As<T>()) {
            return t;
        }
    }
    return nullptr;
}

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_STATEMENT_H_
