/*
 * Runs a wrapped transform manager over a program, letting a guard predicate choose between two
 * ways of applying it.
 */
#include "vesk/transform/guarded_span.h"

#include <utility>
#include <vector>

#include "vesk/transform/manager.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::GuardedSpan);

namespace vesk::transform {

namespace {

/// @returns the transform keys of `span`
std::vector<uint64_t> KeysOf(const Manager* span) {
    return span != nullptr ? span->TransformKeys() : std::vector<uint64_t>{};
}

}  // namespace

// Base initializes before the members, so the keys are read before the move leaves `span` null.
GuardedSpan::GuardedSpan(std::unique_ptr<Manager> span, Guard guard)
    : Base(KeysOf(span.get())), span_(std::move(span)), guard_(guard) {}

GuardedSpan::~GuardedSpan() = default;

std::optional<Program> GuardedSpan::Apply(const Program* src,
                                          const DataMap& inputs,
                                          DataMap& outputs) const {
    // The guard sees only the source program, not `inputs`, and is evaluated anew on each call.
    if (guard_(src)) {
        return span_.Apply(src, inputs, outputs);
    }
    return span_.Span().Apply(src, inputs, outputs);
}

}  // namespace vesk::transform
