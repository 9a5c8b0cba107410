#ifndef SRC_VESK_AST_LOOP_STATEMENT_H_
#define SRC_VESK_AST_LOOP_STATEMENT_H_

#include "vesk/ast/statement.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Attribute;
class BlockStatement;
}  // namespace vesk::ast

namespace vesk::ast {

/// A `loop` statement with an optional `continuing` block.
class LoopStatement : public utils::Castable<LoopStatement, Statement> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param b the loop body
    /// @param cont the continuing block, or null
    /// @param attrs the attributes
    LoopStatement(ProgramID pid,
                  NodeID nid,
                  const Source& src,
                  const BlockStatement* b,
                  const BlockStatement* cont,
                  utils::VectorRef<const Attribute*> attrs);

    /// Destructor
    ~LoopStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const LoopStatement* Clone(CloneContext& ctx) const override;

    /// The loop body
    const BlockStatement* const body;

    /// The continuing block, or null
    const BlockStatement* const continuing;

    /// Its destructor runs only when one of its lists lives on the heap
    using ChecksHeldResources = LoopStatement;
    /// @returns true when one of the node's lists lives on the heap
    bool HoldsResources() const { return attributes.IsHeap(); }

    /// The attributes
    const utils::Vector<const Attribute*, 0> attributes;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_LOOP_STATEMENT_H_
