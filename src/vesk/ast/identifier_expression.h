#ifndef SRC_VESK_AST_IDENTIFIER_EXPRESSION_H_
#define SRC_VESK_AST_IDENTIFIER_EXPRESSION_H_

#include "vesk/ast/expression.h"

// Forward declarations
namespace vesk::ast {
class Identifier;
}  // namespace vesk::ast

namespace vesk::ast {

/// An expression that is a single identifier.
class IdentifierExpression : public utils::Castable<IdentifierExpression, Expression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = IdentifierExpression;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param ident the identifier
    IdentifierExpression(ProgramID pid, NodeID nid, const Source& src, const Identifier* ident);

    /// Destructor
    ~IdentifierExpression() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const IdentifierExpression* Clone(CloneContext& ctx) const override;

    /// The identifier
    const Identifier* const identifier;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_IDENTIFIER_EXPRESSION_H_
