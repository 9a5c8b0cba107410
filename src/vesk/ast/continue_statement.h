#ifndef SRC_VESK_AST_CONTINUE_STATEMENT_H_
#define SRC_VESK_AST_CONTINUE_STATEMENT_H_

#include "vesk/ast/statement.h"

namespace vesk::ast {

/// A `continue` statement.
class ContinueStatement : public utils::Castable<ContinueStatement, Statement> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = ContinueStatement;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    ContinueStatement(ProgramID pid, NodeID nid, const Source& src);

    /// Destructor
    ~ContinueStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const ContinueStatement* Clone(CloneContext& ctx) const override;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_CONTINUE_STATEMENT_H_
