// Copyright 2026 The vesk Authors
//
// The control-flow analysis of every function of the SPIR-V corpus modules.

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/reader/spirv/corpus_test_support.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/utils/ice_test_support.h"

namespace vesk::reader::spirv {
namespace {

using test::ReadSpirvCorpusModule;
using test::SpirvCorpusDir;
using test::SpirvCorpusFiles;

// The analysis passes run over every function of the real shaders, in the sanitizer build
// too. A module that uses what the emitter does not translate (pointers loaded from memory, for
// one) fails with a message and stops there, as a parse would.
TEST(SpirvFunctionCorpusTest, EveryFunctionIsAnalysed) {
    VESK_REQUIRE_CORPUS();
    // No internal error may occur; any that is raised is recorded and fails the test.
    ::vesk::test::ExpectedIces ices;
    const auto files = SpirvCorpusFiles();
    ASSERT_GT(files.size(), 200u);
    size_t functions = 0;
    std::vector<std::string> failures;
    for (const auto& name : files) {
        SCOPED_TRACE(name);
        ParserImpl parser(ReadSpirvCorpusModule(name));
        ASSERT_TRUE(parser.BuildInternalModule()) << parser.error();
        // The module-level steps that the function analyses build on: the names of the
        // module's objects, the entry points and their workgroup size. Nothing is emitted.
        ASSERT_TRUE(parser.RegisterLineNumbers() && parser.ClassifyExtInstImports() &&
                    parser.RegisterDebugNames() && parser.FindWorkgroupSizeBuiltin() &&
                    parser.CollectEntryPoints())
            << parser.error();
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
    EXPECT_EQ(ices.Take(), std::vector<std::string>{});
    EXPECT_GT(functions, files.size());
    // A pointer loaded from a buffer address, and the texel pointer of an image atomic.
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "bufferdeviceaddress__cube.vert.spv: pointer defined in function "
                            "from unknown opcode: %20 = OpLoad %6 %19",
                            "oit__geometry.frag.spv: pointer defined in function from unknown "
                            "opcode: %42 = OpImageTexelPointer %41 %30 %39 %17",
                        }));
}

}  // namespace
}  // namespace vesk::reader::spirv
