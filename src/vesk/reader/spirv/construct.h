// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_CONSTRUCT_H_
#define SRC_VESK_READER_SPIRV_CONSTRUCT_H_

#include <cstdint>

namespace vesk::reader::spirv {

/// A structured construct of a SPIR-V function: a contiguous range of positions in the
/// function's structured block order that becomes one compound statement. The range is
/// half-open: [begin_pos, end_pos).
struct Construct {
    /// The kind of a construct
    enum Kind : uint32_t {
        /// The whole function
        kFunction = 0,
        /// An if-selection, headed by an OpSelectionMerge before an OpBranchConditional, or the
        /// body of a loop whose header ends in an OpBranchConditional
        kIfSelection = 1,
        /// A switch-selection, headed by an OpSelectionMerge before an OpSwitch
        kSwitchSelection = 2,
        /// A loop body: from the loop header up to its continue target
        kLoop = 3,
        /// A continue construct: from the continue target up to the loop's merge block
        kContinue = 4,
    };

    /// Constructor. Derives the enclosing loop, continue and breakable constructs from the
    /// kind and the parent.
    /// @param the_parent the enclosing construct, or null for the function construct
    /// @param the_depth the nesting depth
    /// @param the_kind the kind
    /// @param the_begin_id the header block
    /// @param the_end_id the first block after the construct; 0 for the function construct
    /// @param the_begin_pos the position of the header block
    /// @param the_end_pos the position of the end block, or the number of ordered blocks
    /// @param the_scope_end_pos the end of the range in which the construct's values are
    /// visible
    Construct(const Construct* the_parent,
              int the_depth,
              Kind the_kind,
              uint32_t the_begin_id,
              uint32_t the_end_id,
              uint32_t the_begin_pos,
              uint32_t the_end_pos,
              uint32_t the_scope_end_pos);

    /// @param pos a block position
    /// @returns true when the position lies in [begin_pos, end_pos)
    bool ContainsPos(uint32_t pos) const { return begin_pos <= pos && pos < end_pos; }

    /// @param pos a block position
    /// @returns true when the position lies in [begin_pos, scope_end_pos)
    bool ScopeContainsPos(uint32_t pos) const { return begin_pos <= pos && pos < scope_end_pos; }

    /// The construct this one is nested in; null for the function construct
    const Construct* const parent = nullptr;
    /// The innermost loop construct containing this one; itself for a loop construct
    const Construct* const enclosing_loop = nullptr;
    /// The innermost continue construct containing this one; itself for a continue construct
    const Construct* const enclosing_continue = nullptr;
    /// The innermost switch-selection, loop or continue construct containing this one; itself
    /// for those kinds
    const Construct* const enclosing_breakable = nullptr;
    /// The nesting depth; 0 for the function construct
    const int depth = 0;
    /// The kind
    const Kind kind = kFunction;
    /// The header block
    const uint32_t begin_id = 0;
    /// The first block after the construct: the merge block, or for a loop construct its
    /// continue target; 0 for the function construct
    const uint32_t end_id = 0;
    /// The position of begin_id
    const uint32_t begin_pos = 0;
    /// The position of end_id, or the number of ordered blocks when end_id is 0
    const uint32_t end_pos = 0;
    /// The end of the range in which values defined in the construct may be used: end_pos,
    /// except for a loop construct, where it is the end of its continue construct
    const uint32_t scope_end_pos = 0;
};

/// @param kind a construct kind
/// @returns the name of the kind, such as "IfSelection"
const char* ToString(Construct::Kind kind);

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_CONSTRUCT_H_
