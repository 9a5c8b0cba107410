#ifndef SRC_VESK_SEM_MODULE_H_
#define SRC_VESK_SEM_MODULE_H_

#include "vesk/builtin/diagnostic_rule.h"
#include "vesk/builtin/extension.h"
#include "vesk/sem/node.h"
#include "vesk/utils/unique_vector.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Node;
}  // namespace vesk::ast

namespace vesk::sem {

/// Module is the semantic node of a whole module.
class Module final : public utils::Castable<Module, Node> {
  public:
    /// Constructor
    /// @param dep_ordered_decls the module-scope declarations in dependency order
    /// @param extensions the enabled extensions
    Module(utils::VectorRef<const ast::Node*> dep_ordered_decls,
           utils::UniqueVector<builtin::Extension, 4> extensions);
    ~Module() override;

    /// @returns the module-scope declarations in the order in which they were resolved
    const utils::Vector<const ast::Node*, 64>& DependencyOrderedDeclarations() const {
        return dep_ordered_decls_;
    }

    /// @returns the enabled extensions
    const utils::UniqueVector<builtin::Extension, 4>& Extensions() const { return extensions_; }

    /// @returns the module-level diagnostic-rule severities
    const builtin::RuleSeverityMap& DiagnosticSeverities() const { return diagnostic_severities_; }

    /// @returns the module-level diagnostic-rule severities, for the resolver to fill
    builtin::RuleSeverityMap& DiagnosticSeverities() { return diagnostic_severities_; }

  private:
    const utils::Vector<const ast::Node*, 64> dep_ordered_decls_;
    utils::UniqueVector<builtin::Extension, 4> extensions_;
    builtin::RuleSeverityMap diagnostic_severities_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_MODULE_H_
