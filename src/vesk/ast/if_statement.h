#ifndef SRC_VESK_AST_IF_STATEMENT_H_
#define SRC_VESK_AST_IF_STATEMENT_H_

#include "vesk/ast/statement.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Attribute;
class BlockStatement;
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// An `if` statement, with an optional `else` or `else if`.
class IfStatement : public utils::Castable<IfStatement, Statement> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param cond the condition
    /// @param b the body of the `if`
    /// @param else_stmt the `else` part: an IfStatement, a BlockStatement, or null
    /// @param attrs the attributes
    IfStatement(ProgramID pid,
                NodeID nid,
                const Source& src,
                const Expression* cond,
                const BlockStatement* b,
                const Statement* else_stmt,
                utils::VectorRef<const Attribute*> attrs);

    /// Destructor
    ~IfStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const IfStatement* Clone(CloneContext& ctx) const override;

    /// The condition
    const Expression* const condition;

    /// The body of the `if`
    const BlockStatement* const body;

    /// The `else` part: an IfStatement, a BlockStatement, or null
    const Statement* const else_statement;

    /// Its destructor runs only when one of its lists lives on the heap
    using ChecksHeldResources = IfStatement;
    /// @returns true when one of the node's lists lives on the heap
    bool HoldsResources() const { return attributes.IsHeap(); }

    /// The attributes
    const utils::Vector<const Attribute*, 0> attributes;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_IF_STATEMENT_H_
