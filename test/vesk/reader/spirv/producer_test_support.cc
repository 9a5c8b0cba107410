// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/producer_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include <unistd.h>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/corpus_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/reader/spirv/ssa_form_test_support.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/vulkan_runner_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv::test {

using writer::spirv::test::RunnerBuffer;
using writer::spirv::test::RunnerDraw;
using writer::spirv::test::VulkanRunner;

// Runs shaders on a Vulkan device and checks that a module still computes the same words after
// passing through the SPIR-V reader and the SPIR-V writer. ExpectReadBackComputes drives the
// compute rows: it assembles or compiles the source, runs each form as it stands, then translates
// it and runs the result on the same input. The drawing helpers give fragment tests the texels of
// a device run and the texels to expect. Results are compared as raw 32-bit words, so floats must
// match bit for bit.
const char* const kCoveringTriangle = R"(
#version 450
void main() {
  gl_Position = vec4(gl_VertexIndex == 1 ? 3.0 : -1.0, gl_VertexIndex == 2 ? 3.0 : -1.0, 0.5, 1.0);
}
)";

// Lays the texels out row by row with four words each, so channel c of pixel (x, y) is at 4 * (y *
// size + x) + c. With size 2, pixel (0, 1) starts at word 8. A colour without a value stands for
// four zero words.
std::vector<uint32_t> ExpectedTexels(Colour (*colour)(uint32_t x, uint32_t y), uint32_t size) {
    std::vector<uint32_t> texels;
    for (uint32_t y = 0; y < size; y++) {
        for (uint32_t x = 0; x < size; x++) {
            const Colour pixel = colour(x, y);
            for (uint32_t c = 0; c < 4; c++) {
                texels.push_back(pixel ? FloatBits((*pixel)[c]) : 0u);
            }
        }
    }
    return texels;
}

// The vertex shader's entry point must be called "main", while the fragment shader's name is read
// from its module. `resources` is a copy, so the caller's buffers stay as they were. A failed draw
// is recorded and gives an empty vector.
std::vector<uint32_t> DrawOnDevice(const std::vector<uint32_t>& fragment,
                                   const std::vector<uint32_t>& vertex,
                                   uint32_t size,
                                   std::vector<RunnerBuffer> resources) {
    RunnerDraw draw;
    draw.vertex_spirv = vertex;
    draw.vertex_entry = "main";
    draw.size = size;
    draw.attachments = {RunnerDraw::Component::kFloat};
    const std::string error =
        VulkanRunner::Get().Draw(fragment, FirstEntryPointName(fragment), resources, draw);
    // One attachment was asked for, so exactly one list of texels must come back before element 0
    // is read.
    if (!error.empty() || draw.texels.size() != 1) {
        ADD_FAILURE() << error;
        return {};
    }
    return draw.texels[0];
}

// Copies the bytes instead of converting the value: 1.0f gives 0x3f800000, and -0.0f differs from
// 0.0f.
uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

std::string Hex(const std::vector<uint32_t>& words) {
    std::stringstream out;
    out << std::hex;
    for (uint32_t w : words) {
        out << " 0x" << w;
    }
    return out.str();
}

// The static makes the shell lookup run once per process, however many rows ask.
bool HaveGlslang() {
    static const bool have = std::system("command -v glslangValidator >/dev/null 2>&1") == 0;
    return have;
}

// Works through temporary files that are removed on success and failure alike. `log` is written
// only when the compiler fails, and the result is then empty. `name` becomes part of a path in
// single quotes on a shell command line, so it must suit both.
std::vector<uint32_t> CompileWithGlslang(const std::string& name,
                                         bool hlsl,
                                         const std::string& source,
                                         std::string* log,
                                         const std::string& stage) {
    // The process id keeps concurrent runs of the suite (several build trees) apart.
    const std::string path = ::testing::TempDir() + "producer_" + std::to_string(getpid()) + "_" +
                             name + "." + (hlsl ? "hlsl" : stage);
    // The temporary stream closes at the end of this statement, which flushes the source to disk
    // before the compiler opens it.
    std::ofstream(path, std::ios::binary) << source;
    // The stage is given explicitly because the .hlsl extension does not tell it. HLSL also needs
    // its entry point named.
    const std::string command = std::string("glslangValidator -V -S ") + stage +
                                (hlsl ? " -D -e main '" : " '") + path + "' -o '" + path +
                                ".spv' > '" + path + ".log' 2>&1";
    const int status = std::system(command.c_str());
    std::vector<uint32_t> words;
    if (status == 0) {
        std::ifstream in(path + ".spv", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // Only whole words are kept: a file of 10 bytes would give 2 words.
        words.resize(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
    } else {
        std::ifstream in(path + ".log");
        std::stringstream text;
        text << in.rdbuf();
        *log = text.str();
    }
    std::remove(path.c_str());
    std::remove((path + ".spv").c_str());
    std::remove((path + ".log").c_str());
    return words;
}

// Validates against the Vulkan 1.1 rules as well as assembling. Messages of both steps are
// appended to `log`, and no test failure is recorded, so the caller has to check for an empty
// result.
std::vector<uint32_t> AssembleForVulkan(const std::string& source, std::string* log) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    tools.SetMessageConsumer(
        [&](spv_message_level_t, const char*, const spv_position_t& position, const char* message) {
            *log += std::to_string(position.line) + ": " + message + "\n";
        });
    std::vector<uint32_t> words;
    if (!tools.Assemble(source, &words) || !tools.Validate(words)) {
        return {};
    }
    return words;
}

std::string FirstEntryPointName(const std::vector<uint32_t>& words) {
    std::unique_ptr<spvtools::opt::IRContext> context =
        spvtools::BuildModule(SPV_ENV_UNIVERSAL_1_6, nullptr, words.data(), words.size());
    if (!context || context->module()->entry_points().empty()) {
        return "";
    }
    // The operands of OpEntryPoint are the execution model, the function id and then the name,
    // hence index 2.
    return context->module()->entry_points().begin()->GetInOperand(2).AsString();
}

// The runner works on `buffers` in place, so the storage buffer that starts as `before` holds the
// shader's output afterwards. An error gives an empty vector.
std::vector<uint32_t> RunComputeOnDevice(const std::vector<uint32_t>& words,
                                         const std::vector<uint32_t>& before) {
    std::vector<RunnerBuffer> buffers = {{RunnerBuffer::Kind::kStorage, 0, before}};
    const std::string error =
        VulkanRunner::Get().Run(words, FirstEntryPointName(words), buffers, 1);
    if (!error.empty()) {
        ADD_FAILURE() << error;
        return {};
    }
    return buffers[0].words;
}

// True when each opcode occurs somewhere in the module, in any order. An empty list is true for
// every module.
bool HasOpcodes(const std::vector<uint32_t>& words, const std::vector<spv::Op>& opcodes) {
    std::vector<bool> found(opcodes.size(), false);
    // Skips the five header words. An instruction's first word has its length in the high half and
    // its opcode in the low half: 0x00040015 is opcode 21 and four words long. A length of 0 ends
    // the walk, which could not advance otherwise.
    for (size_t i = 5; i < words.size() && (words[i] >> 16) != 0; i += words[i] >> 16) {
        for (size_t k = 0; k < opcodes.size(); k++) {
            found[k] = found[k] || static_cast<spv::Op>(words[i] & 0xffff) == opcodes[k];
        }
    }
    return std::find(found.begin(), found.end(), false) == found.end();
}

// Lets the test framework print a row by its name.
std::ostream& operator<<(std::ostream& out, const RoundTripRow& row) {
    return out << row.name;
}

namespace {

/// Checks the WGSL text of a program whose workgroup size is an override: the size must name
/// the override declared with `override_id`, and the text must read again.
void ExpectWorkgroupSizeOverride(const RoundTripRow& row, const std::string& wgsl) {
    // Captures the identifier used as the first dimension. For "@workgroup_size(wg, 1u, 1u)" and
    // override id 3, the text must also contain "@id(3) override wg : u32".
    const std::regex size(R"(@workgroup_size\((\w+), 1u, 1u\))");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(wgsl, match, size)) << wgsl;
    const std::string declaration =
        std::string("@id(") + row.override_id + ") override " + match[1].str() + " : u32";
    EXPECT_NE(wgsl.find(declaration), std::string::npos) << wgsl;
    Source::File file(std::string(row.name) + ".wgsl", wgsl);
    Program reread = reader::wgsl::Parse(&file);
    EXPECT_TRUE(reread.IsValid()) << reread.Diagnostics().Str() << "\n" << wgsl;
}

}  // namespace

// An assembly row is tested in one form. A GLSL or HLSL row is tested in three, all made from a
// single compilation, so the reader meets the same computation in different shapes.
void ExpectReadBackComputes(const RoundTripRow& row) {
    VESK_REQUIRE_VULKAN_DEVICE();
    struct Form {
        const char* name;
        std::vector<uint32_t> words;
    };
    std::vector<Form> forms;
    std::string messages;
    if (row.language == Language::kAssembly) {
        std::vector<uint32_t> words = AssembleForVulkan(row.source, &messages);
        ASSERT_FALSE(words.empty()) << "the module does not assemble or validate:\n" << messages;
        forms.push_back({"as assembled", std::move(words)});
    } else {
        if (!HaveGlslang()) {
            // A missing compiler fails the test in CI, where a skip could go unnoticed, and only
            // skips it elsewhere.
            if (writer::spirv::test::RunningInCI()) {
                FAIL() << "glslangValidator missing in CI";
            }
            GTEST_SKIP() << "glslangValidator not found";
        }
        std::string log;
        const std::vector<uint32_t> compiled =
            CompileWithGlslang(row.name, row.language == Language::kHlsl, row.source, &log);
        ASSERT_FALSE(compiled.empty()) << "glslangValidator failed:\n" << log;
        forms.push_back({"as compiled", compiled});
        forms.push_back({"in SSA form", SsaForm(compiled, &messages)});
        forms.push_back({"optimized", OptimizeForPerformance(compiled, &messages)});
    }
    bool shape_seen = false;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        ASSERT_FALSE(form.words.empty()) << messages;
        // Comes before the early exits below, so rows that expect a refusal or an override count
        // as well. One form with the shape is enough.
        shape_seen |= HasOpcodes(form.words, row.shape);
        // Running the untranslated module first tells a wrong expectation in the row apart from a
        // wrong translation.
        const std::vector<uint32_t> original = RunComputeOnDevice(form.words, row.before);
        EXPECT_EQ(original, row.after)
            << "the module itself:\n  got:" << Hex(original) << "\n  expected:" << Hex(row.after);

        Program program = Parse(form.words, Options{});
        // For a row with a refusal, an invalid program is the expected outcome, and its
        // diagnostics must contain the given text. There is nothing to write or run after that.
        if (row.refusal != nullptr) {
            EXPECT_FALSE(program.IsValid());
            EXPECT_NE(program.Diagnostics().Str().find(row.refusal), std::string::npos)
                << program.Diagnostics().Str();
            continue;
        }
        ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        const writer::wgsl::Result wgsl = writer::wgsl::Generate(&program, {});
        ASSERT_TRUE(wgsl.success) << wgsl.error;
        // Such rows are checked by their WGSL text alone and are not written back to SPIR-V.
        if (row.override_id != nullptr) {
            ExpectWorkgroupSizeOverride(row, wgsl.wgsl);
            continue;
        }
        writer::spirv::Result written = writer::spirv::Generate(&program, {});
        ASSERT_TRUE(written.success) << written.error << "\n" << wgsl.wgsl;
        // Starts again from `before`, so this run and the first one have the same input and the
        // same expected output.
        const std::vector<uint32_t> read_back = RunComputeOnDevice(written.spirv, row.before);
        EXPECT_EQ(read_back, row.after)
            << "read back:\n  got:" << Hex(read_back) << "\n  expected:" << Hex(row.after) << "\n"
            << wgsl.wgsl;
    }
    EXPECT_TRUE(shape_seen) << "no form of the module has the shape it is there for";
}

}  // namespace vesk::reader::spirv::test
