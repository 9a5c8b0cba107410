#ifndef SRC_VESK_SEM_PIPELINE_STAGE_SET_H_
#define SRC_VESK_SEM_PIPELINE_STAGE_SET_H_

#include <cstdint>
#include <initializer_list>

#include "vesk/ast/pipeline_stage.h"

namespace vesk::sem {

/// PipelineStageSet is a set of pipeline stages, held in a 64-bit mask (bit n for stage n).
class PipelineStageSet {
  public:
    /// Constructor: the empty set
    constexpr PipelineStageSet() = default;

    /// Constructor: the set of the listed stages
    constexpr PipelineStageSet(std::initializer_list<ast::PipelineStage> stages) {
        for (auto stage : stages) {
            Add(stage);
        }
    }

    /// @returns the set built from a raw mask
    static constexpr PipelineStageSet FromMask(uint64_t mask) {
        PipelineStageSet out;
        out.bits_ = mask;
        return out;
    }

    /// Adds `stage` to the set (kNone is ignored)
    constexpr PipelineStageSet& Add(ast::PipelineStage stage) {
        bits_ |= Bit(stage);
        return *this;
    }

    /// @returns true when `stage` is in the set
    constexpr bool Contains(ast::PipelineStage stage) const { return (bits_ & Bit(stage)) != 0; }

    /// @returns true when the set is empty
    constexpr bool Empty() const { return bits_ == 0; }

    /// @returns the raw mask
    constexpr uint64_t Mask() const { return bits_; }

    /// @returns true when both sets hold the same stages
    constexpr bool operator==(PipelineStageSet other) const { return bits_ == other.bits_; }

    /// @returns true when the sets differ
    constexpr bool operator!=(PipelineStageSet other) const { return bits_ != other.bits_; }

  private:
    static constexpr uint64_t Bit(ast::PipelineStage stage) {
        const auto n = static_cast<int32_t>(stage);
        return (n >= 0 && n < 64) ? uint64_t{1} << n : 0;
    }

    uint64_t bits_ = 0;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_PIPELINE_STAGE_SET_H_
