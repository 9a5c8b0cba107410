// Copyright 2026 The vesk Authors
//
// A module in the SSA form that optimizing producers leave: its function variables rewritten
// into values and phis, dead code removed (what `spirv-opt --ssa-rewrite
// --eliminate-dead-code-aggressive` runs).

#ifndef SRC_VESK_READER_SPIRV_SSA_FORM_TEST_SUPPORT_H_
#define SRC_VESK_READER_SPIRV_SSA_FORM_TEST_SUPPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "spirv-tools/optimizer.hpp"

namespace vesk::reader::spirv::test {

/// @returns `words` in SSA form, or nothing when the optimizer fails; its messages are appended
/// to `messages`
inline std::vector<uint32_t> SsaForm(const std::vector<uint32_t>& words, std::string* messages) {
    spvtools::Optimizer optimizer(SPV_ENV_UNIVERSAL_1_6);
    optimizer.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                     const char* text) { *messages += std::string(text) + "\n"; });
    optimizer.RegisterPass(spvtools::CreateSSARewritePass());
    optimizer.RegisterPass(spvtools::CreateAggressiveDCEPass());
    std::vector<uint32_t> out;
    if (!optimizer.Run(words.data(), words.size(), &out)) {
        return {};
    }
    return out;
}

}  // namespace vesk::reader::spirv::test

#endif  // SRC_VESK_READER_SPIRV_SSA_FORM_TEST_SUPPORT_H_
