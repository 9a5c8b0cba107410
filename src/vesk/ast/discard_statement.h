#ifndef SRC_VESK_AST_DISCARD_STATEMENT_H_
#define SRC_VESK_AST_DISCARD_STATEMENT_H_

#include "vesk/ast/statement.h"

namespace vesk::ast {

/// A `discard` statement.
class DiscardStatement : public utils::Castable<DiscardStatement, Statement> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = DiscardStatement;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    DiscardStatement(ProgramID pid, NodeID nid, const Source& src);

    /// Destructor
    ~DiscardStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const DiscardStatement* Clone(CloneContext& ctx) const override;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_DISCARD_STATEMENT_H_
