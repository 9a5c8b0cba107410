#ifndef SRC_VESK_AST_BOOL_LITERAL_EXPRESSION_H_
#define SRC_VESK_AST_BOOL_LITERAL_EXPRESSION_H_

#include "vesk/ast/literal_expression.h"

namespace vesk::ast {

/// A boolean literal: `true` or `false`.
class BoolLiteralExpression : public utils::Castable<BoolLiteralExpression, LiteralExpression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = BoolLiteralExpression;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param val the value of the literal
    BoolLiteralExpression(ProgramID pid, NodeID nid, const Source& src, bool val);

    /// Destructor
    ~BoolLiteralExpression() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const BoolLiteralExpression* Clone(CloneContext& ctx) const override;

    /// The value of the literal
    const bool value;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_BOOL_LITERAL_EXPRESSION_H_
