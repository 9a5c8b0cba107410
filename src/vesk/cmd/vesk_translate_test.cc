// Copyright 2026 The vesk Authors
//
// Runs the vesk-translate executable as a process: every pair of input and output formats gives
// what the library writes for that input with the writer's default options, and that output is
// valid; wrong command lines exit with 2, failures with 1 and a message with file, line and
// column, leaving no output file behind.

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "spirv-tools/libspirv.hpp"
#include "vesk/cmd/process_test_support.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/glslang_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::cmd {
namespace {

using test::Outcome;
using test::RunOptions;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Reads and writes a storage buffer, with a helper function and a structure, so that each writer
// has some work to do.
constexpr const char* kShader = R"(struct Pair {
  a : u32,
  b : u32,
}

@group(0) @binding(0) var<storage, read_write> data : array<Pair>;

fn sum(p : Pair) -> u32 {
  return p.a + p.b;
}

@compute @workgroup_size(1)
fn main() {
  data[0].a = sum(data[1]);
}
)";

std::string AsBytes(const std::vector<uint32_t>& words) {
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4);
}

std::vector<uint32_t> AsWords(const std::string& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

class TranslateTest : public test::ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        Source::File file("shader.wgsl", kShader);
        Program program = reader::wgsl::Parse(&file);
        ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        auto spirv = writer::spirv::Generate(&program, {});
        ASSERT_TRUE(spirv.success) << spirv.error;
        std::string assembly;
        ASSERT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Disassemble(spirv.spirv, &assembly));
        WriteFile("in.wgsl", kShader);
        WriteFile("in.spv", AsBytes(spirv.spirv));
        WriteFile("in.spvasm", assembly);
    }

    Outcome Run(const std::vector<std::string>& args, const RunOptions& options = {}) {
        return RunProgram(VESK_TRANSLATE_PATH, args, options);
    }

    /// Runs the tool with `args` and the scratch file `stdin_file` as standard input.
    Outcome RunWithInput(const std::string& stdin_file, const std::vector<std::string>& args) {
        RunOptions options;
        options.stdin_file = stdin_file;
        return Run(args, options);
    }

    bool Exists(const std::string& name) { return std::filesystem::exists(dir_ + "/" + name); }
};

/// One pair of formats: the input's and the output's file-name ending.
struct Pair {
    const char* in;
    const char* out;
};

std::ostream& operator<<(std::ostream& out, const Pair& pair) {
    return out << pair.in << " to " << pair.out;
}

std::string PairName(const testing::TestParamInfo<Pair>& info) {
    return std::string(info.param.in) + "_to_" + info.param.out;
}

class TranslatePairTest : public TranslateTest, public testing::WithParamInterface<Pair> {};

// The output is byte for byte what the library writes with default options for the program that
// the library reads from the input, and it is valid in its language.
TEST_P(TranslatePairTest, WritesWhatTheLibraryWrites) {
    const Pair pair = GetParam();
    const std::string in = std::string("in.") + pair.in;
    const std::string out = std::string("out.") + pair.out;
    const Outcome outcome = Run({in, out});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    const std::string written = Slurp(dir_ + "/" + out);

    const std::string input = Slurp(dir_ + "/" + in);
    Source::File file(in, input);
    std::vector<uint32_t> words;
    if (pair.in == std::string("spvasm")) {
        ASSERT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1)
                        .Assemble(input, &words, SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS));
    } else if (pair.in == std::string("spv")) {
        words = AsWords(input);
    }
    Program program = words.empty() ? reader::wgsl::Parse(&file) : reader::spirv::Parse(words, {});
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();

    if (pair.out == std::string("spv")) {
        auto expected = writer::spirv::Generate(&program, {});
        ASSERT_TRUE(expected.success);
        EXPECT_EQ(written, AsBytes(expected.spirv));
        std::string messages;
        spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
        tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                     const char* m) { messages += m; });
        EXPECT_TRUE(tools.Validate(AsWords(written))) << messages;
    } else if (pair.out == std::string("wgsl")) {
        auto expected = writer::wgsl::Generate(&program, {});
        ASSERT_TRUE(expected.success);
        EXPECT_EQ(written, expected.wgsl);
        Source::File back("out.wgsl", written);
        Program reread = reader::wgsl::Parse(&back);
        EXPECT_TRUE(reread.IsValid()) << reread.Diagnostics().Str();
    } else {
        auto expected = writer::hlsl::Generate(&program, {});
        ASSERT_TRUE(expected.success);
        EXPECT_EQ(written, expected.hlsl);
        ASSERT_EQ(expected.entry_points.size(), 1u);
        if (writer::hlsl::test::HaveGlslang()) {
            const auto& [entry, stage] = expected.entry_points[0];
            EXPECT_EQ(writer::hlsl::test::CompileFailure(written, stage, entry,
                                                         std::string("translate_") + pair.in),
                      "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPair,
                         TranslatePairTest,
                         testing::Values(Pair{"wgsl", "spv"},
                                         Pair{"wgsl", "wgsl"},
                                         Pair{"wgsl", "hlsl"},
                                         Pair{"spv", "spv"},
                                         Pair{"spv", "wgsl"},
                                         Pair{"spv", "hlsl"},
                                         Pair{"spvasm", "spv"},
                                         Pair{"spvasm", "wgsl"},
                                         Pair{"spvasm", "hlsl"}),
                         PairName);

// --format wins over the output's ending.
TEST_F(TranslateTest, FormatFlagChoosesTheOutput) {
    const Outcome outcome = Run({"--format", "wgsl", "in.wgsl", "out.spv"});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_THAT(Slurp(dir_ + "/out.spv"), StartsWith("struct Pair {"));
    EXPECT_EQ(Run({"in.wgsl", "out.txt", "--format", "hlsl"}).exit_code, 0);
    EXPECT_THAT(Slurp(dir_ + "/out.txt"), HasSubstr("[numthreads(1, 1, 1)]"));
}

/// The bytes of `bytes` with each 32-bit word's byte order reversed.
std::string Swapped(std::string bytes) {
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    return bytes;
}

/// One input given on standard input, or under a name without a known ending.
struct StreamInput {
    const char* name;
    /// The scratch file that is standard input, or empty
    const char* stdin_file;
    std::vector<std::string> args;
    /// The input file whose translation into WGSL the run must give
    const char* same_as;
};

std::ostream& operator<<(std::ostream& out, const StreamInput& c) {
    return out << c.name;
}

class TranslateStreamInputTest : public TranslateTest,
                                 public testing::WithParamInterface<StreamInput> {};

// Standard input is read in the format that its content or --input-format tells, and gives what
// the file gives.
TEST_P(TranslateStreamInputTest, ReadsAsTheFile) {
    const StreamInput& c = GetParam();
    WriteFile("in_big_endian.spv", Swapped(Slurp(dir_ + "/in.spv")));
    const std::string assembly = Slurp(dir_ + "/in.spvasm");
    WriteFile("in_bare.spvasm", assembly.substr(assembly.find("OpCapability")));
    WriteFile("in_indented.spvasm", "\n\t  " + assembly.substr(assembly.find("OpCapability")));
    WriteFile("shader.txt", kShader);
    WriteFile("-", kShader);
    const Outcome expected = Run({c.same_as, "expected.wgsl"});
    ASSERT_EQ(expected.exit_code, 0) << expected.err;
    const Outcome outcome = RunWithInput(c.stdin_file, c.args);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(Slurp(dir_ + "/out.wgsl"), Slurp(dir_ + "/expected.wgsl"));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs,
    TranslateStreamInputTest,
    testing::Values(
        StreamInput{"Wgsl", "in.wgsl", {"-", "out.wgsl"}, "in.wgsl"},
        StreamInput{"Spirv", "in.spv", {"-", "out.wgsl"}, "in.spv"},
        StreamInput{"SpirvBigEndian", "in_big_endian.spv", {"-", "out.wgsl"}, "in.spv"},
        StreamInput{"SpirvBigEndianFile", "", {"in_big_endian.spv", "out.wgsl"}, "in.spv"},
        StreamInput{"AssemblyWithComments", "in.spvasm", {"-", "out.wgsl"}, "in.spvasm"},
        StreamInput{"AssemblyWithoutComments", "in_bare.spvasm", {"-", "out.wgsl"}, "in.spvasm"},
        StreamInput{"AssemblyAfterWhitespace",
                    "in_indented.spvasm",
                    {"-", "out.wgsl"},
                    "in.spvasm"},
        StreamInput{"FormatFlagOverContent",
                    "in.spvasm",
                    {"--input-format", "spvasm", "-", "out.wgsl"},
                    "in.spvasm"},
        StreamInput{"FormatFlagOverEnding",
                    "",
                    {"--input-format", "wgsl", "shader.txt", "out.wgsl"},
                    "in.wgsl"},
        StreamInput{"FileNamedDash", "", {"--input-format", "wgsl", "./-", "out.wgsl"}, "in.wgsl"}),
    [](const testing::TestParamInfo<StreamInput>& info) { return info.param.name; });

// "-" as the output is standard output, never a file of that name; "./-" is that file.
TEST_F(TranslateTest, StandardOutput) {
    for (const char* format : {"wgsl", "hlsl", "spirv"}) {
        SCOPED_TRACE(format);
        const std::string ending = format == std::string("spirv") ? "spv" : format;
        ASSERT_EQ(Run({"in.wgsl", "expected." + ending}).exit_code, 0);
        const Outcome outcome = Run({"--format", format, "in.wgsl", "-"});
        EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.out, Slurp(dir_ + "/expected." + ending));
        EXPECT_FALSE(Exists("-"));
    }
    const Outcome piped = RunWithInput("in.wgsl", {"--format", "wgsl", "-", "-"});
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_EQ(piped.out, Slurp(dir_ + "/expected.wgsl"));
    const Outcome file = Run({"--format", "wgsl", "in.wgsl", "./-"});
    EXPECT_EQ(file.exit_code, 0) << file.err;
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(Slurp(dir_ + "/-"), Slurp(dir_ + "/expected.wgsl"));
}

// Binary SPIR-V goes to a terminal only when asked for; text goes there always.
TEST_F(TranslateTest, BinaryToTerminal) {
    RunOptions terminal;
    terminal.stdout_terminal = true;
    const Outcome refused = Run({"--format", "spirv", "in.wgsl", "-"}, terminal);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_THAT(refused.err,
                StartsWith("vesk-translate: binary SPIR-V is not written to a terminal: redirect "
                           "standard output, or give --force-binary\nusage:"));
    EXPECT_EQ(Run({"--force-binary", "--format", "spirv", "in.wgsl", "-"}, terminal).exit_code, 0);
    EXPECT_EQ(Run({"--format", "wgsl", "in.wgsl", "-"}, terminal).exit_code, 0);
    // A file is no terminal.
    EXPECT_EQ(Run({"in.wgsl", "out.spv"}, terminal).exit_code, 0);
}

// The version is the one the package declares.
TEST_F(TranslateTest, Version) {
    const Outcome outcome = Run({"--version"});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.out, "vesk-translate " VESK_VERSION "\n");
    EXPECT_THAT(outcome.out, MatchesRegex("vesk-translate [0-9]+\\.[0-9]+\\.[0-9]+\n"));
    EXPECT_EQ(outcome.err, "");
    // A wrong command line is still wrong.
    EXPECT_EQ(Run({"--version", "--bogus"}).exit_code, 2);
}

// Modules that assemble but fail validation: the error stands at the instruction's line and
// column in the text, and names the instruction's number in the module. Comments and quoted
// strings that hold opcodes, and instructions over two lines, do not shift the count.
TEST_F(TranslateTest, ValidationErrorsAtTheAssemblyLine) {
    WriteFile("frag.spvasm", R"(; SPIR-V
; Version: 1.0
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %main = OpFunction %void None %fn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)");
    WriteFile("types.spvasm", R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
OpName %main "main ; OpTypeFloat"
%void = OpTypeVoid
; OpTypeBool, a comment
%fn = OpTypeFunction
  %void
%int = OpTypeInt 32 1
  %int2 =
OpTypeInt 32 1
%main = OpFunction %void None %fn
%entry = OpLabel
OpReturn
OpFunctionEnd
)");
    const Outcome frag = Run({"frag.spvasm", "out.spv"});
    EXPECT_EQ(frag.exit_code, 1);
    EXPECT_THAT(frag.err, StartsWith("frag.spvasm:5:16 error: instruction 3: Fragment execution "
                                     "model entry points require"));
    EXPECT_FALSE(Exists("out.spv"));
    const Outcome types = RunWithInput("types.spvasm", {"-", "out.wgsl"});
    EXPECT_EQ(types.exit_code, 1);
    EXPECT_THAT(types.err, StartsWith("<stdin>:11:3 error: instruction 9: Duplicate "
                                      "non-aggregate type declarations"));
    EXPECT_FALSE(Exists("out.wgsl"));
}

TEST_F(TranslateTest, Help) {
    const Outcome outcome = Run({"--help"});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_THAT(outcome.out, StartsWith("usage: vesk-translate [options] IN OUT\n"));
    EXPECT_EQ(outcome.err, "");
}

constexpr const char* kExternalTexture = R"(@group(0) @binding(1) var s : sampler;
@group(0) @binding(2) var t : texture_external;
@group(0) @binding(3) var<uniform> m : mat3x3f;

@fragment
fn main(@builtin(position) p : vec4f) -> @location(0) vec4f {
  return textureSampleBaseClampToEdge(t, s, (m * p.xyz).xy);
}
)";

// The external texture's binding points come from the command line; without them the SPIR-V
// and HLSL writers cannot place its resources, and the error points at the texture.
TEST_F(TranslateTest, ExternalTextureBindings) {
    WriteFile("tex.wgsl", kExternalTexture);
    const std::string missing =
        "tex.wgsl:2:27 error: texture_external at @group(0) @binding(2) needs the binding points "
        "of its second plane and of its parameters: give them with --external-texture 0,2=G,B,G,B";
    for (const char* out : {"out.spv", "out.hlsl"}) {
        SCOPED_TRACE(out);
        const Outcome outcome = Run({"tex.wgsl", out});
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_THAT(outcome.err, StartsWith(missing));
        EXPECT_FALSE(Exists(out));
        // Another texture's bindings do not serve this one.
        EXPECT_EQ(Run({"--external-texture", "0,1=0,4,0,5", "tex.wgsl", out}).exit_code, 1);
        const Outcome given = Run({"--external-texture", "0,2=0,4,1,0", "tex.wgsl", out});
        EXPECT_EQ(given.exit_code, 0) << given.err;
        EXPECT_EQ(given.err, "");
    }
    // The second plane and the parameters land where they were asked for.
    EXPECT_THAT(Slurp(dir_ + "/out.hlsl"),
                HasSubstr("Texture2D<float4> ext_tex_plane_1 : register(t4)"));
    EXPECT_THAT(Slurp(dir_ + "/out.hlsl"), HasSubstr("register(b0, space1)"));
    const std::vector<uint32_t> words = AsWords(Slurp(dir_ + "/out.spv"));
    EXPECT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Validate(words));
    // WGSL keeps the texture as it is.
    EXPECT_EQ(Run({"tex.wgsl", "out.wgsl"}).exit_code, 0);
    // The largest binding numbers are taken on the command line (the WGSL writer has no use for
    // them), and the largest that a binding attribute holds lands in the HLSL.
    const Outcome largest = Run(
        {"--external-texture", "0,2=4294967295,4294967295,4294967295,0", "tex.wgsl", "out.wgsl"});
    EXPECT_EQ(largest.exit_code, 0) << largest.err;
    EXPECT_EQ(largest.err, "");
    EXPECT_EQ(Run({"--external-texture", "0,2=0,2147483647,1,0", "tex.wgsl", "out.hlsl"}).exit_code,
              0);
    EXPECT_THAT(Slurp(dir_ + "/out.hlsl"),
                HasSubstr("Texture2D<float4> ext_tex_plane_1 : register(t2147483647)"));
}

// Binding numbers are unsigned: the second plane and the parameters take every group and
// binding up to 2^32-1, in both writers.
TEST_F(TranslateTest, ExternalTextureBindingsBeyondI32) {
    WriteFile("tex.wgsl", kExternalTexture);
    for (const char* points :
         {"0,2=0,2147483648,0,4294967295", "0,2=2147483648,0,4294967295,2147483648"}) {
        SCOPED_TRACE(points);
        for (const char* out : {"out.spv", "out.hlsl"}) {
            const Outcome outcome = Run({"--external-texture", points, "tex.wgsl", out});
            EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
            EXPECT_EQ(outcome.err, "");
        }
        const std::vector<uint32_t> words = AsWords(Slurp(dir_ + "/out.spv"));
        EXPECT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Validate(words));
        std::string assembly;
        ASSERT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Disassemble(words, &assembly));
        const std::string hlsl = Slurp(dir_ + "/out.hlsl");
        if (points[4] == '0') {
            EXPECT_THAT(assembly, HasSubstr("Binding 2147483648"));
            EXPECT_THAT(assembly, HasSubstr("Binding 4294967295"));
            EXPECT_THAT(hlsl, HasSubstr("register(t2147483648)"));
            EXPECT_THAT(hlsl, HasSubstr("register(b4294967295)"));
        } else {
            EXPECT_THAT(assembly, HasSubstr("DescriptorSet 2147483648"));
            EXPECT_THAT(assembly, HasSubstr("DescriptorSet 4294967295"));
            EXPECT_THAT(hlsl, HasSubstr("register(t0, space2147483648)"));
            EXPECT_THAT(hlsl, HasSubstr("register(b2147483648, space4294967295)"));
        }
    }
}

// Binding points of the texture's planes that the shader uses already are an error at the
// texture's declaration, with the note at the other variable.
TEST_F(TranslateTest, ExternalTextureBindingCollision) {
    WriteFile("tex.wgsl", kExternalTexture);
    struct Collision {
        const char* points;
        /// Where the error and where the note stand
        const char* error;
        const char* note;
        const char* binding;
    };
    for (const Collision& c : {
             // The plane collides with the sampler declared before the texture, the parameters
             // with the matrix declared after it.
             Collision{"0,2=0,1,0,5", "tex.wgsl:1:27", "tex.wgsl:2:27", "1"},
             Collision{"0,2=0,5,0,3", "tex.wgsl:2:27", "tex.wgsl:3:36", "3"},
         }) {
        for (const char* out : {"out.spv", "out.hlsl"}) {
            SCOPED_TRACE(std::string(c.points) + " " + out);
            const Outcome outcome = Run({"--external-texture", c.points, "tex.wgsl", out});
            EXPECT_EQ(outcome.exit_code, 1);
            EXPECT_THAT(outcome.err,
                        StartsWith(std::string(c.error) +
                                   " error: entry point 'main' references multiple variables that "
                                   "use the same resource binding @group(0), @binding(" +
                                   c.binding + ")\n"));
            EXPECT_THAT(outcome.err, HasSubstr(std::string("\n") + c.note +
                                               " note: first resource binding usage declared "
                                               "here\n"));
            EXPECT_FALSE(Exists(out));
        }
    }
}

/// One failing command line.
struct Failure {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    /// The start of standard error
    std::string err;
};

std::ostream& operator<<(std::ostream& out, const Failure& f) {
    return out << f.name;
}

class TranslateFailureTest : public TranslateTest, public testing::WithParamInterface<Failure> {};

/// A valid shader whose HLSL and WGSL are some hundred kilobytes long, more than any output
/// buffer holds.
std::string LargeShader() {
    std::string wgsl;
    for (int i = 0; i < 2000; i++) {
        wgsl += "fn g" + std::to_string(i) + "(x : f32) -> f32 { return x * 2.0 + 1.0; }\n";
    }
    return wgsl + "@compute @workgroup_size(1) fn main() { _ = g0(1.0); }\n";
}

// A write that fails midway leaves no incomplete file, and its reason is the system's.
TEST_F(TranslateTest, FailedWriteLeavesNoFile) {
    WriteFile("large.wgsl", LargeShader());
    const Outcome outcome = RunProgram(VESK_TRANSLATE_PATH, {"large.wgsl", "out.hlsl"}, 4096);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.err, "cannot write output file 'out.hlsl': File too large\n");
    EXPECT_FALSE(Exists("out.hlsl"));
    // The device refuses the first buffer that fills, before the file is closed.
    const Outcome full = Run({"large.wgsl", "/dev/full", "--format", "wgsl"});
    EXPECT_EQ(full.exit_code, 1);
    EXPECT_EQ(full.err, "cannot write output file '/dev/full': No space left on device\n");
    // Standard output that cannot take the text is a failure too, with the system's reason.
    for (const char* format : {"wgsl", "spirv"}) {
        SCOPED_TRACE(format);
        const Outcome piped =
            RunProgram(VESK_TRANSLATE_PATH, {"--format", format, "large.wgsl", "-"}, 4096);
        EXPECT_EQ(piped.exit_code, 1);
        EXPECT_EQ(piped.err, "cannot write standard output: File too large\n");
    }
}

// Memory that runs out ends the run with a message; no output file is left behind.
TEST_F(TranslateTest, OutOfMemory) {
#ifdef VESK_TEST_ADDRESS_SANITIZER
    GTEST_SKIP()
        << "AddressSanitizer ends the process at a failed allocation (scripts/install-check.sh "
           "checks the Release build)";
#endif
    // A valid, empty program: its lines alone take more than 256 MiB.
    WriteFile("lines.wgsl", std::string(32 << 20, '\n'));
    RunOptions limited;
    limited.address_space_limit = 256 << 20;
    limited.stdin_file = "lines.wgsl";
    for (const char* out : {"out.spv", "out.hlsl", "out.wgsl"}) {
        SCOPED_TRACE(out);
        const Outcome outcome = Run({"lines.wgsl", out}, limited);
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_EQ(outcome.err, "vesk-translate: out of memory\n");
        EXPECT_FALSE(Exists(out));
    }
    const Outcome piped = Run({"-", "-", "--format", "wgsl"}, limited);
    EXPECT_EQ(piped.exit_code, 1);
    EXPECT_EQ(piped.err, "vesk-translate: out of memory\n");
    EXPECT_EQ(piped.out, "");
}

// Standard output stays empty and no output file is left behind.
TEST_P(TranslateFailureTest, Fails) {
    WriteFile("bad.wgsl", "fn main() {\n  let x : i32 = 1u;\n}\n");
    WriteFile("bad.spvasm", "OpCapability Shader\nOpMemoryModel Logical GLSL450\n%1 = OpBogus\n");
    WriteFile("short.spv", "0123456789");
    WriteFile("garbage.spv", "0123456789ab");
    WriteFile("override.wgsl",
              "override k : u32 = 1u;\n@compute @workgroup_size(k) fn main() {}\n");
    WriteFile("override_after.wgsl",
              "@compute @workgroup_size(k) fn main() {}\noverride k : u32 = 1u;\n");
    const Failure& f = GetParam();
    const Outcome outcome = RunWithInput("short.spv", f.args);
    EXPECT_EQ(outcome.exit_code, f.exit_code);
    EXPECT_THAT(outcome.err, StartsWith(f.err));
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(Exists("out.spv"));
    EXPECT_FALSE(Exists("out.hlsl"));
}

const char* const kUsageLine = "\nusage: vesk-translate [options] IN OUT\n";

INSTANTIATE_TEST_SUITE_P(
    CommandLine,
    TranslateFailureTest,
    testing::Values(
        Failure{"NoArguments",
                {},
                2,
                std::string("vesk-translate: expected an input and an output file, got 0 file "
                            "names") +
                    kUsageLine},
        Failure{"OneFile",
                {"in.wgsl"},
                2,
                "vesk-translate: expected an input and an output file, got 1 file name\n"},
        Failure{"ThreeFiles",
                {"in.wgsl", "out.spv", "more.spv"},
                2,
                "vesk-translate: expected an input and an output file, got 3 file names\n"},
        Failure{"UnknownOption",
                {"--loop", "in.wgsl", "out.spv"},
                2,
                "vesk-translate: unknown option '--loop'\n"},
        Failure{"MissingFormat",
                {"in.wgsl", "out.spv", "--format"},
                2,
                "vesk-translate: missing value for --format\n"},
        Failure{"UnknownFormat",
                {"--format", "msl", "in.wgsl", "out.spv"},
                2,
                "vesk-translate: unknown output format 'msl' (spirv, wgsl or hlsl)\n"},
        Failure{"UnknownOutputEnding",
                {"in.wgsl", "out.spvasm"},
                2,
                "vesk-translate: cannot tell the output format from 'out.spvasm': name it .spv, "
                ".wgsl or .hlsl, or give --format\n"},
        Failure{"UnknownInputEnding",
                {"in.glsl", "out.spv"},
                2,
                "vesk-translate: cannot tell the input format from 'in.glsl': name it .wgsl, .spv "
                "or .spvasm, or give --input-format\n"},
        Failure{"UnknownInputFormat",
                {"--input-format", "glsl", "in.wgsl", "out.spv"},
                2,
                "vesk-translate: unknown input format 'glsl' (wgsl, spirv or spvasm)\n"},
        Failure{"MissingInputFormat",
                {"in.wgsl", "out.spv", "--input-format"},
                2,
                "vesk-translate: missing value for --input-format\n"},
        Failure{"StandardOutputWithoutFormat",
                {"in.wgsl", "-"},
                2,
                "vesk-translate: cannot tell the output format of standard output: give "
                "--format\n"},
        Failure{"ExternalTextureTooFewNumbers",
                {"--external-texture", "0,2=0,4", "in.wgsl", "out.spv"},
                2,
                "vesk-translate: --external-texture takes G,B=G,B,G,B"},
        Failure{"ExternalTextureNotANumber",
                {"--external-texture", "0,2=0,4,0,x", "in.wgsl", "out.spv"},
                2,
                "vesk-translate: --external-texture takes G,B=G,B,G,B"},
        Failure{"ExternalTextureBeyond32Bits",
                {"--external-texture", "4294967296,2=0,4,0,5", "in.wgsl", "out.spv"},
                2,
                "vesk-translate: --external-texture takes G,B=G,B,G,B"},
        Failure{"ExternalTextureMissingValue",
                {"in.wgsl", "out.spv", "--external-texture"},
                2,
                "vesk-translate: missing value for --external-texture\n"}),
    [](const testing::TestParamInfo<Failure>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Translation,
    TranslateFailureTest,
    testing::Values(
        Failure{"MissingInput", {"missing.wgsl", "out.spv"}, 1, "Failed to open missing.wgsl\n"},
        Failure{"InvalidWgsl",
                {"bad.wgsl", "out.hlsl"},
                1,
                "bad.wgsl:2:7 error: cannot initialize let of type 'i32' with value of type "
                "'u32'"},
        Failure{"InvalidAssembly", {"bad.spvasm", "out.spv"}, 1, "bad.spvasm:3:6 error: "},
        Failure{"SpirvNotWords",
                {"short.spv", "out.hlsl"},
                1,
                "File short.spv does not contain an integral number of objects: 10 bytes"},
        Failure{"SpirvNotAModule", {"garbage.spv", "out.hlsl"}, 1, "garbage.spv error: "},
        Failure{"WriterFails",
                {"override.wgsl", "out.hlsl"},
                1,
                "override.wgsl:1:10 error: override-expressions"},
        Failure{"SpirvWriterFails",
                {"override.wgsl", "out.spv"},
                1,
                "override.wgsl:1:10 error: override-expressions"},
        Failure{"WriterFailsOnOverrideDeclaredAfterItsUse",
                {"override_after.wgsl", "out.hlsl"},
                1,
                "override_after.wgsl:2:10 error: override-expressions"},
        Failure{"StandardInputNotWords",
                {"--input-format", "spirv", "-", "out.hlsl"},
                1,
                "standard input does not contain an integral number of 32-bit words: 10 bytes\n"},
        Failure{"OutputInMissingDirectory",
                {"in.wgsl", "no/out.spv"},
                1,
                "cannot open output file 'no/out.spv': No such file or directory\n"},
        Failure{"OutputDeviceFull",
                {"in.wgsl", "/dev/full", "--format", "wgsl"},
                1,
                "cannot write output file '/dev/full': No space left on device\n"}),
    [](const testing::TestParamInfo<Failure>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::cmd
