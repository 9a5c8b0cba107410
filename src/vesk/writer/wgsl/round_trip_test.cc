// Copyright 2026 The vesk Authors
//
// Every program of the shared corpus that loads as a valid program is written, read and
// resolved again, and written again: both programs must be valid and both texts identical.
// The same programs also take the way through SPIR-V: written as SPIR-V, read back, and written
// as WGSL, whose text must read back as a valid program.

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::writer::wgsl {
namespace {

std::vector<std::string> CorpusFiles() {
    return utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
}

std::string ReadFile(const std::string& name) {
    return utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name);
}

/// @returns true when programs built from a builder are resolved
bool ResolverIsWired() {
    Source::File file("probe.wgsl", "const a = 1;");
    Program program = reader::wgsl::Parse(&file);
    return program.Sem().Module() != nullptr;
}

/// The corpus files that do not load as valid programs: one uses an extension that does not
/// exist, the others `@interpolate(flat, either)`, whose sampling the resolver does not know.
std::set<std::string> ExpectedLoadFailures() {
    std::set<std::string> failures{"primitivePicking__fragmentForwardRendering.wgsl"};
    if (ResolverIsWired()) {
        failures.insert({"a-buffer__opaque.wgsl", "a-buffer__translucent.wgsl",
                         "cornell__rasterizer.full.wgsl", "generateMipmap__generateMipmap.wgsl",
                         "generateMipmap__texturedGeometry.wgsl"});
    }
    return failures;
}

TEST(WgslRoundTripTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GE(files.size(), 70u);
    std::set<std::string> load_failures;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        Source::File file(name, ReadFile(name));
        Program program = reader::wgsl::Parse(&file);
        if (!program.IsValid()) {
            load_failures.insert(name);
            continue;
        }
        const Result first = Generate(&program, Options{});
        ASSERT_TRUE(first.success) << first.error;

        Source::File written("written.wgsl", first.wgsl);
        Program reread = reader::wgsl::Parse(&written);
        ASSERT_TRUE(reread.IsValid()) << reread.Diagnostics().Str() << "\n" << first.wgsl;
        const Result second = Generate(&reread, Options{});
        ASSERT_TRUE(second.success) << second.error;
        EXPECT_EQ(first.wgsl, second.wgsl);
    }
    EXPECT_EQ(load_failures, ExpectedLoadFailures());
}

TEST(WgslRoundTripTest, CorpusThroughSpirv) {
    VESK_REQUIRE_CORPUS();
    size_t through = 0;
    for (const std::string& name : CorpusFiles()) {
        SCOPED_TRACE(name);
        Source::File file(name, ReadFile(name));
        Program program = reader::wgsl::Parse(&file);
        if (!program.IsValid()) {
            continue;
        }
        // Programs that the SPIR-V writer refuses (overrides, external textures) have no way
        // through SPIR-V.
        const spirv::Result words = spirv::Generate(&program, spirv::Options{});
        if (!words.success) {
            continue;
        }
        Program read = reader::spirv::Parse(words.spirv, reader::spirv::Options{});
        ASSERT_TRUE(read.IsValid()) << read.Diagnostics().Str();
        const Result written = Generate(&read, Options{});
        ASSERT_TRUE(written.success) << written.error;
        Source::File written_file("written.wgsl", written.wgsl);
        Program reread = reader::wgsl::Parse(&written_file);
        EXPECT_TRUE(reread.IsValid()) << reread.Diagnostics().Str() << "\n" << written.wgsl;
        through++;
    }
    EXPECT_GE(through, 55u);
}

}  // namespace
}  // namespace vesk::writer::wgsl
