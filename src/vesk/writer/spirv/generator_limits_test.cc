// Copyright 2026 The vesk Authors

#include <algorithm>
#include <ostream>
#include <string>

#include "gmock/gmock.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/test_support.h"

namespace vesk::writer::spirv {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// `count` copies of `item`, each followed by `separator`.
std::string Repeat(uint32_t count, const std::string& item, const std::string& separator = "") {
    std::string out;
    for (uint32_t i = 0; i < count; i++) {
        out += item + separator;
    }
    return out;
}

// `count` items made by `item` from their index, each followed by `separator`.
template <typename F>
std::string Enumerate(uint32_t count, F&& item, const std::string& separator) {
    std::string out;
    for (uint32_t i = 0; i < count; i++) {
        out += item(i) + separator;
    }
    return out;
}

// A program whose module needs `count` of something that SPIR-V limits. The offending node is
// at `location` whatever the count.
struct LimitCase {
    const char* name;
    // The largest count that SPIR-V allows.
    uint32_t max;
    std::string (*wgsl)(uint32_t count);
    // The error for max + 1, and where it points ("" for nowhere).
    const char* location;
    const char* error;
    bool through_ir = false;
    // Takes a minute or more under the sanitizers (a few seconds optimized): run only without.
    bool slow = false;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

void PrintTo(const LimitCase& limit_case, std::ostream* out) {
    *out << limit_case.name;
}

const LimitCase kLimitCases[] = {
    {"NameCharacters", 65535,
     [](uint32_t count) {
         return "@compute @workgroup_size(1) fn main() {\n  var " + std::string(count, 'v') +
                " : u32;\n}\n";
     },
     "test.wgsl:2:7",
     "OpName needs a literal string of 65536 characters, more than the 65535 a literal string "
     "can hold"},
    // A character of four UTF-8 bytes takes a word: the name fills the instruction before it
    // reaches the limit on characters.
    {"NameWords", 65532,
     [](uint32_t count) {
         return "@compute @workgroup_size(1) fn main() {\n  var " +
                Repeat(count, "\xF0\xA0\x80\x80") + " : u32;\n}\n";
     },
     "test.wgsl:2:7", "OpName needs 65536 words, more than the 65535 an instruction can hold"},
    {"EntryPointName", 65535,
     [](uint32_t count) {
         return "@compute @workgroup_size(1)\nfn " + std::string(count, 'e') + "() {}\n";
     },
     "test.wgsl:2:4",
     "OpName needs a literal string of 65536 characters, more than the 65535 a literal string "
     "can hold"},
    {"StructMemberName", 65535,
     [](uint32_t count) {
         return "struct S {\n  " + std::string(count, 'm') +
                " : u32,\n}\nvar<private> v : S;\n"
                "@compute @workgroup_size(1) fn main() { v = S(); }\n";
     },
     "test.wgsl:2:3",
     "OpMemberName needs a literal string of 65536 characters, more than the 65535 a literal "
     "string can hold"},
    {"ConstantCompositeConstituents", 65532,
     [](uint32_t count) {
         return "var<private> v = array<u32, " + std::to_string(count) + ">(" +
                Repeat(count, "7u", ",") +
                ");\n@compute @workgroup_size(1) fn main() { v[0] = 1u; }\n";
     },
     "test.wgsl:1:18",
     "OpConstantComposite needs 65536 words, more than the 65535 an instruction can hold"},
    {"CompositeConstructConstituents", 65532,
     [](uint32_t count) {
         return "@compute @workgroup_size(1)\n"
                "fn main(@builtin(local_invocation_index) i : u32) {\n  var v = array<u32, " +
                std::to_string(count) + ">(" + Repeat(count, "i", ",") + ");\n}\n";
     },
     "test.wgsl:3:11",
     "OpCompositeConstruct needs 65536 words, more than the 65535 an instruction can hold"},
    {"SwitchPairs", 16383,
     [](uint32_t count) {
         return "@compute @workgroup_size(1)\n"
                "fn main(@builtin(local_invocation_index) i : u32) {\n  switch i {\n    case " +
                Enumerate(
                    count, [](uint32_t i) { return std::to_string(i) + "u"; }, ",") +
                " {}\n    default {}\n  }\n}\n";
     },
     "test.wgsl:3:3",
     "the number of (literal, label) pairs of the OpSwitch of this switch statement is 16384, "
     "more than the 16383 allowed"},
    {"ModuleScopeVariables", 65535,
     [](uint32_t count) {
         return Enumerate(
                    count,
                    [](uint32_t i) { return "var<private> v" + std::to_string(i) + " : u32;"; },
                    "\n") +
                "@compute @workgroup_size(1) fn main() {}\n";
     },
     "test.wgsl:65536:14",
     "the number of module-scope variables in the module is 65536, more than the 65535 allowed"},
    // Five words before the interface: the opcode, the execution model, the function and the
    // name "main". A structure holds at most 16383 members: the inputs come in four structures.
    {"EntryPointInterface", 65530,
     [](uint32_t count) {
         std::string wgsl;
         std::string params;
         for (uint32_t first = 0, s = 0; first < count; first += 16383, s++) {
             const uint32_t members = std::min(count - first, 16383u);
             wgsl += "struct In" + std::to_string(s) + " {\n" +
                     Enumerate(
                         members,
                         [first](uint32_t i) {
                             return "  @location(" + std::to_string(first + i) + ") m" +
                                    std::to_string(i) + " : f32,";
                         },
                         "\n") +
                     "}\n";
             params += (s ? ", in" : "in") + std::to_string(s) + " : In" + std::to_string(s);
         }
         return wgsl + "@fragment\nfn main(" + params + ") {}\n";
     },
     "test.wgsl:65541:4",
     "OpEntryPoint needs 65536 words, more than the 65535 an instruction can hold", false, true},
    // The same limit, reached by a long name and a few inputs: 3 words, the name's 65530 words
    // and the inputs. The inputs give the entry point a wrapper, which the module's entry point
    // is; the entry point's own body goes into a function of its name and "_inner".
    {"EntryPointNameAndInterface", 2,
     [](uint32_t count) {
         return "@fragment\nfn " + Repeat(65529, "\xF0\xA0\x80\x80") + "(" +
                Enumerate(
                    count,
                    [](uint32_t i) {
                        return "@location(" + std::to_string(i) + ") x" + std::to_string(i) +
                               " : f32";
                    },
                    ", ") +
                ") {}\n";
     },
     "test.wgsl:2:4",
     "OpEntryPoint needs 65536 words, more than the 65535 an instruction can hold"},
    {"EntryPointInnerFunctionName", 65529,
     [](uint32_t count) {
         return "@fragment\nfn " + Repeat(count, "\xF0\xA0\x80\x80") +
                "(@location(0) x : f32) {}\n";
     },
     "test.wgsl:2:4",
     "OpName needs a literal string of 65536 characters, more than the 65535 a literal string "
     "can hold"},
    // The IR keeps no source locations.
    {"NameThroughIr", 65535,
     [](uint32_t count) {
         return "@compute @workgroup_size(1)\nfn " + std::string(count, 'e') + "() {}\n";
     },
     "",
     "OpName needs a literal string of 65536 characters, more than the 65535 a literal string "
     "can hold",
     true},
};

class SpirvWriterLimitsTest : public ::testing::TestWithParam<LimitCase>,
                              public test::SpirvTestBase {
  protected:
    void SetUp() override {
        if (GetParam().slow && kSanitized) {
            GTEST_SKIP() << "too slow under the sanitizers";
        }
    }

    Result Gen(uint32_t count) {
        Program program = Parse(GetParam().wgsl(count));
        EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        Options options;
        options.generate_through_ir = GetParam().through_ir;
        return Generate(&program, options);
    }
};

TEST_P(SpirvWriterLimitsTest, LargestCountIsWrittenAndValidates) {
    Result result = Gen(GetParam().max);
    EXPECT_TRUE(result.success) << result.error;
    EXPECT_EQ(Validate(result.spirv), "");
    EXPECT_THAT(ices.Take(), IsEmpty());
}

TEST_P(SpirvWriterLimitsTest, OneMoreIsRefused) {
    Result result = Gen(GetParam().max + 1);
    EXPECT_FALSE(result.success);
    EXPECT_THAT(result.spirv, IsEmpty());
    const std::string location = GetParam().location;
    EXPECT_THAT(result.error, HasSubstr((location.empty() ? "" : location + " ") +
                                        "error: SPIR-V limit exceeded: " + GetParam().error));
    EXPECT_THAT(ices.Take(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(,
                         SpirvWriterLimitsTest,
                         ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace vesk::writer::spirv
