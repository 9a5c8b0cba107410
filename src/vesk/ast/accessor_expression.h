#ifndef SRC_VESK_AST_ACCESSOR_EXPRESSION_H_
#define SRC_VESK_AST_ACCESSOR_EXPRESSION_H_

#include "vesk/ast/expression.h"

namespace vesk::ast {

/// The base class of index and member accessor expressions.
class AccessorExpression : public utils::Castable<AccessorExpression, Expression> {
  protected:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param obj the object being accessed
    AccessorExpression(ProgramID pid, NodeID nid, const Source& src, const Expression* obj);

  public:
    /// Destructor
    ~AccessorExpression() override;

    const AccessorExpression* Clone(CloneContext& ctx) const override = 0;

    /// The object being accessed
    const Expression* const object;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_ACCESSOR_EXPRESSION_H_
