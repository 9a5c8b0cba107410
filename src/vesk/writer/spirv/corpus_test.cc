// Copyright 2026 The vesk Authors
//
// The SPIR-V writer over real programs: every program of the shared WGSL corpus, and every
// module of the shared SPIR-V corpus that the SPIR-V reader turns into a program, is written
// with the options the command-line tool builds and validates for Vulkan 1.1. The only
// failures allowed are programs that declare `override`.

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/ast/module.h"
#include "vesk/ast/override.h"
#include "vesk/cmd/writer_options.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/test_support.h"

namespace vesk::writer::spirv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kOverrideError =
    "override-expressions should have been removed with the SubstituteOverride transform";

const std::string kWgslDir = VESK_CORPUS_DIR;
const std::string kSpirvDir = std::string(VESK_CORPUS_DIR) + "/../spirv";

std::vector<std::string> FilesEndingIn(const std::string& dir, const std::string& ending) {
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            std::string name = entry->d_name;
            if (name.size() > ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
                files.push_back(name.substr(0, name.size() - ending.size()));
            }
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// @returns the first line of the first error of `program`
std::string FirstError(const Program& program) {
    for (const diag::Diagnostic& d : program.Diagnostics()) {
        if (diag::IsError(d.severity)) {
            return d.message.substr(0, d.message.find('\n'));
        }
    }
    return "<no error>";
}

bool DeclaresOverride(const Program& program) {
    for (const ast::Variable* var : program.AST().GlobalVariables()) {
        if (var->Is<ast::Override>()) {
            return true;
        }
    }
    return false;
}

class SpirvWriterCorpusTest : public ::testing::Test, public test::SpirvTestBase {
  protected:
    /// Writes the valid `program` as the tool does and checks the outcome: a module that
    /// validates, or the override error for a program that declares `override`.
    /// @returns true when the program failed on `override`
    bool WriteAndCheck(const std::string& name, const Program& program) {
        SCOPED_TRACE(name);
        auto bindings = cmd::GenerateExternalTextureBindings(&program);
        EXPECT_TRUE(bindings) << bindings.Failure();
        if (!bindings) {
            return false;
        }
        Options options;
        options.external_texture_options.bindings_map = std::move(bindings.Get());
        Result result = Generate(&program, options);
        EXPECT_THAT(ices.Take(), IsEmpty());
        if (DeclaresOverride(program)) {
            EXPECT_FALSE(result.success);
            EXPECT_THAT(result.error, HasSubstr(kOverrideError));
            return true;
        }
        EXPECT_TRUE(result.success) << result.error;
        if (result.success) {
            EXPECT_EQ(Validate(result.spirv), "") << Disassemble(result.spirv);
        }
        return false;
    }
};

TEST_F(SpirvWriterCorpusTest, WgslPrograms) {
    VESK_REQUIRE_CORPUS();
    const std::vector<std::string> names = FilesEndingIn(kWgslDir, ".wgsl");
    ASSERT_EQ(names.size(), 74u) << "corpus not found in " << kWgslDir;
    std::vector<std::string> not_loaded;
    std::vector<std::string> overrides;
    size_t written = 0;
    for (const std::string& name : names) {
        Program program = Parse(ReadBytes(kWgslDir + "/" + name + ".wgsl"));
        if (!program.IsValid()) {
            not_loaded.push_back(name);
            std::cout << "does not load: " << name << ": " << FirstError(program) << "\n";
            continue;
        }
        if (WriteAndCheck(name, program)) {
            overrides.push_back(name);
        } else {
            written++;
        }
    }
    EXPECT_THAT(overrides,
                ElementsAre("cornell__radiosity.full", "cornell__raytracer.full",
                            "cornell__tonemapper.full",
                            "deferredRendering__fragmentGBuffersDebugView", "gameOfLife__compute",
                            "samplerParameters__texturedSquare", "shadowMapping__fragment"));
    // One program enables the primitive_index extension, five use
    // `@interpolate(flat, either)`.
    EXPECT_THAT(not_loaded,
                ElementsAre("a-buffer__opaque", "a-buffer__translucent", "cornell__rasterizer.full",
                            "generateMipmap__generateMipmap", "generateMipmap__texturedGeometry",
                            "primitivePicking__fragmentForwardRendering"));
    EXPECT_EQ(written, names.size() - 13u);
    std::cout << "written and valid: " << written << " of " << names.size() << "\n";
}

std::vector<uint32_t> WordsOf(const std::string& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    std::copy_n(bytes.data(), words.size() * 4, reinterpret_cast<char*>(words.data()));
    return words;
}

// The modules the reader refuses with the default options, each with the first line of its
// error (the table the reader's corpus test pins).
const std::map<std::string, std::string>& RefusedModules() {
    static const std::map<std::string, std::string> modules = {
#include "vesk/reader/spirv/refused_corpus_modules.inl"
    };
    return modules;
}

// Modules the reader refuses (they use what WGSL lacks, or what the reader does not translate
// yet) are the pinned ones, with their errors; every program it makes must write and validate.
TEST_F(SpirvWriterCorpusTest, SpirvRoundTrip) {
    VESK_REQUIRE_CORPUS();
    const std::vector<std::string> names = FilesEndingIn(kSpirvDir, ".spv");
    ASSERT_EQ(names.size(), 293u) << "corpus not found in " << kSpirvDir;
    std::map<std::string, std::string> refused;
    std::vector<std::string> overrides;
    size_t written = 0;
    for (const std::string& name : names) {
        Program program = reader::spirv::Parse(WordsOf(ReadBytes(kSpirvDir + "/" + name + ".spv")),
                                               reader::spirv::Options{});
        // Internal errors of the reader show as its refusal; the writer's must not occur.
        ices.Take();
        if (!program.IsValid()) {
            refused[name + ".spv"] = FirstError(program);
            continue;
        }
        if (WriteAndCheck(name, program)) {
            overrides.push_back(name);
        } else {
            written++;
        }
    }
    EXPECT_EQ(refused, RefusedModules());
    // Specialization constants become `override` declarations.
    EXPECT_THAT(overrides,
                ElementsAre("computeheadless__headless.comp", "graphicspipelinelibrary__uber.frag",
                            "hdr__gbuffer.vert", "pbribl__genbrdflut.frag",
                            "pbrtexture__genbrdflut.frag", "subpasses__gbuffer.frag"));
    EXPECT_EQ(written, 149u);
    std::cout << "written and valid: " << written << ", override: " << overrides.size()
              << ", refused by the reader: " << refused.size() << " of " << names.size() << "\n";
}

}  // namespace
}  // namespace vesk::writer::spirv
