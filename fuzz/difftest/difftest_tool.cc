// Copyright 2026 The vesk Authors
//
// vesk_difftest_tool: the compiled half of the differential tester (fuzz/difftest/).
//
//   vesk_difftest_tool spirv-no-robustness IN.wgsl OUT.spv
//       the SPIR-V writer's output with the Robustness transform switched off
//   vesk_difftest_tool hlsl-lengths IN.wgsl OUT.hlsl
//       the HLSL writer's output with the lengths of the run-time sized arrays at bindings 0
//       and 1 read from a uniform buffer at binding 30 (words 0 and 1, in bytes), since
//       glslang's GetDimensions of a ByteAddressBuffer counts words where HLSL counts bytes
//   vesk_difftest_tool all IN.wgsl DIR
//       every translation of the tester in one process (a sanitizer build starts slowly):
//       DIR/a.spv (the SPIR-V writer's defaults), DIR/b.spv (no robustness), DIR/c.hlsl (as
//       hlsl-lengths), DIR/d.wgsl (the WGSL writer), DIR/e.spv (d.wgsl read back and written
//       as SPIR-V), DIR/f.spv (a.spv through the SPIR-V reader and the SPIR-V writer); a
//       step that fails leaves its file out and writes its messages into DIR/NAME.err
//   vesk_difftest_tool run JOBS
//       runs the compute shaders that the file JOBS lists on the Vulkan device, each line
//       being one of
//         JOB NAME SPIRV_PATH ENTRY GROUPS
//         BUF s|u BINDING WORD...      (a storage or uniform buffer of the job before it)
//         END
//       and prints for every job one line: "NAME OK" and the words of the buffer at
//       binding 0 after the run, or "NAME ERR" and what failed.
//
// Exit codes: 0 on success (a job that fails is still printed as ERR); 1 when a translation
// fails, its messages on stderr; 2 for a wrong command line; 77 for `run` when no device is
// there, outside CI.

#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vesk/cmd/ice_reporter.h"
#include "vesk/cmd/read_file.h"
#include "vesk/cmd/write_file.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/vulkan_runner_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk {
namespace {

using writer::spirv::test::RunnerBuffer;
using writer::spirv::test::VulkanRunner;

/// Translates the WGSL file `in` into `out` with one of the two writer setups.
int Translate(const std::string& mode, const std::string& in, const std::string& out) {
    std::vector<uint8_t> bytes;
    if (!cmd::ReadFile(in, &bytes)) {
        return 1;
    }
    Source::File file(in, std::string(bytes.begin(), bytes.end()));
    Program program = reader::wgsl::Parse(&file);
    if (!program.IsValid()) {
        std::cerr << program.Diagnostics().Str() << "\n";
        return 1;
    }
    if (mode == "spirv-no-robustness") {
        writer::spirv::Options options;
        options.disable_robustness = true;
        auto result = writer::spirv::Generate(&program, options);
        if (!result.success) {
            std::cerr << result.error << "\n";
            return 1;
        }
        return cmd::WriteFile(out, result.spirv.data(), result.spirv.size() * sizeof(uint32_t)) ? 0
                                                                                                : 1;
    }
    writer::hlsl::Options options;
    options.array_length_from_uniform.sizes_buffer_binding = BindingPoint{0, 30};
    options.array_length_from_uniform.size_index_by_binding = {{BindingPoint{0, 0}, 0},
                                                               {BindingPoint{0, 1}, 1}};
    auto result = writer::hlsl::Generate(&program, options);
    if (!result.success) {
        std::cerr << result.error << "\n";
        return 1;
    }
    return cmd::WriteFile(out, result.hlsl.data(), result.hlsl.size()) ? 0 : 1;
}

/// Writes `text` to `path`.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

/// Writes the SPIR-V of `program` with `options` to `dir`/`name`, or its errors to
/// `dir`/`name`.err.
/// @returns the words, empty on failure
std::vector<uint32_t> SpirvStep(const Program& program,
                                const writer::spirv::Options& options,
                                const std::string& dir,
                                const std::string& name) {
    if (!program.IsValid()) {
        WriteText(dir + "/" + name + ".err", program.Diagnostics().Str());
        return {};
    }
    auto result = writer::spirv::Generate(&program, options);
    if (!result.success) {
        WriteText(dir + "/" + name + ".err", result.error);
        return {};
    }
    cmd::WriteFile(dir + "/" + name, result.spirv.data(), result.spirv.size() * sizeof(uint32_t));
    return result.spirv;
}

int All(const std::string& in, const std::string& dir) {
    std::vector<uint8_t> bytes;
    if (!cmd::ReadFile(in, &bytes)) {
        return 1;
    }
    Source::File file(in, std::string(bytes.begin(), bytes.end()));
    Program program = reader::wgsl::Parse(&file);
    if (!program.IsValid()) {
        WriteText(dir + "/p.err", program.Diagnostics().Str());
        return 0;
    }
    std::vector<uint32_t> a = SpirvStep(program, {}, dir, "a.spv");
    writer::spirv::Options no_robustness;
    no_robustness.disable_robustness = true;
    SpirvStep(program, no_robustness, dir, "b.spv");
    {
        writer::hlsl::Options options;
        options.array_length_from_uniform.sizes_buffer_binding = BindingPoint{0, 30};
        options.array_length_from_uniform.size_index_by_binding = {{BindingPoint{0, 0}, 0},
                                                                   {BindingPoint{0, 1}, 1}};
        auto result = writer::hlsl::Generate(&program, options);
        WriteText(dir + (result.success ? "/c.hlsl" : "/c.hlsl.err"),
                  result.success ? result.hlsl : result.error);
    }
    {
        auto result = writer::wgsl::Generate(&program, {});
        if (!result.success) {
            WriteText(dir + "/d.wgsl.err", result.error);
        } else {
            WriteText(dir + "/d.wgsl", result.wgsl);
            Source::File again(dir + "/d.wgsl", result.wgsl);
            Program reread = reader::wgsl::Parse(&again);
            SpirvStep(reread, {}, dir, "e.spv");
        }
    }
    if (!a.empty()) {
        Program read = reader::spirv::Parse(a, {});
        SpirvStep(read, {}, dir, "f.spv");
    }
    return 0;
}

/// One dispatch of a job file.
struct Job {
    std::string name;
    std::string spirv_path;
    std::string entry;
    uint32_t groups = 1;
    std::vector<RunnerBuffer> buffers;
};

/// Runs `job` and prints its line.
void RunJob(Job& job) {
    std::vector<uint32_t> spirv;
    if (!cmd::ReadFile(job.spirv_path, &spirv)) {
        std::cout << job.name << " ERR cannot read " << job.spirv_path << "\n";
        return;
    }
    const std::string failure = VulkanRunner::Get().Run(spirv, job.entry, job.buffers, job.groups);
    if (!failure.empty()) {
        std::string one_line = failure;
        for (char& c : one_line) {
            c = c == '\n' ? ' ' : c;
        }
        std::cout << job.name << " ERR " << one_line << "\n";
        return;
    }
    std::cout << job.name << " OK";
    for (const RunnerBuffer& b : job.buffers) {
        if (b.binding == 0) {
            for (uint32_t w : b.words) {
                std::cout << " " << w;
            }
        }
    }
    std::cout << "\n" << std::flush;
}

int RunJobs(const std::string& path) {
    VulkanRunner& runner = VulkanRunner::Get();
    if (!runner.Available()) {
        std::cerr << "no Vulkan device: " << runner.Description() << "\n";
        return writer::spirv::test::RunningInCI() ? 1 : 77;
    }
    std::ifstream in(path);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return 2;
    }
    std::string line;
    Job job;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "JOB") {
            job = Job{};
            words >> job.name >> job.spirv_path >> job.entry >> job.groups;
        } else if (tag == "BUF") {
            std::string kind;
            RunnerBuffer b;
            words >> kind >> b.binding;
            b.kind = kind == "u" ? RunnerBuffer::Kind::kUniform : RunnerBuffer::Kind::kStorage;
            uint32_t w = 0;
            while (words >> w) {
                b.words.push_back(w);
            }
            job.buffers.push_back(std::move(b));
        } else if (tag == "END") {
            RunJob(job);
        }
    }
    return 0;
}

int Main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "spirv-no-robustness" || mode == "hlsl-lengths") && argc == 4) {
        return Translate(mode, argv[2], argv[3]);
    }
    if (mode == "all" && argc == 4) {
        return All(argv[2], argv[3]);
    }
    if (mode == "run" && argc == 3) {
        return RunJobs(argv[2]);
    }
    std::cerr << "usage: vesk_difftest_tool spirv-no-robustness|hlsl-lengths IN.wgsl OUT\n"
                 "       vesk_difftest_tool run JOBS\n";
    return 2;
}

}  // namespace
}  // namespace vesk

int main(int argc, char** argv) {
    vesk::SetIceReporter(vesk::cmd::IceReporter);
    return vesk::Main(argc, argv);
}
