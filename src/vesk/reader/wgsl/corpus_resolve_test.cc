// Copyright 2026 The vesk Authors
//
// Every program of the shared corpus is read and resolved: apart from the few files listed
// below, each must give a valid program without a single diagnostic.

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <set>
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

/// The corpus files that do not give valid programs: one enables an extension that does not
/// exist, the others use the interpolation sampling `either`, which is not supported.
const std::set<std::string>& InvalidFiles() {
    static const std::set<std::string> files{
        "primitivePicking__fragmentForwardRendering.wgsl",
        "a-buffer__opaque.wgsl",
        "a-buffer__translucent.wgsl",
        "bitonicSort__bitonicDisplay.frag.wgsl",
        "cornell__rasterizer.full.wgsl",
        "generateMipmap__generateMipmap.wgsl",
        "generateMipmap__texturedGeometry.wgsl",
    };
    return files;
}

TEST(WgslCorpusResolveTest, EveryFileResolvesAsExpected) {
    VESK_SKIP_UNLESS_FUNCTIONS_RESOLVE();
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GE(files.size(), 70u);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        auto result = resolver::test::Validate(ReadCorpusFile(name));
        if (InvalidFiles().count(name)) {
            EXPECT_FALSE(result.valid);
            continue;
        }
        EXPECT_TRUE(result.valid);
        EXPECT_TRUE(result.diagnostics.empty()) << testing::PrintToString(result.diagnostics);
    }
}

}  // namespace
}  // namespace vesk::reader::wgsl
