// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/block_info.h"

#include "vesk/reader/spirv/spirv_tools_internal.h"

namespace vesk::reader::spirv {

// Gives control-flow edge kinds printable names and builds the per-block and per-definition
// records. Both records hold plain pointers to the SPIR-V block or instruction they were built
// from, so the module must stay in place while a record is read.
const char* ToString(CfgEdgeKind kind) {
    switch (kind) {
        case CfgEdgeKind::kBack:
            return "Back";
        case CfgEdgeKind::kSwitchBreak:
            return "SwitchBreak";
        case CfgEdgeKind::kLoopBreak:
            return "LoopBreak";
        case CfgEdgeKind::kLoopContinue:
            return "LoopContinue";
        case CfgEdgeKind::kIfBreak:
            return "IfBreak";
        case CfgEdgeKind::kCaseFallThrough:
            return "CaseFallThrough";
        case CfgEdgeKind::kForward:
            return "Forward";
    }
    // Reached when the value matches no enumerator, such as a bad cast.
    return "<unknown>";
}

BlockInfo::BlockInfo(const spvtools::opt::BasicBlock& block)
    : spirv_block(&block), id(block.id()) {}

BlockInfo::~BlockInfo() = default;

DefInfo::DefInfo(size_t index, const spvtools::opt::Instruction& def_inst)
    : def_index(index), inst(&def_inst) {}

DefInfo::~DefInfo() = default;

}  // namespace vesk::reader::spirv
