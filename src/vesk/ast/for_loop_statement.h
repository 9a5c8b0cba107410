#ifndef SRC_VESK_AST_FOR_LOOP_STATEMENT_H_
#define SRC_VESK_AST_FOR_LOOP_STATEMENT_H_

#include "vesk/ast/statement.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Attribute;
class BlockStatement;
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// A `for` loop statement.
class ForLoopStatement : public utils::Castable<ForLoopStatement, Statement> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param init the initializer statement, or null
    /// @param cond the condition, or null
    /// @param cont the continuing statement, or null
    /// @param b the loop body
    /// @param attrs the attributes
    ForLoopStatement(ProgramID pid,
                     NodeID nid,
                     const Source& src,
                     const Statement* init,
                     const Expression* cond,
                     const Statement* cont,
                     const BlockStatement* b,
                     utils::VectorRef<const Attribute*> attrs);

    /// Destructor
    ~ForLoopStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const ForLoopStatement* Clone(CloneContext& ctx) const override;

    /// The initializer statement, or null
    const Statement* const initializer;

    /// The condition, or null
    const Expression* const condition;

    /// The continuing statement, or null
    const Statement* const continuing;

    /// The loop body
    const BlockStatement* const body;

    /// Its destructor runs only when one of its lists lives on the heap
    using ChecksHeldResources = ForLoopStatement;
    /// @returns true when one of the node's lists lives on the heap
    bool HoldsResources() const { return attributes.IsHeap(); }

    /// The attributes
    const utils::Vector<const Attribute*, 0> attributes;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_FOR_LOOP_STATEMENT_H_
