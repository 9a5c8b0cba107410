#ifndef SRC_VESK_AST_CASE_STATEMENT_H_
#define SRC_VESK_AST_CASE_STATEMENT_H_

#include "vesk/ast/statement.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class BlockStatement;
class CaseSelector;
}  // namespace vesk::ast

namespace vesk::ast {

/// A `case` or `default` clause of a switch statement.
class CaseStatement : public utils::Castable<CaseStatement, Statement> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param sels the selectors; never empty
    /// @param b the case body
    CaseStatement(ProgramID pid,
                  NodeID nid,
                  const Source& src,
                  utils::VectorRef<const CaseSelector*> sels,
                  const BlockStatement* b);

    /// Destructor
    ~CaseStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const CaseStatement* Clone(CloneContext& ctx) const override;

    /// @returns true if one of the selectors is the default selector
    bool ContainsDefault() const;

    /// Its destructor runs only when one of its lists lives on the heap
    using ChecksHeldResources = CaseStatement;
    /// @returns true when one of the node's lists lives on the heap
    bool HoldsResources() const { return selectors.IsHeap(); }

    /// The selectors; never empty
    const utils::Vector<const CaseSelector*, 4> selectors;

    /// The case body
    const BlockStatement* const body;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_CASE_STATEMENT_H_
