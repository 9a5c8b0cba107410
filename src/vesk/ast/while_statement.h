#ifndef SRC_VESK_AST_WHILE_STATEMENT_H_
#define SRC_VESK_AST_WHILE_STATEMENT_H_

#include "vesk/ast/statement.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Attribute;
class BlockStatement;
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// A `while` loop statement.
class WhileStatement : public utils::Castable<WhileStatement, Statement> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param cond the condition
    /// @param b the loop body
    /// @param attrs the attributes
    WhileStatement(ProgramID pid,
                   NodeID nid,
                   const Source& src,
                   const Expression* cond,
                   const BlockStatement* b,
                   utils::VectorRef<const Attribute*> attrs);

    /// Destructor
    ~WhileStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const WhileStatement* Clone(CloneContext& ctx) const override;

    /// The condition
    const Expression* const condition;

    /// The loop body
    const BlockStatement* const body;

    /// Its destructor runs only when one of its lists lives on the heap
    using ChecksHeldResources = WhileStatement;
    /// @returns true when one of the node's lists lives on the heap
    bool HoldsResources() const { return attributes.IsHeap(); }

    /// The attributes
    const utils::Vector<const Attribute*, 0> attributes;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_WHILE_STATEMENT_H_
