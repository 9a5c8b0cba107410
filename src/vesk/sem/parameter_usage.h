#ifndef SRC_VESK_SEM_PARAMETER_USAGE_H_
#define SRC_VESK_SEM_PARAMETER_USAGE_H_

#include <cstdint>

namespace vesk::sem {

/// The role of a builtin function parameter.
enum class ParameterUsage : int32_t {
    kNone = -1,
    kArrayIndex = 0,
    kBias = 1,
    kComponent = 2,
    kCoords = 3,
    kDdx = 4,
    kDdy = 5,
    kDepthRef = 6,
    kLevel = 7,
    kOffset = 8,
    kSampleIndex = 9,
    kSampler = 10,
    kTexture = 11,
    kValue = 12,
    kW = 13,
    kX = 14,
    kXy = 15,
    kXyz = 16,
    kY = 17,
    kYz = 18,
    kZ = 19,
    kZw = 20,
    kZyw = 21,
};

/// @returns the text of the parameter usage, "<unknown>" for a value out of range
const char* str(ParameterUsage usage);

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_PARAMETER_USAGE_H_
