/*
 * Writes a pipeline stage to a string stream as a lowercase word; a value that matches no case
 * reaches the final return with nothing written.
 */
#include "vesk/ast/pipeline_stage.h"

#include "vesk/utils/string_stream.h"

namespace vesk::ast {

utils::StringStream& operator<<(utils::StringStream& out, PipelineStage stage) {
    switch (stage) {
        case PipelineStage::kNone:
            return out << "none";
        case PipelineStage::kVertex:
            return out << "vertex";
        case PipelineStage::kFragment:
            return out << "fragment";
        case PipelineStage::kCompute:
            return out << "compute";
    }
    return out;
}

}  // namespace vesk::ast
