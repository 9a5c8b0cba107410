// Copyright 2026 The vesk Authors
//
// The whole load of every shader of the shared WGSL corpus: through the vesk-cyclet executable,
// whose standard output, standard error and exit code are compared, and through the library,
// whose diagnostics and inspector results are compared.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/diag/formatter.h"
#include "vesk/inspector/inspector.h"
#include "vesk/ir/from_program.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_files.h"

namespace vesk::cmd {
namespace {

std::string Slurp(const std::string& path) {
    return utils::ReadCorpusText(path);
}

/// @returns the names of the corpus files, sorted
std::vector<std::string> CorpusFiles() {
    return utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
}

/// A corpus file read through the library, under the same path as the tool is given.
struct Loaded {
    std::unique_ptr<Source::File> file;
    std::unique_ptr<Program> program;
};

Loaded Load(const std::string& name) {
    Loaded loaded;
    const std::string path = std::string(VESK_CORPUS_DIR) + "/" + name;
    loaded.file = std::make_unique<Source::File>(path, Slurp(path));
    loaded.program = std::make_unique<Program>(reader::wgsl::Parse(loaded.file.get()));
    return loaded;
}

/// One expected diagnostic.
struct Expected {
    diag::Severity severity;
    size_t line;
    size_t column;
    std::string message;
};

/// The corpus files that the load rejects, with their diagnostics.
std::map<std::string, std::vector<Expected>> InvalidFiles() {
    std::map<std::string, std::vector<Expected>> files;
    files["primitivePicking__fragmentForwardRendering.wgsl"] = {
        {diag::Severity::kError, 1, 8,
         "expected extension\nPossible values: 'quorvane_disable_uniformity_analysis', "
         "'quorvane_experimental_dp4a', 'quorvane_experimental_full_ptr_parameters', "
         "'quorvane_experimental_push_constant', 'quorvane_internal_relaxed_uniform_layout', "
         "'f16'"},
    };
    const std::pair<const char*, size_t> either[] = {
        {"a-buffer__opaque.wgsl", 9},
        {"a-buffer__translucent.wgsl", 34},
        {"cornell__rasterizer.full.wgsl", 174},
        {"generateMipmap__generateMipmap.wgsl", 12},
        {"generateMipmap__texturedGeometry.wgsl", 10},
    };
    for (auto& [name, line] : either) {
        size_t column = line == 174 ? 22 : 35;
        files[name] = {
            {diag::Severity::kError, line, column, "unresolved interpolation sampling 'either'"},
            {diag::Severity::kNote, line, column,
             "Did you mean 'center'?\nPossible values: 'center', 'centroid', 'sample'"},
        };
    }
    return files;
}

/// What a run of the tool printed and returned.
struct Outcome {
    std::string out;
    std::string err;
    int exit_code = -1;
};

class CorpusToolTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "vesk_corpus_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }

    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    /// Runs `vesk-cyclet --format none --loop-count 1 <path>`.
    Outcome Run(const std::string& path) {
        const std::string out_path = root_ + "/stdout";
        const std::string err_path = root_ + "/stderr";
        std::vector<std::string> args{VESK_CYCLET_PATH, "--format", "none",
                                      "--loop-count",   "1",        path};
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
                _exit(125);
            }
            execv(argv[0], argv.data());
            _exit(126);
        }
        Outcome outcome;
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) {
            ADD_FAILURE() << "cannot run " << VESK_CYCLET_PATH;
            return outcome;
        }
        outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = Slurp(out_path);
        outcome.err = Slurp(err_path);
        return outcome;
    }

    std::string root_;
};

TEST_F(CorpusToolTest, WholeCorpus) {
    const auto names = CorpusFiles();
    ASSERT_EQ(names.size(), 74u);
    const auto invalid = InvalidFiles();
    size_t valid_count = 0;
    std::map<std::string, size_t> valid_stderr_kinds;
    for (auto& name : names) {
        SCOPED_TRACE(name);
        Loaded loaded = Load(name);
        const diag::List& list = loaded.program->Diagnostics();
        std::string expected_err;
        auto it = invalid.find(name);
        if (it == invalid.end()) {
            valid_count++;
            EXPECT_TRUE(list.IsEmpty()) << diag::Formatter().FormatToString(list);
            // The IR stage runs after a successful load; its failure is the only output.
            auto ir = ir::FromProgram(loaded.program.get());
            if (!ir) {
                expected_err = "Failed to build IR from program: " + ir.Failure() + "\n";
            }
            valid_stderr_kinds[expected_err]++;
        } else {
            EXPECT_FALSE(loaded.program->IsValid());
            const auto& expected = it->second;
            ASSERT_EQ(list.Count(), expected.size()) << diag::Formatter().FormatToString(list);
            for (size_t i = 0; i < expected.size(); i++) {
                EXPECT_EQ(list[i].severity, expected[i].severity) << i;
                EXPECT_EQ(list[i].source.range.begin.line, expected[i].line) << i;
                EXPECT_EQ(list[i].source.range.begin.column, expected[i].column) << i;
                EXPECT_EQ(list[i].message, expected[i].message) << i;
            }
            expected_err = diag::Formatter().FormatToString(list);
            // The formatted text names the file as typed on the command line.
            EXPECT_NE(expected_err.find(name + ":"), std::string::npos) << expected_err;
        }
        Outcome outcome = Run(loaded.file->path);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, expected_err);
        EXPECT_EQ(outcome.exit_code, 1);
    }
    EXPECT_EQ(valid_count, 68u);
    for (auto& [err, count] : valid_stderr_kinds) {
        std::cout << "[ corpus   ] " << count << " valid file(s) expect stderr \"" << err << "\"\n";
    }
}

TEST(CorpusInspectorTest, ComputeBoidsUpdateSprites) {
    Loaded loaded = Load("computeBoids__updateSprites.wgsl");
    ASSERT_TRUE(loaded.program->IsValid());
    inspector::Inspector inspector(loaded.program.get());

    auto entry_points = inspector.GetEntryPoints();
    ASSERT_EQ(entry_points.size(), 1u);
    const auto& ep = entry_points[0];
    EXPECT_EQ(ep.name, "main");
    EXPECT_EQ(ep.second_name, "main");
    EXPECT_EQ(ep.stage, inspector::PipelineStage::kCompute);
    ASSERT_TRUE(ep.workgroup_size.has_value());
    EXPECT_EQ(ep.workgroup_size->x, 64u);
    EXPECT_EQ(ep.workgroup_size->y, 1u);
    EXPECT_EQ(ep.workgroup_size->z, 1u);
    EXPECT_TRUE(ep.input_variables.empty());
    EXPECT_TRUE(ep.output_variables.empty());
    EXPECT_TRUE(ep.overrides.empty());
    EXPECT_FALSE(ep.reads_sample_mask);
    EXPECT_FALSE(ep.writes_sample_mask);
    EXPECT_FALSE(ep.reads_position);
    EXPECT_FALSE(ep.reads_front_facing);
    EXPECT_FALSE(ep.reads_sample_index);
    EXPECT_FALSE(ep.reads_num_workgroups);
    EXPECT_FALSE(ep.writes_frag_depth);

    using RT = inspector::ResourceBinding::ResourceType;
    struct Row {
        RT type;
        uint32_t group;
        uint32_t binding;
        uint64_t size;
        uint64_t size_without_padding;
    };
    const Row expected[] = {
        {RT::kUniformBuffer, 0, 0, 28, 28},
        {RT::kStorageBuffer, 0, 2, 16, 16},
        {RT::kReadOnlyStorageBuffer, 0, 1, 16, 16},
    };
    auto bindings = inspector.GetResourceBindings("main");
    ASSERT_EQ(bindings.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(bindings[i].resource_type, expected[i].type) << i;
        EXPECT_EQ(bindings[i].group, expected[i].group) << i;
        EXPECT_EQ(bindings[i].binding, expected[i].binding) << i;
        EXPECT_EQ(bindings[i].size, expected[i].size) << i;
        EXPECT_EQ(bindings[i].size_without_padding, expected[i].size_without_padding) << i;
    }
    EXPECT_EQ(inspector.Error(), "");
}

}  // namespace
}  // namespace vesk::cmd
