// Copyright 2026 The vesk Authors
//
// The SPIR-V writer's IR path over every valid program of the shared WGSL corpus. It writes few
// of them; each of the others must fail cleanly: with the IR lowering's error, or with the one
// writer error that names what the IR path does not write yet. Never an internal error, never
// words with a failure, and whatever it does write validates.

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/test_support.h"

namespace vesk::writer::spirv {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

class SpirvWriterIrCorpusTest : public ::testing::Test, public test::SpirvTestBase {};

TEST_F(SpirvWriterIrCorpusTest, EveryProgramIsWrittenOrRefusedWithoutInternalErrors) {
    VESK_REQUIRE_CORPUS();
    const auto files = utils::CorpusFilesWithText(VESK_CORPUS_DIR, ".wgsl");
    ASSERT_GE(files.size(), 70u) << "corpus not found in " << VESK_CORPUS_DIR;
    size_t reached_generator = 0;
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        Source::File file(name, text);
        Program program = reader::wgsl::Parse(&file);
        if (!program.IsValid()) {
            continue;  // newer WGSL than this compiler reads; the reader's tests cover them
        }
        Options options;
        options.generate_through_ir = true;
        const Result result = Generate(&program, options);
        EXPECT_THAT(ices.Take(), IsEmpty());
        EXPECT_THAT(result.error, Not(HasSubstr("internal compiler error")));
        if (result.success) {
            reached_generator++;
            EXPECT_EQ(Validate(result.spirv), "");
            continue;
        }
        EXPECT_THAT(result.spirv, IsEmpty());
        if (result.error.rfind("IR converter: ", 0) == 0) {
            continue;
        }
        reached_generator++;
        EXPECT_THAT(
            result.error,
            StartsWith("error: the IR path of the SPIR-V writer does not write this yet: "));
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << "one error: " << result.error;
    }
    // The corpus holds programs that the IR lowers, so the generator itself is exercised.
    EXPECT_GT(reached_generator, 0u);
}

}  // namespace
}  // namespace vesk::writer::spirv
