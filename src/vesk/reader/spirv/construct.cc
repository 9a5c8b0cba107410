// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/construct.h"

namespace vesk::reader::spirv {
namespace {

// The innermost construct of one of the given kinds: the construct itself when it is of such a
// kind, otherwise the parent's answer when the parent is shallower, otherwise none.
const Construct* Enclosing(const Construct* parent,
                           int depth,
                           bool matches,
                           const Construct* self,
                           const Construct* const Construct::*field) {
    // A match ends the search here, so for a loop `enclosing_loop` is the loop itself, not an
    // outer one.
    if (matches) {
        return self;
    }
    // One step up is enough: the parent is already built and holds its own answer. For an
    // if-selection at depth 2 inside a loop at depth 1, 1 < 2 holds and the loop's own
    // `enclosing_loop`, the loop, is returned.
    if (parent != nullptr && parent->depth < depth) {
        return parent->*field;
    }
    return nullptr;
}

}  // namespace

// The enclosing fields are declared before `depth` and `kind`, so they are initialized first and
// must be computed from the parameters, not from those members. Passing `this` at that point is
// fine because `Enclosing` just returns the pointer. A loop, for example, gets itself as
// `enclosing_loop` and `enclosing_breakable`, and its parent's answer as `enclosing_continue`.
Construct::Construct(const Construct* the_parent,
                     int the_depth,
                     Kind the_kind,
                     uint32_t the_begin_id,
                     uint32_t the_end_id,
                     uint32_t the_begin_pos,
                     uint32_t the_end_pos,
                     uint32_t the_scope_end_pos)
    : parent(the_parent),
      enclosing_loop(
          Enclosing(the_parent, the_depth, the_kind == kLoop, this, &Construct::enclosing_loop)),
      enclosing_continue(Enclosing(the_parent,
                                   the_depth,
                                   the_kind == kContinue,
                                   this,
                                   &Construct::enclosing_continue)),
      enclosing_breakable(
          Enclosing(the_parent,
                    the_depth,
                    the_kind == kSwitchSelection || the_kind == kLoop || the_kind == kContinue,
                    this,
                    &Construct::enclosing_breakable)),
      depth(the_depth),
      kind(the_kind),
      begin_id(the_begin_id),
      end_id(the_end_id),
      begin_pos(the_begin_pos),
      end_pos(the_end_pos),
      scope_end_pos(the_scope_end_pos) {}

const char* ToString(Construct::Kind kind) {
    switch (kind) {
        case Construct::kFunction:
            return "Function";
        case Construct::kIfSelection:
            return "IfSelection";
        case Construct::kSwitchSelection:
            return "SwitchSelection";
        case Construct::kLoop:
            return "Loop";
        case Construct::kContinue:
            return "Continue";
    }
    return "<unknown>";
}

}  // namespace vesk::reader::spirv
