// Copyright 2026 The vesk Authors
//
// Programs that declare builtin names themselves, through the writers' chains and back through
// the SPIR-V reader: every name that generated code writes must mean the builtin.

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/transform/test_support.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/glslang_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/test_support.h"

namespace vesk::transform {
namespace {

using ::testing::HasSubstr;

struct ProgramCase {
    /// The test's name
    const char* name;
    /// A compute shader with its entry point `main` (unless `entry` says otherwise)
    const char* wgsl;
    /// The program's function that hides a builtin and that generated code must not call
    /// (empty when the hidden name is not a function)
    const char* hidden;
    /// A text the SPIR-V disassembly must hold: the builtin at work
    const char* spirv_has;
    /// A text the HLSL must hold
    const char* hlsl_has;
    /// The entry point's name as declared
    const char* entry = "main";
    /// The HLSL name of the program's function `hidden`, when HLSL renames it itself
    const char* hlsl_hidden = "";
};

class UnshadowBuiltinsChainsTest : public ::testing::TestWithParam<ProgramCase>,
                                   public writer::spirv::test::SpirvTestBase {
  protected:
    /// @returns the callees of the OpFunctionCall instructions of `disassembly` by their names
    static std::multiset<std::string> CalledNames(const std::string& disassembly) {
        std::map<std::string, std::string> names;
        std::multiset<std::string> called;
        std::istringstream lines(disassembly);
        std::string line;
        const std::regex name_re(R"re(OpName (%\d+) "([^"]*)")re");
        const std::regex call_re(R"(OpFunctionCall %\d+ (%\d+))");
        std::vector<std::string> callees;
        std::smatch m;
        while (std::getline(lines, line)) {
            if (std::regex_search(line, m, name_re)) {
                names[m[1]] = m[2];
            } else if (std::regex_search(line, m, call_re)) {
                callees.push_back(m[1]);
            }
        }
        for (const std::string& id : callees) {
            called.insert(names.count(id) ? names[id] : id);
        }
        return called;
    }

    /// @returns true when `name` is `hidden` or `hidden` renamed: followed by "_" and digits
    static bool IsHidden(const std::string& name, const std::string& hidden) {
        return std::regex_match(name, std::regex(hidden + "(_[0-9]+)?"));
    }
};

TEST_P(UnshadowBuiltinsChainsTest, SpirvWriter) {
    const ProgramCase& c = GetParam();
    Program program = Parse(c.wgsl);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    writer::spirv::Result result = writer::spirv::Generate(&program, {});
    ASSERT_TRUE(result.success) << result.error;
    const std::string text = Disassemble(result.spirv);
    EXPECT_EQ(Validate(result.spirv), "") << text;
    EXPECT_THAT(text, HasSubstr(c.spirv_has));
    EXPECT_TRUE(std::regex_search(
        text, std::regex(std::string("OpEntryPoint GLCompute %[0-9]+ \"") + c.entry + "\"")))
        << text;
    if (*c.hidden) {
        for (const std::string& callee : CalledNames(text)) {
            EXPECT_FALSE(IsHidden(callee, c.hidden)) << "calls " << callee << "\n" << text;
        }
    }

    // Read back through the SPIR-V reader's chain: a valid program that writes as WGSL that
    // reads again, and whose SPIR-V validates. An entry point named after a builtin function
    // cannot keep its name in WGSL beside a call of that builtin, which the reader writes.
    if (std::string(c.entry) != "main") {
        return;
    }
    Program back = reader::spirv::Parse(result.spirv, {});
    ASSERT_TRUE(back.IsValid()) << back.Diagnostics().Str() << text;
    std::string wgsl = test::TransformTestBase::Str(back);
    Program reread = Parse(wgsl);
    ASSERT_TRUE(reread.IsValid()) << reread.Diagnostics().Str() << wgsl;
    writer::spirv::Result again = writer::spirv::Generate(&reread, {});
    ASSERT_TRUE(again.success) << again.error;
    EXPECT_EQ(Validate(again.spirv), "") << Disassemble(again.spirv);
    EXPECT_THAT(ices.Take(), ::testing::IsEmpty());
}

TEST_P(UnshadowBuiltinsChainsTest, HlslWriter) {
    const ProgramCase& c = GetParam();
    Program program = Parse(c.wgsl);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    writer::hlsl::Result result = writer::hlsl::Generate(&program, {});
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_THAT(result.hlsl, HasSubstr(c.hlsl_has));
    ASSERT_EQ(result.entry_points.size(), 1u);
    if (*c.hidden) {
        // The program's function is written once, as its declaration, and never called.
        const std::string hlsl_name =
            *c.hlsl_hidden ? c.hlsl_hidden : std::string(c.hidden) + "_[0-9]+";
        const std::regex call_re("\\b" + hlsl_name + "\\(");
        auto calls =
            std::distance(std::sregex_iterator(result.hlsl.begin(), result.hlsl.end(), call_re),
                          std::sregex_iterator());
        EXPECT_LE(calls, 1) << result.hlsl;
    }
    if (writer::hlsl::test::HaveGlslang()) {
        const auto& [entry, stage] = result.entry_points[0];
        EXPECT_EQ(writer::hlsl::test::CompileFailure(result.hlsl, stage, entry,
                                                     std::string("unshadow_") + c.name),
                  "")
            << result.hlsl;
    }
    EXPECT_THAT(ices.Take(), ::testing::IsEmpty());
}

#define RUNTIME_ARRAY "@group(0) @binding(0) var<storage, read_write> o : array<u32>;\n"
#define MAIN "@compute @workgroup_size(1)\nfn main"

INSTANTIATE_TEST_SUITE_P(
    IssuePrograms,
    UnshadowBuiltinsChainsTest,
    ::testing::Values(
        // The bounds clamp of a runtime-sized array calls min.
        ProgramCase{"MinBesideRuntimeArray",
                    RUNTIME_ARRAY "fn min(a : u32, b : u32) -> u32 { return 7u; }\n" MAIN
                                  "(@builtin(local_invocation_index) i : u32) { o[i] = 5u; }",
                    "min", "UMin", "min("},
        // The extractBits helper clamps its offset and count with min.
        ProgramCase{"MinBesideExtractBits",
                    "@group(0) @binding(0) var<storage, read_write> o : array<u32, 4>;\n"
                    "fn min(a : u32, b : u32) -> u32 { return 7u; }\n" MAIN
                    "() { o[0] = extractBits(o[1], 4u, 8u); }",
                    "min", "OpBitFieldUExtract", "min("},
        // The division helper guards the divisor with select.
        ProgramCase{"SelectBesideDivision",
                    "@group(0) @binding(0) var<storage, read_write> o : array<i32, 4>;\n"
                    "fn select(f : i32, t : i32, c : bool) -> i32 { return 55; }\n" MAIN
                    "() { o[0] = o[1] / o[2]; }",
                    "select", "OpSelect", "vesk_div("},
        ProgramCase{"ClampBesideSaturate",
                    "@group(0) @binding(0) var<storage, read_write> o : array<f32, 4>;\n"
                    "fn clamp(e : f32, lo : f32, hi : f32) -> f32 { return 42.0; }\n" MAIN
                    "() { o[0] = saturate(o[1]); }",
                    "clamp", "NClamp", "saturate("},
        // The coordinates of textureLoad are clamped with clamp.
        ProgramCase{"ClampBesideTextureLoad",
                    "@group(0) @binding(0) var t : texture_2d<f32>;\n"
                    "@group(0) @binding(1) var<storage, read_write> o : array<vec4f, 1>;\n"
                    "@group(0) @binding(2) var<storage, read> c : vec2<i32>;\n"
                    "fn clamp(e : vec2<i32>, lo : vec2<i32>, hi : vec2<i32>) -> vec2<i32> "
                    "{ return vec2<i32>(9); }\n" MAIN "() { o[0] = textureLoad(t, c, 0); }",
                    "clamp", "SMin", "vesk_clamp("},
        // Refused before: the clamp resolved to the program's functions.
        ProgramCase{"MaxAndMinOfI32BesideRuntimeArray",
                    RUNTIME_ARRAY "fn max(a : i32, b : i32) -> i32 { return a; }\n"
                                  "fn min(a : i32, b : i32) -> i32 { return b; }\n" MAIN
                                  "(@builtin(local_invocation_index) i : u32) "
                                  "{ o[i32(i)] = 5u; }",
                    "min", "UMin", "min("},
        ProgramCase{"LetNamedMin",
                    RUNTIME_ARRAY MAIN "(@builtin(local_invocation_index) i : u32) "
                                       "{ let min = o[0]; o[i] = min + 1u; }",
                    "", "UMin", "min("},
        ProgramCase{"ParameterNamedMin",
                    RUNTIME_ARRAY "fn f(min : u32) { o[min] = 1u; }\n" MAIN
                                  "(@builtin(local_invocation_index) i : u32) { f(i); }",
                    "", "UMin", "min("},
        ProgramCase{"ArrayLengthFunction",
                    RUNTIME_ARRAY "fn arrayLength(x : u32) -> u32 { return x; }\n" MAIN
                                  "(@builtin(local_invocation_index) i : u32) "
                                  "{ o[i] = arrayLength(3u); }",
                    "", "OpArrayLength", "GetDimensions("},
        // The array-length transform of the HLSL chain names the access mode read.
        ProgramCase{"ReadBesideArrayLength",
                    "@group(0) @binding(0) var<storage, read_write> quads : array<u32>;\n"
                    "fn read() -> u32 { return 3u; }\n" MAIN
                    "() { quads[0] = arrayLength(&quads) + read(); }",
                    "", "OpArrayLength", "GetDimensions("},
        // The countLeadingZeros helper converts to u32.
        ProgramCase{"AliasU32BesideCountLeadingZeros",
                    "alias u32 = i32;\n"
                    "@group(0) @binding(0) var<storage, read_write> o : array<u32, 4>;\n" MAIN
                    "() { o[0] = countLeadingZeros(o[1]); }",
                    "", "OpBitcast", "vesk_count_leading_zeros("},
        // The HLSL store wrappers call asuint.
        ProgramCase{"AsuintBesideStore",
                    RUNTIME_ARRAY "fn asuint(x : u32) -> u32 { return x + 1000u; }\n" MAIN
                                  "() { o[0] = 5u; }",
                    "asuint", "OpStore", "uint vesk_asuint(uint x)", "main", "vesk_asuint"},
        // HLSL writes matrix products with mul.
        ProgramCase{"LocalMulBesideMatrixProduct",
                    "@group(0) @binding(0) var<storage, read_write> o : array<f32, 2>;\n" MAIN
                    "() { let mul = o[1]; o[0] = (mat2x2f(1, 2, 3, 4) * vec2f(mul, 1.0)).x; }",
                    "", "OpMatrixTimesVector", "vesk_mul"},
        // An entry point keeps its name; generated code still calls the builtin.
        ProgramCase{"EntryPointNamedArrayLength",
                    RUNTIME_ARRAY "@compute @workgroup_size(1)\nfn arrayLength"
                                  "(@builtin(local_invocation_index) i : u32) { o[i] = 5u; }",
                    "", "OpArrayLength", "void arrayLength(", "arrayLength"},
        ProgramCase{"EntryPointNamedMin",
                    RUNTIME_ARRAY "@compute @workgroup_size(1)\nfn min"
                                  "(@builtin(local_invocation_index) i : u32) { o[i] = 5u; }",
                    "", "UMin", "void vesk_min(", "min"}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

#undef RUNTIME_ARRAY
#undef MAIN

}  // namespace
}  // namespace vesk::transform
