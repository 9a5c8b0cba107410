#ifndef SRC_VESK_TRANSFORM_FRESH_RESOLVE_CHECK_H_
#define SRC_VESK_TRANSFORM_FRESH_RESOLVE_CHECK_H_

#include <string>

#include "vesk/program.h"

namespace vesk::transform {

/// Copies `program`, resolves the copy afresh and compares, node by node, the semantic
/// information of each copied node with what `program` holds for the original: kinds, types,
/// evaluation stages, constant values, side effects, the variables identifiers resolve to, the
/// targets of calls, variable users, call graph sizes, statement behaviours and structure
/// layouts; then the module's extensions and declaration order. A chain that adds to a program
/// without resolving it again uses this to prove the result is what a full resolve would make.
/// @param program a valid program
/// @returns the differences, one line each (at most 20), or an empty string when there is none
std::string DiffWithFreshResolve(const Program& program);

/// Turns on or off, for the whole process, the check with DiffWithFreshResolve() of every
/// program of a transform chain that carries semantic information it was not resolved with (a
/// program given a directive in place). A difference replaces the chain's result with an
/// invalid program whose internal-error diagnostic lists it. Off by default; the tests turn it
/// on.
/// @param on whether to check
void SetChainChecking(bool on);

/// @returns whether chains check their programs
bool ChainChecking();

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_FRESH_RESOLVE_CHECK_H_
