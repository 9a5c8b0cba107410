#ifndef SRC_VESK_AST_ASSIGNMENT_STATEMENT_H_
#define SRC_VESK_AST_ASSIGNMENT_STATEMENT_H_

#include "vesk/ast/statement.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// An assignment statement: `lhs = rhs;`.
class AssignmentStatement : public utils::Castable<AssignmentStatement, Statement> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = AssignmentStatement;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param lhs the left-hand side
    /// @param rhs the right-hand side
    AssignmentStatement(ProgramID pid,
                        NodeID nid,
                        const Source& src,
                        const Expression* lhs,
                        const Expression* rhs);

    /// Destructor
    ~AssignmentStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const AssignmentStatement* Clone(CloneContext& ctx) const override;

    /// The left-hand side
    const Expression* const lhs;

    /// The right-hand side
    const Expression* const rhs;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_ASSIGNMENT_STATEMENT_H_
