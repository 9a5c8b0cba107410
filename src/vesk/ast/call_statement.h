#ifndef SRC_VESK_AST_CALL_STATEMENT_H_
#define SRC_VESK_AST_CALL_STATEMENT_H_

#include "vesk/ast/statement.h"

// Forward declarations
namespace vesk::ast {
class CallExpression;
}  // namespace vesk::ast

namespace vesk::ast {

/// A call whose result is not used.
class CallStatement : public utils::Castable<CallStatement, Statement> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = CallStatement;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param call the call expression
    CallStatement(ProgramID pid, NodeID nid, const Source& src, const CallExpression* call);

    /// Destructor
    ~CallStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const CallStatement* Clone(CloneContext& ctx) const override;

    /// The call expression
    const CallExpression* const expr;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_CALL_STATEMENT_H_
