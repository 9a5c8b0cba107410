// Copyright 2026 The vesk Authors
//
// Each writer's chain makes the same program on its fused path as with every span flattened into
// its plain steps, and the checking mode, which compares the two, finds nothing on valid
// programs: the polyfilled builtins whose arguments call user functions after a call of another
// type, the arguments that Robustness clamps given as abstract integers (negative ones among
// them), and every program of the corpora.

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/pipeline_stage.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/corpus_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/glslang_test_support.h"
#include "vesk/writer/hlsl/sanitize.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/sanitize.h"
#include "vesk/writer/spirv/test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::writer {
namespace {

/// A program with a polyfilled builtin, called first with one type and then with another, on an
/// argument that calls a user function
struct PolyfillCase {
    const char* name;
    const char* body;
};

std::ostream& operator<<(std::ostream& out, const PolyfillCase& c) {
    return out << c.name;
}

/// @returns the program of `c`: the buffer, the user functions and the entry point
std::string ProgramOf(const PolyfillCase& c) {
    return std::string(R"(
@group(0) @binding(0) var<storage, read_write> o : array<u32>;
fn g(k : u32) -> i32 { return i32(o[k]); }
fn h(k : u32) -> f32 { return f32(o[k]) * 0.5; }
@compute @workgroup_size(1) fn main() {
)") + c.body +
           "\n}\n";
}

const PolyfillCase kPolyfillCases[] = {
    {"Clamp", "o[4] = clamp(o[3], o[6], o[7]);\no[5] = u32(clamp(g(8u), g(1u), g(2u)));"},
    {"InsertBits",
     "o[4] = insertBits(o[3], o[6], 1u, 2u);\no[5] = u32(insertBits(g(8u), g(1u), 1u, 2u));"},
    {"ExtractBits", "o[4] = extractBits(o[3], 1u, 2u);\no[5] = u32(extractBits(g(8u), 1u, 2u));"},
    {"CountLeadingZeros",
     "o[4] = countLeadingZeros(o[3]);\no[5] = u32(countLeadingZeros(g(8u) + g(1u)));"},
    {"FirstLeadingBit",
     "o[4] = firstLeadingBit(o[3]);\no[5] = u32(firstLeadingBit(g(8u) + g(1u)));"},
    {"FloatToInt", "o[4] = u32(bitcast<f32>(o[3]));\no[5] = u32(i32(h(8u) + h(1u)));"},
    // The same builtin of a third type, a vector, after the two.
    {"ClampThreeTypes",
     "o[4] = clamp(o[3], o[6], o[7]);\no[5] = u32(clamp(g(8u), g(1u), g(2u)));\n"
     "o[6] = clamp(vec2(o[1]), vec2(o[2]), vec2(o[4] + u32(g(3u)))).x;"},
    // Calls in a `for` loop's condition and continuing statement, which stay in the header.
    {"ClampInAForHeader",
     "o[4] = clamp(o[3], o[6], o[7]);\n"
     "for (var i = 0i; i < clamp(i32(o[1]), 0i, 4i); i = clamp(i + 1i, 0i, 9i)) {\n"
     "  o[u32(i)] = u32(clamp(g(8u), g(1u), g(2u)));\n}"},
};

/// @returns `program` as WGSL, or its diagnostics when it is invalid
std::string TextOf(const Program& program) {
    if (!program.IsValid()) {
        return "<invalid>\n" + program.Diagnostics().Str();
    }
    wgsl::Result result = wgsl::Generate(&program, wgsl::Options{});
    return result.success ? result.wgsl : "<writer error> " + result.error;
}

/// Expects `chain` to make the same program of `src` on its fused path as with every span
/// flattened into its plain steps, with the checking mode off.
void ExpectBothPathsAgree(const transform::Manager& chain,
                          const Program& src,
                          const transform::DataMap& inputs) {
    transform::test::ScopedChainChecking off(false);
    const std::string fused = TextOf(chain.Run(&src, inputs).program);
    EXPECT_EQ(fused, TextOf(chain.RunStepByStep(&src, inputs).program));
    EXPECT_EQ(fused.find("<invalid>"), std::string::npos) << fused;
}

class SanitizePathsPolyfillTest : public ::testing::TestWithParam<PolyfillCase> {};

TEST_P(SanitizePathsPolyfillTest, BothPathsMakeOneProgram) {
    const std::string wgsl = ProgramOf(GetParam());
    Source::File file("test.wgsl", wgsl);
    Program src = reader::wgsl::Parse(&file);
    ASSERT_TRUE(src.IsValid()) << src.Diagnostics().Str();
    {
        SCOPED_TRACE("spirv");
        const spirv::Options options;
        ExpectBothPathsAgree(*spirv::SanitizerChain(options), src, spirv::SanitizerInputs(options));
    }
    for (bool robust : {true, false}) {
        SCOPED_TRACE(robust ? "hlsl" : "hlsl without robustness");
        hlsl::Options options;
        options.disable_robustness = !robust;
        ExpectBothPathsAgree(*hlsl::SanitizerChain(options), src, hlsl::SanitizerInputs(options));
    }
}

// With the checking mode on, which compares the paths, both writers write the program.
TEST_P(SanitizePathsPolyfillTest, WritersSucceedWithCheckingOn) {
    transform::test::ScopedChainChecking on(true);
    const std::string wgsl = ProgramOf(GetParam());
    Source::File file("test.wgsl", wgsl);
    Program src = reader::wgsl::Parse(&file);
    ASSERT_TRUE(src.IsValid()) << src.Diagnostics().Str();
    spirv::Result words = spirv::Generate(&src, spirv::Options{});
    EXPECT_TRUE(words.success) << words.error;
    hlsl::Result text = hlsl::Generate(&src, hlsl::Options{});
    EXPECT_TRUE(text.success) << text.error;
}

INSTANTIATE_TEST_SUITE_P(,
                         SanitizePathsPolyfillTest,
                         ::testing::ValuesIn(kPolyfillCases),
                         [](const ::testing::TestParamInfo<PolyfillCase>& info) {
                             return std::string(info.param.name);
                         });

/// A program whose texture arguments or indices Robustness clamps, written with abstract
/// integers: a negative level, coordinate or array index is clamped as the negative i32 it
/// materializes as.
struct ClampCase {
    const char* name;
    const char* wgsl;
};

std::ostream& operator<<(std::ostream& out, const ClampCase& c) {
    return out << c.name;
}

#define CLAMP_OUT "@group(0) @binding(0) var<storage, read_write> o : array<vec4f>;\n"
#define CLAMP_MAIN "@compute @workgroup_size(1) fn main() {\n"

const ClampCase kClampCases[] = {
    {"Level", CLAMP_OUT "@group(0) @binding(1) var t : texture_2d<f32>;\n" CLAMP_MAIN
                        "  o[0] = textureLoad(t, vec2i(0), -1);\n"
                        "  o[1] = textureLoad(t, vec2u(1), ~0);\n"
                        "  o[2] = vec4f(vec2f(textureDimensions(t, -1)), 0.0, 1.0);\n"
                        "  o[3] = textureLoad(t, vec2(-1), 1);\n"
                        "}\n"},
    {"ConstantAndLetLevels", CLAMP_OUT "@group(0) @binding(1) var t : texture_2d<f32>;\n"
                                       "const L = -1;\n" CLAMP_MAIN "  const K = ~0;\n"
                                       "  let l = -1;\n"
                                       "  o[0] = textureLoad(t, vec2i(0), L);\n"
                                       "  o[1] = textureLoad(t, vec2i(0), K);\n"
                                       "  o[2] = textureLoad(t, vec2i(0), l);\n"
                                       "}\n"},
    {"ArrayLayerAndLevel",
     CLAMP_OUT "@group(0) @binding(1) var a : texture_2d_array<f32>;\n"
               "@group(0) @binding(2) var d : texture_depth_2d_array;\n" CLAMP_MAIN
               "  o[0] = textureLoad(a, vec2(-1), -1, ~0);\n"
               "  o[1] = textureLoad(a, vec2u(0), 1u, -1);\n"
               "  o[2] = vec4f(textureLoad(d, vec2(-1), ~0, -1));\n"
               "}\n"},
    {"OtherTextures", CLAMP_OUT
     "@group(0) @binding(1) var t1 : texture_1d<f32>;\n"
     "@group(0) @binding(2) var t3 : texture_3d<f32>;\n"
     "@group(0) @binding(3) var d : texture_depth_2d;\n"
     "@group(0) @binding(4) var ms : texture_multisampled_2d<f32>;\n"
     "@group(0) @binding(5) var s : texture_storage_2d_array<rgba8unorm, write>;\n" CLAMP_MAIN
     "  o[0] = textureLoad(t1, -1, -1);\n"
     "  o[1] = textureLoad(t3, vec3(-1), ~0);\n"
     "  o[2] = vec4f(textureLoad(d, vec2(-1), -1));\n"
     "  o[3] = textureLoad(ms, vec2(-1), -1);\n"
     "  textureStore(s, vec2(-1), -1, o[0]);\n"
     "}\n"},
    // Levels in places where Robustness declares them in a reshaped statement.
    {"LevelInLoopConditionAndElseIf", CLAMP_OUT
     "@group(0) @binding(1) var t : texture_2d<f32>;\n" CLAMP_MAIN "  var n = 0u;\n"
     "  while (textureLoad(t, vec2i(0), -1).x > 2.0 && n < 4u) { n++; }\n"
     "  if (n > 8u) { o[0] = vec4f(); } else if (textureLoad(t, vec2i(0), ~0).x > 0.5) {\n"
     "    o[0] = vec4f(1.0);\n"
     "  }\n"
     "}\n"},
    // Abstract and negative indices: a constant index into a fixed array, a vector or a matrix
    // needs no clamp, one into a runtime array is clamped; a negative i32 index is clamped to
    // the last element.
    {"Indices", CLAMP_OUT "@group(0) @binding(1) var<storage, read_write> r : array<f32>;\n"
                          "var<private> a = array<f32, 4>(1.0, 2.0, 3.0, 4.0);\n"
                          "var<private> v : vec3f;\n"
                          "var<private> m : mat3x2f;\n" CLAMP_MAIN "  const K = 2;\n"
                          "  let n = -1;\n"
                          "  o[0] = vec4f(a[K], v[K], m[K][1], r[K]);\n"
                          "  o[1] = vec4f(a[n], v[n], m[n][n], r[n]);\n"
                          "  o[~0 + 2] = vec4f(r[0]);\n"
                          "}\n"},
};

#undef CLAMP_OUT
#undef CLAMP_MAIN

class SanitizePathsClampTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(SanitizePathsClampTest, BothPathsMakeOneProgram) {
    Source::File file("test.wgsl", GetParam().wgsl);
    Program src = reader::wgsl::Parse(&file);
    ASSERT_TRUE(src.IsValid()) << src.Diagnostics().Str();
    {
        SCOPED_TRACE("spirv");
        const spirv::Options options;
        ExpectBothPathsAgree(*spirv::SanitizerChain(options), src, spirv::SanitizerInputs(options));
    }
    SCOPED_TRACE("hlsl");
    const hlsl::Options options;
    ExpectBothPathsAgree(*hlsl::SanitizerChain(options), src, hlsl::SanitizerInputs(options));
}

// With the checking mode on, the SPIR-V validates and glslang compiles the HLSL.
TEST_P(SanitizePathsClampTest, WritersWriteValidOutputWithCheckingOn) {
    transform::test::ScopedChainChecking on(true);
    Source::File file("test.wgsl", GetParam().wgsl);
    Program src = reader::wgsl::Parse(&file);
    ASSERT_TRUE(src.IsValid()) << src.Diagnostics().Str();
    spirv::Result words = spirv::Generate(&src, spirv::Options{});
    ASSERT_TRUE(words.success) << words.error;
    EXPECT_EQ(spirv::test::SpirvTestBase::Validate(words.spirv), "");
    hlsl::Result text = hlsl::Generate(&src, hlsl::Options{});
    ASSERT_TRUE(text.success) << text.error;
    if (hlsl::test::HaveGlslang()) {
        EXPECT_EQ(hlsl::test::CompileFailure(text.hlsl, ast::PipelineStage::kCompute, "main",
                                             std::string("clamp_") + GetParam().name),
                  "")
            << text.hlsl;
    }
}

INSTANTIATE_TEST_SUITE_P(,
                         SanitizePathsClampTest,
                         ::testing::ValuesIn(kClampCases),
                         [](const ::testing::TestParamInfo<ClampCase>& info) {
                             return std::string(info.param.name);
                         });

// Every program of the shared corpus that loads (WGSL, and SPIR-V that the reader reads) and the
// WGSL of the fuzz corpus goes through both writers with the checking mode on without an internal
// error (which fails the test), and with the output it has with checking off.
TEST(SanitizePathsCorpusTest, EveryProgramRunsCleanWithCheckingOn) {
    VESK_REQUIRE_CORPUS();
    std::vector<std::unique_ptr<Source::File>> files;
    std::vector<Program> programs;
    for (const std::string& dir :
         {std::string(VESK_CORPUS_DIR), std::string(VESK_FUZZ_CORPUS_DIR) + "/wgsl"}) {
        auto named = utils::CorpusFilesWithText(dir, ".wgsl");
        ASSERT_FALSE(named.empty()) << dir;
        for (auto& [name, text] : named) {
            files.push_back(std::make_unique<Source::File>(name, text));
            Program program = reader::wgsl::Parse(files.back().get());
            if (program.IsValid()) {
                programs.push_back(std::move(program));
            }
        }
    }
    const size_t wgsl_programs = programs.size();
    const std::vector<std::string> modules = reader::spirv::test::SpirvCorpusFiles();
    ASSERT_FALSE(modules.empty());
    for (const std::string& name : modules) {
        Program program = reader::spirv::Parse(reader::spirv::test::ReadSpirvCorpusModule(name),
                                               reader::spirv::Options{});
        if (program.IsValid()) {
            programs.push_back(std::move(program));
        }
    }
    size_t written_spirv = 0;
    size_t written_hlsl = 0;
    for (const Program& program : programs) {
        auto run = [&](bool checking) {
            transform::test::ScopedChainChecking mode(checking);
            return std::make_pair(spirv::Generate(&program, spirv::Options{}),
                                  hlsl::Generate(&program, hlsl::Options{}));
        };
        const auto off = run(false);
        const auto on = run(true);
        const spirv::Result* words[2] = {&off.first, &on.first};
        const hlsl::Result* text[2] = {&off.second, &on.second};
        EXPECT_EQ(words[1]->spirv, words[0]->spirv);
        EXPECT_EQ(words[1]->error, words[0]->error);
        EXPECT_EQ(text[1]->hlsl, text[0]->hlsl);
        EXPECT_EQ(text[1]->error, text[0]->error);
        written_spirv += words[1]->success ? 1 : 0;
        written_hlsl += text[1]->success ? 1 : 0;
    }
    std::cout << "checked " << wgsl_programs << " WGSL programs and "
              << programs.size() - wgsl_programs << " SPIR-V modules; written as SPIR-V "
              << written_spirv << ", as HLSL " << written_hlsl << "\n";
    EXPECT_GT(wgsl_programs, 60u);
    EXPECT_GT(programs.size() - wgsl_programs, 150u);
}

}  // namespace
}  // namespace vesk::writer
