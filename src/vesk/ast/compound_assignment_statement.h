#ifndef SRC_VESK_AST_COMPOUND_ASSIGNMENT_STATEMENT_H_
#define SRC_VESK_AST_COMPOUND_ASSIGNMENT_STATEMENT_H_

#include "vesk/ast/binary_op.h"
#include "vesk/ast/statement.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// A compound assignment statement: `lhs op= rhs;`.
class CompoundAssignmentStatement : public utils::Castable<CompoundAssignmentStatement, Statement> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = CompoundAssignmentStatement;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param lhs the left-hand side
    /// @param rhs the right-hand side
    /// @param op the operator applied before the store
    CompoundAssignmentStatement(ProgramID pid,
                                NodeID nid,
                                const Source& src,
                                const Expression* lhs,
                                const Expression* rhs,
                                BinaryOp op);

    /// Destructor
    ~CompoundAssignmentStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const CompoundAssignmentStatement* Clone(CloneContext& ctx) const override;

    /// The left-hand side
    const Expression* const lhs;

    /// The right-hand side
    const Expression* const rhs;

    /// The operator applied before the store
    const BinaryOp op;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_COMPOUND_ASSIGNMENT_STATEMENT_H_
