#ifndef SRC_VESK_AST_DIAGNOSTIC_RULE_NAME_H_
#define SRC_VESK_AST_DIAGNOSTIC_RULE_NAME_H_

#include <string>

#include "vesk/ast/node.h"

// Forward declarations
namespace vesk::ast {
class Identifier;
}  // namespace vesk::ast

namespace vesk::ast {

/// The rule named by a diagnostic directive or attribute: a plain name such as
/// `derivative_uniformity`, or a category and a name such as `quorvane.unreachable_code`.
class DiagnosticRuleName : public utils::Castable<DiagnosticRuleName, Node> {
  public:
    /// Constructor for a rule name without category
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param n the rule name
    DiagnosticRuleName(ProgramID pid, NodeID nid, const Source& src, const Identifier* n);

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param c the rule category, or null
    /// @param n the rule name
    DiagnosticRuleName(ProgramID pid,
                       NodeID nid,
                       const Source& src,
                       const Identifier* c,
                       const Identifier* n);

    /// Destructor
    ~DiagnosticRuleName() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const DiagnosticRuleName* Clone(CloneContext& ctx) const override;

    /// @returns the rule as text: "category.name" or "name"
    std::string String() const;

    /// The rule category, or null
    const Identifier* const category = nullptr;

    /// The rule name
    const Identifier* const name;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_DIAGNOSTIC_RULE_NAME_H_
