/*
 * Turns a builtin parameter's role into fixed text through a single switch over the enumerators.
 * The results are string literals, so they stay valid for the whole run and the caller must not
 * free them.
 */
#include "vesk/sem/parameter_usage.h"

namespace vesk::sem {

const char* str(ParameterUsage usage) {
    // There is no default case, so compilers that check enum switches can warn when a new
    // enumerator has no text here.
    switch (usage) {
        case ParameterUsage::kNone:
            return "none";
        case ParameterUsage::kArrayIndex:
            return "array_index";
        case ParameterUsage::kBias:
            return "bias";
        case ParameterUsage::kComponent:
            return "component";
        case ParameterUsage::kCoords:
            return "coords";
        case ParameterUsage::kDdx:
            return "ddx";
        case ParameterUsage::kDdy:
            return "ddy";
        case ParameterUsage::kDepthRef:
            return "depth_ref";
        case ParameterUsage::kLevel:
            return "level";
        case ParameterUsage::kOffset:
            return "offset";
        case ParameterUsage::kSampleIndex:
            return "sample_index";
        case ParameterUsage::kSampler:
            return "sampler";
        case ParameterUsage::kTexture:
            return "texture";
        case ParameterUsage::kValue:
            return "value";
        case ParameterUsage::kW:
            return "w";
        case ParameterUsage::kX:
            return "x";
        case ParameterUsage::kXy:
            return "xy";
        case ParameterUsage::kXyz:
            return "xyz";
        case ParameterUsage::kY:
            return "y";
        case ParameterUsage::kYz:
            return "yz";
        case ParameterUsage::kZ:
            return "z";
        case ParameterUsage::kZw:
            return "zw";
        case ParameterUsage::kZyw:
            return "zyw";
    }
    // Reached only by a value that matches no enumerator, such as 22 cast to ParameterUsage; kNone
    // (-1) has its own case and gives "none".
    return "<unknown>";
}

}  // namespace vesk::sem
