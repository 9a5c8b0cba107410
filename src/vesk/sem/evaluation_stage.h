#ifndef SRC_VESK_SEM_EVALUATION_STAGE_H_
#define SRC_VESK_SEM_EVALUATION_STAGE_H_

#include <cstdint>

namespace vesk::sem {

/// The earliest point at which a value is known. The numeric order is used in comparisons.
enum class EvaluationStage : uint32_t {
    /// The expression is never evaluated
    kNotEvaluated = 0,
    /// Known when the shader is created; a constant value is attached
    kConstant = 1,
    /// Known when the pipeline is created
    kOverride = 2,
    /// Known only when the shader runs
    kRuntime = 3,
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_EVALUATION_STAGE_H_
