#ifndef SRC_VESK_AST_CASE_SELECTOR_H_
#define SRC_VESK_AST_CASE_SELECTOR_H_

#include "vesk/ast/node.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// A selector of a switch case: a value, or `default`.
class CaseSelector : public utils::Castable<CaseSelector, Node> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = CaseSelector;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param e the selector value, or null for the default selector
    CaseSelector(ProgramID pid, NodeID nid, const Source& src, const Expression* e);

    /// Destructor
    ~CaseSelector() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const CaseSelector* Clone(CloneContext& ctx) const override;

    /// @returns true if this is the default selector
    bool IsDefault() const { return expr == nullptr; }

    /// The selector value, or null for the default selector
    const Expression* const expr;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_CASE_SELECTOR_H_
