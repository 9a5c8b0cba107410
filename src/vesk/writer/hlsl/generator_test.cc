// Copyright 2026 The vesk Authors
//
// The HLSL writer: the entry, the module-scope declarations, resource registers, entry-point
// structures and types. Generated text that has to compile is handed to glslangValidator when
// it is installed.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/ast/alias.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/internal_attribute.h"
#include "vesk/ast/module.h"
#include "vesk/ast/struct.h"
#include "vesk/clone_context.h"
#include "vesk/cmd/writer_options.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/struct.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/generator_impl.h"
#include "vesk/writer/hlsl/glslang_test_support.h"
#include "vesk/writer/hlsl/sanitize.h"

namespace vesk::writer::hlsl::generator_test {

/// The programs alive that hold a LiveCounted node, and the most of them seen when one is cloned
struct LiveCount {
    // Raised by the LiveCounted constructor and lowered by its destructor, so it falls back to 0
    // once the programs holding the attribute are gone.
    int live = 0;
    // Updated only in LiveCounted::Clone(), before the copy exists. It therefore counts the source
    // program and any others still alive, but not the one being made.
    int most_at_clone = 0;
};

/// An attribute that counts itself alive in a LiveCount: each program of a chain that copies it
/// holds one, so a clone sees how many of the chain's programs are alive at once.
class LiveCounted : public utils::Castable<LiveCounted, ast::InternalAttribute> {
  public:
    // The counter is borrowed, not owned. It has to outlive each program that holds the attribute,
    // because the destructor still writes to it.
    LiveCounted(ProgramID pid, ast::NodeID nid, LiveCount* count)
        : Base(pid, nid, utils::Empty), count_(count) {
        ++count_->live;
    }
    ~LiveCounted() override { --count_->live; }
    std::string InternalName() const override { return "live_counted"; }
    // The copy gets the same counter, so all programs of one chain are counted together. The
    // maximum is taken before Create() raises `live`; the other way round, each reading would be
    // one higher.
    const LiveCounted* Clone(CloneContext& ctx) const override {
        count_->most_at_clone = std::max(count_->most_at_clone, count_->live);
        return ctx.dst->Create<LiveCounted>(count_);
    }

  private:
    LiveCount* const count_;
};

}  // namespace vesk::writer::hlsl::generator_test

// The cast system needs the type information of this class, and the macro is used at global scope
// with the full name.
VESK_INSTANTIATE_TYPEINFO(vesk::writer::hlsl::generator_test::LiveCounted);

namespace vesk::writer::hlsl {
namespace {

using generator_test::LiveCount;
using generator_test::LiveCounted;

using ::testing::HasSubstr;

// Added to sources that only test declarations. A module without an entry point would get
// `unused_entry_point` in its output, as the EmptyModule case shows.
constexpr const char* kEmptyMain = "@compute @workgroup_size(1) fn main() {}\n";

using test::CompileFailure;
using test::HaveGlslang;

class HlslGeneratorTest : public ::testing::Test, public transform::test::TransformTestBase {
  protected:
    // Parses the source and runs the whole writer, including its transforms. Validity is checked
    // with EXPECT because ASSERT cannot be used in a function that returns a value, so generation
    // goes on after a failed check.
    Result Run(const std::string& wgsl, const Options& options = {}) {
        Program program = Parse(wgsl);
        EXPECT_TRUE(program.IsValid()) << Errors(program);
        return Generate(&program, options);
    }

    // Passes without checking anything when glslang is not installed, so the text comparisons in
    // the tests must stand on their own. Only the first entry point of the result is compiled.
    void ExpectCompiles(const Result& result, const std::string& tag) {
        if (!HaveGlslang()) {
            return;
        }
        // Guards the index below. ASSERT leaves only this helper, and the calling test carries on.
        ASSERT_FALSE(result.entry_points.empty());
        const auto& [entry, stage] = result.entry_points[0];
        EXPECT_EQ(CompileFailure(result.hlsl, stage, entry, "hlsl1_" + tag), "") << result.hlsl;
    }
};

// The `return;` is written even though the WGSL body is empty. The expected texts show it for
// entry points only: helper functions with empty bodies stay empty.
constexpr const char* kEmptyMainHlsl = "[numthreads(1, 1, 1)]\nvoid main() {\n  return;\n}\n";

struct GenerateCase {
    // Serves as the test name suffix and as the tag for the compile check, so it must be unique
    // and made of characters that gtest accepts in test names.
    const char* name;
    std::string wgsl;
    std::string hlsl;
    // The names as they appear in the HLSL, after any renaming: `float4` is listed as
    // `vesk_float4`.
    std::vector<std::pair<std::string, ast::PipelineStage>> entry_points;
};

class HlslGenerateTextTest : public HlslGeneratorTest,
                             public ::testing::WithParamInterface<GenerateCase> {};

TEST_P(HlslGenerateTextTest, WritesAndCompiles) {
    const GenerateCase& c = GetParam();
    Result result = Run(c.wgsl);
    // Stops here on failure so that the report shows the writer's error and not a long text
    // difference.
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(result.error, "");
    // The whole text is compared, so blank lines and declaration order count as well.
    EXPECT_EQ(result.hlsl, c.hlsl);
    EXPECT_EQ(result.entry_points, c.entry_points);
    EXPECT_TRUE(result.used_array_length_from_uniform_indices.empty());
    // A case must also finish without any internal error having been collected on the way.
    EXPECT_TRUE(ices.Take().empty());
    ExpectCompiles(result, c.name);
}

// In the Resources case the register letter follows the kind of resource: b for uniform buffers, u
// for writable storage, t for read-only storage and textures, s for samplers. The binding is the
// register number and the group is the space, which is not written for group 0. `U` holds a
// vec4<f32> and an f32, 20 bytes that round up to 32, so the constant buffer is an array of two
// uint4.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    HlslGenerateTextTest,
    ::testing::Values(
        GenerateCase{"EmptyCompute",
                     kEmptyMain,
                     kEmptyMainHlsl,
                     {{"main", ast::PipelineStage::kCompute}}},
        GenerateCase{"EmptyModule",
                     "",
                     "[numthreads(1, 1, 1)]\nvoid unused_entry_point() {\n  return;\n}\n",
                     {{"unused_entry_point", ast::PipelineStage::kCompute}}},
        GenerateCase{"Resources",
                     std::string(R"(struct U { a : vec4<f32>, b : f32 }
@group(1) @binding(2) var<uniform> u : U;
@group(2) @binding(0) var<storage, read_write> b : array<u32>;
@group(0) @binding(3) var<storage, read> c : array<u32>;
@group(3) @binding(1) var t : texture_2d<f32>;
@group(0) @binding(0) var s : sampler;
)") + kEmptyMain,
                     std::string(R"(cbuffer cbuffer_u : register(b2, space1) {
  uint4 u[2];
};
RWByteAddressBuffer b : register(u0, space2);
ByteAddressBuffer c : register(t3);
Texture2D<float4> t : register(t1, space3);
SamplerState s : register(s0);

)") + kEmptyMainHlsl,
                     {{"main", ast::PipelineStage::kCompute}}},
        // Names that HLSL reserves are written under a fresh name, the same at every use.
        GenerateCase{
            "KeywordTexture",
            std::string("@group(0) @binding(2) var texture : texture_2d<f32>;\n") + kEmptyMain,
            std::string("Texture2D<float4> vesk_texture : register(t2);\n\n") + kEmptyMainHlsl,
            {{"main", ast::PipelineStage::kCompute}}},
        GenerateCase{"KeywordEntryPointAndStructure",
                     R"(struct line { point : f32 }
fn half(in : line) {}
@compute @workgroup_size(2, 3, 4) fn float4() {}
)",
                     R"(struct vesk_line {
  float vesk_point;
};

void vesk_half(vesk_line vesk_in) {
}

[numthreads(2, 3, 4)]
void vesk_float4() {
  return;
}
)",
                     {{"vesk_float4", ast::PipelineStage::kCompute}}},
        // A fresh name never takes a name the program already uses.
        GenerateCase{"KeywordNameClash",
                     R"(@group(0) @binding(0) var vesk_out : sampler;
@group(0) @binding(1) var out : sampler;
@compute @workgroup_size(8) fn main() { return; }
)",
                     R"(SamplerState vesk_out : register(s0);
SamplerState vesk_out_1 : register(s1);

[numthreads(8, 1, 1)]
void main() {
  return;
}
)",
                     {{"main", ast::PipelineStage::kCompute}}},
        // Pointers into function or private memory become inout parameters.
        GenerateCase{"PointerParameters",
                     R"(fn f(p : ptr<function, i32>, q : ptr<private, array<f32, 4>>) {}
@fragment fn main() {}
)",
                     R"(void f(inout int p, inout float q[4]) {
}

void main() {
  return;
}
)",
                     {{"main", ast::PipelineStage::kFragment}}},
        // Structures and variables of one kind follow each other; a change of kind or a
        // function starts after one blank line; a const writes nothing and adds no second one.
        GenerateCase{"Spacing",
                     R"(struct S { a : f32 }
struct T { b : i32 }
const k = 1;
@group(0) @binding(0) var s : sampler;
alias A = f32;
@group(0) @binding(1) var t : texture_depth_2d;
fn f(x : S, y : T) {}
fn g() {}
@fragment fn main() {}
)",
                     R"(struct S {
  float a;
};
struct T {
  int b;
};

SamplerState s : register(s0);
Texture2D t : register(t1);

void f(S x, T y) {
}

void g() {
}

void main() {
  return;
}
)",
                     {{"main", ast::PipelineStage::kFragment}}}),
    [](const ::testing::TestParamInfo<GenerateCase>& info) { return info.param.name; });

TEST_F(HlslGeneratorTest, Failures) {
    // Overrides must be replaced by constants before this writer runs. The message points at the
    // name `k` in column 10, right after the nine characters of "override ".
    Result over = Run(std::string("override k : f32 = 1.0;\n") + kEmptyMain);
    EXPECT_FALSE(over.success);
    EXPECT_EQ(over.error,
              "test.wgsl:1:10 error: override-expressions should have been removed with the "
              "SubstituteOverride transform\noverride k : f32 = 1.0;\n         ^\n");

    // The parser accepts the extension and the writer refuses it, so this error comes from
    // generation. Column 8 is the extension name after "enable ".
    Result relaxed =
        Run(std::string("enable quorvane_internal_relaxed_uniform_layout;\n") + kEmptyMain);
    EXPECT_FALSE(relaxed.success);
    EXPECT_THAT(relaxed.error, HasSubstr("1:8"));
    EXPECT_THAT(relaxed.error, HasSubstr("HLSL backend does not support extension "
                                         "'quorvane_internal_relaxed_uniform_layout'"));
    // A failed run returns no text, so callers cannot pick up half a shader.
    EXPECT_EQ(relaxed.hlsl, "");

    // The address space is refused at the variable itself: "var<push_constant> " is 19 characters
    // long, which puts `p` at 2:20.
    Result push = Run(std::string("enable quorvane_experimental_push_constant;\n"
                                  "var<push_constant> p : f32;\n") +
                      "@compute @workgroup_size(1) fn main() { _ = p; }\n");
    EXPECT_FALSE(push.success);
    EXPECT_THAT(push.error, HasSubstr("2:20 error: unhandled address space push_constant"));

    // A builder that holds an error gives an invalid program. Generate() turns it away with a
    // fixed message, does not pass on the "broken" diagnostic, and reports no entry points.
    ProgramBuilder b;
    b.Diagnostics().AddError(diag::System::Writer, "broken");
    Program invalid(std::move(b));
    Result bad = Generate(&invalid, Options{});
    EXPECT_FALSE(bad.success);
    EXPECT_EQ(bad.error, "input program is not valid");
    EXPECT_EQ(bad.hlsl, "");
    EXPECT_TRUE(bad.entry_points.empty());
}

TEST_F(HlslGeneratorTest, DeclarationsPrecedeTheirUses) {
    // WGSL allows uses ahead of declarations; HLSL does not.
    Result result = Run(R"(@compute @workgroup_size(1) fn main() { p.a = g(); }
var<private> p : S;
fn g() -> f32 { return h(); }
fn h() -> f32 { return 1.0; }
struct S { a : f32 }
)");
    ASSERT_TRUE(result.success) << result.error;
    const std::string& text = result.hlsl;
    // Each search string is the start of a declaration and not of a use, so the positions compare
    // where things are declared.
    const size_t s = text.find("struct S {"), p = text.find("static S p"),
                 h = text.find("float h()"), g = text.find("float g()"),
                 main = text.find("void main()");
    // Only `main` needs this check. A failed search gives npos, the largest size_t, so if one of
    // the others were missing, a comparison with it on the left would fail. A missing `main` would
    // let the last two comparisons pass.
    ASSERT_NE(main, std::string::npos) << text;
    EXPECT_LT(s, p) << text;
    EXPECT_LT(h, g) << text;
    EXPECT_LT(g, main) << text;
    EXPECT_LT(p, main) << text;
    ExpectCompiles(result, "declaration_order");
}

TEST_F(HlslGeneratorTest, WorkgroupAndStorageTextureRegisters) {
    Result result = Run(std::string(R"(
@group(4) @binding(7) var st : texture_storage_2d<r32uint, write>;
@group(0) @binding(1) var cs : sampler_comparison;
var<workgroup> w : array<atomic<u32>, 4>;
)") + kEmptyMain,
                        [] {
                            // Zeroing of workgroup memory is switched off, so `main` can be
                            // compared with the plain empty entry point.
                            Options o;
                            o.disable_workgroup_init = true;
                            return o;
                        }());
    ASSERT_TRUE(result.success) << result.error;
    // A writable storage texture takes a u register like a writable buffer, and a comparison
    // sampler shares the s registers. The workgroup array gets no register, and its atomic<u32>
    // elements are written as plain uint.
    EXPECT_EQ(result.hlsl, std::string(R"(RWTexture2D<uint4> st : register(u7, space4);
SamplerComparisonState cs : register(s1);
groupshared uint w[4];

)") + kEmptyMainHlsl);
    ExpectCompiles(result, "registers");
}

// Direct use of the generator on a resolved program that was not sanitized.
class HlslGeneratorImplTest : public HlslGeneratorTest {
  protected:
    // Finds a structure by its name in the WGSL source. Aliases are type declarations too, and the
    // cast skips them. ADD_FAILURE records the problem without returning, since ASSERT cannot be
    // used in a function with a result.
    const sem::Struct* StructNamed(const Program& program, const std::string& name) {
        for (const ast::TypeDecl* decl : program.AST().TypeDecls()) {
            if (auto* str = decl->As<ast::Struct>(); str && str->name->symbol.Name() == name) {
                return program.Sem().Get(str);
            }
        }
        ADD_FAILURE() << "no structure " << name;
        return nullptr;
    }
};

TEST_F(HlslGeneratorImplTest, EmitStructTypeSemantics) {
    // How a structure is used decides its semantics, so the two entry points matter here. A
    // location in a fragment output becomes SV_Target, while one in a vertex output or fragment
    // input becomes TEXCOORD with the same number.
    Program program = Parse(R"(
struct FragOut { @location(0) color : vec4<f32>, @builtin(frag_depth) depth : f32 }
struct VertOut {
  @builtin(position) @invariant pos : vec4<f32>,
  @location(1) @interpolate(flat) uv : vec2<f32>,
  @location(2) @interpolate(perspective, centroid) a : f32,
  @location(3) @interpolate(linear, sample) b : f32,
  @location(4) @interpolate(perspective, center) c : f32,
}
struct FragIn { @location(3) x : f32 }
@fragment fn fs(in : FragIn) -> FragOut { return FragOut(); }
@vertex fn vs() -> VertOut { return VertOut(); }
)");
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    GeneratorImpl gen(&program);
    TextBuffer buffer;
    ASSERT_TRUE(gen.EmitStructType(&buffer, StructNamed(program, "FragOut")));
    EXPECT_EQ(buffer.String(), R"(struct FragOut {
  float4 color : SV_Target0;
  float depth : SV_Depth;
};
)");
    ASSERT_TRUE(gen.EmitStructType(&buffer, StructNamed(program, "FragOut")));
    // Four lines are the header, two members and the closing brace. The generator remembers which
    // structures it has written, because HLSL does not allow the same structure to be defined
    // twice.
    EXPECT_EQ(buffer.lines.size(), 4u) << "a second request writes nothing";

    TextBuffer vert;
    ASSERT_TRUE(gen.EmitStructType(&vert, StructNamed(program, "VertOut")));
    // The interpolation words do not carry over by name. WGSL `perspective` is HLSL `linear`, and
    // WGSL `linear` is `noperspective`. `center` is the default sampling and adds no word, and
    // `@invariant` turns into `precise`.
    EXPECT_EQ(vert.String(), R"(struct VertOut {
  precise float4 pos : SV_Position;
  nointerpolation float2 uv : TEXCOORD1;
  linear centroid float a : TEXCOORD2;
  noperspective sample float b : TEXCOORD3;
  linear float c : TEXCOORD4;
};
)");
    // The same attribute form as in FragOut, `@location`, must not give SV_Target here, because
    // this structure is a fragment input.
    TextBuffer in;
    ASSERT_TRUE(gen.EmitStructType(&in, StructNamed(program, "FragIn")));
    EXPECT_THAT(in.String(), HasSubstr("  float x : TEXCOORD3;\n"));
    EXPECT_TRUE(gen.Diagnostics().Count() == 0) << gen.Diagnostics().Str();
    EXPECT_TRUE(ices.Take().empty());
}

TEST_F(HlslGeneratorImplTest, EmitStructTypeRejectsBuiltinWithoutSemantic) {
    // HLSL has no system value for the number of workgroups. The program goes to the generator
    // without being sanitized, so the builtin is still in the structure when it is written.
    Program program = Parse(R"(
struct In { @builtin(num_workgroups) n : vec3<u32> }
@compute @workgroup_size(1) fn main(in : In) {}
)");
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    GeneratorImpl gen(&program);
    TextBuffer buffer;
    EXPECT_FALSE(gen.EmitStructType(&buffer, StructNamed(program, "In")));
    EXPECT_EQ(gen.Diagnostics().Str(), "error: unsupported builtin");
}

struct TypeCase {
    // WGSL source of the type, pasted after `alias T = ` in the test program.
    std::string type;
    builtin::AddressSpace space;
    builtin::Access access;
    // The declared name handed to EmitType(). It matters for arrays, whose sizes follow the name
    // in HLSL.
    std::string name;
    std::string hlsl;
    // Whether EmitType() wrote the name itself. When it is false, the caller still has to add the
    // name after the type.
    bool name_printed;
};

class HlslEmitTypeTest : public HlslGeneratorImplTest,
                         public ::testing::WithParamInterface<TypeCase> {};

TEST_P(HlslEmitTypeTest, Text) {
    const TypeCase& c = GetParam();
    // The type goes through the real parser and resolver as an alias. The f16 extension and the
    // two structures are there so that the cases can name them.
    Program program = Parse(R"(enable f16;
struct Nine { a : f32, b : f32, c : f32, d : f32, e : f32, f : f32, g : f32, h : f32, i : f32 }
struct S { x : i32 }
alias T = )" + c.type + ";\n");
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    const type::Type* type = nullptr;
    // Picks the alias from the type declarations, as the structures `Nine` and `S` are in the same
    // list.
    for (const ast::TypeDecl* decl : program.AST().TypeDecls()) {
        if (decl->name->symbol.Name() == "T") {
            type = program.Sem().Get(decl);
        }
    }
    ASSERT_NE(type, nullptr);
    GeneratorImpl gen(&program);
    utils::StringStream out;
    // Starts as the opposite of the expected value, so the test also fails when EmitType() leaves
    // the flag untouched.
    bool printed = !c.name_printed;
    ASSERT_TRUE(gen.EmitType(out, type, c.space, c.access, c.name, &printed))
        << gen.Diagnostics().Str();
    EXPECT_EQ(out.str(), c.hlsl);
    EXPECT_EQ(printed, c.name_printed);
}

// With no address space given, a type gets its plain spelling. The uniform and storage cases below
// show how the space changes the text.
constexpr auto kNone = builtin::AddressSpace::kUndefined;
constexpr auto kRW = builtin::Access::kReadWrite;

// Nested arrays keep the WGSL order from outside in: four arrays of two floats are `a[4][2]`.
// Uniform types become uint4 arrays sized by bytes: the nine floats of `Nine` take 36 bytes and
// need 3 elements of 16, and a lone f32 still needs one. A storage buffer gives only its type name
// and leaves the name to the caller. The f16 types use the `vector<>` and `matrix<>` forms.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    HlslEmitTypeTest,
    ::testing::Values(
        TypeCase{"mat4x3<f32>", kNone, kRW, "", "float4x3", false},
        TypeCase{"mat2x3<f16>", kNone, kRW, "", "matrix<float16_t, 2, 3>", false},
        TypeCase{"vec3<f16>", kNone, kRW, "", "vector<float16_t, 3>", false},
        TypeCase{"vec2<bool>", kNone, kRW, "", "bool2", false},
        TypeCase{"array<array<f32, 2>, 4>", kNone, kRW, "a", "float a[4][2]", true},
        TypeCase{"array<array<f32, 2>, 4>", kNone, kRW, "", "float[4][2]", false},
        TypeCase{"array<S, 3>", kNone, kRW, "arr", "S arr[3]", true},
        TypeCase{"texture_depth_cube", kNone, kRW, "", "TextureCube", false},
        TypeCase{"texture_multisampled_2d<i32>", kNone, kRW, "", "Texture2DMS<int4>", false},
        TypeCase{"texture_depth_multisampled_2d", kNone, kRW, "", "Texture2DMS<float4>", false},
        TypeCase{"texture_2d_array<u32>", kNone, kRW, "", "Texture2DArray<uint4>", false},
        TypeCase{"texture_storage_2d_array<rgba8uint, write>", kNone, kRW, "",
                 "RWTexture2DArray<uint4>", false},
        TypeCase{"texture_storage_1d<rgba16sint, write>", kNone, kRW, "", "RWTexture1D<int4>",
                 false},
        TypeCase{"Nine", builtin::AddressSpace::kUniform, builtin::Access::kRead, "name",
                 "uint4 name[3]", true},
        TypeCase{"f32", builtin::AddressSpace::kUniform, builtin::Access::kRead, "one",
                 "uint4 one[1]", true},
        TypeCase{"array<vec4<f32>, 2>", builtin::AddressSpace::kUniform, builtin::Access::kRead,
                 "two", "uint4 two[2]", true},
        TypeCase{"array<u32, 4>", builtin::AddressSpace::kStorage, builtin::Access::kRead, "p",
                 "ByteAddressBuffer", false},
        TypeCase{"atomic<u32>", builtin::AddressSpace::kWorkgroup, kRW, "w", "uint", false}));

// The vector and matrix names count as reserved with sizes up to 4.
TEST(HlslNamesTest, ReservedNames) {
    for (const char* name : {"in", "out", "line", "texture", "char", "float4", "half2x3",
                             "min16float4", "Texture2D", "cbuffer", "precise", "sample"}) {
        EXPECT_TRUE(IsHlslReservedName(name)) << name;
    }
    // Only whole names match, so `textures` is free although `texture` is not. `float5` and
    // `float4x5` go past the largest size, and `vesk_in` shows that a replacement name is not
    // reserved itself.
    for (const char* name : {"main", "float5", "float4x5", "pos", "textures", "vesk_in", "x1"}) {
        EXPECT_FALSE(IsHlslReservedName(name)) << name;
    }
}

// Intrinsics are checked apart from reserved names: `float4` is reserved above but is not an
// intrinsic here.
TEST(HlslNamesTest, IntrinsicNames) {
    for (const char* name : {"AllMemoryBarrier", "WaveReadLaneFirst", "abort", "asuint", "lerp",
                             "min", "mul", "select", "tex2D", "unpack_u8u32"}) {
        EXPECT_TRUE(IsHlslIntrinsicName(name)) << name;
    }
    // The match is on the whole name and its case, so `Min`, `minimum` and `asuint2` are not taken
    // for `min` or `asuint`.
    for (const char* name : {"main", "Min", "minimum", "asuint2", "float4", "vesk_min", ""}) {
        EXPECT_FALSE(IsHlslIntrinsicName(name)) << name;
    }
}

// Every corpus program that loads valid is still valid after the HLSL transform chain.
TEST_F(HlslGeneratorTest, CorpusSanitizesToValidPrograms) {
    VESK_REQUIRE_CORPUS();
    const std::vector<std::string> names = utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
    ASSERT_FALSE(names.empty());
    // Counts the programs that really went through the chain, so that the check after the loop can
    // tell if too many were skipped.
    size_t sanitized = 0;
    for (const std::string& name : names) {
        Program program = Parse(utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name));
        // Corpus files that do not load as valid programs say nothing about the transforms and are
        // passed over.
        if (!program.IsValid()) {
            continue;
        }
        // External textures need binding points for their extra planes, as the tool gives them.
        auto bindings = cmd::GenerateExternalTextureBindings(&program);
        ASSERT_TRUE(bindings) << name;
        Options options;
        options.external_texture_options.bindings_map = bindings.Get();
        SanitizedResult result = Sanitize(&program, options);
        EXPECT_TRUE(result.program.IsValid()) << name << ":\n"
                                              << result.program.Diagnostics().Str();
        sanitized++;
    }
    // Without this the test would pass even if each program had been skipped as invalid. More than
    // half of the files must have been sanitized.
    EXPECT_GT(sanitized, names.size() / 2);
    // Empties the list of collected internal errors without checking it.
    ices.Take();
}

// A program handed over to the writer gives what the writer gives for the caller's program:
// every corpus program, and the failures, with the chains' checking off (the handed program is
// then freed by the chain's first step) and on (it is kept for the step-by-step run).
TEST_F(HlslGeneratorTest, HandedProgramIsWrittenAsTheCallersProgram) {
    VESK_REQUIRE_CORPUS();
    std::vector<std::string> texts;
    for (const std::string& name : utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl")) {
        texts.push_back(utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name));
    }
    // A lower bound on the corpus size, so that a wrong or nearly empty directory fails instead of
    // testing almost nothing.
    ASSERT_GE(texts.size(), 70u);
    // Two inputs that fail at different points: the override parses and is refused by the writer,
    // while the second returns a float from an i32 function and is already invalid after parsing.
    texts.push_back(std::string("override k : f32 = 1.0;\n") + kEmptyMain);
    texts.push_back("fn f() -> i32 { return 1.5; }\n");
    size_t written = 0;
    for (const bool checking : {false, true}) {
        // The setting lasts for this pass of the loop only, as the scope object is made anew for
        // each value.
        transform::test::ScopedChainChecking scope(checking);
        for (const std::string& text : texts) {
            // The text is parsed twice because the second program is moved into the writer and
            // cannot be used afterwards.
            Program kept = Parse(text);
            Program handed = Parse(text);
            Options options;
            if (kept.IsValid()) {
                // The bindings are taken from one program and used for both runs. Both come from
                // the same text, so the same options fit, and any difference in the results comes
                // from how the program was passed.
                auto bindings = cmd::GenerateExternalTextureBindings(&kept);
                ASSERT_TRUE(bindings);
                options.external_texture_options.bindings_map = bindings.Get();
            }
            const Result expected = Generate(&kept, options);
            const Result result = Generate(std::move(handed), options);
            EXPECT_EQ(result.success, expected.success) << text;
            EXPECT_EQ(result.error, expected.error) << text;
            EXPECT_EQ(result.hlsl, expected.hlsl) << text;
            EXPECT_EQ(result.entry_points, expected.entry_points) << text;
            EXPECT_EQ(result.used_array_length_from_uniform_indices,
                      expected.used_array_length_from_uniform_indices)
                << text;
            written += expected.success ? 1 : 0;
        }
    }
    // Each text is run twice, so 72 texts give 144 runs, and more than 72 of them must succeed.
    // This keeps the comparison from resting mostly on failed runs with empty output.
    EXPECT_GT(written, texts.size());
    ices.Take();
}

// A program handed over is freed while the chain runs: when the later steps copy their
// programs, the handed one is no longer alive beside them, as the caller's own program is.
TEST_F(HlslGeneratorTest, HandedProgramIsFreedWhileItSanitizes) {
    // With checking on, the chain keeps the handed program for its step-by-step run, and the
    // counts below would not hold.
    transform::test::ScopedChainChecking scope(false);
    // The helper is called, so every step keeps it and its attribute.
    const Program parsed = Parse(
        "var<private> v : array<i32, 4>;\n"
        "fn f(i : i32) -> i32 { v[i] = i; return v[i]; }\n"
        "@compute @workgroup_size(1) fn main() { _ = f(1); }\n");
    ASSERT_TRUE(parsed.IsValid()) << Errors(parsed);
    // Copies the parsed program and adds one LiveCounted to its first function, `f`. The insertion
    // is registered before Clone(), which then builds the changed list. Each program made this way
    // starts with exactly one live attribute.
    auto marked = [&](LiveCount* count) {
        ProgramBuilder b;
        CloneContext ctx(&b, &parsed);
        ctx.InsertBack(parsed.AST().Functions()[0]->attributes, b.Create<LiveCounted>(count));
        ctx.Clone();
        return Program(std::move(b));
    };
    // Each run has its own counter. Both are declared outside the block, so they outlive the
    // programs in it and can be read after those are destroyed.
    LiveCount kept_count;
    LiveCount handed_count;
    {
        Program kept = marked(&kept_count);
        ASSERT_TRUE(kept.IsValid()) << Errors(kept);
        EXPECT_TRUE(Generate(&kept, {}).success);
        // The programs made inside the chain are gone, and only the caller's is left.
        EXPECT_EQ(kept_count.live, 1);
        Program handed = marked(&handed_count);
        ASSERT_TRUE(handed.IsValid()) << Errors(handed);
        EXPECT_TRUE(Generate(std::move(handed), {}).success);
        // The caller's variable is still in scope here, but its content was moved out, so nothing
        // is left alive once the writer returns.
        EXPECT_EQ(handed_count.live, 0);
    }
    // The caller's program stays alive beside each step's copy; the handed one does not.
    EXPECT_GE(kept_count.most_at_clone, 2);
    // Both runs take the same steps, so the peaks differ by just the program that was handed over:
    // a peak of 2 for the kept program goes with a peak of 1 for the handed one.
    EXPECT_EQ(handed_count.most_at_clone, kept_count.most_at_clone - 1);
    // The block above has ended and destroyed the caller's program as well, so no copy was leaked.
    EXPECT_EQ(kept_count.live, 0);
    ices.Take();
}

}  // namespace
}  // namespace vesk::writer::hlsl
