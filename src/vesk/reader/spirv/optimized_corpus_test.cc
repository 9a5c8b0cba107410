// Copyright 2026 The vesk Authors
//
// The SPIR-V corpus once more, as optimizing producers write it: every module is run through
// the SPIRV-Tools performance passes (what `spirv-opt -O` runs), which leave the values in SSA
// form with phis on the loop headers. Every module whose original form loads must load in its
// optimized form too, without internal errors, and its WGSL must read back.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/corpus_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using test::ReadSpirvCorpusModule;
using test::SpirvCorpusDir;
using test::SpirvCorpusFiles;

/// @returns true when the program's only error is the uniformity analysis's
bool OnlyUniformityError(const Program& program) {
    size_t errors = 0;
    bool uniformity = false;
    for (const auto& d : program.Diagnostics()) {
        if (d.severity == diag::Severity::kError) {
            errors++;
            uniformity = d.message.find("must only be called from uniform control flow") !=
                         std::string::npos;
        }
    }
    return errors == 1 && uniformity;
}

/// A module read as the tool reads it, with derivative uniformity relaxed when that is its
/// only error.
struct Loaded {
    /// The WGSL text of the program, empty when it does not load
    std::string wgsl;
    /// The first error, when it does not load
    std::string error;
};

Loaded Load(const std::vector<uint32_t>& words) {
    Loaded out;
    Program program = Parse(words, Options{});
    if (!program.IsValid() && OnlyUniformityError(program)) {
        Options relaxed;
        relaxed.relax_derivative_uniformity = true;
        program = Parse(words, relaxed);
    }
    if (!program.IsValid()) {
        out.error = test::FirstErrorLine(program);
        return out;
    }
    writer::wgsl::Result wgsl = writer::wgsl::Generate(&program, writer::wgsl::Options{});
    if (!wgsl.success) {
        out.error = "WGSL writer: " + wgsl.error;
        return out;
    }
    out.wgsl = wgsl.wgsl;
    return out;
}

/// @returns the failure of reading `wgsl` back, or an empty text
std::string ReadBackFailure(const std::string& wgsl) {
    Source::File file("optimized.wgsl", wgsl);
    Program program = reader::wgsl::Parse(&file);
    return program.IsValid() ? "" : program.Diagnostics().Str();
}

std::vector<std::string>& InternalErrors() {
    static std::vector<std::string> errors;
    return errors;
}

void RecordInternalError(const diag::List& diagnostics) {
    InternalErrors().push_back(diagnostics.Str());
}

TEST(SpirvReaderOptimizedCorpusTest, OptimizedModulesLoadWhereTheOriginalsLoad) {
    VESK_REQUIRE_CORPUS();
    const auto files = SpirvCorpusFiles();
    ASSERT_EQ(files.size(), 293u) << "corpus not found in " << SpirvCorpusDir();
    SetIceReporter(RecordInternalError);

    // Modules whose optimized form is refused although the original loads, each with the
    // error it gives.
    const std::map<std::string, std::string> refused_when_optimized = {};

    size_t original_loads = 0;
    size_t optimized_loads = 0;
    std::set<std::string> only_optimized_loads;
    std::map<std::string, std::string> optimized_wgsl;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        InternalErrors().clear();
        const std::vector<uint32_t> words = ReadSpirvCorpusModule(name);
        std::string messages;
        const std::vector<uint32_t> optimized = test::OptimizeForPerformance(words, &messages);
        ASSERT_FALSE(optimized.empty()) << messages;

        const Loaded original = Load(words);
        const Loaded opt = Load(optimized);
        for (const std::string& ice : InternalErrors()) {
            ADD_FAILURE() << "internal error: " << ice;
        }
        original_loads += original.wgsl.empty() ? 0 : 1;
        optimized_loads += opt.wgsl.empty() ? 0 : 1;
        if (!opt.wgsl.empty()) {
            optimized_wgsl[name] = opt.wgsl;
            EXPECT_EQ(ReadBackFailure(opt.wgsl), "") << opt.wgsl;
            if (original.wgsl.empty()) {
                only_optimized_loads.insert(name);
            }
        }
        const auto pinned = refused_when_optimized.find(name);
        if (!original.wgsl.empty() && opt.wgsl.empty()) {
            EXPECT_NE(pinned, refused_when_optimized.end())
                << "the original loads, the optimized form is refused: " << opt.error;
            if (pinned != refused_when_optimized.end()) {
                EXPECT_EQ(opt.error, pinned->second);
            }
        } else if (pinned != refused_when_optimized.end()) {
            ADD_FAILURE() << "loads now, or the original does not: take it off the list";
        }
    }
    SetIceReporter(nullptr);
    std::cout << "SPIR-V corpus after the performance passes: " << original_loads
              << " originals load, " << optimized_loads << " optimized forms load, "
              << only_optimized_loads.size() << " of them only when optimized:";
    for (const std::string& name : only_optimized_loads) {
        std::cout << " " << name;
    }
    std::cout << "\n  values bound to a let for the parallel copy of phi writes in:";
    static const std::regex kParallelCopyLet(R"(let [A-Za-z0-9_]+_n[0-9]+ = )");
    for (const auto& [name, wgsl] : optimized_wgsl) {
        if (std::regex_search(wgsl, kParallelCopyLet)) {
            std::cout << " " << name;
        }
    }
    std::cout << "\n";
    EXPECT_GE(original_loads, 155u);
    EXPECT_GE(optimized_loads, original_loads - refused_when_optimized.size());

    // The loops of these two end in a continuing block that writes several phis. In the ray
    // tracer the new colour reads the weight that an earlier write of the block halves, so its
    // value is bound to a let before the first write. In the Fibonacci loop of the headless
    // example the sum is a variable of its own and the old value of the phi that another
    // phi receives is copied first.
    const std::map<std::string, std::string> continuing_blocks = {
        {"computeraytracing__raytracing.comp.spv", R"(
    continuing {
      x_635 = (x_1902 + 1i);
      let x_1903_n604 = ((x_1903 * x_620) + (mix(x_2000, x_1903, vec3f(x_620, x_620, x_620)) * x_2018));
      x_2018 = (x_2018 * 0.5f);
      x_1973 = x_2213;
      x_1934 = x_2183;
      x_1906 = x_2007;
      x_1905 = x_2006;
      x_1904 = x_2001;
      x_1903 = x_1903_n604;
      x_1902 = x_635;
    }
)"},
        {"computeheadless__headless.comp.spv", R"(
            continuing {
              x_106 = (x_116 + x_117);
              x_110 = (x_115 + bitcast<u32>(1i));
              let x_116_c102 = x_116;
              x_117 = x_116_c102;
              x_116 = x_106;
              x_115 = x_110;
            }
)"},
    };
    for (const auto& [name, block] : continuing_blocks) {
        SCOPED_TRACE(name);
        ASSERT_EQ(optimized_wgsl.count(name), 1u);
        EXPECT_NE(optimized_wgsl[name].find(block), std::string::npos) << optimized_wgsl[name];
    }
}

}  // namespace
}  // namespace vesk::reader::spirv
