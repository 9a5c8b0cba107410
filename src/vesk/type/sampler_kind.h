#ifndef SRC_VESK_TYPE_SAMPLER_KIND_H_
#define SRC_VESK_TYPE_SAMPLER_KIND_H_

#include <cstdint>

#include "vesk/utils/string_stream.h"

namespace vesk::type {

/// The kind of a sampler
enum class SamplerKind : int32_t {
    /// A sampler
    kSampler,
    /// A comparison sampler
    kComparisonSampler,
};

/// Writes "sampler" or "comparison_sampler"; any other value writes nothing.
/// @param out the stream to write to
/// @param kind the sampler kind
/// @returns `out`
utils::StringStream& operator<<(utils::StringStream& out, SamplerKind kind);

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_SAMPLER_KIND_H_
