// Copyright 2026 The vesk Authors

#include "vesk/writer/hlsl/generator_impl.h"

#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk/ast/alias.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/const.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/diagnostic_directive.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/entry_point_name_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/internal_attribute.h"
#include "vesk/ast/module.h"
#include "vesk/ast/override.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/var.h"
#include "vesk/program.h"
#include "vesk/sem/function.h"
#include "vesk/sem/module.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/atomic.h"
#include "vesk/type/bool.h"
#include "vesk/type/depth_multisampled_texture.h"
#include "vesk/type/depth_texture.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/sampler.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/type/void.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"
#include "vesk/writer/check_supported_extensions.h"

namespace vesk::writer::hlsl {
namespace {

// Writes a sanitized program as HLSL: Generate() walks the module-scope declarations in dependency
// order and hands each to an Emit method, and the first one that returns false ends the walk.
// EmitType() picks the spelling of a type from its address space first and its class second, so
// uniform and storage data become raw buffers while other data keeps its type. Declared names go
// through NameOf() and its siblings, which swap names that clash with HLSL words for fresh ones
// and cache the choice, so that a declaration and its uses agree.
constexpr const char* kOverrideError =
    "override-expressions should have been removed with the SubstituteOverride transform";

// Keywords and reserved words of HLSL. The scalar, vector and
// matrix type names are matched separately by IsNumericTypeName().
constexpr std::string_view kReservedWords[] = {
    "AppendStructuredBuffer",
    "BlendState",
    "Buffer",
    "ByteAddressBuffer",
    "CompileShader",
    "ComputeShader",
    "ConsumeStructuredBuffer",
    "DepthStencilState",
    "DepthStencilView",
    "DomainShader",
    "GeometryShader",
    "Hullshader",
    "InputPatch",
    "LineStream",
    "NULL",
    "OutputPatch",
    "PixelShader",
    "PointStream",
    "RWBuffer",
    "RWByteAddressBuffer",
    "RWStructuredBuffer",
    "RWTexture1D",
    "RWTexture1DArray",
    "RWTexture2D",
    "RWTexture2DArray",
    "RWTexture3D",
    "RasterizerOrderedBuffer",
    "RasterizerOrderedByteAddressBuffer",
    "RasterizerOrderedStructuredBuffer",
    "RasterizerOrderedTexture1D",
    "RasterizerOrderedTexture1DArray",
    "RasterizerOrderedTexture2D",
    "RasterizerOrderedTexture2DArray",
    "RasterizerOrderedTexture3D",
    "RasterizerState",
    "RenderTargetView",
    "SamplerComparisonState",
    "SamplerState",
    "StructuredBuffer",
    "Texture1D",
    "Texture1DArray",
    "Texture2D",
    "Texture2DArray",
    "Texture2DMS",
    "Texture2DMSArray",
    "Texture3D",
    "TextureCube",
    "TextureCubeArray",
    "TriangleStream",
    "VertexShader",
    "asm",
    "asm_fragment",
    "auto",
    "bool",
    "break",
    "buffer",
    "case",
    "catch",
    "cbuffer",
    "centroid",
    "char",
    "class",
    "column_major",
    "compile",
    "compile_fragment",
    "const",
    "const_cast",
    "continue",
    "default",
    "delete",
    "discard",
    "do",
    "double",
    "dword",
    "dynamic_cast",
    "else",
    "enum",
    "explicit",
    "export",
    "extern",
    "false",
    "float",
    "for",
    "friend",
    "fxgroup",
    "globallycoherent",
    "goto",
    "groupshared",
    "half",
    "if",
    "in",
    "inline",
    "inout",
    "int",
    "interface",
    "line",
    "lineadj",
    "linear",
    "long",
    "matrix",
    "min10float",
    "min12int",
    "min16float",
    "min16int",
    "min16uint",
    "mutable",
    "namespace",
    "new",
    "nointerpolation",
    "noperspective",
    "operator",
    "out",
    "packoffset",
    "pass",
    "pixelfragment",
    "point",
    "precise",
    "private",
    "protected",
    "public",
    "register",
    "reinterpret_cast",
    "return",
    "row_major",
    "sample",
    "sampler",
    "sampler1D",
    "sampler2D",
    "sampler3D",
    "samplerCUBE",
    "sampler_state",
    "shared",
    "short",
    "signed",
    "sizeof",
    "snorm",
    "stateblock",
    "stateblock_state",
    "static",
    "static_cast",
    "string",
    "struct",
    "switch",
    "tbuffer",
    "technique",
    "technique10",
    "technique11",
    "template",
    "texture",
    "texture1D",
    "texture2D",
    "texture3D",
    "textureCUBE",
    "this",
    "throw",
    "triangle",
    "triangleadj",
    "true",
    "try",
    "typedef",
    "typename",
    "uint",
    "uniform",
    "union",
    "unorm",
    "unsigned",
    "using",
    "vector",
    "vertexfragment",
    "virtual",
    "void",
    "volatile",
    "while",
    "float16_t",
    "float32_t",
    "float64_t",
    "int16_t",
    "int32_t",
    "int64_t",
    "uint16_t",
    "uint32_t",
    "uint64_t",
};

// Intrinsic functions of HLSL: a program name spelled like one would hide it, or clash with it,
// wherever the generated code calls it.
constexpr std::string_view kIntrinsicNames[] = {
    "AllMemoryBarrier",
    "AllMemoryBarrierWithGroupSync",
    "CheckAccessFullyMapped",
    "D3DCOLORtoUBYTE4",
    "DeviceMemoryBarrier",
    "DeviceMemoryBarrierWithGroupSync",
    "EvaluateAttributeAtCentroid",
    "EvaluateAttributeAtSample",
    "EvaluateAttributeSnapped",
    "GetRenderTargetSampleCount",
    "GetRenderTargetSamplePosition",
    "GroupMemoryBarrier",
    "GroupMemoryBarrierWithGroupSync",
    "InterlockedAdd",
    "InterlockedAnd",
    "InterlockedCompareExchange",
    "InterlockedCompareStore",
    "InterlockedExchange",
    "InterlockedMax",
    "InterlockedMin",
    "InterlockedOr",
    "InterlockedXor",
    "IsHelperLane",
    "NonUniformResourceIndex",
    "Process2DQuadTessFactorsAvg",
    "Process2DQuadTessFactorsMax",
    "Process2DQuadTessFactorsMin",
    "ProcessIsolineTessFactors",
    "ProcessQuadTessFactorsAvg",
    "ProcessQuadTessFactorsMax",
    "ProcessQuadTessFactorsMin",
    "ProcessTriTessFactorsAvg",
    "ProcessTriTessFactorsMax",
    "ProcessTriTessFactorsMin",
    "QuadAll",
    "QuadAny",
    "QuadReadAcrossDiagonal",
    "QuadReadAcrossX",
    "QuadReadAcrossY",
    "QuadReadLaneAt",
    "WaveActiveAllEqual",
    "WaveActiveAllTrue",
    "WaveActiveAnyTrue",
    "WaveActiveBallot",
    "WaveActiveBitAnd",
    "WaveActiveBitOr",
    "WaveActiveBitXor",
    "WaveActiveCountBits",
    "WaveActiveMax",
    "WaveActiveMin",
    "WaveActiveProduct",
    "WaveActiveSum",
    "WaveGetLaneCount",
    "WaveGetLaneIndex",
    "WaveIsFirstLane",
    "WaveMatch",
    "WaveMultiPrefixBitAnd",
    "WaveMultiPrefixBitOr",
    "WaveMultiPrefixBitXor",
    "WaveMultiPrefixCountBits",
    "WaveMultiPrefixProduct",
    "WaveMultiPrefixSum",
    "WavePrefixCountBits",
    "WavePrefixProduct",
    "WavePrefixSum",
    "WaveReadLaneAt",
    "WaveReadLaneFirst",
    "abort",
    "abs",
    "acos",
    "all",
    "and",
    "any",
    "asdouble",
    "asfloat",
    "asfloat16",
    "asin",
    "asint",
    "asint16",
    "asuint",
    "asuint16",
    "atan",
    "atan2",
    "ceil",
    "clamp",
    "clip",
    "cos",
    "cosh",
    "countbits",
    "cross",
    "ddx",
    "ddx_coarse",
    "ddx_fine",
    "ddy",
    "ddy_coarse",
    "ddy_fine",
    "degrees",
    "determinant",
    "distance",
    "dot",
    "dot2add",
    "dot4add_i8packed",
    "dot4add_u8packed",
    "dst",
    "errorf",
    "exp",
    "exp2",
    "f16tof32",
    "f32tof16",
    "faceforward",
    "firstbithigh",
    "firstbitlow",
    "floor",
    "fma",
    "fmod",
    "frac",
    "frexp",
    "fwidth",
    "isfinite",
    "isinf",
    "isnan",
    "ldexp",
    "length",
    "lerp",
    "lit",
    "log",
    "log10",
    "log2",
    "mad",
    "max",
    "min",
    "modf",
    "msad4",
    "mul",
    "noise",
    "normalize",
    "or",
    "pack_clamp_s8",
    "pack_clamp_u8",
    "pack_s8",
    "pack_u8",
    "pow",
    "printf",
    "radians",
    "rcp",
    "reflect",
    "refract",
    "reversebits",
    "round",
    "rsqrt",
    "saturate",
    "select",
    "sign",
    "sin",
    "sincos",
    "sinh",
    "smoothstep",
    "sqrt",
    "step",
    "tan",
    "tanh",
    "tex1D",
    "tex1Dbias",
    "tex1Dgrad",
    "tex1Dlod",
    "tex1Dproj",
    "tex2D",
    "tex2Dbias",
    "tex2Dgrad",
    "tex2Dlod",
    "tex2Dproj",
    "tex3D",
    "tex3Dbias",
    "tex3Dgrad",
    "tex3Dlod",
    "tex3Dproj",
    "texCUBE",
    "texCUBEbias",
    "texCUBEgrad",
    "texCUBElod",
    "texCUBEproj",
    "transpose",
    "trunc",
    "unpack_s8s16",
    "unpack_s8s32",
    "unpack_u8u16",
    "unpack_u8u32",
};

// True for the scalar, vector and matrix type names: a base name optionally followed by
// "N" or "NxM" with N and M in 1..4.
bool IsNumericTypeName(std::string_view name) {
    // Every such name ends in a dimension.
    if (name.empty() || name.back() < '1' || name.back() > '4') {
        return false;
    }
    // Several bases can start the same name, so a base whose remainder doesn't fit must not end
    // the search. For "float16_t4x4" the base "float" leaves "16_t4x4", which is no dimension, and
    // only the later base "float16_t" leaves "4x4".
    static constexpr std::string_view kBases[] = {
        "bool",      "int",        "uint",       "dword",    "half",     "float",
        "double",    "min16float", "min10float", "min16int", "min12int", "min16uint",
        "float16_t", "int16_t",    "uint16_t",   "int64_t",
    };
    for (std::string_view base : kBases) {
        // The name must be longer than the base, so that at least one character is left to test as
        // a dimension.
        if (name.size() <= base.size() || name.substr(0, base.size()) != base) {
            continue;
        }
        std::string_view rest = name.substr(base.size());
        auto dim = [](char c) { return c >= '1' && c <= '4'; };
        if (rest.size() == 1 && dim(rest[0])) {
            return true;
        }
        // "float2x3" leaves "2x3" and matches. "float12" leaves two characters, fits neither form
        // and stays an ordinary name.
        if (rest.size() == 3 && dim(rest[0]) && rest[1] == 'x' && dim(rest[2])) {
            return true;
        }
    }
    return false;
}

/// What the word lists above say about a name.
enum WordFlags : uint8_t {
    // The values are separate bits, so that a word on both lists can carry both flags at once.
    kReservedWord = 1,
    kIntrinsicName = 2,
};

/// @returns the WordFlags of `name`, 0 for a name on neither list. Asked for every name the
/// generator prints, so both lists are looked up through one table built on first use.
uint8_t WordFlagsOf(std::string_view name) {
    // The keys are views of string literals, which live as long as the program, so the table needs
    // no copies. A new entry starts at 0, which is why the flags can be merged in with `|=`.
    static const std::unordered_map<std::string_view, uint8_t> kTable = [] {
        std::unordered_map<std::string_view, uint8_t> table;
        for (std::string_view word : kReservedWords) {
            table[word] |= kReservedWord;
        }
        for (std::string_view word : kIntrinsicNames) {
            table[word] |= kIntrinsicName;
        }
        return table;
    }();
    auto it = kTable.find(name);
    return it == kTable.end() ? 0 : it->second;
}

/// @returns the digit of a vector width or a matrix dimension (2 to 4), which the stream then
/// writes as a character instead of formatting a number
char Dim(uint32_t n) {
    // This holds for a single digit only: 3 gives '0' + 3, the character '3', while 10 would give
    // ':'.
    return static_cast<char>('0' + n);
}

/// @returns true when `name`, whose WordFlagsOf() are `flags`, is reserved in HLSL
bool IsReserved(std::string_view name, uint8_t flags) {
    // Numeric type names are matched by their shape and have no entry in the table, so the flags
    // alone can't answer the question.
    return (flags & kReservedWord) != 0 || IsNumericTypeName(name);
}

// The result has four components whatever the number of channels, so kR32Float gives "float4" just
// as kRgba32Float does. A null result marks a format without an HLSL spelling here;
// EmitTextureType() turns it into an internal error.
const char* TexelTypeOf(builtin::TexelFormat format) {
    switch (format) {
        case builtin::TexelFormat::kBgra8Unorm:
        case builtin::TexelFormat::kR32Float:
        case builtin::TexelFormat::kRg32Float:
        case builtin::TexelFormat::kRgba16Float:
        case builtin::TexelFormat::kRgba32Float:
        case builtin::TexelFormat::kRgba8Snorm:
        case builtin::TexelFormat::kRgba8Unorm:
            return "float4";
        case builtin::TexelFormat::kR32Sint:
        case builtin::TexelFormat::kRg32Sint:
        case builtin::TexelFormat::kRgba16Sint:
        case builtin::TexelFormat::kRgba32Sint:
        case builtin::TexelFormat::kRgba8Sint:
            return "int4";
        case builtin::TexelFormat::kR32Uint:
        case builtin::TexelFormat::kRg32Uint:
        case builtin::TexelFormat::kRgba16Uint:
        case builtin::TexelFormat::kRgba32Uint:
        case builtin::TexelFormat::kRgba8Uint:
            return "uint4";
        default:
            return nullptr;
    }
}

}  // namespace

// An empty result means that the builtin has no semantic here. EmitStructType() relies on that to
// report "unsupported builtin", so a new case must not return an empty string.
std::string SemanticForBuiltin(builtin::BuiltinValue builtin) {
    switch (builtin) {
        case builtin::BuiltinValue::kFragDepth:
            return "SV_Depth";
        case builtin::BuiltinValue::kFrontFacing:
            return "SV_IsFrontFace";
        case builtin::BuiltinValue::kGlobalInvocationId:
            return "SV_DispatchThreadID";
        case builtin::BuiltinValue::kInstanceIndex:
            return "SV_InstanceID";
        case builtin::BuiltinValue::kLocalInvocationId:
            return "SV_GroupThreadID";
        case builtin::BuiltinValue::kLocalInvocationIndex:
            return "SV_GroupIndex";
        case builtin::BuiltinValue::kPosition:
            return "SV_Position";
        case builtin::BuiltinValue::kSampleIndex:
            return "SV_SampleIndex";
        case builtin::BuiltinValue::kSampleMask:
            return "SV_Coverage";
        case builtin::BuiltinValue::kVertexIndex:
            return "SV_VertexID";
        case builtin::BuiltinValue::kWorkgroupId:
            return "SV_GroupID";
        default:
            return "";
    }
}

// Each keyword brings its own trailing space, so the result can stand directly before a type:
// kPerspective with kCentroid gives "linear centroid ". When neither value is known the result is
// empty, which EmitStructType() reports as an error.
std::string InterpolationPrefix(builtin::InterpolationType type,
                                builtin::InterpolationSampling sampling) {
    std::string prefix;
    switch (type) {
        case builtin::InterpolationType::kFlat:
            prefix += "nointerpolation ";
            break;
        // The names cross over here: WGSL's linear interpolation ignores perspective, which HLSL
        // calls `noperspective`, while HLSL's `linear` is the perspective-correct kind and so
        // belongs to kPerspective below.
        case builtin::InterpolationType::kLinear:
            prefix += "noperspective ";
            break;
        case builtin::InterpolationType::kPerspective:
            prefix += "linear ";
            break;
        default:
            break;
    }
    switch (sampling) {
        case builtin::InterpolationSampling::kSample:
            prefix += "sample ";
            break;
        case builtin::InterpolationSampling::kCentroid:
            prefix += "centroid ";
            break;
        default:
            break;
    }
    return prefix;
}

bool IsHlslReservedName(std::string_view name) {
    return IsReserved(name, WordFlagsOf(name));
}

bool IsHlslIntrinsicName(std::string_view name) {
    return (WordFlagsOf(name) & kIntrinsicName) != 0;
}

// The views point at static literals and stay valid. Names with a dimension, such as "float4", are
// not in the list, although IsHlslReservedName() returns true for them.
std::vector<std::string_view> HlslReservedWords() {
    return {std::begin(kReservedWords), std::end(kReservedWords)};
}

std::vector<std::string_view> HlslIntrinsicNames() {
    return {std::begin(kIntrinsicNames), std::end(kIntrinsicNames)};
}

GeneratorImpl::GeneratorImpl(const Program* program) : TextGenerator(program) {}

GeneratorImpl::~GeneratorImpl() = default;

// The reserved test comes first, so a word that is both reserved and an intrinsic counts as
// reserved. The order matters to MemberNameOf(), which renames reserved words but keeps intrinsic
// names.
GeneratorImpl::NameKind GeneratorImpl::KindOfName(std::string_view name) {
    // One table lookup serves both tests.
    const uint8_t flags = WordFlagsOf(name);
    if (IsReserved(name, flags)) {
        return NameKind::kReserved;
    }
    if ((flags & kIntrinsicName) != 0) {
        return NameKind::kIntrinsic;
    }
    return NameKind::kPlain;
}

// Remembers the kind of each symbol in a vector indexed by the symbol's number, so the word table
// and the type name test are consulted once per symbol. An invalid symbol is classified by its
// text alone and never touches the vector.
GeneratorImpl::NameKind GeneratorImpl::KindOf(const Symbol& symbol) {
    if (!symbol.IsValid()) {
        return KindOfName(symbol.NameView());
    }
    const size_t id = symbol.Value();
    // Symbols may be met in any order, so the vector grows up to the number asked for. If the
    // first symbol has number 9, ten entries are made, and the other nine stay kUnknown until they
    // are asked for.
    if (id >= name_kinds_.size()) {
        name_kinds_.resize(id + 1, NameKind::kUnknown);
    }
    // The reference is taken only after the resize, which may move the entries and would leave an
    // earlier reference dangling.
    NameKind& kind = name_kinds_[id];
    if (kind == NameKind::kUnknown) {
        kind = KindOfName(symbol.NameView());
    }
    return kind;
}

// For a plain name the result is the argument's own view, so it lives only as long as the text
// that was passed in. A renamed one points into the rename cache instead.
std::string_view GeneratorImpl::NameOf(std::string_view name) {
    return KindOfName(name) == NameKind::kPlain ? name : FreshNameFor(name);
}

std::string_view GeneratorImpl::NameOf(const Symbol& symbol) {
    return KindOf(symbol) == NameKind::kPlain ? symbol.NameView() : FreshNameFor(symbol.NameView());
}

// A member is reached through a dot, so it can't hide an intrinsic function: a member `length`
// keeps its name, while one called `matrix` is renamed. References to a member have to use this
// method as well, since NameOf() would rename `length` and no longer match the declaration.
std::string_view GeneratorImpl::MemberNameOf(const Symbol& symbol) {
    return KindOf(symbol) == NameKind::kReserved ? FreshNameFor(symbol.NameView())
                                                 : symbol.NameView();
}

// Gives the same replacement each time the same text is asked for, which keeps a declaration and
// its uses in step. The name "float4" asks for a unique identifier based on "vesk_float4", and
// later calls find the stored answer. Without the cache each use would get a new identifier.
std::string_view GeneratorImpl::FreshNameFor(std::string_view name) {
    std::string key(name);
    auto it = renamed_.find(key);
    if (it == renamed_.end()) {
        // The fresh name has to be built before the next line moves the key into the map.
        std::string fresh = UniqueIdentifier("vesk_" + key);
        it = renamed_.emplace(std::move(key), std::move(fresh)).first;
    }
    return it->second;
}

// Starts from the text that ast::EntryPointNameOf() gives and not from the function's symbol, so
// the symbol cache is bypassed. It returns a string of its own because the generation result keeps
// the name after this writer is gone.
std::string GeneratorImpl::EntryPointNameOf(const ast::Function* func) {
    return std::string(NameOf(ast::EntryPointNameOf(func)));
}

// Names that start with two underscores take a separate path: they are replaced by the text of
// StructName() and cached by the structure's address. Other names are handled like any other
// symbol.
std::string_view GeneratorImpl::StructNameOf(const type::Struct* str) {
    const Symbol symbol = str->Name();
    const std::string_view name = symbol.NameView();
    // The length is tested first, so that names of zero or one character are not indexed past
    // their end.
    if (name.size() < 2 || name[0] != '_' || name[1] != '_') {
        // A structure that keeps its own name is looked up through its symbol, whose kind is
        // known after the first use.
        return NameOf(symbol);
    }
    auto it = renamed_structs_.find(str);
    if (it == renamed_structs_.end()) {
        const std::string unique = StructName(str);
        // The copy is needed because NameOf() may return a view of the local string `unique`,
        // which is gone after this block.
        it = renamed_structs_.emplace(str, std::string(NameOf(unique))).first;
    }
    return it->second;
}

// Stops at the first declaration that fails and leaves the lines written so far in the buffer,
// where the caller still picks them up. The helper functions are added only after the whole walk
// has succeeded.
bool GeneratorImpl::Generate() {
    // An enabled extension outside this list ends the generation before a line is written. Being
    // on the list only lets the program through: a push-constant variable is still refused later,
    // by EmitGlobalVariable().
    if (!CheckSupportedExtensions("HLSL", program_->AST(), diagnostics_,
                                  utils::Vector{
                                      builtin::Extension::kQuorvaneDisableUniformityAnalysis,
                                      builtin::Extension::kQuorvaneExperimentalDp4A,
                                      builtin::Extension::kQuorvaneExperimentalFullPtrParameters,
                                      builtin::Extension::kQuorvaneExperimentalPushConstant,
                                      builtin::Extension::kF16,
                                  })) {
        return false;
    }

    // These two control the blank lines between declarations. If a blank line makes the buffer 6
    // lines long, the mark becomes 6; should the next declaration write nothing, the length still
    // equals the mark and no second blank line follows. The null kind keeps a blank line off the
    // top of the output.
    const utils::TypeInfo* last_kind = nullptr;
    size_t last_padding_line = 0;
    // HLSL wants a declaration ahead of its first use, while WGSL allows any order: write the
    // declarations in the resolver's dependency order, which keeps the module order where it can.
    const sem::Module* sem_module = program_->Sem().Module();
    const auto& decls = sem_module ? sem_module->DependencyOrderedDeclarations()
                                   : program_->AST().GlobalDeclarations();
    for (const ast::Node* decl : decls) {
        // These write no HLSL. They are skipped before the kind is recorded, so an alias between
        // two variables doesn't cause a blank line.
        if (decl->IsAnyOf<ast::Alias, ast::DiagnosticDirective, ast::Enable, ast::ConstAssert>()) {
            continue;
        }
        // The address of the type information stands for the node's class. Neighbouring variables
        // therefore stay together without a gap, while a function gets a blank line before it even
        // after another function.
        const utils::TypeInfo* kind = &decl->TypeInfo();
        if (current_buffer_->lines.size() != last_padding_line && last_kind != nullptr &&
            (kind != last_kind || decl->Is<ast::Function>())) {
            Line();
            last_padding_line = current_buffer_->lines.size();
        }

        bool ok = true;
        if (auto* var = decl->As<ast::Variable>()) {
            ok = EmitGlobalVariable(var);
        } else if (auto* str = decl->As<ast::Struct>()) {
            const sem::Struct* sem = program_->Sem().Get(str);
            const auto& spaces = sem->AddressSpaceUsage();
            // Uniform and storage buffers are declared as raw data, so a structure used only there
            // never needs an HLSL type. Usage {storage, uniform} gives 2 against 2 and is skipped;
            // {storage, private} gives 2 against 1 and is written. A structure with no recorded
            // address space compares 0 with 0 and is not written here either.
            size_t buffer_spaces = spaces.count(builtin::AddressSpace::kStorage) +
                                   spaces.count(builtin::AddressSpace::kUniform);
            if (spaces.size() != buffer_spaces) {
                ok = EmitStructType(current_buffer_, sem);
            }
        } else if (auto* func = decl->As<ast::Function>()) {
            ok = func->IsEntryPoint() ? EmitEntryPointFunction(func) : EmitFunction(func);
        } else {
            VESK_INTERNAL_ERROR(Writer, diagnostics_)
                << "unhandled module-scope declaration: " << decl->TypeInfo().name;
            return false;
        }
        if (!ok) {
            return false;
        }
        last_kind = kind;
    }

    // Helpers are collected while the functions are written, so their full text is known only now.
    // They go in at the front because HLSL needs a function to be declared before it is called.
    if (!helpers_.lines.empty()) {
        current_buffer_->Insert(helpers_, 0, 0);
    }
    return true;
}

// Writes the signature and the body of a function that is not an entry point. For some functions
// it writes nothing and still returns true, since the result reports success and not whether there
// was any text.
bool GeneratorImpl::EmitFunction(const ast::Function* func) {
    // A buffer-intrinsic placeholder is written at its call sites, except the storage atomics,
    // which get a helper function of their own.
    for (const ast::Attribute* attr : func->attributes) {
        if (auto* intrinsic = attr->As<transform::DecomposeMemoryAccess::Intrinsic>()) {
            if (intrinsic->address_space == builtin::AddressSpace::kStorage &&
                intrinsic->IsAtomic()) {
                return EmitStorageAtomicIntrinsic(func, intrinsic);
            }
            return true;
        }
    }
    for (const ast::Attribute* attr : func->attributes) {
        if (attr->Is<ast::InternalAttribute>()) {
            // Buffer intrinsics are written at their call sites.
            return true;
        }
    }

    const sem::Function* sem = program_->Sem().Get(func);
    std::string_view name = NameOf(func->name->symbol);
    {
        auto out = Line();
        if (sem->ReturnType()->Is<type::Array>()) {
            std::string typedef_name = UniqueIdentifier(std::string(name) + "_ret");
            // A line reaches the buffer when its object goes out of scope, so this inner one lands
            // ahead of the signature that `out` is still building. HLSL has no array return type
            // in a signature: a function `f` that returns array<i32, 4> becomes "typedef int
            // f_ret[4];" followed by "f_ret f(".
            auto pre = Line();
            pre << "typedef ";
            if (!EmitTypeAndName(pre, sem->ReturnType(), builtin::AddressSpace::kUndefined,
                                 builtin::Access::kReadWrite, typedef_name)) {
                return false;
            }
            pre << ";";
            out << typedef_name;
        } else if (!EmitType(out, sem->ReturnType(), builtin::AddressSpace::kUndefined,
                             builtin::Access::kReadWrite, "")) {
            return false;
        }
        out << " " << name << "(";

        bool first = true;
        for (const sem::Parameter* param : sem->Parameters()) {
            if (!first) {
                out << ", ";
            }
            first = false;
            const type::Type* type = param->Type();
            builtin::AddressSpace space = builtin::AddressSpace::kUndefined;
            builtin::Access access = builtin::Access::kUndefined;
            // HLSL has no pointers, so the parameter takes the type pointed to. A storage or
            // uniform pointer hands its address space to EmitType() and becomes a raw buffer
            // parameter; any other is passed as `inout`, so that writes reach the caller, and
            // ptr<function, i32> p becomes "inout int p".
            if (auto* ptr = type->As<type::Pointer>()) {
                type = ptr->StoreType();
                if (ptr->AddressSpace() == builtin::AddressSpace::kStorage ||
                    ptr->AddressSpace() == builtin::AddressSpace::kUniform) {
                    space = ptr->AddressSpace();
                    access = ptr->Access();
                } else {
                    out << "inout ";
                }
            }
            std::string_view param_name = NameOf(param->Declaration()->name->symbol);
            if (!EmitTypeAndName(out, type, space, access, param_name)) {
                return false;
            }
        }
        out << ") {";
    }

    // Only a function that both discards and returns a value needs the longer form. A void
    // function has no missing return to make up for.
    if (sem->DiscardStatement() == nullptr || sem->ReturnType()->Is<type::Void>()) {
        if (!EmitStatementsWithIndent(func->body)) {
            return false;
        }
    } else if (!EmitFunctionBodyWithDiscard(func)) {
        return false;
    }
    TextLine("}");
    return true;
}

// Puts the body inside `if (true)` and adds a return of a dummy variable after it, so that a path
// ending in a discard still has a return behind it. A function that returns i32 ends with "int
// unused; return unused;", spread over two lines. The caller must have checked for a discard and a
// return value, as the assertion demands.
bool GeneratorImpl::EmitFunctionBodyWithDiscard(const ast::Function* func) {
    const sem::Function* sem = program_->Sem().Get(func);
    VESK_ASSERT(Writer, sem->DiscardStatement() && !sem->ReturnType()->Is<type::Void>());

    ScopedIndent indent(this);
    TextLine("if (true) {");
    if (!EmitStatementsWithIndent(func->body)) {
        return false;
    }
    TextLine("}");

    // The name is made unique so that it can't clash with a name from the program itself.
    std::string unused = UniqueIdentifier("unused");
    {
        auto out = Line();
        if (!EmitTypeAndName(out, sem->ReturnType(), builtin::AddressSpace::kUndefined,
                             builtin::Access::kReadWrite, unused)) {
            return false;
        }
        out << ";";
    }
    Line() << "return " << unused << ";";
    return true;
}

// Sends a module-scope variable to the writer for its address space. A `const` is accepted without
// any text. An override is an ordinary error tied to its source position, while a variable class
// that should not exist at all is an internal error.
bool GeneratorImpl::EmitGlobalVariable(const ast::Variable* var) {
    if (var->Is<ast::Const>()) {
        return true;
    }
    if (var->Is<ast::Override>()) {
        diagnostics_.AddError(diag::System::Writer, kOverrideError, var->source);
        return false;
    }
    if (!var->Is<ast::Var>()) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_)
            << "unhandled global variable type " << var->TypeInfo().name;
        return false;
    }
    auto* sem = program_->Sem().Get<sem::GlobalVariable>(var);
    switch (sem->AddressSpace()) {
        case builtin::AddressSpace::kHandle:
            return EmitHandleVariable(var, sem);
        case builtin::AddressSpace::kPrivate:
            return EmitPrivateVariable(sem);
        case builtin::AddressSpace::kStorage:
            return EmitStorageVariable(var, sem);
        case builtin::AddressSpace::kUniform:
            return EmitUniformVariable(var, sem);
        case builtin::AddressSpace::kWorkgroup:
            return EmitWorkgroupVariable(sem);
        // The push-constant extension passes the check in Generate(), so a valid program can get
        // this far. It is therefore told so by a normal error with a source position, not by an
        // internal one.
        case builtin::AddressSpace::kPushConstant: {
            utils::StringStream msg;
            msg << "unhandled address space " << sem->AddressSpace();
            diagnostics_.AddError(diag::System::Writer, msg.str(), var->source);
            return false;
        }
        default:
            VESK_INTERNAL_ERROR(Writer, diagnostics_)
                << "unhandled address space " << sem->AddressSpace();
            return false;
    }
}

// Appends the register of a resource: letter 't' with group 1 and binding 3 gives " : register(t3,
// space1)". Group 0 leaves the space out, as space0 is what HLSL assumes. A variable without a
// binding point falls back to a default-constructed one.
void GeneratorImpl::EmitRegister(utils::TextStream& out,
                                 char letter,
                                 const sem::GlobalVariable* sem) {
    BindingPoint bp = sem->BindingPoint().value_or(BindingPoint{});
    out << " : register(" << letter << bp.binding;
    if (bp.group != 0) {
        out << ", space" << bp.group;
    }
    out << ")";
}

// Declares the buffer as an array of uint4 inside a cbuffer. A 20-byte variable `u` at group 0,
// binding 2 becomes "cbuffer cbuffer_u : register(b2) {", then "uint4 u[2];" and "};". Code that
// reads the variable has to index this array, since its WGSL type is not printed.
bool GeneratorImpl::EmitUniformVariable(const ast::Variable* var, const sem::GlobalVariable* sem) {
    std::string_view name = NameOf(var->name->symbol);
    const type::Type* store = sem->Type()->UnwrapRef();
    {
        auto out = Line();
        out << "cbuffer cbuffer_" << name;
        EmitRegister(out, 'b', sem);
        out << " {";
    }
    {
        ScopedIndent indent(this);
        auto out = Line();
        if (!EmitTypeAndName(out, store, builtin::AddressSpace::kUniform, sem->Access(), name)) {
            return false;
        }
        out << ";";
    }
    TextLine("};");
    return true;
}

bool GeneratorImpl::EmitStorageVariable(const ast::Variable* var, const sem::GlobalVariable* sem) {
    std::string_view name = NameOf(var->name->symbol);
    auto out = Line();
    if (!EmitTypeAndName(out, sem->Type()->UnwrapRef(), builtin::AddressSpace::kStorage,
                         sem->Access(), name)) {
        return false;
    }
    // The register letter has to agree with the type: EmitType() writes the RW prefix for any
    // access other than read, and HLSL binds such writable buffers to 'u' registers and read-only
    // ones to 't'.
    EmitRegister(out, sem->Access() == builtin::Access::kRead ? 't' : 'u', sem);
    out << ";";
    return true;
}

bool GeneratorImpl::EmitHandleVariable(const ast::Variable* var, const sem::GlobalVariable* sem) {
    std::string_view name = NameOf(var->name->symbol);
    const type::Type* type = sem->Type()->UnwrapRef();
    auto out = Line();
    if (!EmitTypeAndName(out, type, sem->AddressSpace(), sem->Access(), name)) {
        return false;
    }
    // A storage texture is a texture too, so it must be tested before the general case, which
    // would give it a 't' register.
    if (type->Is<type::StorageTexture>()) {
        EmitRegister(out, 'u', sem);
    } else if (type->Is<type::Texture>()) {
        EmitRegister(out, 't', sem);
    } else if (type->Is<type::Sampler>()) {
        EmitRegister(out, 's', sem);
    }
    out << ";";
    return true;
}

bool GeneratorImpl::EmitPrivateVariable(const sem::GlobalVariable* sem) {
    const ast::Variable* decl = sem->Declaration();
    const type::Type* type = sem->Type()->UnwrapRef();
    auto out = Line();
    // Without `static`, HLSL would take a module-scope variable for a uniform that the application
    // sets.
    out << "static ";
    if (!EmitTypeAndName(out, type, sem->AddressSpace(), sem->Access(),
                         NameOf(decl->name->symbol))) {
        return false;
    }
    out << " = ";
    // WGSL starts a private variable at zero when it has no initializer, so the zero value is
    // written out explicitly.
    if (decl->initializer == nullptr) {
        if (!EmitZeroValue(out, type)) {
            return false;
        }
    } else if (!EmitGlobalInitializer(out, decl->initializer)) {
        return false;
    }
    out << ";";
    return true;
}

// Unlike a private variable, one without an initializer gets no zero value here, so the
// declaration alone does not clear workgroup memory.
bool GeneratorImpl::EmitWorkgroupVariable(const sem::GlobalVariable* sem) {
    const ast::Variable* decl = sem->Declaration();
    auto out = Line();
    out << "groupshared ";
    if (!EmitTypeAndName(out, sem->Type()->UnwrapRef(), sem->AddressSpace(), sem->Access(),
                         NameOf(decl->name->symbol))) {
        return false;
    }
    if (decl->initializer != nullptr) {
        out << " = ";
        if (!EmitGlobalInitializer(out, decl->initializer)) {
            return false;
        }
    }
    out << ";";
    return true;
}

bool GeneratorImpl::EmitGlobalInitializer(utils::TextStream& out, const ast::Expression* init) {
    // A module-scope initializer has no statement around it, but it is still the variable's
    // whole initializer: a structure value is written in place, since a hoisted declaration
    // would land at module scope without `static`, where HLSL takes it for a uniform.
    auto* sem = program_->Sem().GetVal(init);
    // A known constant value is preferred to the expression's own form. An initializer with no
    // semantic value, or one that isn't constant, goes through the normal expression writer.
    if (sem != nullptr && sem->ConstantValue() != nullptr) {
        return EmitConstant(out, sem->ConstantValue(), /* is_variable_initializer */ true);
    }
    return EmitExpression(out, init);
}

// Writes an entry point: the workgroup size for compute shaders, the signature, whose parameters
// are expected to be structures, and the body. The name comes from EntryPointNameOf(), the same
// method that fills the list of entry points in the result, so the two match.
bool GeneratorImpl::EmitEntryPointFunction(const ast::Function* func) {
    const sem::Function* sem = program_->Sem().Get(func);
    std::string name = EntryPointNameOf(func);
    {
        auto out = Line();
        if (func->PipelineStage() == ast::PipelineStage::kCompute) {
            const sem::WorkgroupSize& size = sem->WorkgroupSize();
            // A dimension without a value still depends on an override. All three are checked
            // first, because the line below dereferences each of them.
            for (const auto& dim : size) {
                if (!dim.has_value()) {
                    diagnostics_.AddError(diag::System::Writer, kOverrideError, func->source);
                    return false;
                }
            }
            // `out` is already open, but this line is complete at once and so ends up above the
            // signature, where HLSL expects the attribute.
            Line() << "[numthreads(" << *size[0] << ", " << *size[1] << ", " << *size[2] << ")]";
        }
        if (!EmitTypeAndName(out, sem->ReturnType(), builtin::AddressSpace::kUndefined,
                             builtin::Access::kUndefined, name)) {
            return false;
        }
        out << "(";
        bool first = true;
        for (const sem::Parameter* param : sem->Parameters()) {
            if (!first) {
                out << ", ";
            }
            first = false;
            if (!param->Type()->Is<type::Struct>()) {
                VESK_INTERNAL_ERROR(Writer, diagnostics_)
                    << "Unsupported non-struct entry point parameter";
            }
            if (!EmitTypeAndName(out, param->Type(), param->AddressSpace(), param->Access(),
                                 NameOf(param->Declaration()->name->symbol))) {
                return false;
            }
        }
        out << ") {";
    }
    {
        ScopedIndent indent(this);
        // The indent is opened here and not by the statement writer, so that the extra return
        // below lines up with the body.
        if (!EmitStatements(func->body)) {
            return false;
        }
        // Last() is null for an empty body, so `fn main() {}` also gets its closing "return;".
        const ast::Statement* last = func->body->Last();
        if (last == nullptr || !last->Is<ast::ReturnStatement>()) {
            TextLine("return;");
        }
    }
    TextLine("}");
    return true;
}

// Writes a structure at most once, however often it is asked for: a repeated call succeeds without
// adding text. Each member is put together as modifiers, type, name, array sizes and semantic, for
// example "noperspective float4 color : TEXCOORD0;".
bool GeneratorImpl::EmitStructType(TextBuffer* buffer, const type::Struct* str) {
    if (!emitted_structs_.insert(str).second) {
        return true;
    }
    Line(buffer) << "struct " << StructNameOf(str) << " {";
    {
        ScopedIndent indent(buffer);
        for (const type::StructMember* member : str->Members()) {
            std::string prefix;
            std::string suffix;
            const type::StructMemberAttributes& attrs = member->Attributes();
            // The semantic depends on the stage that uses the structure, so a single use is
            // required. Location 1 becomes TEXCOORD1 between stages and SV_Target1 for a fragment
            // output. Vertex outputs and fragment inputs must get the same word, because HLSL
            // links the stages by semantic name.
            if (attrs.location.has_value()) {
                const auto& uses = str->PipelineStageUses();
                if (uses.size() != 1) {
                    VESK_INTERNAL_ERROR(Writer, diagnostics_)
                        << "invalid entry point IO struct uses";
                }
                std::string location = std::to_string(*attrs.location);
                if (uses.count(type::PipelineStageUsage::kVertexInput) ||
                    uses.count(type::PipelineStageUsage::kVertexOutput) ||
                    uses.count(type::PipelineStageUsage::kFragmentInput)) {
                    suffix += " : TEXCOORD" + location;
                } else if (uses.count(type::PipelineStageUsage::kFragmentOutput)) {
                    suffix += " : SV_Target" + location;
                } else {
                    VESK_INTERNAL_ERROR(Writer, diagnostics_)
                        << "invalid use of location attribute";
                }
            }
            if (attrs.builtin.has_value()) {
                std::string semantic = SemanticForBuiltin(*attrs.builtin);
                if (semantic.empty()) {
                    diagnostics_.AddError(diag::System::Writer, "unsupported builtin");
                    return false;
                }
                suffix += " : " + semantic;
            }
            if (attrs.interpolation.has_value()) {
                std::string modifiers =
                    InterpolationPrefix(attrs.interpolation->type, attrs.interpolation->sampling);
                if (modifiers.empty()) {
                    diagnostics_.AddError(diag::System::Writer, "unsupported interpolation");
                    return false;
                }
                prefix += modifiers;
            }
            if (attrs.invariant) {
                prefix += "precise ";
            }
            auto out = Line(buffer);
            if (!prefix.empty()) {
                out << prefix;
            }
            // Buffers don't come through here, so the undefined address space makes EmitType()
            // write the member's real type and not a raw buffer.
            if (!EmitTypeAndName(out, member->Type(), builtin::AddressSpace::kUndefined,
                                 builtin::Access::kReadWrite, MemberNameOf(member->Name()))) {
                return false;
            }
            // The semantic is appended last because in HLSL it follows the array sizes, as in
            // "float a[4] : TEXCOORD0;", and those are printed together with the name.
            suffix += ';';
            out << suffix;
        }
    }
    TextLine(buffer, "};");
    return true;
}

// Hides where the name belongs. EmitType() prints it itself when something has to follow it, as in
// "float a[4]" or "uint4 u[2]", and reports so through the flag; otherwise it is added here after
// a space. An empty name gives the bare type.
bool GeneratorImpl::EmitTypeAndName(utils::TextStream& out,
                                    const type::Type* type,
                                    builtin::AddressSpace address_space,
                                    builtin::Access access,
                                    std::string_view name) {
    bool name_printed = false;
    if (!EmitType(out, type, address_space, access, name, &name_printed)) {
        return false;
    }
    if (!name.empty() && !name_printed) {
        out << ' ' << name;
    }
    return true;
}

// Writes a type, along with the name when sizes must come after it. The address space is tested
// before the type: storage returns before the array branch, which is why a runtime-sized array is
// fine in a storage buffer and an internal error anywhere else. A caller that passes a name but no
// flag can't tell whether the name was printed.
bool GeneratorImpl::EmitType(utils::TextStream& out,
                             const type::Type* type,
                             builtin::AddressSpace address_space,
                             builtin::Access access,
                             std::string_view name,
                             bool* name_printed) {
    if (name_printed != nullptr) {
        *name_printed = false;
    }
    if (address_space == builtin::AddressSpace::kUniform) {
        // The size is rounded up to whole 16-byte uint4 elements: 16 bytes give 31 / 16 = 1 and 20
        // bytes give 35 / 16 = 2. Rounding down would cut off the end of the variable.
        uint32_t size = type != nullptr ? type->Size() : 0;
        out << "uint4 " << name << "[" << (size + 15) / 16 << "]";
        if (name_printed != nullptr) {
            *name_printed = true;
        }
        return true;
    }
    if (address_space == builtin::AddressSpace::kStorage) {
        // Any access other than plain read counts as writable, an undefined one included, so a
        // caller must pass kRead to get the read-only buffer.
        if (access != builtin::Access::kRead) {
            out << "RW";
        }
        out << "ByteAddressBuffer";
        return true;
    }
    if (type == nullptr) {
        diagnostics_.AddError(diag::System::Writer, "unknown type in EmitType");
        return false;
    }

    if (auto* arr = type->As<type::Array>()) {
        const type::Type* base = arr;
        utils::Vector<uint32_t, 4> sizes;
        // Nested arrays are unrolled from the outside in, because C-style sizes are written in the
        // order in which they are indexed. array<array<f32, 3>, 2> collects 2 and then 3, giving
        // "float a[2][3]", and a[i][j] keeps its meaning.
        while (auto* a = base->As<type::Array>()) {
            if (a->Count()->Is<type::RuntimeArrayCount>()) {
                VESK_INTERNAL_ERROR(Writer, diagnostics_)
                    << "runtime arrays may only exist in storage buffers, which should have "
                       "been transformed into a ByteAddressBuffer";
                return false;
            }
            std::optional<uint32_t> count = a->ConstantCount();
            if (!count.has_value()) {
                diagnostics_.AddError(diag::System::Writer,
                                      "array size is an override-expression, when expected a "
                                      "constant-expression.\nWas the SubstituteOverride "
                                      "transform run?");
                return false;
            }
            sizes.Push(*count);
            base = a->ElemType();
        }
        // The element type is written without the name, which has to stand between it and the
        // sizes.
        if (!EmitType(out, base, address_space, access, "")) {
            return false;
        }
        if (!name.empty()) {
            out << " " << name;
            if (name_printed != nullptr) {
                *name_printed = true;
            }
        }
        for (uint32_t size : sizes) {
            out << "[" << size << "]";
        }
        return true;
    }
    if (type->Is<type::Bool>()) {
        out << "bool";
        return true;
    }
    // Only an expression that is never evaluated (in the right operand of an `&&` or `||` that
    // its left operand decides) keeps an abstract type up to here. It is written in the type to
    // which the abstract one materializes by default: float for abstract-float and int for
    // abstract-int, as the element of a vector, matrix or array alike.
    if (type->IsAnyOf<type::F32, type::AbstractFloat>()) {
        out << "float";
        return true;
    }
    if (type->Is<type::F16>()) {
        out << "float16_t";
        return true;
    }
    if (type->IsAnyOf<type::I32, type::AbstractInt>()) {
        out << "int";
        return true;
    }
    if (type->Is<type::U32>()) {
        out << "uint";
        return true;
    }
    if (auto* mat = type->As<type::Matrix>()) {
        // A 16-bit element needs the template spelling, as "float16_t2x3" is not a name to rely on
        // as "float2x3" is. mat2x3<f16> becomes "matrix<float16_t, 2, 3>".
        if (mat->type()->Is<type::F16>()) {
            out << "matrix<";
            if (!EmitType(out, mat->type(), address_space, access, "")) {
                return false;
            }
            out << ", " << Dim(mat->Columns()) << ", " << Dim(mat->Rows()) << ">";
            return true;
        }
        if (!EmitType(out, mat->type(), address_space, access, "")) {
            return false;
        }
        // WGSL names the columns first and HLSL the rows, and the order is kept on purpose:
        // mat2x3<f32> becomes "float2x3", which HLSL reads as 2 rows of 3. Each WGSL column is
        // thus an HLSL row, and m[i] still yields column i. Swapping the numbers would break
        // indexing and the operand order of multiplications.
        out << Dim(mat->Columns()) << 'x' << Dim(mat->Rows());
        return true;
    }
    // EmitFunction() replaces a pointer parameter by the type it points to before it calls this
    // method, so a pointer that arrives here comes from somewhere else.
    if (type->Is<type::Pointer>()) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_)
            << "Attempting to emit pointer type. These should have been removed with the "
               "SimplifyPointers transform";
        return false;
    }
    if (auto* sampler = type->As<type::Sampler>()) {
        out << (sampler->IsComparison() ? "SamplerComparisonState" : "SamplerState");
        return true;
    }
    // Only the name is printed, so the structure must have been written earlier. Generate() sees
    // to that for module-scope declarations by following their dependencies.
    if (auto* str = type->As<type::Struct>()) {
        out << StructNameOf(str);
        return true;
    }
    if (auto* tex = type->As<type::Texture>()) {
        return EmitTextureType(out, tex);
    }
    if (auto* vec = type->As<type::Vector>()) {
        const type::Type* elem = vec->type();
        // These elements have short vector names, so vec3<f32> becomes "float3". Others, such as
        // f16, take the template form "vector<float16_t, 3>".
        if (elem->IsAnyOf<type::F32, type::I32, type::U32, type::Bool, type::AbstractNumeric>()) {
            if (!EmitType(out, elem, address_space, access, "")) {
                return false;
            }
            out << Dim(vec->Width());
            return true;
        }
        out << "vector<";
        if (!EmitType(out, elem, address_space, access, "")) {
            return false;
        }
        out << ", " << Dim(vec->Width()) << ">";
        return true;
    }
    // HLSL has no atomic type: its interlocked functions work on plain integers, so atomic<u32> is
    // written as "uint".
    if (auto* atomic = type->As<type::Atomic>()) {
        return EmitType(out, atomic->Type(), address_space, access, name);
    }
    if (type->Is<type::Void>()) {
        out << "void";
        return true;
    }
    diagnostics_.AddError(diag::System::Writer, "unknown type in EmitType");
    return false;
}

// Builds the name of a texture type in three parts: an RW prefix for writable storage textures,
// the dimension, and the texel type in angle brackets. A 2D storage texture in kRgba8Uint that can
// be written becomes "RWTexture2D<uint4>". External textures have no form here and must have been
// split up before.
bool GeneratorImpl::EmitTextureType(utils::TextStream& out, const type::Texture* tex) {
    if (tex->Is<type::ExternalTexture>()) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_)
            << "Multiplanar external texture transform was not run.";
        return false;
    }
    // These pointers tell the texture classes apart for the rest of the method. A depth texture
    // that is not multisampled leaves all four null and ends without a texel type, as in a plain
    // "Texture2D".
    auto* storage = tex->As<type::StorageTexture>();
    auto* ms = tex->As<type::MultisampledTexture>();
    auto* depth_ms = tex->As<type::DepthMultisampledTexture>();
    auto* sampled = tex->As<type::SampledTexture>();

    if (storage != nullptr && storage->access() != builtin::Access::kRead) {
        out << "RW";
    }
    out << "Texture";
    // Only the two 2D cases look at this flag, as the other dimensions have no multisampled form.
    bool multisampled = ms != nullptr || depth_ms != nullptr;
    switch (tex->dim()) {
        case type::TextureDimension::k1d:
            out << "1D";
            break;
        case type::TextureDimension::k2d:
            out << (multisampled ? "2DMS" : "2D");
            break;
        case type::TextureDimension::k2dArray:
            out << (multisampled ? "2DMSArray" : "2DArray");
            break;
        case type::TextureDimension::k3d:
            out << "3D";
            break;
        case type::TextureDimension::kCube:
            out << "Cube";
            break;
        case type::TextureDimension::kCubeArray:
            out << "CubeArray";
            break;
        default:
            VESK_UNREACHABLE(Writer, diagnostics_) << "unexpected TextureDimension " << tex->dim();
            return false;
    }

    if (storage != nullptr) {
        const char* texel = TexelTypeOf(storage->texel_format());
        if (texel == nullptr) {
            VESK_INTERNAL_ERROR(Writer, diagnostics_) << "Unsupported StorageTexture TexelFormat: "
                                                      << static_cast<int>(storage->texel_format());
            return false;
        }
        out << "<" << texel << ">";
    } else if (depth_ms != nullptr) {
        out << "<float4>";
    } else if (sampled != nullptr || ms != nullptr) {
        // Exactly one of the two pointers may be null here, so the element type comes from
        // whichever is set. Only f32, i32 and u32 have a four-component spelling below; anything
        // else is an internal error.
        const type::Type* subtype = sampled != nullptr ? sampled->type() : ms->type();
        out << "<";
        if (subtype->Is<type::F32>()) {
            out << "float4";
        } else if (subtype->Is<type::I32>()) {
            out << "int4";
        } else if (subtype->Is<type::U32>()) {
            out << "uint4";
        } else {
            VESK_INTERNAL_ERROR(Writer, diagnostics_) << "Unsupported multisampled texture type";
            return false;
        }
        out << ">";
    }
    return true;
}

}  // namespace vesk::writer::hlsl
