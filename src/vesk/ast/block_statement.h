#ifndef SRC_VESK_AST_BLOCK_STATEMENT_H_
#define SRC_VESK_AST_BLOCK_STATEMENT_H_

#include "vesk/ast/statement.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Attribute;
}  // namespace vesk::ast

namespace vesk::ast {

/// A block of statements: `{ ... }`.
class BlockStatement : public utils::Castable<BlockStatement, Statement> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param stmts the statements
    /// @param attrs the attributes
    BlockStatement(ProgramID pid,
                   NodeID nid,
                   const Source& src,
                   utils::VectorRef<const Statement*> stmts,
                   utils::VectorRef<const Attribute*> attrs);

    /// Destructor
    ~BlockStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const BlockStatement* Clone(CloneContext& ctx) const override;

    /// @returns true if the block has no statements
    bool Empty() const { return statements.IsEmpty(); }

    /// @returns the last statement of the block, or null when the block is empty
    const Statement* Last() const { return statements.IsEmpty() ? nullptr : statements.Back(); }

    /// Its destructor runs only when one of its lists lives on the heap
    using ChecksHeldResources = BlockStatement;
    /// @returns true when one of the node's lists lives on the heap
    bool HoldsResources() const { return statements.IsHeap() || attributes.IsHeap(); }

    /// The statements. Most blocks hold a few: four stay inside the node, longer lists move to
    /// the heap.
    const utils::Vector<const Statement*, 4> statements;

    /// The attributes. Few blocks have any: they live on the heap, and the node holds only the
    /// vector's header.
    const utils::Vector<const Attribute*, 0> attributes;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_BLOCK_STATEMENT_H_
