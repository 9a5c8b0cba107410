#ifndef SRC_VESK_RESOLVER_DEPENDENCY_GRAPH_H_
#define SRC_VESK_RESOLVER_DEPENDENCY_GRAPH_H_

#include "vesk/resolver/identifier_bindings.h"
#include "vesk/resolver/resolved_identifier.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Identifier;
class Module;
class Node;
}  // namespace vesk::ast
namespace vesk::diag {
class List;
}  // namespace vesk::diag

namespace vesk::resolver {

/// DependencyGraph binds every identifier of a module to what it names, and
/// orders the module-scope declarations so that each comes after what it uses.
struct DependencyGraph {
    /// Constructor
    DependencyGraph();
    /// Move constructor
    DependencyGraph(DependencyGraph&&);
    /// Destructor
    ~DependencyGraph();

    /// Builds the dependency graph of `module`.
    /// @param module the module to analyse
    /// @param diagnostics the list that receives errors, notes and internal errors
    /// @param output the graph to fill; must be empty
    /// @returns true when `diagnostics` holds no error afterwards
    static bool Build(const ast::Module& module, diag::List& diagnostics, DependencyGraph& output);

    /// Every module-scope declaration once, in the order in which they must be
    /// resolved. Empty when the build failed before ordering.
    utils::Vector<const ast::Node*, 32> resolution_order;

    /// What the identifier of each identifier expression names.
    IdentifierBindings identifier_bindings;

    /// A parameter or function-scope variable declaration to the declaration it
    /// hides.
    utils::Hashmap<const ast::Node*, const ast::Node*, 16> hidden_declarations;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_DEPENDENCY_GRAPH_H_
