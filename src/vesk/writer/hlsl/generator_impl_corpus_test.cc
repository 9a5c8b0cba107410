// Copyright 2026 The vesk Authors
//
// Every valid program of the WGSL corpus is written as HLSL with the options that vesk-cyclet
// builds, and every entry point of the text is compiled with glslangValidator. Programs that
// declare an override are rejected by the writer; a few programs hold a construct of valid
// HLSL that glslang cannot parse, and are named below with that construct.

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/ast/module.h"
#include "vesk/ast/override.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/generator_impl_calls_test_support.h"
#ifdef VESK_CYCLET_PATH
#include "vesk/cmd/writer_options.h"
#include "vesk/utils/corpus_test_support.h"
#endif

namespace vesk::writer::hlsl {
namespace {

using ::testing::HasSubstr;

constexpr const char* kOverrideError =
    "override-expressions should have been removed with the SubstituteOverride transform";

/// Programs whose HLSL glslang cannot parse, with the construct that it rejects (a text the
/// output holds).
const std::map<std::string, std::string>& GlslangLimitations() {
    static const std::map<std::string, std::string> limitations = {
        // The zero-array cast «(T[N])0», from `var layers` without initialiser.
        {"a-buffer__composite.wgsl", "[12])0"},
    };
    return limitations;
}

TEST(HlslCorpusTest, EveryProgramIsWrittenAndCompiles) {
    VESK_REQUIRE_CORPUS();
#ifndef VESK_CYCLET_PATH
    GTEST_SKIP() << "needs the command-line tool's writer options";
#else
    const std::vector<std::string> files = utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
    ASSERT_GE(files.size(), 70u) << "corpus not found at " << VESK_CORPUS_DIR;

    transform::test::IceRecorder ices;
    size_t with_override = 0;
    struct CompileJob {
        std::string name;
        std::string hlsl;
        std::string entry;
        ast::PipelineStage stage;
        std::string failure;
    };
    std::vector<CompileJob> jobs;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        Source::File file(name, utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name));
        Program program = reader::wgsl::Parse(&file);
        if (!program.IsValid()) {
            continue;
        }
        auto bindings = cmd::GenerateExternalTextureBindings(&program);
        ASSERT_TRUE(bindings) << bindings.Failure();
        Options options;
        options.external_texture_options.bindings_map = bindings.Get();
        const Result result = Generate(&program, options);
        EXPECT_TRUE(ices.Take().empty());

        const bool has_override = std::any_of(
            program.AST().GlobalVariables().begin(), program.AST().GlobalVariables().end(),
            [](const ast::Variable* var) { return var->Is<ast::Override>(); });
        if (has_override) {
            with_override++;
            EXPECT_FALSE(result.success);
            EXPECT_THAT(result.error, HasSubstr(kOverrideError));
            continue;
        }
        ASSERT_TRUE(result.success) << result.error;
        for (const auto& [entry, stage] : result.entry_points) {
            jobs.push_back({name, result.hlsl, entry, stage, ""});
        }
    }

    // glslang runs dominate the test's time: compile on a few threads.
    if (test::HaveGlslang()) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; i++) {
            workers.emplace_back([&] {
                for (size_t j = next++; j < jobs.size(); j = next++) {
                    CompileJob& job = jobs[j];
                    job.failure = test::CompileFailure(job.hlsl, job.stage, job.entry,
                                                       job.name + "_" + job.entry);
                }
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
    size_t compiled = 0;
    for (const CompileJob& job : jobs) {
        if (!test::HaveGlslang()) {
            break;
        }
        SCOPED_TRACE(job.name + " " + job.entry);
        auto limitation = GlslangLimitations().find(job.name);
        if (limitation != GlslangLimitations().end()) {
            EXPECT_NE(job.failure, "") << "compiles now: drop " << job.name << " from the list";
            EXPECT_THAT(job.hlsl, HasSubstr(limitation->second));
        } else {
            EXPECT_EQ(job.failure, "") << job.hlsl;
            compiled++;
        }
    }
    EXPECT_EQ(with_override, 7u);
    if (test::HaveGlslang()) {
        // 83 entry points when this test was written; particles__particle,
        // cubemap__sampleCubemap, textRenderingMsdf__msdfText and wireframe__wireframe among
        // them compile only because names that HLSL reserves are renamed.
        EXPECT_GE(compiled, 83u);
    }
#endif
}

}  // namespace
}  // namespace vesk::writer::hlsl
