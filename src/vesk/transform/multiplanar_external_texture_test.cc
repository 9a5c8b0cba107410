/*
 * Runs small WGSL programs through the transform and checks how their external textures are
 * lowered. Tests that compare generated code use Run(), which returns the output as text; tests of
 * diagnostics, struct layout or a skipped transform use Apply(), which hands back the optional
 * program itself. The longer expected texts are joined from shared pieces: the structures, the
 * gamma function and the common end of the load and sample functions. The last test instead takes
 * its programs from the corpus and works out a binding map for each valid one.
 */
#include "vesk/transform/multiplanar_external_texture.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/module.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/variable.h"
#include "vesk/builtin/address_space.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/test_support.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/reference.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

/// @returns the name and text of every program of the shared corpus, in name order
std::vector<std::pair<std::string, std::string>> CorpusPrograms() {
    return utils::CorpusFilesWithText(VESK_CORPUS_DIR, ".wgsl");
}

using NewBindingPoints = MultiplanarExternalTexture::NewBindingPoints;
using BindingsMap = MultiplanarExternalTexture::BindingsMap;

class MultiplanarExternalTextureTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// Runs the transform on `wgsl` with `bindings`.
    std::string Run(const std::string& wgsl, BindingsMap bindings) {
        // The record is added even when `bindings` is empty, so a test of a missing record has to
        // call Apply() with its own DataMap instead.
        DataMap in;
        in.Add<NewBindingPoints>(std::move(bindings));
        return RunTransform(MultiplanarExternalTexture(), wgsl, in);
    }

    /// Runs the transform on `wgsl` with `inputs`, keeping an invalid result.
    std::optional<Program> Apply(const std::string& wgsl, const DataMap& inputs) {
        // An invalid source is reported with EXPECT because a gtest ASSERT returns without a
        // value, which a function with a result does not allow. `src` ends with this call, so
        // callers work on the returned program alone.
        Program src = Parse(wgsl);
        EXPECT_TRUE(src.IsValid()) << Errors(src);
        DataMap out;
        return MultiplanarExternalTexture().Apply(&src, inputs, out);
    }

    /// The map entry of the texture at {0,0}: plane 1 at {0,1}, parameters at {0,2}
    static BindingsMap Map00() { return {{{0, 0}, {{0, 1}, {0, 2}}}}; }
};

// The binding {0,0} is the key that Map00() uses and the one named in the message that
// MissingBindingPoints expects, so the three change together.
constexpr const char* kLoad = R"(
@group(0) @binding(0) var t : texture_external;

@fragment fn main(@builtin(position) p : vec4<f32>) -> @location(0) vec4<f32> {
  return textureLoad(t, vec2<i32>(p.xy));
}
)";

/// The generated structures and the gamma function, which every expanded program holds
constexpr const char* kStructs = R"(struct GammaTransferParams {
  G : f32,
  A : f32,
  B : f32,
  C : f32,
  D : f32,
  E : f32,
  F : f32,
  padding : u32,
}

struct ExternalTextureParams {
  numPlanes : u32,
  doYuvToRgbConversionOnly : u32,
  yuvToRgbConversionMatrix : mat3x4<f32>,
  gammaDecodeParams : GammaTransferParams,
  gammaEncodeParams : GammaTransferParams,
  gamutConversionMatrix : mat3x3<f32>,
  coordTransformationMatrix : mat3x2<f32>,
}
)";

// A transfer curve in two parts, chosen per component: linear where |v| is below D, a power curve
// elsewhere. It works on abs(v) and puts the sign back, so negative values mirror positive ones.
// With C = 2, F = 0 and D = 0.5, v = -0.25 takes the linear part and gives -1 * (2 * 0.25 + 0) =
// -0.5. Note that select() takes its second argument where the condition is true.
constexpr const char* kGamma =
    R"(fn gammaCorrection(v : vec3<f32>, params : GammaTransferParams) -> vec3<f32> {
  let cond = (abs(v) < vec3<f32>(params.D));
  let t = (sign(v) * ((params.C * abs(v)) + params.F));
  let f = (sign(v) * (pow(((params.A * abs(v)) + params.B), vec3<f32>(params.G)) + params.E));
  return select(f, t, cond);
}
)";

/// The tail of the load and sample functions, after the plane reads are chosen
std::string ConversionTail(const std::string& single, const std::string& y, const std::string& uv) {
    // With one plane the colour is read as RGB directly. Otherwise Y comes from the red channel of
    // plane 0 and U and V from red and green of plane 1; the 1 appended to them lets the fourth
    // row of the matrix add a constant offset. The vec4 stands left of the mat3x4, so the product
    // is a vec3. The colour steps after that run in a fixed order: decode gamma, convert the
    // gamut, encode gamma.
    return R"(  var color : vec3<f32>;
  if ((params.numPlanes == 1)) {
    color = )" +
           single + R"(.rgb;
  } else {
    color = (vec4<f32>()" +
           y + ".r, " + uv + R"(.rg, 1) * params.yuvToRgbConversionMatrix);
  }
  if ((params.doYuvToRgbConversionOnly == 0)) {
    color = gammaCorrection(color, params.gammaDecodeParams);
    color = (params.gamutConversionMatrix * color);
    color = gammaCorrection(color, params.gammaEncodeParams);
  }
  return vec4<f32>(color, 1);
}
)";
}

TEST_F(MultiplanarExternalTextureTest, Load) {
    const std::string read0 = "textureLoad(plane0, coord, 0)";
    // The whole output is compared, so the order of declarations counts too: structures, new
    // variables, the rewritten texture, then the helpers before their first user. Plane 1 is read
    // at half the coordinate, as `coord >> 1` turns texel (5, 3) into (2, 1).
    EXPECT_EQ(Run(kLoad, Map00()), std::string(kStructs) + R"(
@group(0) @binding(1) var ext_tex_plane_1 : texture_2d<f32>;

@group(0) @binding(2) var<uniform> ext_tex_params : ExternalTextureParams;

@group(0) @binding(0) var t : texture_2d<f32>;

)" + kGamma + R"(
fn textureLoadExternal(plane0 : texture_2d<f32>, plane1 : texture_2d<f32>, coord : vec2<i32>, params : ExternalTextureParams) -> vec4<f32> {
  let coord1 = (coord >> vec2<u32>(1));
)" + ConversionTail(read0, read0, "textureLoad(plane1, coord1, 0)") +
                                       R"(
@fragment
fn main(@builtin(position) p : vec4<f32>) -> @location(0) vec4<f32> {
  return textureLoadExternal(t, ext_tex_plane_1, vec2<i32>(p.xy), ext_tex_params);
}
)");
}

// The layout of the parameter buffer is a contract with the host.
TEST_F(MultiplanarExternalTextureTest, ParamsLayout) {
    DataMap in;
    in.Add<NewBindingPoints>(Map00());
    auto result = Apply(kLoad, in);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->IsValid()) << Errors(*result);
    // Both stay null if the output lacks a structure of that name, which the ASSERTs after the
    // loop catch before any use. They point into `result`.
    const sem::Struct* params = nullptr;
    const sem::Struct* gamma = nullptr;
    for (auto* decl : Find<ast::Struct>(*result)) {
        auto* str = result->Sem().Get(decl);
        ASSERT_NE(str, nullptr);
        if (decl->name->symbol.Name() == "ExternalTextureParams") {
            params = str;
        } else if (decl->name->symbol.Name() == "GammaTransferParams") {
            gamma = str;
        }
    }
    ASSERT_NE(params, nullptr);
    ASSERT_NE(gamma, nullptr);
    std::vector<uint32_t> offsets;
    for (auto* member : params->Members()) {
        offsets.push_back(member->Offset());
    }
    // The second u32 ends at 8, and the first matrix is aligned up to 16. Its three 16-byte
    // columns end at 64, the two 32-byte gamma records at 96 and 128, and the mat3x3, whose vec3
    // columns also take 16 bytes, at 176. The mat3x2 adds three columns of 8 and ends at 200,
    // which the alignment of 16 rounds up to 208.
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 4, 16, 64, 96, 128, 176}));
    EXPECT_EQ(params->Size(), 208u);
    EXPECT_EQ(params->Align(), 16u);
    EXPECT_EQ(gamma->Size(), 32u);
}

TEST_F(MultiplanarExternalTextureTest, MissingBindingPoints) {
    DataMap in;
    // The record is there but its key {0,3} matches no texture of kLoad, so it is the lookup of
    // {0,0} that fails. The result is a program carrying the error, not an empty optional.
    in.Add<NewBindingPoints>(BindingsMap{{{0, 3}, {{0, 1}, {0, 2}}}});
    auto result = Apply(kLoad, in);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(Errors(*result),
              "missing new binding points for texture_external at binding {0,0}\n");
}

TEST_F(MultiplanarExternalTextureTest, MissingRecord) {
    DataMap in;
    auto result = Apply(kLoad, in);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(Errors(*result),
              "missing new binding point data for vesk::transform::MultiplanarExternalTexture\n");
    // Without the record the transform stops before it generates anything: neither of the
    // parameter structures may appear beside the error.
    EXPECT_TRUE(Find<ast::Struct>(*result).empty());
}

TEST_F(MultiplanarExternalTextureTest, NoExternalTextureSkips) {
    // The inputs are empty on purpose: a program with no external texture is skipped without
    // asking for the record, so no error is raised.
    DataMap in;
    EXPECT_FALSE(Apply(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@fragment fn main() -> @location(0) vec4<f32> { return textureLoad(t, vec2<i32>(), 0); }
)",
                       in)
                     .has_value());
}

// The transform has work wherever the program names the type, also through an alias only; a
// program that uses the type's name for something else has none.
TEST_F(MultiplanarExternalTextureTest, HasWorkWhereTheTypeIsNamed) {
    struct Case {
        const char* wgsl;
        bool work;
    };
    // An alias counts even when nothing uses it. The fourth case declares a variable with the
    // type's name, so a plain search for the identifier would wrongly find work there.
    const Case cases[] = {
        {"@group(0) @binding(0) var t : texture_external;", true},
        {"alias T = texture_external;", true},
        {"alias T = texture_external;\nfn f(t : T) {}", true},
        {"fn f() { let texture_external = 1; _ = texture_external; }", false},
        {"@group(0) @binding(0) var t : texture_2d<f32>;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wgsl);
        Program src = Parse(c.wgsl);
        ASSERT_TRUE(src.IsValid()) << Errors(src);
        EXPECT_EQ(MultiplanarExternalTexture().HasWork(&src, DataMap{}) != Transform::Work::kNone,
                  c.work);
    }
}

// Each textureLoad overload gets its own function; a second call of an overload reuses it.
TEST_F(MultiplanarExternalTextureTest, LoadOverloads) {
    // The first and third calls pass vec2<i32> and must share one function; the second passes
    // vec2<u32> and gets the `_1` suffix. A third function would show as `_2`.
    const std::string out = Run(R"(
@group(0) @binding(0) var t : texture_external;

@fragment fn main() -> @location(0) vec4<f32> {
  return textureLoad(t, vec2<i32>(1, 2)) + textureLoad(t, vec2<u32>(3, 4)) +
         textureLoad(t, vec2<i32>(5, 6));
}
)",
                                Map00());
    EXPECT_NE(out.find("fn textureLoadExternal(plane0 : texture_2d<f32>, plane1 : texture_2d<f32>, "
                       "coord : vec2<i32>, params : ExternalTextureParams)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("fn textureLoadExternal_1(plane0 : texture_2d<f32>, plane1 : "
                       "texture_2d<f32>, coord : vec2<u32>, params : ExternalTextureParams)"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("textureLoadExternal_2"), std::string::npos) << out;
    EXPECT_NE(out.find("return ((textureLoadExternal(t, ext_tex_plane_1, vec2<i32>(1, 2), "
                       "ext_tex_params) + textureLoadExternal_1(t, ext_tex_plane_1, vec2<u32>(3, "
                       "4), ext_tex_params)) + textureLoadExternal(t, ext_tex_plane_1, "
                       "vec2<i32>(5, 6), ext_tex_params));"),
              std::string::npos)
        << out;
}

// Sampling through a function parameter: the parameter and every argument expand into three;
// taken names get suffixes; textureDimensions is left alone.
TEST_F(MultiplanarExternalTextureTest, SampleThroughParameter) {
    const std::string read0 = "textureSampleLevel(plane0, smp, plane0_clamped, 0)";
    const std::string out = Run(R"(
struct GammaTransferParams { x : i32, }
fn gammaCorrection() {}
@group(0) @binding(0) var s : sampler;
@group(0) @binding(1) var t : texture_external;

fn f(a : i32, tex : texture_external, c : vec2<f32>) -> vec4<f32> {
  let d = textureDimensions(tex);
  return textureSampleBaseClampToEdge(tex, s, c);
}

@fragment fn main() -> @location(0) vec4<f32> {
  return f(1, t, vec2<f32>(0.5)) + textureSampleBaseClampToEdge(t, s, vec2<f32>(0.25));
}
)",
                                BindingsMap{{{0, 1}, {{1, 0}, {1, 1}}}});
    std::string structs = kStructs;
    structs.replace(structs.find("GammaTransferParams {"), 19, "GammaTransferParams_1");
    // The search text ends in a comma, so a replaced field, now `GammaTransferParams_1,`, no
    // longer matches and the loop ends. The 9 skips "Params : " and the 19 is the length of the
    // type name. The loop over `tail` below ends in the same way, through the bracket after the
    // function name.
    while (structs.find("Params : GammaTransferParams,") != std::string::npos) {
        structs.replace(structs.find("Params : GammaTransferParams,") + 9, 19,
                        "GammaTransferParams_1");
    }
    std::string gamma = kGamma;
    gamma.replace(gamma.find("gammaCorrection"), 15, "gammaCorrection_1");
    gamma.replace(gamma.find("GammaTransferParams"), 19, "GammaTransferParams_1");
    std::string tail =
        ConversionTail(read0, read0, "textureSampleLevel(plane1, smp, plane1_clamped, 0)");
    while (tail.find("gammaCorrection(") != std::string::npos) {
        tail.replace(tail.find("gammaCorrection("), 15, "gammaCorrection_1");
    }
    // The program's own struct and function keep their names and the generated ones take suffixes.
    // Coordinates are clamped half a texel inside the edge, for each plane by its own size: a
    // width of 4 gives 0.5 / 4 = 0.125, so 1.0 becomes 0.875, while a plane of width 2 stops at
    // 0.75.
    EXPECT_EQ(out, structs + R"(
@group(1) @binding(0) var ext_tex_plane_1 : texture_2d<f32>;

@group(1) @binding(1) var<uniform> ext_tex_params : ExternalTextureParams;

struct GammaTransferParams {
  x : i32,
}

fn gammaCorrection() {
}

@group(0) @binding(0) var s : sampler;

@group(0) @binding(1) var t : texture_2d<f32>;

)" + gamma + R"(
fn textureSampleExternal(plane0 : texture_2d<f32>, plane1 : texture_2d<f32>, smp : sampler, coord : vec2<f32>, params : ExternalTextureParams) -> vec4<f32> {
  let modifiedCoords = (params.coordTransformationMatrix * vec3<f32>(coord, 1));
  let plane0_dims = vec2<f32>(textureDimensions(plane0, 0));
  let plane0_half_texel = (vec2<f32>(0.5) / plane0_dims);
  let plane0_clamped = clamp(modifiedCoords, plane0_half_texel, (1 - plane0_half_texel));
  let plane1_dims = vec2<f32>(textureDimensions(plane1, 0));
  let plane1_half_texel = (vec2<f32>(0.5) / plane1_dims);
  let plane1_clamped = clamp(modifiedCoords, plane1_half_texel, (1 - plane1_half_texel));
)" + tail + R"(
fn f(a : i32, tex : texture_2d<f32>, ext_tex_plane_1_1 : texture_2d<f32>, ext_tex_params_1 : ExternalTextureParams, c : vec2<f32>) -> vec4<f32> {
  let d = textureDimensions(tex);
  return textureSampleExternal(tex, ext_tex_plane_1_1, s, c, ext_tex_params_1);
}

@fragment
fn main() -> @location(0) vec4<f32> {
  return (f(1, t, ext_tex_plane_1, ext_tex_params, vec2<f32>(0.5)) + textureSampleExternal(t, ext_tex_plane_1, s, vec2<f32>(0.25), ext_tex_params));
}
)");
}

// A program whose only external texture is a parameter still needs the record, but no entry of
// its map.
TEST_F(MultiplanarExternalTextureTest, ParameterOnly) {
    constexpr const char* kWgsl = R"(
fn f(t : texture_external) -> vec4<f32> { return textureLoad(t, vec2<u32>()); }
)";
    // The parameter has no binding point to look up, so an empty map is enough and no module
    // variable appears. The second half shows that leaving out the record itself is still an
    // error.
    const std::string out = Run(kWgsl, {});
    EXPECT_NE(out.find("fn f(t : texture_2d<f32>, ext_tex_plane_1 : texture_2d<f32>, "
                       "ext_tex_params : ExternalTextureParams) -> vec4<f32> {\n"
                       "  return textureLoadExternal(t, ext_tex_plane_1, vec2<u32>(), "
                       "ext_tex_params);"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("@binding"), std::string::npos) << out;

    DataMap in;
    auto result = Apply(kWgsl, in);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(Errors(*result),
              "missing new binding point data for vesk::transform::MultiplanarExternalTexture\n");
}

// Of two textures only the one with a map entry is expanded; the other is reported.
TEST_F(MultiplanarExternalTextureTest, OneOfTwoMissing) {
    DataMap in;
    // Plane 1 and the parameters of `a` go to bindings 2 and 3, clear of `b` at 1, so the missing
    // entry for `b` is the one error expected.
    in.Add<NewBindingPoints>(BindingsMap{{{0, 0}, {{0, 2}, {0, 3}}}});
    auto result = Apply(R"(
@group(0) @binding(0) var a : texture_external;
@group(0) @binding(1) var b : texture_external;
@fragment fn main() -> @location(0) vec4<f32> {
  return textureLoad(a, vec2<i32>()) + textureLoad(b, vec2<i32>());
}
)",
                        in);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(Errors(*result),
              "missing new binding points for texture_external at binding {0,1}\n");
}

// The corpus programs with external textures stay valid when every external texture gets free
// binding points.
TEST_F(MultiplanarExternalTextureTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    size_t expanded = 0;
    for (const auto& [name, text] : CorpusPrograms()) {
        SCOPED_TRACE(name);
        Program src = Parse(text);
        if (!src.IsValid()) {
            continue;
        }
        BindingsMap bindings;
        for (const ast::Variable* var : src.AST().GlobalVariables()) {
            auto* global = src.Sem().Get(var)->As<sem::GlobalVariable>();
            // Constants and private variables have no binding point and drop out here. The type of
            // a module `var` is a reference, which has to be unwrapped before the texture type can
            // be recognised.
            if (global != nullptr && global->BindingPoint().has_value() &&
                global->Type()->UnwrapRef()->Is<type::ExternalTexture>()) {
                const BindingPoint bp = *global->BindingPoint();
                // Numbers start at 100 to stay clear of the program's own bindings and go up in
                // pairs: 100 and 101 for the first texture, 102 and 103 for the second. The size
                // is read before the entry is added.
                const uint32_t free = 100 + 2 * static_cast<uint32_t>(bindings.size());
                bindings[bp] = {{bp.group, free}, {bp.group, free + 1}};
            }
        }
        const std::string out = Run(text, bindings);
        EXPECT_EQ(out.find("<invalid>"), std::string::npos) << out;
        if (out.find("ext_tex_plane_1") != std::string::npos) {
            expanded++;
        }
    }
    // The exact count keeps the test from passing when nothing was expanded. It has to be updated
    // when a valid corpus program with an external texture is added or removed.
    EXPECT_EQ(expanded, 2u);
}

}  // namespace
}  // namespace vesk::transform
