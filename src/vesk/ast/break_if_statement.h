#ifndef SRC_VESK_AST_BREAK_IF_STATEMENT_H_
#define SRC_VESK_AST_BREAK_IF_STATEMENT_H_

#include "vesk/ast/statement.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// A `break if` statement of a continuing block.
class BreakIfStatement : public utils::Castable<BreakIfStatement, Statement> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = BreakIfStatement;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param cond the condition
    BreakIfStatement(ProgramID pid, NodeID nid, const Source& src, const Expression* cond);

    /// Destructor
    ~BreakIfStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const BreakIfStatement* Clone(CloneContext& ctx) const override;

    /// The condition
    const Expression* const condition;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_BREAK_IF_STATEMENT_H_
