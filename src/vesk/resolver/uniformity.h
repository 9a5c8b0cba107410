#ifndef SRC_VESK_RESOLVER_UNIFORMITY_H_
#define SRC_VESK_RESOLVER_UNIFORMITY_H_

#include "vesk/builtin/function.h"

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

/// @returns true when a call to the builtin `fn` may ask for uniform control flow or uniform
/// arguments. Every requirement the analysis checks starts at such a call: in a program that
/// calls none of these builtins, the analysis reports nothing.
bool MayRequireUniformity(builtin::Function fn);

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_UNIFORMITY_H_
