// Copyright 2026 The vesk Authors
//
// Translations of the WGSL and SPIR-V corpora run on several threads at once must give what the
// same translations give on one thread. The tables of builtins, overloads and reserved names are
// shared by every thread of the process, and each thread keeps its own cache of chosen
// overloads, filled in the order in which that thread meets them: neither may change an
// output.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::writer {
namespace {

/// WGSL to SPIR-V, HLSL or WGSL, or SPIR-V to WGSL
enum class Target { kSpirv, kHlsl, kWgsl, kSpirvToWgsl };

/// One translation: a corpus file to one output language.
struct Job {
    const std::pair<std::string, std::string>* input = nullptr;
    Target target = Target::kSpirv;
};

/// @returns the output of `job`, prefixed with what failed when the translation failed, so that
/// two translations compare equal only when they succeed alike and write the same bytes
std::string Translate(const Job& job) {
    if (job.target == Target::kSpirvToWgsl) {
        const std::string& bytes = job.input->second;
        std::vector<uint32_t> words(bytes.size() / sizeof(uint32_t));
        std::memcpy(words.data(), bytes.data(), words.size() * sizeof(uint32_t));
        Program program = reader::spirv::Parse(words, reader::spirv::Options{});
        if (!program.IsValid()) {
            return "invalid program\n" + program.Diagnostics().Str();
        }
        auto result = wgsl::Generate(&program, wgsl::Options{});
        return result.success ? result.wgsl : "wgsl failed: " + result.error;
    }
    Source::File file(job.input->first, job.input->second);
    Program program = reader::wgsl::Parse(&file);
    if (!program.IsValid()) {
        return "invalid program\n" + program.Diagnostics().Str();
    }
    switch (job.target) {
        case Target::kSpirv: {
            auto result = spirv::Generate(&program, spirv::Options{});
            if (!result.success) {
                return "spirv failed: " + result.error;
            }
            std::string bytes(result.spirv.size() * sizeof(uint32_t), '\0');
            std::memcpy(bytes.data(), result.spirv.data(), bytes.size());
            return bytes;
        }
        case Target::kHlsl: {
            auto result = hlsl::Generate(&program, hlsl::Options{});
            return result.success ? result.hlsl : "hlsl failed: " + result.error;
        }
        case Target::kWgsl:
        case Target::kSpirvToWgsl: {
            auto result = wgsl::Generate(&program, wgsl::Options{});
            return result.success ? result.wgsl : "wgsl failed: " + result.error;
        }
    }
    return "unknown target";
}

TEST(ConcurrentCompileTest, OutputsMatchTheSingleThreadedOnes) {
    VESK_REQUIRE_CORPUS();
    const auto corpus = utils::CorpusFilesWithText(VESK_CORPUS_DIR, ".wgsl");
    ASSERT_GE(corpus.size(), 40u) << "corpus not found at " << VESK_CORPUS_DIR;
    const auto spirv_corpus =
        utils::CorpusFilesWithText(std::string(VESK_CORPUS_DIR) + "/../spirv", ".spv");
    ASSERT_GE(spirv_corpus.size(), 100u) << "SPIR-V corpus not found";

    // Every fifth WGSL file and every sixtieth SPIR-V module keep the test quick under the
    // sanitizers and still mix compute, vertex and fragment programs, textures, atomics and
    // overrides.
    std::vector<Job> jobs;
    for (size_t i = 0; i < corpus.size(); i += 5) {
        for (Target target : {Target::kSpirv, Target::kHlsl, Target::kWgsl}) {
            jobs.push_back({&corpus[i], target});
        }
    }
    for (size_t i = 0; i < spirv_corpus.size(); i += 60) {
        jobs.push_back({&spirv_corpus[i], Target::kSpirvToWgsl});
    }

    // The threads run first, released together, so that they also race for the first use of
    // every table made on demand (when this test runs alone). Each walks the jobs from its own
    // starting point, so each thread's overload cache fills in another order.
    constexpr size_t kThreads = 4;
    std::vector<std::vector<std::string>> outputs(kThreads, std::vector<std::string>(jobs.size()));
    std::atomic<size_t> waiting{kThreads};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            waiting--;
            while (waiting.load() != 0) {
                std::this_thread::yield();
            }
            const size_t start = t * jobs.size() / kThreads;
            for (size_t k = 0; k < jobs.size(); k++) {
                const size_t j = (start + k) % jobs.size();
                outputs[t][j] = Translate(jobs[j]);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    size_t translated = 0;
    for (size_t j = 0; j < jobs.size(); j++) {
        const std::string expected = Translate(jobs[j]);
        translated += expected.rfind("invalid program", 0) != 0;
        for (size_t t = 0; t < kThreads; t++) {
            // Printing both outputs of a mismatch would flood the log: name it only.
            EXPECT_TRUE(outputs[t][j] == expected)
                << jobs[j].input->first << " to target " << static_cast<int>(jobs[j].target)
                << " differs on thread " << t;
        }
    }
    // Nearly every program of the corpus is valid; a handful of failures here would mean that
    // the comparison checks little.
    EXPECT_GE(translated, jobs.size() * 3 / 4);
}

}  // namespace
}  // namespace vesk::writer
