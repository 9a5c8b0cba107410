#ifndef SRC_VESK_AST_LITERAL_EXPRESSION_H_
#define SRC_VESK_AST_LITERAL_EXPRESSION_H_

#include "vesk/ast/expression.h"

namespace vesk::ast {

/// The base class of literal expressions.
class LiteralExpression : public utils::Castable<LiteralExpression, Expression> {
  protected:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    LiteralExpression(ProgramID pid, NodeID nid, const Source& src);

  public:
    /// Destructor
    ~LiteralExpression() override;

    const LiteralExpression* Clone(CloneContext& ctx) const override = 0;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_LITERAL_EXPRESSION_H_
