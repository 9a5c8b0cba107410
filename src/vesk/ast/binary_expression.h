#ifndef SRC_VESK_AST_BINARY_EXPRESSION_H_
#define SRC_VESK_AST_BINARY_EXPRESSION_H_

#include "vesk/ast/binary_op.h"
#include "vesk/ast/expression.h"

namespace vesk::ast {

/// A binary expression: `lhs op rhs`.
class BinaryExpression : public utils::Castable<BinaryExpression, Expression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = BinaryExpression;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param op the binary operator
    /// @param lhs the left-hand operand
    /// @param rhs the right-hand operand
    BinaryExpression(ProgramID pid,
                     NodeID nid,
                     const Source& src,
                     BinaryOp op,
                     const Expression* lhs,
                     const Expression* rhs);

    /// Destructor
    ~BinaryExpression() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const BinaryExpression* Clone(CloneContext& ctx) const override;

    /// The binary operator
    const BinaryOp op;

    /// The left-hand operand
    const Expression* const lhs;

    /// The right-hand operand
    const Expression* const rhs;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_BINARY_EXPRESSION_H_
