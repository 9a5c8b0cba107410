// Copyright 2026 The vesk Authors
//
// A library call during which an internal error is reported fails, with the internal-error
// diagnostic in its result, whether a reporter is installed or not. The library installs none:
// these tests take away the test binary's own reporter for the length of each call.

#include "vesk/program_ice.h"

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vesk/ast/module.h"
#include "vesk/clone_context.h"
#include "vesk/inspector/inspector.h"
#include "vesk/ir/from_program.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk {
namespace {

using ::testing::HasSubstr;

// The severity prefix and message that InjectIceIntoNextScope() yields once the diagnostics are
// turned into text.
constexpr const char* kInjected = "internal compiler error: injected internal error";

// A valid program with one resource and one entry point; InspectorQuery relies on there being
// exactly one.
constexpr const char* kShader = R"(
@group(0) @binding(0) var<storage, read_write> buffer : array<u32, 4>;

@compute @workgroup_size(1)
fn main() {
  buffer[1] = buffer[0] + 1u;
}
)";

/// Removes the installed reporter while it lives and puts it back afterwards.
class NoIceReporter {
  public:
    // saved_ is initialized before the body runs, so the old reporter is read before it is
    // cleared.
    NoIceReporter() : saved_(GetIceReporter()) { SetIceReporter(nullptr); }
    ~NoIceReporter() { SetIceReporter(saved_); }
    // A copy would restore the reporter a second time, perhaps after another one had been
    // installed.
    NoIceReporter(const NoIceReporter&) = delete;
    NoIceReporter& operator=(const NoIceReporter&) = delete;

  private:
    const IceReporter saved_;
};

/// The calls of the library that report success or failure, each on kShader. Each returns the
/// text of the call's failure, or nothing when it succeeded. `inject` makes an internal error
/// be reported as the call starts.
struct Call {
    const char* name;
    std::optional<std::string> (*run)(bool inject);
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const Call& call, std::ostream* out) {
    *out << call.name;
}

/// @returns the failure text of an invalid program, or nothing for a valid one
std::optional<std::string> Failure(const Program& program) {
    if (program.IsValid()) {
        return std::nullopt;
    }
    return program.Diagnostics().Str();
}

// Serves the writers' result structs, which carry success and error. A Program argument still goes
// to the overload above, because a non-template function wins over an equally good template.
template <typename RESULT>
std::optional<std::string> Failure(const RESULT& result) {
    if (result.success) {
        return std::nullopt;
    }
    return result.error;
}

// Used for setup, before an injection is armed, so a failure here points at the test's own input.
// The program is made from the address of file, so callers declare file first and it outlives the
// program.
Program ParseShader(const Source::File& file) {
    Program program = reader::wgsl::Parse(&file);
    EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    return program;
}

std::optional<std::string> WgslParse(bool inject) {
    Source::File file("test.wgsl", kShader);
    NoIceReporter no_reporter;
    if (inject) {
        InjectIceIntoNextScope();
    }
    return Failure(reader::wgsl::Parse(&file));
}

std::optional<std::string> SpirvParse(bool inject) {
    Source::File file("test.wgsl", kShader);
    Program program = ParseShader(file);
    const writer::spirv::Result words = writer::spirv::Generate(&program, {});
    EXPECT_TRUE(words.success) << words.error;
    // The setup above also goes through library calls. Arming the injection before them would let
    // one of them take the error meant for the call under test.
    NoIceReporter no_reporter;
    if (inject) {
        InjectIceIntoNextScope();
    }
    return Failure(reader::spirv::Parse(words.spirv, {}));
}

// Shared by the writers that take kShader with default options. RESULT and OPTIONS are deduced
// from the signature of generate, and the result goes to the matching Failure() overload.
template <typename RESULT, typename OPTIONS>
std::optional<std::string> Write(bool inject, RESULT (*generate)(const Program*, const OPTIONS&)) {
    Source::File file("test.wgsl", kShader);
    Program program = ParseShader(file);
    NoIceReporter no_reporter;
    if (inject) {
        InjectIceIntoNextScope();
    }
    return Failure(generate(&program, OPTIONS{}));
}

std::optional<std::string> SpirvWrite(bool inject) {
    return Write(inject, &writer::spirv::Generate);
}
std::optional<std::string> SpirvWriteThroughIr(bool inject) {
    // An empty entry point is used instead of kShader because this path goes through the IR, which
    // accepts few programs.
    Source::File file("test.wgsl", "@compute @workgroup_size(1) fn main() {}");
    Program program = ParseShader(file);
    writer::spirv::Options options;
    options.generate_through_ir = true;
    NoIceReporter no_reporter;
    if (inject) {
        InjectIceIntoNextScope();
    }
    return Failure(writer::spirv::Generate(&program, options));
}
std::optional<std::string> WgslWrite(bool inject) {
    return Write(inject, &writer::wgsl::Generate);
}
std::optional<std::string> HlslWrite(bool inject) {
    return Write(inject, &writer::hlsl::Generate);
}

std::optional<std::string> IrBuild(bool inject) {
    // The IR takes a narrow subset of programs.
    Source::File file("test.wgsl", "@compute @workgroup_size(1) fn main() {}");
    Program program = ParseShader(file);
    NoIceReporter no_reporter;
    if (inject) {
        InjectIceIntoNextScope();
    }
    // This result holds either a module or failure text and is tested as a boolean, so the
    // Failure() helpers do not fit it.
    auto module = ir::FromProgram(&program);
    if (module) {
        return std::nullopt;
    }
    return module.Failure();
}

std::optional<std::string> ManagerRun(bool inject) {
    Source::File file("test.wgsl", kShader);
    Program program = ParseShader(file);
    transform::Manager manager;
    // The transform only clones its input, so a failed run can be put down to the injected error.
    manager.Add<transform::test::FnTransform>([](const Program* src, const transform::DataMap&,
                                                 transform::DataMap&) -> std::optional<Program> {
        ProgramBuilder b;
        CloneContext ctx(&b, src);
        ctx.Clone();
        return Program(std::move(b));
    });
    NoIceReporter no_reporter;
    if (inject) {
        InjectIceIntoNextScope();
    }
    return Failure(manager.Run(&program).program);
}

std::optional<std::string> InspectorQuery(bool inject) {
    Source::File file("test.wgsl", kShader);
    Program program = ParseShader(file);
    // Constructed before the injection is armed, so that the query meets it.
    inspector::Inspector inspector(&program);
    NoIceReporter no_reporter;
    if (inject) {
        InjectIceIntoNextScope();
    }
    const size_t count = inspector.GetEntryPoints().size();
    // Expected in both modes: the injected error does not keep the query from answering, it only
    // shows in Error().
    EXPECT_EQ(count, 1u);
    if (inspector.Error().empty()) {
        return std::nullopt;
    }
    return inspector.Error();
}

class EntryPointIceTest : public testing::TestWithParam<Call> {};

// The baseline for the next test: without an injection each call succeeds, so a failure there
// comes from the injected error.
TEST_P(EntryPointIceTest, SucceedsWithoutInternalError) {
    const std::optional<std::string> failure = GetParam().run(false);
    // The message is evaluated only if the expectation fails, that is, when failure has a value to
    // dereference.
    EXPECT_FALSE(failure.has_value()) << *failure;
}

TEST_P(EntryPointIceTest, InternalErrorWithoutReporterFails) {
    const std::optional<std::string> failure = GetParam().run(true);
    ASSERT_TRUE(failure.has_value());
    EXPECT_THAT(*failure, HasSubstr(kInjected));
    EXPECT_THAT(*failure, HasSubstr("vesk/utils/ice.cc:"));
    // Reported once, however many scopes were open.
    EXPECT_EQ(failure->find(kInjected), failure->rfind(kInjected)) << *failure;
}

INSTANTIATE_TEST_SUITE_P(Calls,
                         EntryPointIceTest,
                         testing::Values(Call{"WgslParse", &WgslParse},
                                         Call{"SpirvParse", &SpirvParse},
                                         Call{"SpirvWrite", &SpirvWrite},
                                         Call{"SpirvWriteThroughIr", &SpirvWriteThroughIr},
                                         Call{"WgslWrite", &WgslWrite},
                                         Call{"HlslWrite", &HlslWrite},
                                         Call{"IrBuild", &IrBuild},
                                         Call{"ManagerRun", &ManagerRun},
                                         Call{"InspectorQuery", &InspectorQuery}),
                         [](const testing::TestParamInfo<Call>& info) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits and underscores.
                             return std::string(info.param.name);
                         });

/// A transform that breaks an invariant deep inside a run, then returns a valid program.
std::optional<Program> AssertingCopy(const Program* src,
                                     const transform::DataMap&,
                                     transform::DataMap&) {
    ProgramBuilder b;
    CloneContext ctx(&b, src);
    ctx.Clone();
    // Fails whenever the source declares something, as kShader does. With no reporter, or with one
    // that returns, execution goes on, so the copy is still returned as though nothing had
    // happened.
    VESK_ASSERT(Transform, b.AST().GlobalDeclarations().IsEmpty());
    return Program(std::move(b));
}

TEST(ProgramIceTest, FailedAssertInsideATransformFailsTheRun) {
    Source::File file("test.wgsl", kShader);
    Program program = ParseShader(file);
    transform::Manager manager;
    manager.Add<transform::test::FnTransform>(&AssertingCopy);
    transform::Output output;
    {
        // The block puts the test binary's reporter back before the assertions run, while output,
        // declared outside, keeps the result.
        NoIceReporter no_reporter;
        output = manager.Run(&program);
    }
    ASSERT_FALSE(output.program.IsValid());
    const diag::List& diagnostics = output.program.Diagnostics();
    // The transform put no error of its own into the program, so the one entry is the failed
    // assertion.
    ASSERT_EQ(diagnostics.Count(), 1u);
    EXPECT_EQ(diagnostics[0].severity, diag::Severity::kInternalCompilerError);
    EXPECT_EQ(diagnostics[0].system, diag::System::Transform);
    EXPECT_EQ(diagnostics[0].message,
              "VESK_ASSERT(Transform, b.AST().GlobalDeclarations().IsEmpty())");
    // The location is that of the VESK_ASSERT line in this file, not a place in the shader.
    ASSERT_NE(diagnostics[0].source.file, nullptr);
    EXPECT_EQ(diagnostics[0].source.file->path, "vesk/program_ice_test.cc");
}

/// Counts the reports, and returns.
int reports = 0;
void CountReports(const diag::List&) {
    reports++;
}

TEST(ProgramIceTest, InternalErrorWithAReporterThatReturnsFails) {
    Source::File file("test.wgsl", kShader);
    Program program = ParseShader(file);
    transform::Manager manager;
    manager.Add<transform::test::FnTransform>(&AssertingCopy);
    // The counter is a global, so it keeps its value between tests and repeated runs.
    reports = 0;
    transform::Output output;
    {
        NoIceReporter no_reporter;
        // Installed after no_reporter, whose destructor puts the test binary's reporter back in
        // place of this one.
        SetIceReporter(&CountReports);
        output = manager.Run(&program);
    }
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(output.program.IsValid());
    EXPECT_THAT(output.program.Diagnostics().Str(),
                HasSubstr("internal compiler error: VESK_ASSERT(Transform"));
}

// A program that is already invalid keeps its own errors and gains the internal errors it does
// not hold yet; one it holds is not repeated.
TEST(ProgramIceTest, InvalidProgramGainsTheInternalErrorsItLacks) {
    // The two rounds differ only in where the internal error is recorded: in the builder's own
    // diagnostics, or in a list that dies with the transform. In the latter case the returned
    // program knows nothing of it, and the run has to supply it.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held by the program" : "reported elsewhere");
        Source::File file("test.wgsl", kShader);
        Program program = ParseShader(file);
        transform::Manager manager;
        manager.Add<transform::test::FnTransform>(
            [held](const Program* src, const transform::DataMap&,
                   transform::DataMap&) -> std::optional<Program> {
                ProgramBuilder b;
                CloneContext ctx(&b, src);
                ctx.Clone();
                diag::List elsewhere;
                VESK_INTERNAL_ERROR(Transform, held ? b.Diagnostics() : elsewhere)
                    << "broken invariant";
                // The user error makes the program invalid in both rounds, so each one starts from
                // a program that has already failed.
                b.Diagnostics().AddError(diag::System::Transform, "user error");
                return Program(std::move(b));
            });
        transform::Output output;
        {
            NoIceReporter no_reporter;
            output = manager.Run(&program);
        }
        ASSERT_FALSE(output.program.IsValid());
        const std::string text = output.program.Diagnostics().Str();
        EXPECT_THAT(text, HasSubstr("error: user error"));
        const std::string ice = "internal compiler error: broken invariant";
        EXPECT_THAT(text, HasSubstr(ice));
        EXPECT_EQ(text.find(ice), text.rfind(ice)) << text;
    }
}

TEST(ProgramIceTest, InternalErrorWhileParsingSkipsResolving) {
    // The body returns a float literal from a function of type i32, so resolving it would add a
    // type error and the count of 1 below would not hold.
    Source::File file("test.wgsl", "fn f() -> i32 { return 1.5; }");
    Program failed;
    {
        NoIceReporter no_reporter;
        InjectIceIntoNextScope();
        failed = reader::wgsl::Parse(&file);
    }
    ASSERT_FALSE(failed.IsValid());
    const std::string text = failed.Diagnostics().Str();
    EXPECT_THAT(text, HasSubstr(kInjected));
    // The tree was made while an invariant was broken: it is not resolved.
    EXPECT_EQ(failed.Diagnostics().Count(), 1u) << text;
}

}  // namespace
}  // namespace vesk
