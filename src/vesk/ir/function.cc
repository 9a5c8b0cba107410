// Copyright 2026 The vesk Authors

#include "vesk/ir/function.h"

#include "vesk/utils/string_stream.h"

// Supplies the out-of-line parts of the IR function node: its type record, its constructor and
// destructor, and two stream operators that turn its enums into lowercase words. Each operator
// returns the stream it was given, so further output can be chained onto it.
VESK_INSTANTIATE_TYPEINFO(vesk::ir::Function);

namespace vesk::ir {

Function::Function() = default;

Function::~Function() = default;

utils::StringStream& operator<<(utils::StringStream& out, Function::PipelineStage value) {
    switch (value) {
        case Function::PipelineStage::kCompute:
            return out << "compute";
        case Function::PipelineStage::kFragment:
            return out << "fragment";
        case Function::PipelineStage::kVertex:
            return out << "vertex";
        // Reached by kUndefined and by a number cast to the enum that no enumerator has, such as
        // 4.
        default:
            break;
    }
    return out << "<unknown>";
}

utils::StringStream& operator<<(utils::StringStream& out, Function::ReturnAttribute value) {
    switch (value) {
        case Function::ReturnAttribute::kLocation:
            return out << "location";
        case Function::ReturnAttribute::kPosition:
            return out << "position";
        case Function::ReturnAttribute::kFragDepth:
            return out << "frag_depth";
        case Function::ReturnAttribute::kSampleMask:
            return out << "sample_mask";
        case Function::ReturnAttribute::kInvariant:
            return out << "invariant";
        // Catches kNone as well as values past kInvariant, such as 6.
        default:
            break;
    }
    return out << "<unknown>";
}

}  // namespace vesk::ir
