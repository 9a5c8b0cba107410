#include "vesk/resolver/dependency_graph.h"

#include "vesk/ast/module.h"
#include "vesk/diag/diagnostic.h"

namespace vesk::resolver {

DependencyGraph::DependencyGraph() = default;
DependencyGraph::DependencyGraph(DependencyGraph&&) = default;
DependencyGraph::~DependencyGraph() = default;

bool DependencyGraph::Build(const ast::Module& module,
                            diag::List& diagnostics,
                            DependencyGraph& output) {
    // Placeholder: declaration order, no bindings.
    for (auto* decl : module.GlobalDeclarations()) {
        output.resolution_order.Push(decl);
    }
    return !diagnostics.ContainsErrors();
}

}  // namespace vesk::resolver
