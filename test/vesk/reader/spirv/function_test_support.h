// Copyright 2026 The vesk Authors
//
// The function emitter's test fixture. A test writes the body of the function "main" in SPIR-V
// assembly with numeric ids, and these names for the fixture's own declarations:
//
//     %void %bool %int %voidfn     types
//     %c %d                        private variables of type bool (pointer type %ptr_bool)
//     %ptr_fn_int                  pointer to i32 in Function memory
//     %s %x %y                     private variables of type i32 (pointer type %ptr_int)
//     %int_1 %int_2                i32 constants
//     %main                        the function, a GLCompute entry point with LocalSize 1 1 1
//
// The fixture gives its own ids numbers above every numeric id of the body.
//
// The module is assembled (SPIR-V 1.3, numeric ids kept) and the parser runs without the
// SPIRV-Tools validator, so modules that the validator would reject reach the emitter's own
// checks. Either the whole parse runs (ParseAll), or the module-level steps run and a test
// makes an emitter for "main" and drives its passes (BuildModule, Emitter).

#ifndef SRC_VESK_READER_SPIRV_FUNCTION_TEST_SUPPORT_H_
#define SRC_VESK_READER_SPIRV_FUNCTION_TEST_SUPPORT_H_

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_impl_test_support.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv::test {

/// @param body the body of "main": its blocks, from the first OpLabel to the last terminator
/// @param extra_functions assembly of further functions, after "main"
/// @returns the whole module text, the fixture's names replaced by numeric ids
std::string FixtureModule(const std::string& body, const std::string& extra_functions = "");

/// @param wgsl WGSL text
/// @returns the text without the lines that hold a `/* @offset(n) */` comment
std::string WithoutOffsetComments(const std::string& wgsl);

/// Reads a module through the whole SPIR-V reader, as the tool does (validator included), and
/// writes the program as WGSL. A valid result must re-read, resolve and write back to the same
/// text, less the structure members' offset comments; a mismatch is a test failure.
/// @param text SPIR-V assembly with numeric ids
/// @returns the WGSL text, or "<invalid> " and the program's diagnostics
std::string ReadAndWrite(const std::string& text);

/// The fixture of the function emitter's tests.
class FunctionEmitterTestBase {
  public:
    /// Assembles the module and runs every step of a parse except the validator.
    /// @param text the whole module
    /// @returns true when the parse succeeded
    bool ParseAll(const std::string& text) {
        parser_ = std::make_unique<ParserImpl>(Assemble(text));
        if (!parser_->CheckTypeSizes()) {
            return false;
        }
        if (!parser_->BuildInternalModule()) {
            return false;
        }
        return parser_->ParseInternalModule();
    }

    /// Assembles the module, runs every step of a parse except the validator, finishes the
    /// module as the reader does (resolving it and running the clean-up transforms), and writes
    /// it as WGSL.
    /// @param text the whole module
    /// @returns the WGSL text; "<failed> " and the parser's error; or "<invalid> " and the
    /// program's diagnostics
    std::string ReadWithoutValidation(const std::string& text) {
        if (!ParseAll(text)) {
            return "<failed> " + error();
        }
        const Program program = FinishTranslatedModule(std::move(parser_->builder()), Options{});
        if (!program.IsValid()) {
            return "<invalid> " + program.Diagnostics().Str();
        }
        const auto written = writer::wgsl::Generate(&program, {});
        return written.success ? written.wgsl : "<writer error> " + written.error;
    }

    /// Assembles the module and runs the module-level steps of a parse, without the validator
    /// and without translating the functions.
    /// @param text the whole module
    /// @returns true when the steps succeeded
    bool BuildModule(const std::string& text) {
        parser_ = std::make_unique<ParserImpl>(Assemble(text));
        if (!parser_->CheckTypeSizes() || !parser_->BuildInternalModule()) {
            return false;
        }
        parser_->RegisterLineNumbers();
        return parser_->ParseModuleDeclarations();
    }

    /// @param id a function's result id; 0 for the first function of the module
    /// @returns the function, or null
    const spvtools::opt::Function* FindFunction(uint32_t id = 0) {
        if (parser_ == nullptr || parser_->module() == nullptr) {
            return nullptr;
        }
        for (const auto& function : *parser_->module()) {
            if (id == 0 || function.result_id() == id) {
                return &function;
            }
        }
        return nullptr;
    }

    /// Makes an emitter for a function of the built module, with no entry-point record.
    /// @param id the function's result id; 0 for the first function
    /// @returns the emitter
    FunctionEmitter& Emitter(uint32_t id = 0) {
        const auto* function = FindFunction(id);
        EXPECT_NE(function, nullptr);
        emitter_ = std::make_unique<FunctionEmitter>(parser_.get(), *function);
        return *emitter_;
    }

    /// Builds the fixture module of `body` and runs the control-flow passes on "main".
    /// @param body the body of "main"
    /// @returns true when every pass succeeded
    bool AnalyseBody(const std::string& body) {
        if (!BuildModule(FixtureModule(body))) {
            ADD_FAILURE() << "module-level steps failed: " << parser_->error();
            return false;
        }
        auto& fe = Emitter();
        fe.RegisterBlocks();
        return fe.TerminatorsAreValid() && fe.RegisterMerges() &&
               (fe.ComputeBlockOrder(), fe.CheckHeaderOrder()) && fe.LabelControlFlowConstructs() &&
               fe.FindSwitchCaseHeads() && fe.ClassifyCFGEdges() && fe.FindIfClauseHeads();
    }

    /// @returns the parser
    ParserImpl& parser() { return *parser_; }
    /// @returns the parser's error text
    std::string error() const { return parser_ ? parser_->error() : ""; }
    /// @returns the emitter made last
    FunctionEmitter& emitter() { return *emitter_; }

  private:
    std::unique_ptr<ParserImpl> parser_;
    std::unique_ptr<FunctionEmitter> emitter_;
};

}  // namespace vesk::reader::spirv::test

#endif  // SRC_VESK_READER_SPIRV_FUNCTION_TEST_SUPPORT_H_
