#ifndef SRC_VESK_AST_EXPRESSION_H_
#define SRC_VESK_AST_EXPRESSION_H_

#include "vesk/ast/node.h"

namespace vesk::ast {

/// The base class of all expression nodes.
class Expression : public utils::Castable<Expression, Node> {
  protected:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    Expression(ProgramID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}

  public:
    /// Destructor
    ~Expression() override;

    const Expression* Clone(CloneContext& ctx) const override = 0;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_EXPRESSION_H_
