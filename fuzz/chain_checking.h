// The fuzz targets that run transform chains include this: every program a chain makes is then
// checked against a fresh resolve of its copy, and a difference is an internal error.

#ifndef FUZZ_CHAIN_CHECKING_H_
#define FUZZ_CHAIN_CHECKING_H_

#include "vesk/transform/fresh_resolve_check.h"

namespace vesk::fuzz {

/// Set once per process, before the first input, whichever target includes it first.
inline const bool kChainChecking = (transform::SetChainChecking(true), true);

}  // namespace vesk::fuzz

#endif  // FUZZ_CHAIN_CHECKING_H_
