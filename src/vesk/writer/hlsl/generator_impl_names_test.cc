// Copyright 2026 The vesk Authors
//
// Every entry of the HLSL writer's two name lists, the reserved words and the intrinsic
// function names, declared by a program in each place WGSL allows it: the writer must rename
// it wherever HLSL would read it as the word or the intrinsic, and the result must compile.
// The names come from the lists themselves, so an entry dropped from a list, or one the writer
// does not honour, fails here.

#include <cctype>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/reader/wgsl/keywords.h"
#include "vesk/writer/hlsl/generator_impl.h"
#include "vesk/writer/hlsl/generator_impl_test_support.h"

namespace vesk::writer::hlsl {
namespace {

/// Which list the names come from.
struct NameList {
    const char* label;
    std::vector<std::string_view> (*names)();
    /// Whether structure members of these names must be renamed too: a member cannot hide an
    /// intrinsic, so the writer keeps such member names
    bool members_renamed;
};

std::ostream& operator<<(std::ostream& out, const NameList& list) {
    return out << list.label;
}

/// @returns the names of `list` that a WGSL program can declare
std::vector<std::string> DeclarableNames(const NameList& list) {
    std::vector<std::string> names;
    for (std::string_view name : list.names()) {
        if (!reader::wgsl::IsKeywordOrReservedWord(name)) {
            names.emplace_back(name);
        }
    }
    return names;
}

/// @returns a program in which every one of `names` is a function, a local and a member of a
/// structure, all used by the entry point. Functions and locals are u32, members i32, so the
/// HLSL declarations tell them apart.
std::string FunctionsLocalsAndMembers(const std::vector<std::string>& names) {
    std::string wgsl = "struct Names {\n";
    for (const std::string& n : names) {
        wgsl += "  " + n + " : i32,\n";
    }
    wgsl += "}\n";
    for (const std::string& n : names) {
        wgsl += "fn " + n + "() -> u32 { return 1u; }\n";
    }
    wgsl += "@compute @workgroup_size(1) fn main() {\n  var total = 0u;\n  var s : Names;\n";
    // The calls come first: a local of the same name hides the function after it.
    for (const std::string& n : names) {
        wgsl += "  total += " + n + "();\n";
    }
    for (const std::string& n : names) {
        wgsl += "  var " + n + " = total;\n  total += " + n + ";\n";
        wgsl += "  s." + n + " = i32(total);\n  total += u32(s." + n + ");\n";
    }
    wgsl += "}\n";
    return wgsl;
}

/// @returns a program in which every one of `names` is a module-scope variable used by the
/// entry point. The variables live in the workgroup: `private` is one of the names, and would
/// hide the address space of that name.
std::string ModuleVariables(const std::vector<std::string>& names) {
    std::string wgsl;
    for (const std::string& n : names) {
        wgsl += "var<workgroup> " + n + " : u32;\n";
    }
    wgsl += "@compute @workgroup_size(1) fn main() {\n  var total = 0u;\n";
    for (const std::string& n : names) {
        wgsl += "  total += " + n + ";\n";
    }
    wgsl += "}\n";
    return wgsl;
}

/// Where an identifier stands in HLSL text.
struct Use {
    /// The identifier just before it, with one blank between, or ""
    std::string_view word_before;
    /// The character just before it, or 0
    char before = 0;
    /// The text just after it, up to two characters
    std::string_view after;
};

/// @returns every use of every identifier of `hlsl`, by identifier
std::unordered_map<std::string_view, std::vector<Use>> UsesOf(std::string_view hlsl) {
    auto is_start = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    auto is_part = [&](char c) {
        return is_start(c) || std::isdigit(static_cast<unsigned char>(c));
    };
    std::unordered_map<std::string_view, std::vector<Use>> uses;
    std::string_view last_word;
    size_t last_end = 0;  // where the last identifier ended; 0 before the first
    for (size_t i = 0; i < hlsl.size();) {
        if (!is_start(hlsl[i]) || (i > 0 && is_part(hlsl[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < hlsl.size() && is_part(hlsl[end])) {
            ++end;
        }
        const std::string_view word = hlsl.substr(i, end - i);
        Use use;
        use.word_before =
            last_end > 0 && last_end + 1 == i && hlsl[last_end] == ' ' ? last_word : "";
        use.before = i > 0 ? hlsl[i - 1] : 0;
        use.after = hlsl.substr(end, 2);
        uses[word].push_back(use);
        last_word = word;
        last_end = end;
        i = end;
    }
    return uses;
}

/// The places of the program's own names that a check looks at.
enum Places : int {
    /// Module-scope variables and locals, all u32 (`uint name`)
    kVariables = 1,
    /// Functions, returning u32, and their calls (`name()`)
    kFunctions = 2,
    /// Structure members, all i32 (`int name`), and their accesses (`.name`)
    kMembers = 4,
};

/// @returns how `uses` show that a name was not renamed in one of `places`; "" for none
std::string Unrenamed(const std::vector<Use>& uses, int places) {
    for (const Use& use : uses) {
        if (use.word_before == "uint") {
            return "declared as uint";
        }
        if ((places & kFunctions) != 0 && use.after == "()") {
            return "called";
        }
        if ((places & kMembers) != 0 && use.word_before == "int") {
            return "declared as int";
        }
        if ((places & kMembers) != 0 && use.before == '.') {
            return "accessed as a member";
        }
    }
    return "";
}

class HlslNameListTest : public test::HlslWriterTest,
                         public ::testing::WithParamInterface<NameList> {
  protected:
    /// Writes `wgsl` as HLSL, expects every one of `names` to be renamed in `places`, and
    /// compiles it.
    void Check(const std::string& wgsl,
               const std::vector<std::string>& names,
               int places,
               const std::string& tag) {
        Result result = Run(wgsl);
        ASSERT_TRUE(result.success) << result.error;
        EXPECT_TRUE(ices.Take().empty());
        const auto uses = UsesOf(result.hlsl);
        for (const std::string& name : names) {
            if (auto it = uses.find(name); it != uses.end()) {
                EXPECT_EQ(Unrenamed(it->second, places), "") << name;
            }
        }
        ExpectCompiles(result, tag);
    }
};

TEST_P(HlslNameListTest, EveryEntryIsRenamedAndCompiles) {
    const NameList& list = GetParam();
    const std::vector<std::string> names = DeclarableNames(list);
    // Most entries are free names in WGSL: the test covers them, not just a few.
    ASSERT_GT(names.size(), list.names().size() / 2);

    Check(FunctionsLocalsAndMembers(names), names,
          kVariables | kFunctions | (list.members_renamed ? kMembers : 0),
          std::string(list.label) + "_functions");
    // The writer zero-fills workgroup variables between barriers: its own intrinsic calls are
    // no program function.
    Check(ModuleVariables(names), names, kVariables, std::string(list.label) + "_variables");
}

INSTANTIATE_TEST_SUITE_P(HlslNames,
                         HlslNameListTest,
                         ::testing::Values(NameList{"reserved", &HlslReservedWords, true},
                                           NameList{"intrinsic", &HlslIntrinsicNames, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The table test above takes its names from the lists, so it cannot see an entry that is
// dropped from one, or misspelt: the sizes and the contents are pinned here. Whoever changes a
// list on purpose changes the numbers and the tables with it.
TEST(HlslNameListsTest, NoEntryIsDropped) {
    EXPECT_EQ(HlslReservedWords().size(), 182u);
    EXPECT_EQ(HlslIntrinsicNames().size(), 187u);
}

// clang-format off
constexpr std::string_view kExpectedReservedWords[] = {
    "AppendStructuredBuffer", "BlendState", "Buffer", "ByteAddressBuffer", "CompileShader",
    "ComputeShader", "ConsumeStructuredBuffer", "DepthStencilState", "DepthStencilView",
    "DomainShader", "GeometryShader", "Hullshader", "InputPatch", "LineStream", "NULL",
    "OutputPatch", "PixelShader", "PointStream", "RWBuffer", "RWByteAddressBuffer",
    "RWStructuredBuffer", "RWTexture1D", "RWTexture1DArray", "RWTexture2D", "RWTexture2DArray",
    "RWTexture3D", "RasterizerOrderedBuffer", "RasterizerOrderedByteAddressBuffer",
    "RasterizerOrderedStructuredBuffer", "RasterizerOrderedTexture1D",
    "RasterizerOrderedTexture1DArray", "RasterizerOrderedTexture2D",
    "RasterizerOrderedTexture2DArray", "RasterizerOrderedTexture3D", "RasterizerState",
    "RenderTargetView", "SamplerComparisonState", "SamplerState", "StructuredBuffer", "Texture1D",
    "Texture1DArray", "Texture2D", "Texture2DArray", "Texture2DMS", "Texture2DMSArray", "Texture3D",
    "TextureCube", "TextureCubeArray", "TriangleStream", "VertexShader", "asm", "asm_fragment",
    "auto", "bool", "break", "buffer", "case", "catch", "cbuffer", "centroid", "char", "class",
    "column_major", "compile", "compile_fragment", "const", "const_cast", "continue", "default",
    "delete", "discard", "do", "double", "dword", "dynamic_cast", "else", "enum", "explicit",
    "export", "extern", "false", "float", "for", "friend", "fxgroup", "globallycoherent", "goto",
    "groupshared", "half", "if", "in", "inline", "inout", "int", "interface", "line", "lineadj",
    "linear", "long", "matrix", "min10float", "min12int", "min16float", "min16int", "min16uint",
    "mutable", "namespace", "new", "nointerpolation", "noperspective", "operator", "out",
    "packoffset", "pass", "pixelfragment", "point", "precise", "private", "protected", "public",
    "register", "reinterpret_cast", "return", "row_major", "sample", "sampler", "sampler1D",
    "sampler2D", "sampler3D", "samplerCUBE", "sampler_state", "shared", "short", "signed", "sizeof",
    "snorm", "stateblock", "stateblock_state", "static", "static_cast", "string", "struct",
    "switch", "tbuffer", "technique", "technique10", "technique11", "template", "texture",
    "texture1D", "texture2D", "texture3D", "textureCUBE", "this", "throw", "triangle",
    "triangleadj", "true", "try", "typedef", "typename", "uint", "uniform", "union", "unorm",
    "unsigned", "using", "vector", "vertexfragment", "virtual", "void", "volatile", "while",
    "float16_t", "float32_t", "float64_t", "int16_t", "int32_t", "int64_t", "uint16_t", "uint32_t",
    "uint64_t",
};

constexpr std::string_view kExpectedIntrinsicNames[] = {
    "AllMemoryBarrier", "AllMemoryBarrierWithGroupSync", "CheckAccessFullyMapped",
    "D3DCOLORtoUBYTE4", "DeviceMemoryBarrier", "DeviceMemoryBarrierWithGroupSync",
    "EvaluateAttributeAtCentroid", "EvaluateAttributeAtSample", "EvaluateAttributeSnapped",
    "GetRenderTargetSampleCount", "GetRenderTargetSamplePosition", "GroupMemoryBarrier",
    "GroupMemoryBarrierWithGroupSync", "InterlockedAdd", "InterlockedAnd",
    "InterlockedCompareExchange", "InterlockedCompareStore", "InterlockedExchange",
    "InterlockedMax", "InterlockedMin", "InterlockedOr", "InterlockedXor", "IsHelperLane",
    "NonUniformResourceIndex", "Process2DQuadTessFactorsAvg", "Process2DQuadTessFactorsMax",
    "Process2DQuadTessFactorsMin", "ProcessIsolineTessFactors", "ProcessQuadTessFactorsAvg",
    "ProcessQuadTessFactorsMax", "ProcessQuadTessFactorsMin", "ProcessTriTessFactorsAvg",
    "ProcessTriTessFactorsMax", "ProcessTriTessFactorsMin", "QuadAll", "QuadAny",
    "QuadReadAcrossDiagonal", "QuadReadAcrossX", "QuadReadAcrossY", "QuadReadLaneAt",
    "WaveActiveAllEqual", "WaveActiveAllTrue", "WaveActiveAnyTrue", "WaveActiveBallot",
    "WaveActiveBitAnd", "WaveActiveBitOr", "WaveActiveBitXor", "WaveActiveCountBits",
    "WaveActiveMax", "WaveActiveMin", "WaveActiveProduct", "WaveActiveSum", "WaveGetLaneCount",
    "WaveGetLaneIndex", "WaveIsFirstLane", "WaveMatch", "WaveMultiPrefixBitAnd",
    "WaveMultiPrefixBitOr", "WaveMultiPrefixBitXor", "WaveMultiPrefixCountBits",
    "WaveMultiPrefixProduct", "WaveMultiPrefixSum", "WavePrefixCountBits", "WavePrefixProduct",
    "WavePrefixSum", "WaveReadLaneAt", "WaveReadLaneFirst", "abort", "abs", "acos", "all", "and",
    "any", "asdouble", "asfloat", "asfloat16", "asin", "asint", "asint16", "asuint", "asuint16",
    "atan", "atan2", "ceil", "clamp", "clip", "cos", "cosh", "countbits", "cross", "ddx",
    "ddx_coarse", "ddx_fine", "ddy", "ddy_coarse", "ddy_fine", "degrees", "determinant", "distance",
    "dot", "dot2add", "dot4add_i8packed", "dot4add_u8packed", "dst", "errorf", "exp", "exp2",
    "f16tof32", "f32tof16", "faceforward", "firstbithigh", "firstbitlow", "floor", "fma", "fmod",
    "frac", "frexp", "fwidth", "isfinite", "isinf", "isnan", "ldexp", "length", "lerp", "lit",
    "log", "log10", "log2", "mad", "max", "min", "modf", "msad4", "mul", "noise", "normalize", "or",
    "pack_clamp_s8", "pack_clamp_u8", "pack_s8", "pack_u8", "pow", "printf", "radians", "rcp",
    "reflect", "refract", "reversebits", "round", "rsqrt", "saturate", "select", "sign", "sin",
    "sincos", "sinh", "smoothstep", "sqrt", "step", "tan", "tanh", "tex1D", "tex1Dbias",
    "tex1Dgrad", "tex1Dlod", "tex1Dproj", "tex2D", "tex2Dbias", "tex2Dgrad", "tex2Dlod",
    "tex2Dproj", "tex3D", "tex3Dbias", "tex3Dgrad", "tex3Dlod", "tex3Dproj", "texCUBE",
    "texCUBEbias", "texCUBEgrad", "texCUBElod", "texCUBEproj", "transpose", "trunc", "unpack_s8s16",
    "unpack_s8s32", "unpack_u8u16", "unpack_u8u32",
};
// clang-format on

TEST(HlslNameListsTest, EveryEntryIsSpelledAsHlslSpellsIt) {
    const std::vector<std::string_view> reserved(std::begin(kExpectedReservedWords),
                                                 std::end(kExpectedReservedWords));
    const std::vector<std::string_view> intrinsics(std::begin(kExpectedIntrinsicNames),
                                                   std::end(kExpectedIntrinsicNames));
    EXPECT_EQ(HlslReservedWords(), reserved);
    EXPECT_EQ(HlslIntrinsicNames(), intrinsics);
    for (std::string_view word : reserved) {
        EXPECT_TRUE(IsHlslReservedName(word)) << word;
    }
    for (std::string_view name : intrinsics) {
        EXPECT_TRUE(IsHlslIntrinsicName(name)) << name;
    }
}

// A program name spelled like an intrinsic that a builtin call is written as would capture the
// call: every such intrinsic must be in the list the writer renames program names by.
TEST(HlslNameListsTest, EveryIntrinsicABuiltinIsWrittenAsIsInTheList) {
    size_t written = 0;
    for (int32_t f = 0; f <= static_cast<int32_t>(builtin::Function::kVeskMaterialize); ++f) {
        const auto function = static_cast<builtin::Function>(f);
        const std::string_view name = HlslBuiltinName(function);
        if (!name.empty()) {
            ++written;
            EXPECT_TRUE(IsHlslIntrinsicName(name)) << builtin::ToString(function) << ": " << name;
        }
    }
    // The 40 builtins of the same name and the 16 renamed ones.
    EXPECT_EQ(written, 56u);
}

}  // namespace
}  // namespace vesk::writer::hlsl
