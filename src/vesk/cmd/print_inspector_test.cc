// Copyright 2026 The vesk Authors

#include "vesk/cmd/print_inspector.h"

#include <fstream>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "vesk/inspector/inspector.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::cmd {
namespace {

using inspector::ResourceBinding;

/// Reads WGSL text into a program that must be valid.
class PrintInspectorTest : public testing::Test {
  protected:
    // The fixture owns both the text and the program, and the returned pointer is valid until the
    // next call or the end of the test. An invalid program is recorded as a failure but does not
    // stop the test.
    const Program* Load(const std::string& wgsl) {
        file_ = std::make_unique<Source::File>("test.wgsl", wgsl);
        program_ = std::make_unique<Program>(reader::wgsl::Parse(file_.get()));
        EXPECT_TRUE(program_->IsValid()) << program_->Diagnostics().Count() << " diagnostics";
        return program_.get();
    }

    // Binary mode hands the file's bytes to the parser without newline translation. A file that
    // cannot be opened fails the expectation, and the test then goes on with what was read.
    const Program* LoadCorpusFile(const std::string& name) {
        std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
        EXPECT_TRUE(in.good()) << name;
        std::stringstream text;
        text << in.rdbuf();
        return Load(text.str());
    }

    /// @returns what `print` writes to standard output
    template <typename F>
    static std::string Stdout(F&& print) {
        // Only one capture can be active at a time, and fetching the text ends it. `print`
        // therefore has to return normally, which is why the reports that exit are tested as death
        // tests instead.
        testing::internal::CaptureStdout();
        print();
        return testing::internal::GetCapturedStdout();
    }

    // Declared before the program, since members are destroyed in reverse order and the program's
    // sources point into this file.
    std::unique_ptr<Source::File> file_;
    std::unique_ptr<Program> program_;
};

TEST_F(PrintInspectorTest, FullReportOfFullscreenTexturedQuad) {
    VESK_REQUIRE_CORPUS();
    inspector::Inspector inspector(LoadCorpusFile("shaders__fullscreenTexturedQuad.wgsl"));
    // The vertex entry point has neither inputs nor bindings, so both sections are missing and one
    // blank line follows it. The four newlines at the end are the end of the last line, then the
    // blank lines of the binding, the section and the entry point.
    EXPECT_EQ(Stdout([&] { PrintInspectorData(inspector); }),
              "Entry Point = vert_main (vertex)\n  Output Variables:\n\t@location(0) "
              "<retval>.fragUV\n\n"
              "Entry Point = frag_main (fragment)\n  Input Variables:\n\t@location(0) fragUV\n"
              "  Output Variables:\n\t@location(0) <retval>\n  Bindings:\n"
              "\t[0][0]:\n\t\t resource_type = Sampler\n\t\t dim = None\n\t\t sampled_kind = "
              "Unknown\n\t\t image_format = None\n\n"
              "\t[0][1]:\n\t\t resource_type = SampledTexture\n\t\t dim = 2d\n\t\t sampled_kind "
              "= Float\n\t\t image_format = None\n\n\n\n");
}

// Covers sizes with omitted dimensions, where `@workgroup_size(4)` is reported as (4, 1, 1), and
// the choice of overrides: `main` lists `scale`, which it reads, while `unused` appears under
// neither entry point.
TEST_F(PrintInspectorTest, FullReportOfComputeWorkgroupSizeAndOverrides) {
    inspector::Inspector inspector(Load(R"(
@id(7) override scale : f32 = 2.0;
override unused : i32;
@compute @workgroup_size(8, 1, 1)
fn main() {
  _ = scale;
}
@compute @workgroup_size(4)
fn other() {}
)"));
    // The id has to come out as the digit 7, which holds only while the report widens it before
    // printing.
    EXPECT_EQ(Stdout([&] { PrintInspectorData(inspector); }),
              "Entry Point = main (compute)\n  Workgroup Size (8, 1, 1)\n"
              "  Overrides:\n\tname: scale\n\tid: 7\n\n"
              "Entry Point = other (compute)\n  Workgroup Size (4, 1, 1)\n\n");
}

// Each resource is used by one entry point at most, so the report shows that bindings are listed
// by use: `frag` gets groups 0 and 3, `comp` gets group 1. The assignments to `_` are enough to
// count as a use.
TEST_F(PrintInspectorTest, BindingsReport) {
    inspector::Inspector inspector(Load(R"(
struct S { a : vec4<f32> }
@group(0) @binding(2) var<uniform> u : S;
@group(1) @binding(0) var st : texture_storage_2d<r32uint, write>;
@group(3) @binding(4) var d : texture_depth_cube_array;
@fragment fn frag() -> @location(0) vec4<f32> {
  _ = u;
  _ = d;
  return vec4<f32>();
}
@compute @workgroup_size(1) fn comp() {
  textureStore(st, vec2<i32>(), vec4<u32>());
}
@vertex fn vert() -> @builtin(position) vec4<f32> { return vec4<f32>(); }
)"));
    const std::string dashes(80, '-');
    // `vert` uses no resource and is still named, directly before the closing dashes. For the
    // storage texture both the sampled kind UInt and the format R32Uint follow from `r32uint`.
    EXPECT_EQ(Stdout([&] { PrintInspectorBindings(inspector); }),
              dashes + "\n" +
                  "Entry Point = frag\n"
                  "\t[0][2]:\n\t\t resource_type = UniformBuffer\n\t\t dim = None\n"
                  "\t\t sampled_kind = Unknown\n\t\t image_format = None\n\n"
                  "\t[3][4]:\n\t\t resource_type = DepthTexture\n\t\t dim = CubeArray\n"
                  "\t\t sampled_kind = Unknown\n\t\t image_format = None\n\n"
                  "Entry Point = comp\n"
                  "\t[1][0]:\n\t\t resource_type = WriteOnlyStorageTexture\n\t\t dim = 2d\n"
                  "\t\t sampled_kind = UInt\n\t\t image_format = R32Uint\n\n"
                  "Entry Point = vert\n" +
                  dashes + "\n");
}

// A plain function is not an entry point. The full report is then empty, while the bindings report
// keeps its two rows of dashes.
TEST_F(PrintInspectorTest, NoEntryPoints) {
    inspector::Inspector inspector(Load("fn f() {}\n"));
    EXPECT_EQ(Stdout([&] { PrintInspectorData(inspector); }), "");
    EXPECT_EQ(Stdout([&] { PrintInspectorBindings(inspector); }),
              std::string(80, '-') + "\n" + std::string(80, '-') + "\n");
}

using PrintInspectorDeathTest = PrintInspectorTest;

TEST_F(PrintInspectorDeathTest, EarlierInspectorErrorEndsTheReports) {
    // In this style the child process starts the test binary anew and runs this test again up to
    // the statement that should exit, instead of continuing from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The lookup of "nope" that follows fails and leaves its error in the inspector. The reports
    // below make no failing entry point query of their own; they stop at that earlier error.
    inspector::Inspector inspector(Load("fn f() {}\n"));
    (void)inspector.GetEntryPoint("nope");
    // The exit happens in a child process, so the same inspector serves the next expectations too.
    // The pattern is matched against standard error, not against the report text.
    EXPECT_EXIT(PrintInspectorData(inspector), testing::ExitedWithCode(1),
                "^Failed to get entry points from Inspector: error: nope was not found!\n$");
    EXPECT_EXIT(PrintInspectorBindings(inspector), testing::ExitedWithCode(1),
                "Failed to get entry points from Inspector: error: nope was not found!\n$");
    // Here the pattern has no end anchor, so more error lines may follow the first one; "f" is a
    // plain function, not an entry point.
    EXPECT_EXIT(PrintBindings(inspector, "f"), testing::ExitedWithCode(1),
                "^Failed to get bindings from Inspector: error: nope was not found!\n");
}

// Enumerators are made from integers, so the tables pin their numeric order as well as their
// texts. Reordering an enumeration fails here even when its switch is right.
TEST(PrintInspectorEnumTest, Texts) {
    using RT = ResourceBinding::ResourceType;
    using TD = ResourceBinding::TextureDimension;
    using SK = ResourceBinding::SampledKind;
    using TF = ResourceBinding::TexelFormat;
    using inspector::ComponentType;
    using inspector::CompositionType;
    using inspector::InterpolationSampling;
    using inspector::InterpolationType;
    using inspector::OverrideInfo;
    using inspector::PipelineStage;

    // The fourth entry stands for the value just past the last stage; -1 is checked separately
    // below the loop.
    const char* stages[] = {"vertex", "fragment", "compute", "Unknown"};
    for (int32_t i = 0; i < 4; i++) {
        EXPECT_EQ(EntryPointStageToString(PipelineStage(i)), stages[i]) << i;
    }
    EXPECT_EQ(EntryPointStageToString(PipelineStage(-1)), "Unknown");

    const char* types[] = {"UniformBuffer",         "StorageBuffer",
                           "ReadOnlyStorageBuffer", "Sampler",
                           "ComparisonSampler",     "SampledTexture",
                           "MultisampledTexture",   "WriteOnlyStorageTexture",
                           "DepthTexture",          "DepthMultisampledTexture",
                           "ExternalTexture",       "Unknown"};
    for (int32_t i = 0; i < 12; i++) {
        EXPECT_EQ(ResourceTypeToString(RT(i)), types[i]) << i;
    }
    EXPECT_EQ(ResourceTypeToString(RT(-1)), "Unknown");

    // This enumeration starts at -1, so the index is shifted by one: -1 reads entry 0, "None", and
    // 5 reads entry 6, "CubeArray". The value 6 is past the end and gives "Unknown".
    const char* dims[] = {"None", "1d", "2d", "2dArray", "3d", "Cube", "CubeArray", "Unknown"};
    for (int32_t i = -1; i < 7; i++) {
        EXPECT_EQ(TextureDimensionToString(TD(i)), dims[i + 1]) << i;
    }
    EXPECT_EQ(TextureDimensionToString(TD(-2)), "Unknown");

    // The first and last entries are equal, because the unknown kind and a value out of range
    // share one text.
    const char* kinds[] = {"Unknown", "Float", "UInt", "SInt", "Unknown"};
    for (int32_t i = -1; i < 4; i++) {
        EXPECT_EQ(SampledKindToString(SK(i)), kinds[i + 1]) << i;
    }

    const char* formats[] = {"None",       "Bgra8Unorm", "Rgba8Unorm",  "Rgba8Snorm",  "Rgba8Uint",
                             "Rgba8Sint",  "Rgba16Uint", "Rgba16Sint",  "Rgba16Float", "R32Uint",
                             "R32Sint",    "R32Float",   "Rg32Uint",    "Rg32Sint",    "Rg32Float",
                             "Rgba32Uint", "Rgba32Sint", "Rgba32Float", "Unknown"};
    for (int32_t i = -1; i < 18; i++) {
        EXPECT_EQ(TexelFormatToString(TF(i)), formats[i + 1]) << i;
    }
    // The value -1 is taken by "None", so -2 is the nearest one below the range.
    EXPECT_EQ(TexelFormatToString(TF(-2)), "Unknown");

    // These tables also start at the value -1. Three of them have six entries, for -1 to 4, and
    // the interpolation table has five.
    const char* components[] = {"unknown", "f32", "u32", "i32", "f16", "unknown"};
    const char* compositions[] = {"unknown", "scalar", "vec2", "vec3", "vec4", "unknown"};
    const char* interpolations[] = {"unknown", "perspective", "linear", "flat", "unknown"};
    const char* samplings[] = {"unknown", "none", "center", "centroid", "sample", "unknown"};
    for (int32_t i = -1; i < 5; i++) {
        EXPECT_EQ(ComponentTypeToString(ComponentType(i)), components[i + 1]) << i;
        EXPECT_EQ(CompositionTypeToString(CompositionType(i)), compositions[i + 1]) << i;
        EXPECT_EQ(InterpolationSamplingToString(InterpolationSampling(i)), samplings[i + 1]) << i;
        // For 4 the index would be 5, one past the end of the five-entry interpolation table.
        if (i < 4) {
            EXPECT_EQ(InterpolationTypeToString(InterpolationType(i)), interpolations[i + 1]) << i;
        }
    }

    // Seven entries cover -1 to 5: the five types sit at 0 to 4, with a value out of range on
    // either side.
    const char* override_types[] = {"unknown", "bool", "f32", "u32", "i32", "f16", "unknown"};
    for (int32_t i = -1; i < 6; i++) {
        EXPECT_EQ(OverrideTypeToString(OverrideInfo::Type(i)), override_types[i + 1]) << i;
    }
}

}  // namespace
}  // namespace vesk::cmd
