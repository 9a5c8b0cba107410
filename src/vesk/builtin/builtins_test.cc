/*
 * Checks the enumeration parsers and printers against each other and against fixed numbers. A
 * table describes the enumerations in one type-erased form, so that a single round-trip test can
 * walk the values of all of them. The remaining tests pin what the table leaves open: numeric
 * values deep inside the two long enumerations, prefix and ordering rules, parser exceptions and
 * the mapping to diagnostic severities. The table's expected texts are written out by hand, so
 * changing an enumeration means changing them here as well.
 */
#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/attribute.h"
#include "vesk/builtin/builtin.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/diagnostic_rule.h"
#include "vesk/builtin/diagnostic_severity.h"
#include "vesk/builtin/extension.h"
#include "vesk/builtin/function.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/type/sampler_kind.h"
#include "vesk/utils/string_stream.h"

namespace vesk::builtin {
namespace {

// Goes through the stream operator rather than ToString, so the operator itself is under test.
template <typename E>
std::string Print(E value) {
    utils::StringStream ss;
    ss << value;
    return ss.str();
}

// One enumeration with a parser: its texts in value order, starting at `first` (0 "undefined",
// or -1 "<none>" for the functions).
struct EnumCase {
    // The values run from `first` to `first + text_count - 1` without gaps. Function, with first
    // -1 and 115 values, ends at 113.
    const char* name;
    int first;
    std::vector<std::string> texts;
    std::function<int(std::string_view)> parse;
    std::function<std::string(int)> print;
    std::vector<std::string> candidates;  // the kXxxStrings list
    int text_count;                       // number of values, when `texts` is only a prefix
};

// E is deduced from the parser's return type and N from the candidate array. The lambdas convert
// between E and int, which lets enumerations of different types share one vector.
template <typename E, size_t N>
EnumCase Make(const char* name,
              E (*parse)(std::string_view),
              const char* const (&candidates)[N],
              std::vector<std::string> texts,
              int text_count = -1) {
    EnumCase c;
    c.name = name;
    // The first text decides the numbering, so `texts` must not be empty. It is read here and on
    // the next line, before the move below takes its contents.
    c.first = texts.front() == "<none>" ? -1 : 0;
    c.text_count = text_count < 0 ? static_cast<int>(texts.size()) : text_count;
    c.texts = std::move(texts);
    c.parse = [parse](std::string_view s) { return static_cast<int>(parse(s)); };
    // The cast accepts any int, which is how the tests print values that lie outside the
    // enumeration.
    c.print = [](int v) { return Print(static_cast<E>(v)); };
    c.candidates.assign(std::begin(candidates), std::end(candidates));
    return c;
}

std::vector<EnumCase> AllEnums() {
    return {
        Make("Extension", ParseExtension, kExtensionStrings,
             {"undefined", "quorvane_disable_uniformity_analysis", "quorvane_experimental_dp4a",
              "quorvane_experimental_full_ptr_parameters", "quorvane_experimental_push_constant",
              "quorvane_internal_relaxed_uniform_layout", "f16"}),
        // Functions and builtin types: the first values in full, the rest by the spot checks below.
        Make("Function", ParseFunction, kFunctionStrings,
             {"<none>", "abs", "acos", "acosh", "all", "any", "arrayLength", "asin"}, 115),
        Make("Builtin", ParseBuiltin, kBuiltinStrings,
             {"undefined", "__atomic_compare_exchange_result_i32",
              "__atomic_compare_exchange_result_u32", "__frexp_result_abstract"},
             97),
        Make("BuiltinValue", ParseBuiltinValue, kBuiltinValueStrings,
             {"undefined", "__point_size", "frag_depth", "front_facing", "global_invocation_id",
              "instance_index", "local_invocation_id", "local_invocation_index", "num_workgroups",
              "position", "sample_index", "sample_mask", "vertex_index", "workgroup_id"}),
        Make("AddressSpace", ParseAddressSpace, kAddressSpaceStrings,
             {"undefined", "__in", "__out", "function", "handle", "private", "push_constant",
              "storage", "uniform", "workgroup"}),
        Make("TexelFormat", ParseTexelFormat, kTexelFormatStrings,
             {"undefined", "bgra8unorm", "r32float", "r32sint", "r32uint", "rg32float", "rg32sint",
              "rg32uint", "rgba16float", "rgba16sint", "rgba16uint", "rgba32float", "rgba32sint",
              "rgba32uint", "rgba8sint", "rgba8snorm", "rgba8uint", "rgba8unorm"}),
        Make("Access", ParseAccess, kAccessStrings, {"undefined", "read", "read_write", "write"}),
        Make("InterpolationType", ParseInterpolationType, kInterpolationTypeStrings,
             {"undefined", "flat", "linear", "perspective"}),
        Make("InterpolationSampling", ParseInterpolationSampling, kInterpolationSamplingStrings,
             {"undefined", "center", "centroid", "sample"}),
        Make("Attribute", ParseAttribute, kAttributeStrings,
             {"undefined", "align", "binding", "builtin", "compute", "diagnostic", "fragment",
              "group", "id", "interpolate", "invariant", "location", "must_use", "size", "vertex",
              "workgroup_size"}),
        Make("DiagnosticSeverity", ParseDiagnosticSeverity, kDiagnosticSeverityStrings,
             {"undefined", "error", "info", "off", "warning"}),
        Make("CoreDiagnosticRule", ParseCoreDiagnosticRule, kCoreDiagnosticRuleStrings,
             {"undefined", "derivative_uniformity"}),
        Make("NamespacedDiagnosticRule", ParseNamespacedDiagnosticRule,
             kNamespacedDiagnosticRuleStrings, {"undefined", "unreachable_code"}),
    };
}

// Every text of every enumeration prints from its value and parses back to it; values outside
// the enumeration print "<unknown>"; near misses do not parse.
TEST(BuiltinEnumTest, RoundTrip) {
    const auto cases = AllEnums();
    // Guards against an entry being dropped from the table, which would otherwise just shrink the
    // test.
    ASSERT_EQ(cases.size(), 13u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For Access this is 0 + 4 - 1 = 3, the value of "write".
        const int last = c.first + c.text_count - 1;
        // The listed texts, by value.
        for (size_t i = 0; i < c.texts.size(); i++) {
            const int value = c.first + static_cast<int>(i);
            // Pins the number of each listed text. The loop below could not notice two texts that
            // swapped values consistently in both parser and printer.
            EXPECT_EQ(c.print(value), c.texts[i]);
        }
        // Every value: print, parse back, and reject the near misses.
        std::vector<std::string> parsable;
        for (int value = c.first; value <= last; value++) {
            const std::string text = c.print(value);
            SCOPED_TRACE(text);
            // An unknown text inside the range means that the expected count is larger than the
            // enumeration, so the test stops here instead of going on with meaningless texts.
            ASSERT_NE(text, "<unknown>");
            // The first value stands for no match, so its text parses to it like any unrecognised
            // text. "handle" prints as address space 4 but does not parse, so it also yields
            // `first` and stays out of `parsable`.
            if (value == c.first || text == "handle") {
                EXPECT_EQ(c.parse(text), c.first);
                continue;
            }
            parsable.push_back(text);
            EXPECT_EQ(c.parse(text), value);
            // A near miss parses to nothing, or to the value whose text it is exactly.
            std::string upper = text;
            // The cast to unsigned char is needed because std::toupper is undefined for negative
            // char values. A text that starts with an underscore comes out unchanged and is
            // skipped below.
            upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
            for (const std::string& miss :
                 {text + "x", text.substr(0, text.size() - 1), "x" + text, upper}) {
                if (miss == text) {
                    continue;
                }
                const int parsed = c.parse(miss);
                // Shortening a text can give another valid one: "acosh" without its last letter is
                // "acos", which rightly parses to 1 and prints as "acos" again.
                EXPECT_TRUE(parsed == c.first || c.print(parsed) == miss) << miss;
            }
        }
        // Compares order as well as content, so the candidate list must follow the values and
        // leave out the first value and "handle".
        EXPECT_EQ(parsable, c.candidates);
        // Probing one step beyond each end shows that the count is exact: an enumeration that had
        // gained a value would print its text here.
        EXPECT_EQ(c.print(last + 1), "<unknown>");
        EXPECT_EQ(c.print(c.first - 1), "<unknown>");
        // Neither empty input nor the printers' own placeholder texts may be taken for a real
        // value.
        EXPECT_EQ(c.parse(""), c.first);
        EXPECT_EQ(c.parse("undefined"), c.first);
        EXPECT_EQ(c.parse("<none>"), c.first);
        EXPECT_EQ(c.parse("<unknown>"), c.first);
    }
}

// Pins the first and last members of the texture and atomic runs together with their neighbours.
// Inserting a function in the middle shifts the later numbers and fails here.
TEST(BuiltinEnumTest, FunctionValues) {
    EXPECT_EQ(ParseFunction("abs"), static_cast<Function>(0));
    EXPECT_EQ(ParseFunction("workgroupUniformLoad"), static_cast<Function>(86));
    EXPECT_EQ(ParseFunction("textureDimensions"), static_cast<Function>(87));
    EXPECT_EQ(ParseFunction("textureLoad"), static_cast<Function>(101));
    EXPECT_EQ(ParseFunction("atomicLoad"), static_cast<Function>(102));
    EXPECT_EQ(ParseFunction("atomicCompareExchangeWeak"), static_cast<Function>(112));
    EXPECT_EQ(ParseFunction("_vesk_materialize"), static_cast<Function>(113));
    EXPECT_EQ(ParseFunction("TextureLoad"), Function::kNone);
    EXPECT_EQ(static_cast<int>(Function::kNone), -1);

    // ToString gives a C string, so the characters have to be compared and not the pointers.
    EXPECT_STREQ(ToString(Function::kNone), "<none>");
    EXPECT_STREQ(ToString(static_cast<Function>(114)), "<unknown>");
    EXPECT_STREQ(ToString(static_cast<Function>(-2)), "<unknown>");
    EXPECT_EQ(Print(Function::kNone), "<none>");

    // The texture and atomic runs are contiguous.
    int textures = 0;
    int atomics = 0;
    for (int v = 0; v <= 113; v++) {
        const std::string name = ToString(static_cast<Function>(v));
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // prefix test.
        const bool texture = name.rfind("texture", 0) == 0;
        const bool atomic = name.rfind("atomic", 0) == 0;
        EXPECT_EQ(IsTexture(static_cast<Function>(v)), texture) << name;
        EXPECT_EQ(IsAtomic(static_cast<Function>(v)), atomic) << name;
        textures += texture;
        atomics += atomic;
    }
    // The counts agree with the ends pinned above: 101 - 87 + 1 = 15 textures and 112 - 102 + 1 =
    // 11 atomics.
    EXPECT_EQ(textures, 15);
    EXPECT_EQ(atomics, 11);
}

// Spot checks for the values that the table covers only by count. "vec" is a mere prefix of real
// names and "F32" differs only in case, and neither may parse.
TEST(BuiltinEnumTest, PredeclaredTypeValues) {
    EXPECT_EQ(ParseBuiltin("__atomic_compare_exchange_result_i32"), static_cast<Builtin>(1));
    EXPECT_EQ(ParseBuiltin("__packed_vec3"), static_cast<Builtin>(27));
    EXPECT_EQ(ParseBuiltin("array"), static_cast<Builtin>(28));
    EXPECT_EQ(ParseBuiltin("f32"), static_cast<Builtin>(32));
    EXPECT_EQ(ParseBuiltin("u32"), static_cast<Builtin>(81));
    EXPECT_EQ(ParseBuiltin("vec4"), static_cast<Builtin>(92));
    EXPECT_EQ(ParseBuiltin("vec4u"), static_cast<Builtin>(96));
    EXPECT_EQ(ParseBuiltin("vec"), Builtin::kUndefined);
    EXPECT_EQ(ParseBuiltin("F32"), Builtin::kUndefined);
    // The type names are in byte-wise ascending order.
    for (int v = 2; v <= 96; v++) {
        // The conversion to std::string makes the comparison look at characters instead of
        // addresses.
        EXPECT_LT(std::string(ToString(static_cast<Builtin>(v - 1))),
                  std::string(ToString(static_cast<Builtin>(v))));
    }
}

// Covers texts that look plausible but must not parse. The severity is spelled "info" even though
// it becomes a note when converted, so "note" is unknown to the parser.
TEST(BuiltinEnumTest, ParserQuirks) {
    EXPECT_EQ(ParseAddressSpace("handle"), AddressSpace::kUndefined);
    EXPECT_EQ(Print(static_cast<AddressSpace>(4)), "handle");
    EXPECT_EQ(ParseAddressSpace("__in"), static_cast<AddressSpace>(1));
    EXPECT_EQ(ParseExtension("f16"), static_cast<Extension>(6));
    EXPECT_EQ(ParseExtension("F16"), Extension::kUndefined);
    EXPECT_EQ(ParseDiagnosticSeverity("note"), DiagnosticSeverity::kUndefined);
    // Each rule is known only in its own enumeration.
    EXPECT_EQ(ParseCoreDiagnosticRule("unreachable_code"), CoreDiagnosticRule::kUndefined);
    EXPECT_EQ(ParseNamespacedDiagnosticRule("derivative_uniformity"),
              NamespacedDiagnosticRule::kUndefined);
}

// "off" has no counterpart among the reported severities, so it gives the same result as undefined
// and as the values 5 and -1 just outside the range.
TEST(BuiltinEnumTest, ToSeverity) {
    struct Case {
        // Kept as an int so that out-of-range inputs can be listed and a failure prints the
        // number.
        int severity;
        diag::Severity expected;
    };
    const Case cases[] = {
        {0, diag::Severity::kInternalCompilerError},  // undefined
        {1, diag::Severity::kError},                  // error
        {2, diag::Severity::kNote},                   // info
        {3, diag::Severity::kInternalCompilerError},  // off
        {4, diag::Severity::kWarning},                // warning
        {5, diag::Severity::kInternalCompilerError},
        {-1, diag::Severity::kInternalCompilerError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToSeverity(static_cast<DiagnosticSeverity>(c.severity)), c.expected)
            << c.severity;
    }
}

// Unlike the enumerations in the table, this printer writes nothing for an unknown value, not
// "<unknown>".
TEST(BuiltinEnumTest, SamplerKindPrinter) {
    EXPECT_EQ(Print(type::SamplerKind::kSampler), "sampler");
    EXPECT_EQ(Print(type::SamplerKind::kComparisonSampler), "comparison_sampler");
    EXPECT_EQ(Print(static_cast<type::SamplerKind>(2)), "");
    EXPECT_EQ(Print(static_cast<type::SamplerKind>(-1)), "");
}

}  // namespace
}  // namespace vesk::builtin
