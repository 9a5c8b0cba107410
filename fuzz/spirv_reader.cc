// Copyright 2026 The vesk Authors
//
// Fuzz target of the whole SPIR-V reader: the input bytes are taken as 32-bit words (trailing
// bytes dropped) and parsed as reader::spirv::Parse does it, function bodies included: the
// module is validated, its declarations and functions are translated, every type is converted
// again, and the translated module is resolved and cleaned up. A loaded program is also written
// as WGSL. Crashes, hangs, sanitizer reports and internal errors are findings; the seeds are the
// modules of the SPIR-V corpus.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "source/opcode.h"
#include "vesk/diag/formatter.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/wgsl/generator.h"

namespace {

void AbortOnIce(const vesk::diag::List& diagnostics) {
    const std::string report = vesk::diag::Formatter().FormatToString(diagnostics);
    std::fprintf(stderr, "internal compiler error:\n%s\n", report.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesk::SetIceReporter(AbortOnIce);
    std::vector<uint32_t> words(size / sizeof(uint32_t));
    if (!words.empty()) {
        std::memcpy(words.data(), data, words.size() * sizeof(uint32_t));
    }
    vesk::reader::spirv::ParserImpl parser(words);
    const bool parsed = parser.Parse();
    if (parser.module() != nullptr) {
        for (const auto& inst : parser.module()->types_values()) {
            if (inst.result_id() != 0 && spvOpcodeGeneratesType(inst.opcode())) {
                parser.ConvertType(inst.result_id());
            }
        }
    }
    if (parsed && parser.success()) {
        vesk::Program program =
            vesk::reader::spirv::FinishTranslatedModule(std::move(parser.builder()), {});
        if (program.IsValid()) {
            const auto result =
                vesk::writer::wgsl::Generate(&program, vesk::writer::wgsl::Options{});
            if (!result.success) {
                std::fprintf(stderr, "WGSL writer failed on a loaded program: %s\n",
                             result.error.c_str());
                std::abort();
            }
        }
    }
    return 0;
}
