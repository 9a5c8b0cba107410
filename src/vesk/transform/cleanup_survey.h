// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_TRANSFORM_CLEANUP_SURVEY_H_
#define SRC_VESK_TRANSFORM_CLEANUP_SURVEY_H_

#include "vesk/program.h"

namespace vesk::transform {

/// Which of four clean-up steps have work in a program. Each step scans the whole program for
/// its work before it builds anything, and on most programs it finds none and declines; a chain
/// that runs several of them on one program can learn all their answers from one walk instead.
struct CleanupWork {
    /// UnshadowBuiltins renames a declaration
    bool unshadow_builtins = false;
    /// Unshadow renames a declaration
    bool unshadow = false;
    /// SimplifyPointers removes a pointer `let` or folds an address-of and indirection pair
    bool simplify_pointers = false;
    /// RemoveUnreachableStatements deletes a statement
    bool remove_unreachable_statements = false;
};

/// Walks the nodes of `program` once and tells, for UnshadowBuiltins, Unshadow, SimplifyPointers
/// and RemoveUnreachableStatements, whether the step would find work in it. A step whose member
/// is false declines on `program`; one whose member is true makes a new program.
/// @param program a valid, resolved program
/// @param rename_entry_points the `rename_entry_points` of UnshadowBuiltins' configuration
/// @returns the answers
CleanupWork SurveyCleanups(const Program& program, bool rename_entry_points);

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_CLEANUP_SURVEY_H_
