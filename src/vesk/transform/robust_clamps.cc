#include "vesk/transform/robust_clamps.h"

#include "vesk/program_builder.h"

namespace vesk::transform {
namespace {

/// The clamps of the context that RobustIndices edited last on this thread, by the id of its
/// destination, which no other builder has; they stand until it edits another
struct LastClamps {
    ProgramID dst;
    std::shared_ptr<RobustClamps> clamps;
};

LastClamps& LastClampsOfThread() {
    thread_local LastClamps last;
    return last;
}

}  // namespace

std::shared_ptr<RobustClamps> RobustClamps::Make(const ProgramBuilder& dst) {
    auto clamps = std::make_shared<RobustClamps>();
    LastClamps& last = LastClampsOfThread();
    last.dst = dst.ID();
    last.clamps = clamps;
    return clamps;
}

std::shared_ptr<RobustClamps> RobustClamps::Of(const ProgramBuilder& dst) {
    LastClamps& last = LastClampsOfThread();
    return last.dst == dst.ID() ? last.clamps : nullptr;
}

}  // namespace vesk::transform
