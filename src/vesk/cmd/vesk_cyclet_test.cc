// Copyright 2026 The vesk Authors
//
// Runs the vesk-cyclet executable as a process in a scratch directory and compares its standard
// output, standard error (a file, so without colours) and exit code.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/cmd/process_test_support.h"

namespace vesk::cmd {
namespace {

using test::Outcome;

class CycletTest : public test::ProcessTest {
  protected:
    /// Runs the tool with `args` in the scratch directory.
    Outcome Run(const std::vector<std::string>& args) { return RunProgram(VESK_CYCLET_PATH, args); }
};

#define EXPECT_OUTCOME(outcome, expected_out, expected_err, expected_code) \
    do {                                                                   \
        const Outcome& o = (outcome);                                      \
        EXPECT_EQ(o.out, expected_out);                                    \
        EXPECT_EQ(o.err, expected_err);                                    \
        EXPECT_EQ(o.exit_code, expected_code);                             \
    } while (false)

constexpr const char* kUsage =
    "Usage: vesk-cyclet [options] <input-file>\n"
    "\n"
    " options:\n"
    "  --format <spirv|wgsl|msl|hlsl|none>  -- Generation format. Default SPIR-V.\n"
    "  --loop <load,ir-gen,writer>          -- Item to loop\n"
    "  --loop-count <num>                   -- Number of loops to run, default 100.\n"
    "  --version                            -- Print the version of vesk.\n"
    "\n";

constexpr const char* kParseFailed = "Failed to parse arguments.\n";
// The IR stage prints nothing for a program that lowers, as every program given here does.
constexpr const char* kNoIR = "";

/// One command line and what it gives. The scratch directory holds "ok.wgsl", a valid shader.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit_code;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

class CycletCommandLineTest : public CycletTest, public testing::WithParamInterface<Case> {};

TEST_P(CycletCommandLineTest, Run) {
    WriteFile("ok.wgsl", "fn f() {}\n");
    const Case& c = GetParam();
    EXPECT_OUTCOME(Run(c.args), c.out, c.err, c.exit_code);
}

std::string Times(int n, const std::string& text) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += text;
    }
    return out;
}

const Case kCommandLineCases[] = {
    {"Help", {"-h"}, kUsage, "", 0},
    {"LongHelp", {"--help"}, kUsage, "", 0},
    {"HelpDoesNotLoad", {"-h", "missing.wgsl"}, kUsage, "", 0},
    {"HelpThenBadOption",
     {"-h", "--bogus"},
     "",
     std::string("Unrecognized option: --bogus\n") + kParseFailed,
     1},
    {"Version", {"--version"}, "vesk-cyclet " VESK_VERSION "\n", "", 0},
    {"VersionDoesNotLoad", {"--version", "missing.wgsl"}, "vesk-cyclet " VESK_VERSION "\n", "", 0},
    {"HelpOverVersion", {"--version", "-h"}, kUsage, "", 0},
    {"VersionThenBadOption",
     {"--version", "--bogus"},
     "",
     std::string("Unrecognized option: --bogus\n") + kParseFailed,
     1},
    {"NoArguments", {}, "", "Failed to open \n", 1},
    {"NoInputFileNoLoad", {"--loop", "ir-gen"}, "", "Unknown input format\n", 1},
    {"FormatTakesAnyNextArgument",
     {"--format", "--loop"},
     "",
     std::string("Unknown output format: --loop\n") + kParseFailed,
     1},
    {"FormatMsl",
     {"--format", "msl", "ok.wgsl"},
     "",
     std::string("Unknown output format: msl\n") + kParseFailed,
     1},
    {"FormatWithEquals",
     {"--format=wgsl"},
     "",
     std::string("Unrecognized option: --format=wgsl\n") + kParseFailed,
     1},
    {"FormatLast",
     {"ok.wgsl", "--format"},
     "",
     std::string("Missing value for --format argument.\n") + kParseFailed,
     1},
    {"LoopLast",
     {"--loop"},
     "",
     std::string("Missing value for --loop argument.\n") + kParseFailed,
     1},
    {"LoopCountLast",
     {"--loop-count"},
     "",
     std::string("Missing value for --loop-count argument.\n") + kParseFailed,
     1},
    {"LoopBad", {"--loop", "parse"}, "", std::string("Invalid loop value\n") + kParseFailed, 1},
    {"TwoInputFiles",
     {"a.wgsl", "b.wgsl"},
     "",
     std::string("More than one input file specified: 'a.wgsl' and 'b.wgsl'\n") + kParseFailed,
     1},
    {"LoopCountLetters",
     {"--loop-count", "abc"},
     "",
     std::string("Loop count must be greater then 0\n") + kParseFailed,
     1},
    {"LoopCountZero",
     {"--loop-count", "0"},
     "",
     std::string("Loop count must be greater then 0\n") + kParseFailed,
     1},
    {"LoopCountNegative",
     {"--loop-count", "-3"},
     "",
     std::string("Loop count must be greater then 0\n") + kParseFailed,
     1},
    {"LoopCountBeyond32Bits",
     {"--loop-count", "4294967297"},
     "",
     std::string("Loop count must be greater then 0\n") + kParseFailed,
     1},
    {"LoopCountBeyondInt32",
     {"--loop-count", "2147483648"},
     "",
     std::string("Loop count must be greater then 0\n") + kParseFailed,
     1},
    {"LoopCountBeyond64Bits",
     {"--loop-count", "99999999999999999999999"},
     "",
     std::string("Loop count must be greater then 0\n") + kParseFailed,
     1},
    {"LoopCountPrefix",
     {"--loop", "ir-gen", "--loop-count", "7x", "--format", "none", "ok.wgsl"},
     "",
     Times(7, kNoIR),
     1},
    {"LoopCountBlanksAndSign",
     {"--loop-count", " +2", "--loop", "ir-gen", "--format", "none", "ok.wgsl"},
     "",
     Times(2, kNoIR),
     1},
    {"LaterOptionWins",
     {"--loop", "ir-gen", "--loop-count", "5", "--loop-count", "3", "--format", "spirv", "--format",
      "none", "", "ok.wgsl"},
     "",
     Times(3, kNoIR),
     1},
    {"FormatNoneLoadLoop", {"--format", "none", "ok.wgsl"}, "", kNoIR, 1},
    {"SpirvWriterLoop", {"--loop", "writer", "--loop-count", "3", "ok.wgsl"}, "", kNoIR, 0},
    {"HlslWriter", {"--format", "hlsl", "ok.wgsl"}, "", kNoIR, 0},
    {"WgslWriter",
     {"--format", "wgsl", "--loop", "writer", "--loop-count", "2", "ok.wgsl"},
     "",
     kNoIR,
     0},
};

INSTANTIATE_TEST_SUITE_P(Cyclet,
                         CycletCommandLineTest,
                         testing::ValuesIn(kCommandLineCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST_F(CycletTest, MissingFile) {
    EXPECT_OUTCOME(Run({"nope.wgsl"}), "", "Failed to open nope.wgsl\n", 1);
    EXPECT_OUTCOME(Run({"--loop", "writer", "nope.wgsl"}), "", "Failed to open nope.wgsl\n", 1);
}

TEST_F(CycletTest, UnreadableFile) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    WriteFile("secret.wgsl", "fn f() {}\n");
    ASSERT_EQ(chmod((dir_ + "/secret.wgsl").c_str(), 0), 0);
    EXPECT_OUTCOME(Run({"secret.wgsl"}), "", "Failed to open secret.wgsl\n", 1);
}

TEST_F(CycletTest, DirectoryIsNotRead) {
    ASSERT_EQ(mkdir((dir_ + "/d.wgsl").c_str(), 0755), 0);
    EXPECT_OUTCOME(Run({"d.wgsl"}), "", "Failed to read d.wgsl\n", 1);
    EXPECT_OUTCOME(Run({"--loop", "ir-gen", "d.wgsl"}), "", "Failed to read d.wgsl\n", 1);
    ASSERT_EQ(mkdir((dir_ + "/d.spv").c_str(), 0755), 0);
    EXPECT_OUTCOME(Run({"d.spv"}), "", "Failed to read d.spv\n", 1);
}

TEST_F(CycletTest, HugeFileIsRefusedUnread) {
    // 3 GiB of holes: refused by its size, so nothing is read or allocated.
    const std::string path = dir_ + "/big.wgsl";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{3} << 30), 0);
    close(fd);
    EXPECT_OUTCOME(Run({"big.wgsl"}), "", "Failed to read big.wgsl\n", 1);
    EXPECT_OUTCOME(Run({"--loop", "ir-gen", "big.wgsl"}), "", "Failed to read big.wgsl\n", 1);
}

TEST_F(CycletTest, InvalidUtf8) {
    WriteFile("g.wgsl", std::string("\xff\xfe\x00\x01", 4));
    const Outcome outcome = Run({"g.wgsl"});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("g.wgsl:1:1 error: invalid UTF-8\n", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.err.find("error", 20), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.exit_code, 1);
}

TEST_F(CycletTest, ParseErrorIsPrintedWithoutWgslDump) {
    WriteFile("bad.wgsl", "fn f( {}\n");
    EXPECT_OUTCOME(Run({"--loop", "ir-gen", "bad.wgsl"}), "",
                   "bad.wgsl:1:7 error: expected ')' for function declaration\n"
                   "fn f( {}\n"
                   "      ^\n"
                   "\n",
                   1);
}

TEST_F(CycletTest, EmptyWgslIsAValidEmptyProgram) {
    WriteFile("e.wgsl", "");
    EXPECT_OUTCOME(Run({"--format", "none", "e.wgsl"}), "", kNoIR, 1);
    // Named exactly ".wgsl": the load loop reads it as SPIR-V words (zero of them), loading
    // proper as WGSL.
    WriteFile(".wgsl", "");
    EXPECT_OUTCOME(Run({"--format", "none", ".wgsl"}), "", kNoIR, 1);
}

TEST_F(CycletTest, InputKindByName) {
    WriteFile("shader.WGSL", "fn f() {}\n");
    WriteFile("shader.txt", "fn f() {}\n");
    EXPECT_OUTCOME(Run({"--loop", "ir-gen", "shader.WGSL"}), "", "Unknown input format\n", 1);
    EXPECT_OUTCOME(Run({"--loop", "writer", "shader.txt"}), "", "Unknown input format\n", 1);
    EXPECT_OUTCOME(Run({"--loop", "ir-gen", "a.s"}), "", "Unknown input format\n", 1);
}

TEST_F(CycletTest, SpirvWithIntegralObjectsFault) {
    WriteFile("x.spv", std::string(10, '\0'));
    const std::string message =
        "File x.spv does not contain an integral number of objects: 10 bytes in the file, "
        "require 4 bytes per object\n";
    EXPECT_OUTCOME(Run({"x.spv"}), "", message, 1);
    EXPECT_OUTCOME(Run({"--loop", "ir-gen", "x.spv"}), "", message, 1);
}

TEST_F(CycletTest, InvalidSpirvProgramIsDumpedAsWgsl) {
    // An empty module: zero words for the SPIR-V reader; the invalid program goes to stdout as
    // WGSL before its diagnostics.
    const std::string message = "error: line:0: Invalid SPIR-V magic number.\n";
    WriteFile("e.spv", "");
    EXPECT_OUTCOME(Run({"e.spv"}), "\n\n", message, 1);
    WriteFile(".spv", "");
    EXPECT_OUTCOME(Run({"--loop", "ir-gen", ".spv"}), "\n\n", message, 1);
}

// A workgroup array sized by an override: the IR stage refuses it with its errors, never an
// internal error, and the writer then runs as for any other program the IR stage refuses.
TEST_F(CycletTest, OverrideSizedArrayIsRefusedByTheIrStage) {
    struct Form {
        const char* count;
        const char* type;
    };
    const Form forms[] = {{"n", "array<i32, n>"},
                          {"n * 2", "array<i32, [unnamed override-expression]>"}};
    struct Format {
        const char* name;
        int exit_code;
    };
    // Only the WGSL writer writes override declarations; the others report them.
    const Format formats[] = {{"spirv", 1}, {"wgsl", 0}, {"hlsl", 1}, {"none", 1}};
    for (const Form& form : forms) {
        WriteFile("o.wgsl", std::string("override n = 16;\nvar<workgroup> a : array<i32, ") +
                                form.count +
                                ">;\n@compute @workgroup_size(1) fn main() { a[0] = 1; }\n");
        const std::string refusal =
            std::string("o.wgsl:2:16 error: the type '") + form.type +
            "' has an override-expression element count. The SubstituteOverrides transform "
            "must be run before converting to IR\n";
        for (const Format& format : formats) {
            for (const char* loop : {"load", "ir-gen"}) {
                const Outcome outcome =
                    Run({"--loop", loop, "--loop-count", "2", "--format", format.name, "o.wgsl"});
                const std::string what = std::string(form.count) + " " + format.name + " " + loop;
                EXPECT_EQ(outcome.err.rfind("Failed to build IR from program: o.wgsl:1:10 error: "
                                            "found an `Override` variable.",
                                            0),
                          0u)
                    << what << "\n"
                    << outcome.err;
                EXPECT_NE(outcome.err.find(refusal), std::string::npos) << what << "\n"
                                                                        << outcome.err;
                EXPECT_EQ(outcome.err.find("internal compiler error"), std::string::npos)
                    << what << "\n"
                    << outcome.err;
                EXPECT_EQ(outcome.exit_code, format.exit_code) << what << "\n" << outcome.err;
            }
        }
    }
}

// The last run of the SPIR-V or HLSL writer takes the program; when it fails, in the writer or
// before it (no binding numbers left for an external texture's planes), it prints the program as
// every other run does.
TEST_F(CycletTest, WriterFailurePrintsTheProgramOnEveryRun) {
    WriteFile("k.wgsl",
              "override k : f32 = 1.0;\n@compute @workgroup_size(1) fn main() {\n  _ = k;\n}\n");
    WriteFile("t.wgsl",
              "@group(0) @binding(4294967294u) var t : texture_external;\n"
              "@fragment fn main() -> @location(0) vec4f {\n"
              "  return textureLoad(t, vec2u(0));\n}\n");
    for (const auto& [file, line] :
         {std::pair{"k.wgsl", "override k : f32 = 1.0;"},
          std::pair{"t.wgsl", "@group(0) @binding(4294967294u) var t : texture_external;"}}) {
        for (const char* format : {"spirv", "hlsl"}) {
            SCOPED_TRACE(std::string(file) + " " + format);
            const Outcome outcome =
                Run({"--loop", "writer", "--loop-count", "2", "--format", format, file});
            EXPECT_EQ(outcome.exit_code, 1);
            const std::string& err = outcome.err;
            // The failure report, which ends the text, may take several lines (the error's
            // line of source and its marker).
            const size_t first = err.find("Failed to generate: ");
            ASSERT_NE(first, std::string::npos) << err;
            const size_t second = err.find("Failed to generate: ", first + 1);
            ASSERT_NE(second, std::string::npos) << err;
            const std::string report = err.substr(second);
            ASSERT_EQ(err.substr(first, report.size()), report) << err;
            const size_t first_end = first + report.size();
            // Each run prints the program, then its failure: the text ends with the same run
            // twice.
            const std::string last_run = err.substr(first_end);
            EXPECT_NE(last_run.find(line), std::string::npos) << err;
            ASSERT_GE(first_end, last_run.size()) << err;
            EXPECT_EQ(err.substr(first_end - last_run.size(), last_run.size()), last_run) << err;
        }
    }
}

// Memory that runs out ends the run with a message and exit code 1.
TEST_F(CycletTest, OutOfMemory) {
#ifdef VESK_TEST_ADDRESS_SANITIZER
    GTEST_SKIP()
        << "AddressSanitizer ends the process at a failed allocation (scripts/install-check.sh "
           "checks the Release build)";
#endif
    // A valid, empty program: its lines alone take more than 256 MiB.
    WriteFile("lines.wgsl", std::string(32 << 20, '\n'));
    test::RunOptions limited;
    limited.address_space_limit = 256 << 20;
    for (const char* loop : {"load", "writer"}) {
        SCOPED_TRACE(loop);
        const Outcome outcome = RunProgram(
            VESK_CYCLET_PATH, {"--loop", loop, "--loop-count", "1", "lines.wgsl"}, limited);
        EXPECT_OUTCOME(outcome, "", "vesk-cyclet: out of memory\n", 1);
    }
}

TEST_F(CycletTest, SpirvAssembly) {
    // Assembled with numeric ids kept, then handed to the SPIR-V reader, whose validation
    // rejects a module without an entry point.
    WriteFile("ok.spvasm", "OpCapability Shader\nOpMemoryModel Logical GLSL450\n");
    EXPECT_OUTCOME(Run({"--loop", "ir-gen", "ok.spvasm"}), "\n\n",
                   "error: line:0: No OpEntryPoint instruction was found. This is only allowed "
                   "if the Linkage capability is being used.\n",
                   1);

    WriteFile("bad.spvasm", "OpCapability Shader\nOpMemoryModel Logical GLSL450\nOpBogus\n");
    const Outcome outcome = Run({"--loop", "ir-gen", "bad.spvasm"});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("3:1: ", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.exit_code, 1);

    // An entry point whose name WGSL cannot spell is rejected by the reader.
    WriteFile("main1.spvasm",
              "OpCapability Shader\nOpMemoryModel Logical GLSL450\n"
              "OpEntryPoint GLCompute %1 \"main-1\"\nOpExecutionMode %1 LocalSize 1 1 1\n"
              "%2 = OpTypeVoid\n%3 = OpTypeFunction %2\n%1 = OpFunction %2 None %3\n"
              "%4 = OpLabel\nOpReturn\nOpFunctionEnd\n");
    const Outcome named = Run({"--loop", "ir-gen", "--format", "none", "main1.spvasm"});
    EXPECT_EQ(named.err, "error: entry point name is not a valid WGSL identifier: main-1\n");
    EXPECT_EQ(named.exit_code, 1);
}

// The default command line (the load loop, SPIR-V out) on assembly text of each size by 4: the
// loop assembles the text once and parses its words, so every valid file loads and is written.
TEST_F(CycletTest, SpirvAssemblyInTheLoadLoop) {
    std::string text =
        "OpCapability Shader\nOpMemoryModel Logical GLSL450\n"
        "OpEntryPoint GLCompute %1 \"main\"\nOpExecutionMode %1 LocalSize 1 1 1\n"
        "%2 = OpTypeVoid\n%3 = OpTypeFunction %2\n%1 = OpFunction %2 None %3\n"
        "%4 = OpLabel\nOpReturn\nOpFunctionEnd\n";
    for (size_t remainder = 0; remainder < 4; ++remainder) {
        while (text.size() % 4 != remainder) {
            text += '\n';
        }
        SCOPED_TRACE(text.size());
        WriteFile("m.spvasm", text);
        EXPECT_OUTCOME(Run({"m.spvasm"}), "", "", 0);
        EXPECT_OUTCOME(Run({"--loop-count", "3", "--format", "wgsl", "m.spvasm"}), "", "", 0);
    }

    // Text that does not assemble: the assembler's message, once, from the load loop.
    WriteFile("bad.spvasm", "OpCapability Shader\nOpBogus\n");
    const Outcome bad = Run({"bad.spvasm"});
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.rfind("2:1: ", 0), 0u) << bad.err;
    EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << bad.err;
    EXPECT_EQ(bad.exit_code, 1);
}

}  // namespace
}  // namespace vesk::cmd
