#ifndef SRC_VESK_AST_RETURN_STATEMENT_H_
#define SRC_VESK_AST_RETURN_STATEMENT_H_

#include "vesk/ast/statement.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// A `return` statement, with or without a value.
class ReturnStatement : public utils::Castable<ReturnStatement, Statement> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = ReturnStatement;

    /// Constructor for a return without value
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    ReturnStatement(ProgramID pid, NodeID nid, const Source& src);

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param val the returned value, or null
    ReturnStatement(ProgramID pid, NodeID nid, const Source& src, const Expression* val);

    /// Destructor
    ~ReturnStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const ReturnStatement* Clone(CloneContext& ctx) const override;

    /// The returned value, or null
    const Expression* const value;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_RETURN_STATEMENT_H_
