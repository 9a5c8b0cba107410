// Copyright 2026 The vesk Authors
//
// Every program of the shared corpus is read with reader::wgsl::Parse, which also resolves it,
// and its complete list of diagnostics is compared: apart from the few files listed below, each
// must give a valid program without a single diagnostic.

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::reader::wgsl {
namespace {

std::vector<std::string> CorpusFiles() {
    return utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
}

std::string ReadCorpusFile(const std::string& name) {
    return utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name);
}

/// @returns the error and note for the interpolation sampling `either` at `line`:`column`
std::string EitherSampling(const std::string& position) {
    return position + " error: unresolved interpolation sampling 'either'\n" + position +
           " note: Did you mean 'center'?\nPossible values: 'center', 'centroid', 'sample'\n";
}

/// The corpus files that do not give valid programs, with their complete diagnostics: one
/// enables an extension that does not exist, the others use the interpolation sampling
/// `either`, which is not supported.
const std::map<std::string, std::string>& InvalidFiles() {
    static const std::map<std::string, std::string> files{
        {"primitivePicking__fragmentForwardRendering.wgsl",
         "1:8 error: expected extension\n"
         "Possible values: 'quorvane_disable_uniformity_analysis', "
         "'quorvane_experimental_dp4a', 'quorvane_experimental_full_ptr_parameters', "
         "'quorvane_experimental_push_constant', 'quorvane_internal_relaxed_uniform_layout', "
         "'f16'\n"},
        {"a-buffer__opaque.wgsl", EitherSampling("9:35")},
        {"a-buffer__translucent.wgsl", EitherSampling("34:35")},
        {"cornell__rasterizer.full.wgsl", EitherSampling("174:22")},
        {"generateMipmap__generateMipmap.wgsl", EitherSampling("12:35")},
        {"generateMipmap__texturedGeometry.wgsl", EitherSampling("10:35")},
    };
    return files;
}

/// @returns every diagnostic of `program`, one "line:column severity: message" line each
std::string Diagnostics(const Program& program) {
    std::string out;
    for (const diag::Diagnostic& d : program.Diagnostics()) {
        out += std::to_string(d.source.range.begin.line) + ":" +
               std::to_string(d.source.range.begin.column) + " " + diag::SeverityName(d.severity) +
               ": " + d.message + "\n";
    }
    return out;
}

TEST(WgslCorpusResolveTest, EveryFileGivesExactlyItsDiagnostics) {
    VESK_REQUIRE_CORPUS();
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GE(files.size(), 70u);
    size_t invalid_seen = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        Source::File file(name, ReadCorpusFile(name));
        Program program = Parse(&file);
        auto invalid = InvalidFiles().find(name);
        if (invalid != InvalidFiles().end()) {
            invalid_seen++;
            EXPECT_FALSE(program.IsValid());
            EXPECT_EQ(Diagnostics(program), invalid->second);
            continue;
        }
        EXPECT_TRUE(program.IsValid());
        EXPECT_EQ(Diagnostics(program), "");
    }
    EXPECT_EQ(invalid_seen, InvalidFiles().size());
}

}  // namespace
}  // namespace vesk::reader::wgsl
