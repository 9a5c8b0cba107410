#ifndef SRC_VESK_TRANSFORM_FRESH_RESOLVE_CHECK_H_
#define SRC_VESK_TRANSFORM_FRESH_RESOLVE_CHECK_H_

#include <string>

#include "vesk/program.h"

namespace vesk::transform {

/// Copies `program`, resolves the copy afresh and compares, node by node, the semantic
/// information of each copied node with what `program` holds for the original: kinds, types,
/// evaluation stages, constant values, side effects, the variables identifiers resolve to, the
/// targets of calls, variable users, call graph sizes, statement behaviours and structure
/// layouts; then the module's extensions and declaration order: the proof that a program holds
/// what a full resolve of it makes.
/// @param program a valid program
/// @returns the differences, one line each (at most 20), or an empty string when there is none
std::string DiffWithFreshResolve(const Program& program);

/// Turns on or off, for the whole process, the chains' checking mode: a fused step also runs the
/// steps it stands for one after another and compares the two programs (see Fused and
/// FusedSpan). A difference replaces the chain's result with an invalid program whose
/// internal-error diagnostic says where. Off by default; the tests turn it on.
/// @param on whether to check
void SetChainChecking(bool on);

/// @returns whether chains check their programs
bool ChainChecking();

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_FRESH_RESOLVE_CHECK_H_
