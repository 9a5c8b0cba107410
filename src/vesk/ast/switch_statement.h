#ifndef SRC_VESK_AST_SWITCH_STATEMENT_H_
#define SRC_VESK_AST_SWITCH_STATEMENT_H_

#include "vesk/ast/statement.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Attribute;
class CaseStatement;
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// A `switch` statement.
class SwitchStatement : public utils::Castable<SwitchStatement, Statement> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param cond the selector expression
    /// @param cases the case clauses
    /// @param attrs the attributes
    /// @param body_attrs the attributes of the switch body
    SwitchStatement(ProgramID pid,
                    NodeID nid,
                    const Source& src,
                    const Expression* cond,
                    utils::VectorRef<const CaseStatement*> cases,
                    utils::VectorRef<const Attribute*> attrs,
                    utils::VectorRef<const Attribute*> body_attrs);

    /// Destructor
    ~SwitchStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const SwitchStatement* Clone(CloneContext& ctx) const override;

    /// Its destructor runs only when one of its lists lives on the heap
    using ChecksHeldResources = SwitchStatement;
    /// @returns true when one of the node's lists lives on the heap
    bool HoldsResources() const {
        return body.IsHeap() || attributes.IsHeap() || body_attributes.IsHeap();
    }

    /// The selector expression
    const Expression* const condition;

    /// The case clauses
    const utils::Vector<const CaseStatement*, 4> body;

    /// The attributes
    const utils::Vector<const Attribute*, 0> attributes;

    /// The attributes of the switch body
    const utils::Vector<const Attribute*, 0> body_attributes;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_SWITCH_STATEMENT_H_
