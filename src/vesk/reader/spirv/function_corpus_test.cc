// Copyright 2026 The vesk Authors
//
// The control-flow analysis of every function of the SPIR-V corpus modules.

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/ice_test_helper.h"

namespace vesk::reader::spirv {
namespace {

const std::string& SpirvCorpusDir() {
    static const std::string dir = std::string(VESK_CORPUS_DIR) + "/../spirv";
    return dir;
}

std::vector<std::string> SpirvCorpusFiles() {
    std::vector<std::string> files;
    if (DIR* dir = opendir(SpirvCorpusDir().c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".spv") {
                files.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint32_t> ReadWords(const std::string& name) {
    std::ifstream in(SpirvCorpusDir() + "/" + name, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(words.size() * 4),
              reinterpret_cast<char*>(words.data()));
    return words;
}

// The analysis passes run over every function of the real shaders, in the sanitizer build
// too. A module that uses what the emitter does not translate (pointers loaded from memory, for
// one) fails with a message and stops there, as a parse would.
TEST(SpirvFunctionCorpusTest, EveryFunctionIsAnalysed) {
    // Only the internal module is built here, not the module-level declarations and their
    // names, so a name that the analyses register can be empty; no other internal error may
    // occur.
    ::vesk::test::ExpectedIces expected_ices;
    const auto files = SpirvCorpusFiles();
    ASSERT_GT(files.size(), 200u);
    size_t functions = 0;
    std::vector<std::string> failures;
    for (const auto& name : files) {
        SCOPED_TRACE(name);
        ParserImpl parser(ReadWords(name));
        ASSERT_TRUE(parser.BuildInternalModule()) << parser.error();
        for (const auto& function : *parser.module()) {
            if (function.begin() == function.end()) {
                continue;
            }
            FunctionEmitter fe(&parser, function);
            fe.RegisterBlocks();
            const bool ok = fe.TerminatorsAreValid() && fe.RegisterMerges() &&
                            (fe.ComputeBlockOrder(), fe.CheckHeaderOrder()) &&
                            fe.LabelControlFlowConstructs() && fe.FindSwitchCaseHeads() &&
                            fe.ClassifyCFGEdges() && fe.FindIfClauseHeads() &&
                            fe.RegisterSpecialBuiltins() && fe.RegisterLocalDefinitions();
            if (!ok) {
                EXPECT_FALSE(parser.error().empty());
                failures.push_back(name + ": " + parser.error());
                break;
            }
            fe.FindValuesNeedingNamedOrHoistedDefinition();
            functions++;
        }
    }
    EXPECT_GT(functions, files.size());
    // A pointer loaded from a buffer address, and the texel pointer of an image atomic.
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "bufferdeviceaddress__cube.vert.spv: pointer defined in function "
                            "from unknown opcode: %20 = OpLoad %6 %19",
                            "oit__geometry.frag.spv: pointer defined in function from unknown "
                            "opcode: %42 = OpImageTexelPointer %41 %30 %39 %17",
                        }));
    for (const std::string& message : expected_ices.Take()) {
        EXPECT_EQ(message, "VESK_ASSERT(Symbol, !name.empty())");
    }
}

}  // namespace
}  // namespace vesk::reader::spirv
