#ifndef SRC_VESK_AST_UNARY_OP_EXPRESSION_H_
#define SRC_VESK_AST_UNARY_OP_EXPRESSION_H_

#include "vesk/ast/expression.h"
#include "vesk/ast/unary_op.h"

namespace vesk::ast {

/// A unary operator applied to an expression.
class UnaryOpExpression : public utils::Castable<UnaryOpExpression, Expression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = UnaryOpExpression;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param op the unary operator
    /// @param e the operand
    UnaryOpExpression(ProgramID pid,
                      NodeID nid,
                      const Source& src,
                      UnaryOp op,
                      const Expression* e);

    /// Destructor
    ~UnaryOpExpression() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const UnaryOpExpression* Clone(CloneContext& ctx) const override;

    /// The unary operator
    const UnaryOp op;

    /// The operand
    const Expression* const expr;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_UNARY_OP_EXPRESSION_H_
