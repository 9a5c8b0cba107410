#ifndef SRC_VESK_AST_PHONY_EXPRESSION_H_
#define SRC_VESK_AST_PHONY_EXPRESSION_H_

#include "vesk/ast/expression.h"

namespace vesk::ast {

/// The phony expression `_`, the left side of an assignment that discards its value.
class PhonyExpression : public utils::Castable<PhonyExpression, Expression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = PhonyExpression;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    PhonyExpression(ProgramID pid, NodeID nid, const Source& src);

    /// Destructor
    ~PhonyExpression() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const PhonyExpression* Clone(CloneContext& ctx) const override;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_PHONY_EXPRESSION_H_
