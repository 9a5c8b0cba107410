#ifndef SRC_VESK_AST_PIPELINE_STAGE_H_
#define SRC_VESK_AST_PIPELINE_STAGE_H_

#include <cstdint>

// Forward declarations
namespace vesk::utils {
class StringStream;
}  // namespace vesk::utils

namespace vesk::ast {

/// The pipeline stage of an entry point.
enum class PipelineStage : int32_t {
    /// Not an entry point
    kNone = -1,
    /// A vertex shader
    kVertex = 0,
    /// A fragment shader
    kFragment = 1,
    /// A compute shader
    kCompute = 2,
};

/// Writes the stage name ("none", "vertex", "fragment", "compute") into the stream; writes nothing
/// for any other value.
/// @param out the stream to write to
/// @param stage the pipeline stage
/// @returns out so calls can be chained
utils::StringStream& operator<<(utils::StringStream& out, PipelineStage stage);

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_PIPELINE_STAGE_H_
