// Copyright 2026 The vesk Authors
//
// Tests of the uniformity analysis over families of programs: every builtin input value as the
// condition of a barrier or derivative, and every loop and assignment form against the plain
// `loop` or assignment it stands for. A form must get the verdict of its plain equivalent; both
// verdicts are also pinned, so that a fault shared by the form and its equivalent shows too.

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/module.h"
#include "vesk/program_builder.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/resolver/uniformity_analysis.h"
#include "vesk/resolver/validator_test_support.h"

namespace vesk::resolver {
namespace {

using test::Diag;
using test::Error;
using test::Note;
using test::Validate;
using test::Validated;

const char* const kBarrier = "'workgroupBarrier' must only be called from uniform control flow";
const char* const kDpdx = "'dpdx' must only be called from uniform control flow";
const char* const kControlFlow = "control flow depends on possibly non-uniform value";
const char* const kReadN =
    "reading from read_write storage buffer 'n' may result in a non-uniform value";

/// @returns "line:column" of the first occurrence of `needle` in `text` (plus `skip`
/// characters), or "" when absent
std::string PositionOf(const std::string& text, const std::string& needle, size_t skip = 0) {
    size_t offset = text.find(needle);
    if (offset == std::string::npos) {
        return "";
    }
    offset += skip;
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < offset; i++) {
        if (text[i] == '\n') {
            line++;
            line_start = i + 1;
        }
    }
    return std::to_string(line) + ":" + std::to_string(offset - line_start + 1);
}

// -- Builtin input values -----------------------------------------------------------------------

/// A builtin input value and how it is used as a condition.
struct BuiltinCase {
    /// The builtin's name
    const char* builtin;
    /// The stage that reads it: "compute" (under a barrier) or "fragment" (under a derivative)
    const char* stage;
    /// The type of the input
    const char* type;
    /// The condition, where `B` stands for the input
    const char* condition;
    /// True when the value is the same for every invocation of a workgroup
    bool uniform;
};

void PrintTo(const BuiltinCase& c, std::ostream* os) {
    *os << c.builtin;
}

/// @returns `text` with every `from` replaced by `to`
std::string Substitute(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

/// @returns the entry point of `c` with the input as a parameter (`as_member` false) or as the
/// only member of a structure parameter, its condition around a barrier (compute) or a
/// derivative (fragment)
std::string BuiltinProgram(const BuiltinCase& c, bool as_member) {
    const std::string name = c.builtin;
    const bool compute = c.stage == std::string("compute");
    std::string wgsl;
    std::string param;
    std::string use;
    if (as_member) {
        wgsl += "struct In {\n  @builtin(" + name + ") b : " + c.type + ",\n}\n";
        param = "i : In";
        use = "i.b";
    } else {
        param = "@builtin(" + name + ") b : " + c.type;
        use = "b";
    }
    wgsl += compute ? "@compute @workgroup_size(64)\n" : "@fragment\n";
    wgsl += "fn main(" + param + ") {\n";
    wgsl += "  if (" + Substitute(c.condition, "B", use) + ") {\n";
    wgsl += compute ? "    workgroupBarrier();\n" : "    _ = dpdx(1.0);\n";
    wgsl += "  }\n}\n";
    return wgsl;
}

using UniformityBuiltinTest = testing::TestWithParam<std::tuple<BuiltinCase, bool>>;

// Only the workgroup id and the number of workgroups are uniform, read directly or as a member.
TEST_P(UniformityBuiltinTest, AsCondition) {
    const BuiltinCase& c = std::get<0>(GetParam());
    const bool as_member = std::get<1>(GetParam());
    const std::string wgsl = BuiltinProgram(c, as_member);
    const Validated result = Validate(wgsl);
    if (c.uniform) {
        EXPECT_TRUE(result.valid) << wgsl;
        EXPECT_EQ(result.diagnostics, std::vector<Diag>{}) << wgsl;
        return;
    }
    const bool compute = c.stage == std::string("compute");
    const std::string cause = as_member ? "parameter 'i' of 'main' may be non-uniform"
                                        : "builtin 'b' of 'main' may be non-uniform";
    const std::vector<Diag> expected{
        Error(PositionOf(wgsl, compute ? "workgroupBarrier" : "dpdx"), compute ? kBarrier : kDpdx),
        Note(PositionOf(wgsl, "if"), kControlFlow), Note(PositionOf(wgsl, "if (", 4), cause)};
    EXPECT_FALSE(result.valid) << wgsl;
    EXPECT_EQ(result.diagnostics, expected) << wgsl;
}

const BuiltinCase kBarrierAndDerivativeBuiltins[] = {
    {"position", "fragment", "vec4<f32>", "B.x > 0.5", false},
    {"front_facing", "fragment", "bool", "B", false},
    {"sample_index", "fragment", "u32", "B == 0u", false},
    {"sample_mask", "fragment", "u32", "B == 0u", false},
    {"local_invocation_id", "compute", "vec3<u32>", "B.x == 0u", false},
    {"local_invocation_index", "compute", "u32", "B == 0u", false},
    {"global_invocation_id", "compute", "vec3<u32>", "B.x == 0u", false},
    {"workgroup_id", "compute", "vec3<u32>", "B.x == 0u", true},
    {"num_workgroups", "compute", "vec3<u32>", "B.x == 0u", true},
};

INSTANTIATE_TEST_SUITE_P(Inputs,
                         UniformityBuiltinTest,
                         testing::Combine(testing::ValuesIn(kBarrierAndDerivativeBuiltins),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<UniformityBuiltinTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).builtin) +
                                    (std::get<1>(info.param) ? "_Member" : "_Parameter");
                         });

// A vertex shader may call neither a barrier nor a derivative, so the verdict on its inputs is
// read from what the analysis records for the entry point: a returned value that depends on a
// non-uniform input may be non-uniform.
TEST(UniformityVertexInputTest, ReturnedValue) {
    struct {
        const char* builtin;
        const char* returned;
        ReturnUniformity expected;
    } const cases[] = {
        {"vertex_index", "vec4<f32>(f32(b))", ReturnUniformity::kReturnMayBeNonUniform},
        {"instance_index", "vec4<f32>(f32(b))", ReturnUniformity::kReturnMayBeNonUniform},
        // The input unused: the returned value is as uniform as the control flow.
        {"vertex_index", "vec4<f32>(1.0)", ReturnUniformity::kReturnFollowsArguments},
    };
    for (const auto& c : cases) {
        const std::string wgsl = std::string("@vertex\nfn main(@builtin(") + c.builtin +
                                 ") b : u32) -> @builtin(position) vec4<f32> {\n  return " +
                                 c.returned + ";\n}\n";
        Source::File file("test.wgsl", wgsl);
        Program program = reader::wgsl::Parse(&file);
        ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();

        ProgramBuilder builder = ProgramBuilder::Wrap(&program);
        UniformityAnalysis analysis(&builder);
        ASSERT_TRUE(analysis.Build(program.AST().GlobalDeclarations()));
        ASSERT_EQ(program.AST().Functions().Length(), 1u);
        FunctionUniformityInfo* info = analysis.FunctionInfo(program.AST().Functions()[0]);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->return_uniformity, c.expected) << wgsl;
    }
}

// -- Loop forms ---------------------------------------------------------------------------------

/// A loop statement and the `loop` it stands for; BODY stands for the body's statements.
struct LoopForm {
    /// The name of the form
    const char* name;
    /// The loop
    const char* form;
    /// The equivalent `loop` statement
    const char* equivalent;
};

const LoopForm kLoopForms[] = {
    {"For", "for (;;) { BODY }", "loop { BODY }"},
    {"ForInit", "for (var k = 0u; ; ) { BODY }", "{ var k = 0u; loop { BODY } }"},
    {"ForCondition", "for (; i < 4u; ) { BODY }", "loop { if !(i < 4u) { break; } BODY }"},
    {"ForUpdate", "for (;; i++) { BODY }", "loop { BODY continuing { i++; } }"},
    {"ForInitCondition", "for (var k = 0u; k < 4u; ) { BODY }",
     "{ var k = 0u; loop { if !(k < 4u) { break; } BODY } }"},
    {"ForInitUpdate", "for (var k = 0u; ; k++) { BODY }",
     "{ var k = 0u; loop { BODY continuing { k++; } } }"},
    {"ForConditionUpdate", "for (; i < 4u; i++) { BODY }",
     "loop { if !(i < 4u) { break; } BODY continuing { i++; } }"},
    {"ForAllClauses", "for (var k = 0u; k < 4u; k++) { BODY }",
     "{ var k = 0u; loop { if !(k < 4u) { break; } BODY continuing { k++; } } }"},
    {"While", "while (i < 4u) { BODY }", "loop { if !(i < 4u) { break; } BODY }"},
    {"Loop", "loop { BODY }", "loop { BODY }"},
    {"LoopBreakIf", "loop { BODY continuing { i++; break if i >= 4u; } }",
     "loop { BODY continuing { i++; break if i >= 4u; } }"},
};

void PrintTo(const LoopForm& form, std::ostream* os) {
    *os << form.name;
}

/// The way the body leaves an iteration early.
enum class Exit { kBreak, kContinue, kReturn };

/// The body of a loop: an early exit under a condition, before or after a barrier.
struct LoopBody {
    /// The exit
    Exit exit;
    /// True when the exit follows the barrier, so that it decides the next iteration's barrier
    bool exit_after_barrier;
    /// True when the exit's condition is uniform
    bool uniform_condition;

    /// @returns the statements of the body
    std::string Text() const {
        const char* exit_text = exit == Exit::kBreak      ? "break;"
                                : exit == Exit::kContinue ? "continue;"
                                                          : "return;";
        const std::string branch = std::string("if ") +
                                   (uniform_condition ? "i == 2u" : "n == 0u") + " { " + exit_text +
                                   " }";
        return exit_after_barrier ? "workgroupBarrier(); " + branch
                                  : branch + " workgroupBarrier();";
    }
};

/// @returns `main` with `loop`, whose body first leaves the loop on a uniform value that the
/// loop does not change (a loop must have an exit), then runs `body`
std::string LoopProgram(const char* loop, const LoopBody& body) {
    return "@group(0) @binding(0) var<storage, read_write> n : u32;\n"
           "@group(0) @binding(1) var<uniform> limit : u32;\n"
           "@compute @workgroup_size(64)\n"
           "fn main() {\n"
           "  var i = 0u;\n"
           "  " +
           Substitute(loop, "BODY", "if limit == 0u { break; } " + body.Text()) + "\n}\n";
}

/// Checks the verdict on one program of the loop table: a barrier that an early exit under the
/// storage value `n` can skip, in this iteration or the one before, is reported with the read of
/// `n` as its cause; with a uniform condition the program is valid.
void ExpectLoopVerdict(const std::string& wgsl, const Validated& result, bool uniform) {
    if (uniform) {
        EXPECT_TRUE(result.valid) << wgsl;
        EXPECT_EQ(result.diagnostics, std::vector<Diag>{}) << wgsl;
        return;
    }
    EXPECT_FALSE(result.valid) << wgsl;
    ASSERT_GE(result.diagnostics.size(), 2u) << wgsl;
    EXPECT_EQ(result.diagnostics.front(), Error(PositionOf(wgsl, "workgroupBarrier"), kBarrier))
        << wgsl;
    EXPECT_EQ(result.diagnostics.back(), Note(PositionOf(wgsl, "n == 0u"), kReadN)) << wgsl;
}

using UniformityLoopFormTest =
    testing::TestWithParam<std::tuple<LoopForm, Exit, bool /* after */, bool /* uniform */>>;

TEST_P(UniformityLoopFormTest, VerdictOfEquivalentLoop) {
    const LoopForm& form = std::get<0>(GetParam());
    const LoopBody body{std::get<1>(GetParam()), std::get<2>(GetParam()), std::get<3>(GetParam())};
    const std::string form_wgsl = LoopProgram(form.form, body);
    const std::string loop_wgsl = LoopProgram(form.equivalent, body);
    const Validated form_result = Validate(form_wgsl);
    const Validated loop_result = Validate(loop_wgsl);

    EXPECT_EQ(form_result.valid, loop_result.valid) << form_wgsl << loop_wgsl;
    ExpectLoopVerdict(loop_wgsl, loop_result, body.uniform_condition);
    ExpectLoopVerdict(form_wgsl, form_result, body.uniform_condition);
}

INSTANTIATE_TEST_SUITE_P(
    Forms,
    UniformityLoopFormTest,
    testing::Combine(testing::ValuesIn(kLoopForms),
                     testing::Values(Exit::kBreak, Exit::kContinue, Exit::kReturn),
                     testing::Bool(),
                     testing::Bool()),
    [](const testing::TestParamInfo<UniformityLoopFormTest::ParamType>& info) {
        const Exit exit = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) +
               (exit == Exit::kBreak      ? "_Break"
                : exit == Exit::kContinue ? "_Continue"
                                          : "_Return") +
               (std::get<2>(info.param) ? "AfterBarrier" : "BeforeBarrier") +
               (std::get<3>(info.param) ? "_Uniform" : "_NonUniform");
    });

// The update of a `for` is the continuing block of its `loop`: when the body always leaves the
// loop, the update never runs and does not make `i` non-uniform.
TEST(UniformityForUpdateTest, SkippedWhenTheBodyAlwaysLeaves) {
    const char* const kProgram = R"(@group(0) @binding(0) var<storage, read_write> n : u32;
@compute @workgroup_size(64)
fn main() {
  var i = 0u;
  LOOP
  if i == 0u { workgroupBarrier(); }
}
)";
    const std::string form_wgsl =
        Substitute(kProgram, "LOOP", "for (var k = 0u; k < 4u; i = n) { break; }");
    const std::string loop_wgsl =
        Substitute(kProgram, "LOOP",
                   "{ var k = 0u; loop { if !(k < 4u) { break; } break; continuing { i = n; } } }");
    const Validated form = Validate(form_wgsl);
    const Validated loop = Validate(loop_wgsl);
    EXPECT_TRUE(loop.valid) << loop_wgsl;
    EXPECT_EQ(loop.diagnostics, std::vector<Diag>{}) << loop_wgsl;
    EXPECT_TRUE(form.valid) << form_wgsl;
    EXPECT_EQ(form.diagnostics, std::vector<Diag>{}) << form_wgsl;
}

// -- Assignment forms ---------------------------------------------------------------------------

/// Writes through a pointer and the plain assignments they stand for.
struct AssignmentForm {
    /// The name of the form
    const char* name;
    /// Statements that write `a` through a pointer
    const char* form;
    /// The same writes as plain assignments
    const char* plain;
    /// True when the program is valid
    bool valid;
};

void PrintTo(const AssignmentForm& form, std::ostream* os) {
    *os << form.name;
}

/// `main` writes its array `a` and then branches on `a[0]` around a barrier. The helpers write
/// through pointer parameters; `needs_uniform` needs a uniform argument. The statements are on
/// one line, so that the barrier and the callee's report are at the same place in both programs.
std::string AssignmentProgram(const char* statements) {
    return std::string(
               "@group(0) @binding(0) var<storage, read_write> n : u32;\n"
               "fn needs_uniform(v : u32) -> u32 { if v == 0u { workgroupBarrier(); } return v; }\n"
               "fn put_all(p : ptr<function, array<u32, 4>>) { *p = array<u32, 4>(); }\n"
               "fn put_at(p : ptr<function, array<u32, 4>>, i : u32) { (*p)[i] = 1u; }\n"
               "fn put_at_through(p : ptr<function, array<u32, 4>>, i : u32) { *&((*p)[i]) = 1u; "
               "}\n"
               "fn put_at_let(p : ptr<function, array<u32, 4>>, i : u32) { let q = &(*p)[i]; *q = "
               "1u; }\n"
               "fn forward(p : ptr<function, array<u32, 4>>, i : u32) { put_at_through(p, i); }\n"
               "@compute @workgroup_size(64)\n"
               "fn main() {\n"
               "  var a : array<u32, 4>;\n"
               "  ") +
           statements +
           "\n"
           "  if a[0] > 0u { workgroupBarrier(); }\n"
           "}\n";
}

using UniformityAssignmentFormTest = testing::TestWithParam<AssignmentForm>;

TEST_P(UniformityAssignmentFormTest, VerdictOfPlainAssignment) {
    const AssignmentForm& c = GetParam();
    const std::string form_wgsl = AssignmentProgram(c.form);
    const std::string plain_wgsl = AssignmentProgram(c.plain);
    const Validated form = Validate(form_wgsl);
    const Validated plain = Validate(plain_wgsl);

    EXPECT_EQ(form.valid, plain.valid) << form_wgsl << plain_wgsl;
    EXPECT_EQ(plain.valid, c.valid) << plain_wgsl;
    EXPECT_EQ(form.valid, c.valid) << form_wgsl;
    if (c.valid) {
        EXPECT_EQ(form.diagnostics, std::vector<Diag>{}) << form_wgsl;
        EXPECT_EQ(plain.diagnostics, std::vector<Diag>{}) << plain_wgsl;
        return;
    }
    // The same barrier is reported, for the same cause.
    ASSERT_FALSE(form.diagnostics.empty()) << form_wgsl;
    ASSERT_FALSE(plain.diagnostics.empty()) << plain_wgsl;
    EXPECT_EQ(form.diagnostics.front(), plain.diagnostics.front()) << form_wgsl;
    EXPECT_EQ(form.diagnostics.front().message, kBarrier) << form_wgsl;
    EXPECT_EQ(form.diagnostics.back().message, kReadN) << form_wgsl;
    EXPECT_EQ(plain.diagnostics.back().message, kReadN) << plain_wgsl;
}

INSTANTIATE_TEST_SUITE_P(
    Forms,
    UniformityAssignmentFormTest,
    testing::Values(
        // Through `*&`: calls and indices of the pointer are analysed.
        AssignmentForm{"AddressOfCallInIndex", "*&(a[needs_uniform(n)]) = 1u;",
                       "a[needs_uniform(n)] = 1u;", false},
        AssignmentForm{"AddressOfNonUniformIndex", "*&(a[n]) = 1u;", "a[n] = 1u;", false},
        AssignmentForm{"AddressOfUniformIndex", "*&(a[1]) = 1u;", "a[1] = 1u;", true},
        AssignmentForm{"AddressOfElementKeepsRest", "a[0] = n; *&(a[1]) = 1u;",
                       "a[0] = n; a[1] = 1u;", false},
        AssignmentForm{"AddressOfWholeReplaces", "a[0] = n; *&a = array<u32, 4>();",
                       "a[0] = n; a = array<u32, 4>();", true},
        AssignmentForm{"AddressOfIndexedAfter", "(*&a)[n] = 1u;", "a[n] = 1u;", false},
        AssignmentForm{"AddressOfCompound", "*&(a[n]) += 1u;", "a[n] += 1u;", false},
        AssignmentForm{"AddressOfIncrement", "(*&(a[n]))++;", "a[n]++;", false},
        // Through a `let` pointer.
        AssignmentForm{"LetNonUniformIndex", "let p = &a[n]; *p = 1u;", "a[n] = 1u;", false},
        AssignmentForm{"LetCallInIndex", "let p = &a[needs_uniform(n)]; *p = 1u;",
                       "a[needs_uniform(n)] = 1u;", false},
        AssignmentForm{"LetElementKeepsRest", "let p = &a[1]; a[0] = n; *p = 1u;",
                       "a[0] = n; a[1] = 1u;", false},
        AssignmentForm{"CopiedLetElementKeepsRest", "let p = &a[1]; let q = p; a[0] = n; *q = 1u;",
                       "a[0] = n; a[1] = 1u;", false},
        AssignmentForm{"LetWholeReplaces", "let p = &a; a[0] = n; *p = array<u32, 4>();",
                       "a[0] = n; a = array<u32, 4>();", true},
        // Through pointer parameters: what the callee writes behind its pointer.
        AssignmentForm{"ParameterWholeReplaces", "a[0] = n; put_all(&a);",
                       "a[0] = n; a = array<u32, 4>();", true},
        AssignmentForm{"ParameterIndex", "put_at(&a, n);", "a[n] = 1u;", false},
        AssignmentForm{"ParameterIndexThroughAddressOf", "put_at_through(&a, n);", "a[n] = 1u;",
                       false},
        AssignmentForm{"ParameterUniformIndexThroughAddressOf", "put_at_through(&a, 1u);",
                       "a[1] = 1u;", true},
        AssignmentForm{"ParameterIndexThroughLet", "put_at_let(&a, n);", "a[n] = 1u;", false},
        AssignmentForm{"ParameterElementThroughLetKeepsRest", "a[0] = n; put_at_let(&a, 1u);",
                       "a[0] = n; a[1] = 1u;", false},
        AssignmentForm{"ParameterForwarded", "forward(&a, n);", "a[n] = 1u;", false}),
    [](const testing::TestParamInfo<AssignmentForm>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::resolver
