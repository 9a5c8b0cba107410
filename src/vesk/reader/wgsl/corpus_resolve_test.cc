// Copyright 2026 The vesk Authors
//
// Every program of the shared corpus is read and resolved: apart from the few files listed
// below, each must give a valid program without a single diagnostic.

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/resolver/validator_test_helper.h"

namespace vesk::reader::wgsl {
namespace {

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    if (DIR* dir = opendir(VESK_CORPUS_DIR)) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 5 && name.substr(name.size() - 5) == ".wgsl") {
                files.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadCorpusFile(const std::string& name) {
    std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The corpus files that do not give valid programs, with a piece of their first error: one
/// enables an extension that does not exist, the others use the interpolation sampling
/// `either`, which is not supported.
const std::map<std::string, std::string>& InvalidFiles() {
    static const std::map<std::string, std::string> files{
        {"primitivePicking__fragmentForwardRendering.wgsl", "expected extension"},
        {"a-buffer__opaque.wgsl", "'either'"},
        {"a-buffer__translucent.wgsl", "'either'"},
        {"cornell__rasterizer.full.wgsl", "'either'"},
        {"generateMipmap__generateMipmap.wgsl", "'either'"},
        {"generateMipmap__texturedGeometry.wgsl", "'either'"},
    };
    return files;
}

TEST(WgslCorpusResolveTest, EveryFileResolvesAsExpected) {
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GE(files.size(), 70u);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        auto result = resolver::test::Validate(ReadCorpusFile(name));
        auto invalid = InvalidFiles().find(name);
        if (invalid != InvalidFiles().end()) {
            EXPECT_FALSE(result.valid);
            ASSERT_FALSE(result.diagnostics.empty());
            EXPECT_EQ(result.diagnostics[0].severity, "error");
            EXPECT_NE(result.diagnostics[0].message.find(invalid->second), std::string::npos)
                << result.diagnostics[0].message;
            continue;
        }
        EXPECT_TRUE(result.valid);
        EXPECT_TRUE(result.diagnostics.empty()) << testing::PrintToString(result.diagnostics);
    }
}

}  // namespace
}  // namespace vesk::reader::wgsl
