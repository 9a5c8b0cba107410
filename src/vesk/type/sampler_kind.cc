/*
 * Writes sampler kinds to a string stream. The comparison spelling differs from the
 * "sampler_comparison" that Sampler::FriendlyName returns.
 */
#include "vesk/type/sampler_kind.h"

namespace vesk::type {

utils::StringStream& operator<<(utils::StringStream& out, SamplerKind kind) {
    switch (kind) {
        case SamplerKind::kSampler:
            out << "sampler";
            break;
        case SamplerKind::kComparisonSampler:
            out << "comparison_sampler";
            break;
    }
    return out;
}

}  // namespace vesk::type
