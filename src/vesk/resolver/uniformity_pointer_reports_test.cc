// Copyright 2026 The vesk Authors
//
// Tests of the uniformity reports whose non-uniform value reaches a function through the
// contents of a pointer parameter. Between the parameter and the place that reads it, the value
// may pass through nodes that merge the variable's values (loop entries and exits, if and switch
// merges, compound assignments, increments, partial writes); the report must trace the value back
// to the parameter and on to the caller's argument, at every severity of the rule.

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/resolver/validator_test_support.h"
#include "vesk/utils/ice_test_support.h"

namespace vesk::resolver {
namespace {

using test::Diag;
using test::Validate;
using test::Validated;

/// @returns "line:column" of the first occurrence of `needle` in `text` at or after `from`, or ""
/// when absent
std::string PositionOf(const std::string& text, const std::string& needle, size_t from = 0) {
    const size_t offset = text.find(needle, from);
    if (offset == std::string::npos) {
        return "";
    }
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

/// @returns `text` with every `from` replaced by `to`
std::string Substitute(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

/// @returns the diagnostics as text, one a line
std::string Dump(const Validated& v) {
    std::stringstream out;
    for (const Diag& d : v.diagnostics) {
        out << d << "\n";
    }
    return out.str();
}

// -- The forms, one by one ----------------------------------------------------------------------

/// A callee that makes control flow depend on the contents behind its pointer parameter `p`.
struct Form {
    /// The name of the test
    const char* name;
    /// The store type behind the pointer
    const char* type;
    /// The callee's body, where `REQUIRE;` stands for the operation that needs uniformity
    const char* body;
    /// The start of the statement whose condition decides control flow
    const char* condition;
};

void PrintTo(const Form& f, std::ostream* os) {
    *os << f.name;
}

const Form kForms[] = {
    {"Loop", "i32", "loop { REQUIRE; if *p == 0 { break; } }", "if *p"},
    {"ForWithoutCondition", "i32", "for (;;) { REQUIRE; if *p == 0 { break; } }", "if *p"},
    {"ForWithCondition", "i32", "for (; *p > 0;) { REQUIRE; }", "for (;"},
    {"While", "i32", "while *p > 0 { REQUIRE; }", "while"},
    {"WhileBreak", "i32", "while true { REQUIRE; if *p == 0 { break; } }", "if *p"},
    {"IfMerge", "i32", "if *p == 1 { *p = 2; } if *p == 0 { REQUIRE; }", "if *p == 0"},
    {"SwitchMerge", "i32", "switch *p { case 1: { *p = 2; } default: {} } if *p == 0 { REQUIRE; }",
     "if *p == 0"},
    {"CompoundAssignment", "i32", "*p += 1; if *p == 0 { REQUIRE; }", "if *p"},
    {"Increment", "i32", "(*p)++; if *p == 0 { REQUIRE; }", "if *p"},
    {"PartialWrite", "vec2<i32>", "(*p).x = 1; if (*p).y == 0 { REQUIRE; }", "if (*p)"},
    {"ElementWrite", "vec2<i32>", "(*p)[0] = 1; if (*p)[1] == 0 { REQUIRE; }", "if (*p)"},
    {"LoopWithContinuing", "i32", "loop { REQUIRE; continuing { break if *p == 0; } }", "break if"},
};

/// How the severity of "derivative_uniformity" is set
enum class SeverityBy { kDirective, kAttribute };

struct FormCase {
    Form form;
    const char* severity;
    SeverityBy by;
};

void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.form.name << " " << c.severity;
}

/// @returns the program of a form: `main` passes a non-uniform value to `h` through a pointer
std::string ProgramOf(const Form& form,
                      const std::string& require,
                      const std::string& stage_header,
                      const std::string& input,
                      const std::string& prefix,
                      const std::string& h_attribute) {
    std::string body = Substitute(form.body, "REQUIRE", require);
    return prefix + h_attribute + "fn h(p : ptr<function, " + form.type + ">) {\n  " + body +
           "\n}\n" + stage_header + " fn main(" + input + ") {\n  var x = " + form.type +
           "(v);\n  h(&x);\n}\n";
}

/// The expected report of a form, given the severity name of its first diagnostic
std::vector<Diag> ExpectedReport(const std::string& wgsl,
                                 const Form& form,
                                 const std::string& severity,
                                 const std::string& operation,
                                 const std::string& called,
                                 const std::string& input_note) {
    // The condition is searched for inside the callee, after its header.
    const std::string condition_pos = PositionOf(wgsl, form.condition, wgsl.find("fn h("));
    return {
        Diag{severity, PositionOf(wgsl, operation + "("),
             "'" + called + "' must only be called from uniform control flow"},
        Diag{"note", condition_pos, "control flow depends on possibly non-uniform value"},
        Diag{"note", PositionOf(wgsl, "p : ptr"),
             "reading from 'p' may result in a non-uniform value"},
        Diag{"note", PositionOf(wgsl, "&x"), "possibly non-uniform value passed via pointer here"},
        Diag{"note", PositionOf(wgsl, "v);"), input_note},
    };
}

using UniformityPointerFormTest = testing::TestWithParam<Form>;

// A barrier: its requirement is always an error.
TEST_P(UniformityPointerFormTest, BarrierReportsTheParameterAndTheArgument) {
    const Form& form = GetParam();
    vesk::test::ExpectedIces ices;
    const std::string wgsl =
        ProgramOf(form, "workgroupBarrier()", "@compute @workgroup_size(64)", "", "", "");
    // The non-uniform value comes from a read_write storage buffer.
    const std::string program =
        "@group(0) @binding(0) var<storage, read_write> rw : array<i32, 4>;\n" +
        Substitute(wgsl, "(v);", "(rw[0]);");
    Validated result = Validate(program);
    EXPECT_TRUE(ices.Take().empty()) << program;
    EXPECT_FALSE(result.valid) << program;
    std::vector<Diag> expected =
        ExpectedReport(program, form, "error", "workgroupBarrier", "workgroupBarrier",
                       "reading from read_write storage buffer 'rw' may result in a non-uniform "
                       "value");
    expected.back().position = PositionOf(program, "rw[0]);");
    EXPECT_EQ(result.diagnostics, expected) << program << Dump(result);
}

INSTANTIATE_TEST_SUITE_P(Forms,
                         UniformityPointerFormTest,
                         testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<Form>& info) {
                             return std::string(info.param.name);
                         });

using UniformityPointerSeverityTest = testing::TestWithParam<FormCase>;

// A derivative under a filterable rule: the report has the rule's severity, and the program is
// valid unless that severity is error.
TEST_P(UniformityPointerSeverityTest, DerivativeReportsAtTheRulesSeverity) {
    const FormCase& c = GetParam();
    vesk::test::ExpectedIces ices;
    const std::string control = std::string("(") + c.severity + ", derivative_uniformity)";
    const std::string prefix = c.by == SeverityBy::kDirective ? "diagnostic" + control + ";\n" : "";
    const std::string attribute =
        c.by == SeverityBy::kAttribute ? "@diagnostic" + control + "\n" : "";
    const std::string wgsl =
        ProgramOf(c.form, "_ = dpdx(1.0)", "@fragment", "@location(0) @interpolate(flat) v : i32",
                  prefix, attribute);
    Validated result = Validate(wgsl);
    EXPECT_TRUE(ices.Take().empty()) << wgsl;
    const std::string severity = c.severity;
    EXPECT_EQ(result.valid, severity != "error") << wgsl << Dump(result);
    std::vector<Diag> expected;
    if (severity != "off") {
        expected = ExpectedReport(wgsl, c.form, severity == "info" ? "note" : severity, "dpdx",
                                  "dpdx", "user-defined input 'v' of 'main' may be non-uniform");
    }
    EXPECT_EQ(result.diagnostics, expected) << wgsl << Dump(result);
}

std::vector<FormCase> SeverityCases() {
    std::vector<FormCase> cases;
    for (const Form& form : kForms) {
        for (const char* severity : {"error", "warning", "info", "off"}) {
            for (SeverityBy by : {SeverityBy::kDirective, SeverityBy::kAttribute}) {
                cases.push_back(FormCase{form, severity, by});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Forms,
                         UniformityPointerSeverityTest,
                         testing::ValuesIn(SeverityCases()),
                         [](const testing::TestParamInfo<FormCase>& info) {
                             return std::string(info.param.form.name) + "_" + info.param.severity +
                                    "_" +
                                    (info.param.by == SeverityBy::kDirective ? "Directive"
                                                                             : "Attribute");
                         });

// -- A sweep over generated callers and callees -------------------------------------------------

/// Makes small random programs in which `main` passes pointers to its variables to `leaf`,
/// directly or through `mid`, and `leaf` and `mid` branch, loop, switch and write through the
/// pointers around derivatives. No statement follows a break, continue or return in its block, so
/// the only diagnostics a program can have are those of the uniformity analysis.
class ProgramGenerator {
  public:
    explicit ProgramGenerator(uint32_t seed) : rng_(seed) {}

    /// @returns the program, with `SEVERITY` standing for the severity of the rule
    std::string Program() {
        std::string out = "diagnostic(SEVERITY, derivative_uniformity);\n";
        out += "@group(0) @binding(0) var<uniform> u : vec4<i32>;\n";
        out += "@group(0) @binding(1) var<storage, read_write> rw : array<i32, 4>;\n";
        out += "fn leaf(p : ptr<function, i32>, r : ptr<function, vec2<i32>>, q : i32) {\n";
        out += "  var t = q;\n" + Statements(1, Context{}) + "}\n";
        const bool with_mid = Pick(2) == 0;
        if (with_mid) {
            out += "fn mid(p : ptr<function, i32>, r : ptr<function, vec2<i32>>, q : i32) {\n";
            out += "  var t = 0;\n" + Statements(1, Context{});
            out += "  leaf(p, r, " + Int(1) + ");\n" + Statements(1, Context{}) + "}\n";
        }
        out += "@fragment fn main(@location(0) @interpolate(flat) v : i32) {\n";
        out += "  var x = " + Source() + ";\n";
        out += "  var y = vec2(" + Source() + ", " + Source() + ");\n";
        if (Pick(3) == 0) {
            out += "  if " + Source() + " > 0 { x = " + Source() + "; }\n";
        }
        out += std::string("  ") + (with_mid ? "mid" : "leaf") + "(&x, &y, " + Source() + ");\n";
        out += "}\n";
        return out;
    }

  private:
    struct Context {
        bool in_loop = false;
        bool in_switch = false;
    };

    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

    /// @returns a value of `main` for a variable or an argument: uniform or not
    std::string Source() {
        const char* sources[] = {"0", "u.x", "v", "rw[0]", "(v + u.y)"};
        return sources[Pick(5)];
    }

    /// @returns an i32 expression of a callee
    std::string Int(int depth) {
        const char* leaves[] = {"*p", "(*r).x", "(*r)[1]", "t", "q", "0", "1", "u.x"};
        if (depth >= 2 || Pick(3) != 0) {
            return leaves[Pick(8)];
        }
        switch (Pick(2)) {
            case 0:
                return "(" + Int(depth + 1) + " + " + Int(depth + 1) + ")";
            default:
                return "(" + Int(depth + 1) + " * 2)";
        }
    }

    /// @returns a bool expression of a callee
    std::string Condition(int depth) {
        switch (depth < 2 ? Pick(4) : Pick(2)) {
            case 0:
                return Int(depth) + " == " + Int(depth);
            case 1:
                return Int(depth) + " > " + Int(depth);
            case 2:
                return "(" + Condition(depth + 1) + " && " + Condition(depth + 1) + ")";
            default:
                return "(" + Condition(depth + 1) + " || " + Condition(depth + 1) + ")";
        }
    }

    /// @returns one to three statements at nesting `depth`, each on its own line
    std::string Statements(int depth, Context ctx) {
        std::string out;
        const uint32_t count = 1 + Pick(3);
        for (uint32_t i = 0; i < count; i++) {
            out += std::string(static_cast<size_t>(depth) * 2, ' ') + Statement(depth, ctx) + "\n";
        }
        return out;
    }

    /// @returns a block of statements at nesting `depth`
    std::string Block(int depth, Context ctx) {
        return "{\n" + Statements(depth + 1, ctx) +
               std::string(static_cast<size_t>(depth) * 2, ' ') + "}";
    }

    std::string Statement(int depth, Context ctx) {
        // Past the nesting limit, only simple statements.
        const uint32_t kinds = depth >= 3 ? 12 : 22;
        Context loop_ctx{true, false};
        Context switch_ctx{ctx.in_loop, true};
        switch (Pick(kinds)) {
            case 0:
                return "*p = " + Int(0) + ";";
            case 1:
                return "*p += " + Int(0) + ";";
            case 2:
                return Pick(2) == 0 ? "(*p)++;" : "(*p)--;";
            case 3:
                return "(*r).x = " + Int(0) + ";";
            case 4:
                return "(*r)[1] = " + Int(0) + ";";
            case 5:
                return "*r = vec2(" + Int(0) + ", " + Int(0) + ");";
            case 6:
                return "t = " + Int(0) + ";";
            case 7:
            case 8:
                return Pick(2) == 0 ? "_ = dpdx(1.0);" : "_ = fwidth(f32(" + Int(0) + "));";
            case 9:
                if (ctx.in_loop) {
                    return "if " + Condition(0) + " { break; }";
                }
                return "if " + Condition(0) + " { return; }";
            case 10:
                if (ctx.in_loop && !ctx.in_switch) {
                    return "if " + Condition(0) + " { continue; }";
                }
                return "t += 1;";
            case 11:
                return "*r += vec2(" + Int(0) + ");";
            case 12:
            case 13:
                return "if " + Condition(0) + " " + Block(depth, ctx);
            case 14:
                return "if " + Condition(0) + " " + Block(depth, ctx) + " else " +
                       Block(depth, ctx);
            case 15:
                return "switch " + Int(0) + " {\n" + Indent(depth + 1) +
                       "case 0: " + Block(depth + 1, switch_ctx) + "\n" + Indent(depth + 1) +
                       "case 1, 2: " + Block(depth + 1, switch_ctx) + "\n" + Indent(depth + 1) +
                       "default: " + Block(depth + 1, switch_ctx) + "\n" + Indent(depth) + "}";
            case 16:
                return "loop {\n" + Statements(depth + 1, loop_ctx) + Indent(depth + 1) + "if " +
                       Condition(0) + " { break; }\n" + Indent(depth) + "}";
            case 17:
                return "loop {\n" + Statements(depth + 1, loop_ctx) + Indent(depth + 1) +
                       "continuing {\n" + Indent(depth + 2) + "break if " + Condition(0) + ";\n" +
                       Indent(depth + 1) + "}\n" + Indent(depth) + "}";
            case 18:
                return "for (;;) {\n" + Statements(depth + 1, loop_ctx) + Indent(depth + 1) +
                       "if " + Condition(0) + " { break; }\n" + Indent(depth) + "}";
            case 19:
                return "for (var i = 0; i < " + Int(0) + "; i++) " + Block(depth, loop_ctx);
            case 20:
                return "for (; " + Condition(0) + ";) " + Block(depth, loop_ctx);
            default:
                return "while " + Condition(0) + " " + Block(depth, loop_ctx);
        }
    }

    static std::string Indent(int depth) {
        return std::string(static_cast<size_t>(depth) * 2, ' ');
    }

    std::mt19937 rng_;
};

/// @returns true when `message` says where a non-uniform value comes from
bool IsCauseNote(const std::string& message) {
    for (const char* start :
         {"reading from ", "builtin ", "user-defined input ", "parameter ", "return value of ",
          "contents of pointer ", "passing non-uniform pointer ", "result of expression "}) {
        if (message.rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

/// @returns the reasons why the diagnostics of one program, read at each severity of the rule,
/// break the verdict rule (empty when they keep it):
/// - no internal error, and no diagnostic other than errors, warnings and notes;
/// - at "off" the program is valid and has no diagnostics;
/// - at "error" it is valid without diagnostics, or invalid with one error first, followed by
///   notes only, the last of which says where the non-uniform value comes from;
/// - at "warning" and "info" it is valid, and its diagnostics begin with those at "error", the
///   first one a warning or a note instead of the error; each warning is followed by a note.
std::string CheckVerdicts(const std::string& wgsl) {
    std::stringstream problems;
    Validated at[4];
    const char* severities[] = {"error", "warning", "info", "off"};
    for (int i = 0; i < 4; i++) {
        vesk::test::ExpectedIces ices;
        at[i] = Validate(Substitute(wgsl, "SEVERITY", severities[i]));
        for (const std::string& ice : ices.Take()) {
            problems << severities[i] << ": internal error: " << ice << "\n";
        }
        for (const Diag& d : at[i].diagnostics) {
            if (d.severity != "error" && d.severity != "warning" && d.severity != "note") {
                problems << severities[i] << ": unexpected diagnostic " << d << "\n";
            }
        }
    }
    const Validated& error = at[0];
    if (error.valid != error.diagnostics.empty()) {
        problems << "error: validity does not match the diagnostics\n";
    }
    if (!error.diagnostics.empty()) {
        if (error.diagnostics[0].severity != "error" || error.diagnostics.size() < 2) {
            problems << "error: the report does not start with an error followed by notes\n";
        }
        for (size_t i = 1; i < error.diagnostics.size(); i++) {
            if (error.diagnostics[i].severity != "note") {
                problems << "error: diagnostic " << i << " is not a note\n";
            }
        }
        if (!IsCauseNote(error.diagnostics.back().message)) {
            problems << "error: the report does not end with the source of the value\n";
        }
    }
    for (int i = 1; i < 3; i++) {
        const Validated& v = at[i];
        if (!v.valid) {
            problems << severities[i] << ": the program is not valid\n";
        }
        if (v.diagnostics.size() < error.diagnostics.size()) {
            problems << severities[i] << ": fewer diagnostics than at error\n";
            continue;
        }
        for (size_t d = 0; d < error.diagnostics.size(); d++) {
            Diag expected = error.diagnostics[d];
            if (d == 0) {
                expected.severity = i == 1 ? "warning" : "note";
            }
            if (!(v.diagnostics[d] == expected)) {
                problems << severities[i] << ": diagnostic " << d
                         << " differs from the one at error\n";
            }
        }
        if (error.diagnostics.empty() && !v.diagnostics.empty()) {
            problems << severities[i] << ": diagnostics where error has none\n";
        }
        for (size_t d = 0; d < v.diagnostics.size(); d++) {
            if (v.diagnostics[d].severity == "warning" &&
                (d + 1 == v.diagnostics.size() || v.diagnostics[d + 1].severity != "note")) {
                problems << severities[i] << ": a warning without notes\n";
            }
        }
    }
    if (!at[3].valid || !at[3].diagnostics.empty()) {
        problems << "off: diagnostics or an invalid program\n";
    }
    if (!problems.str().empty()) {
        for (int i = 0; i < 4; i++) {
            problems << "-- at " << severities[i] << ":\n" << Dump(at[i]);
        }
    }
    return problems.str();
}

TEST(UniformityPointerSweepTest, GeneratedCallersAndCallees) {
    constexpr uint32_t kPrograms = 400;
    uint32_t invalid = 0;
    uint32_t via_pointer = 0;
    uint32_t failures = 0;
    for (uint32_t seed = 0; seed < kPrograms && failures < 5; seed++) {
        const std::string wgsl = ProgramGenerator(seed).Program();
        const std::string problems = CheckVerdicts(wgsl);
        if (!problems.empty()) {
            failures++;
            ADD_FAILURE() << "seed " << seed << ":\n" << wgsl << problems;
            continue;
        }
        Validated v = Validate(Substitute(wgsl, "SEVERITY", "error"));
        if (!v.valid) {
            invalid++;
        }
        for (const Diag& d : v.diagnostics) {
            if (d.message == "possibly non-uniform value passed via pointer here") {
                via_pointer++;
                break;
            }
        }
    }
    // The sweep reaches both verdicts, and reports that go through pointer contents.
    EXPECT_GT(invalid, kPrograms / 10);
    EXPECT_LT(invalid, kPrograms - kPrograms / 10);
    EXPECT_GT(via_pointer, kPrograms / 20);
}

}  // namespace
}  // namespace vesk::resolver
