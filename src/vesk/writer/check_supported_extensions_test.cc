// Copyright 2026 The vesk Authors

#include "vesk/writer/check_supported_extensions.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"

namespace vesk::writer {
namespace {

/// The extensions that the SPIR-V and HLSL writers support.
const utils::Vector<builtin::Extension, 5> kWriterExtensions{
    builtin::Extension::kQuorvaneDisableUniformityAnalysis,
    builtin::Extension::kQuorvaneExperimentalDp4A,
    builtin::Extension::kQuorvaneExperimentalFullPtrParameters,
    builtin::Extension::kQuorvaneExperimentalPushConstant,
    builtin::Extension::kF16,
};

// Owns the parsed source and program, so that the module and the diagnostics' file pointers stay
// usable for the rest of a test.
class CheckSupportedExtensionsTest : public testing::Test {
  protected:
    // The reference points into program_, so it holds only until the next call, which replaces
    // both the file and the program.
    const ast::Module& Parse(const std::string& text) {
        file_ = std::make_unique<Source::File>("test.wgsl", text);
        program_ = std::make_unique<Program>(reader::wgsl::Parse(file_.get()));
        return program_->AST();
    }

    // Declared before program_ so that it is destroyed after the program that was parsed from it.
    std::unique_ptr<Source::File> file_;
    std::unique_ptr<Program> program_;
    diag::List diags_;
};

TEST_F(CheckSupportedExtensionsTest, SupportedExtensionsPass) {
    // A module without enable directives passes even with no supported extensions.
    EXPECT_TRUE(CheckSupportedExtensions("HLSL", Parse("const a = 1;"), diags_, utils::Empty));
    EXPECT_TRUE(CheckSupportedExtensions("HLSL", Parse("enable f16;"), diags_,
                                         utils::Vector{builtin::Extension::kF16}));
    // Covers both calls above, since they share diags_.
    EXPECT_TRUE(diags_.IsEmpty());
}

// The unsupported extension is enabled twice, yet one error is expected, at the first place.
TEST_F(CheckSupportedExtensionsTest, FirstUnsupportedExtensionIsReported) {
    const ast::Module& module = Parse(
        "enable f16, quorvane_internal_relaxed_uniform_layout;\n"
        "enable quorvane_internal_relaxed_uniform_layout;\n");
    EXPECT_FALSE(CheckSupportedExtensions("HLSL", module, diags_, kWriterExtensions));
    ASSERT_EQ(diags_.Count(), 1u);
    EXPECT_EQ(diags_.ErrorCount(), 1u);
    const diag::Diagnostic& d = diags_[0];
    EXPECT_EQ(d.severity, diag::Severity::kError);
    EXPECT_EQ(d.system, diag::System::Writer);
    EXPECT_EQ(d.message,
              "HLSL backend does not support extension 'quorvane_internal_relaxed_uniform_layout'");
    EXPECT_EQ(d.source.range.begin.line, 1u);
    // `enable f16, ` takes up 12 columns, so the extension's name starts at column 13.
    EXPECT_EQ(d.source.range.begin.column, 13u);
    EXPECT_EQ(d.source.file, file_.get());
}

}  // namespace
}  // namespace vesk::writer
