#ifndef SRC_VESK_AST_INCREMENT_DECREMENT_STATEMENT_H_
#define SRC_VESK_AST_INCREMENT_DECREMENT_STATEMENT_H_

#include "vesk/ast/statement.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// An increment or decrement statement: `lhs++;` or `lhs--;`.
class IncrementDecrementStatement : public utils::Castable<IncrementDecrementStatement, Statement> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = IncrementDecrementStatement;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param lhs the expression to update
    /// @param inc true for `++`, false for `--`
    IncrementDecrementStatement(ProgramID pid,
                                NodeID nid,
                                const Source& src,
                                const Expression* lhs,
                                bool inc);

    /// Destructor
    ~IncrementDecrementStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const IncrementDecrementStatement* Clone(CloneContext& ctx) const override;

    /// The expression to update
    const Expression* const lhs;

    /// True for `++`, false for `--`
    const bool increment;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_INCREMENT_DECREMENT_STATEMENT_H_
