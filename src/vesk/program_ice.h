// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_PROGRAM_ICE_H_
#define SRC_VESK_PROGRAM_ICE_H_

#include "vesk/program.h"
#include "vesk/utils/ice.h"

namespace vesk {

/// Turns the program an entry point made into a failure when an internal error was reported
/// while it ran.
/// @param program the program the entry point made
/// @param ices the scope the entry point opened
/// @returns `program` when `ices` holds no internal error, or when `program` is already invalid
/// and holds each of them; otherwise an invalid program, without a tree, whose diagnostics are
/// those of `program` followed by the internal errors it lacks
Program FailOnIce(Program&& program, const IceScope& ices);

}  // namespace vesk

#endif  // SRC_VESK_PROGRAM_ICE_H_
