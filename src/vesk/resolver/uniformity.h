#ifndef SRC_VESK_RESOLVER_UNIFORMITY_H_
#define SRC_VESK_RESOLVER_UNIFORMITY_H_

// Forward declarations
namespace vesk {
class ProgramBuilder;
}  // namespace vesk
namespace vesk::resolver {
struct DependencyGraph;
}  // namespace vesk::resolver

namespace vesk::resolver {

/// Runs the uniformity analysis over the resolved module.
/// @param builder the program being resolved
/// @param dependency_graph the dependency graph of the module
/// @returns false after reporting a violation at severity error
bool RunUniformityAnalysis(ProgramBuilder* builder, const DependencyGraph& dependency_graph);

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_UNIFORMITY_H_
