// Copyright 2026 The vesk Authors

#include "vesk/inspector/inspector.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/sem/info.h"
#include "vesk/source.h"
#include "vesk/utils/ice_test_support.h"

namespace vesk::inspector {
namespace {

/// Reads WGSL text into a resolved program and builds an inspector over it.
class InspectorTest : public testing::Test {
  protected:
    /// Parses `wgsl`, which must give a valid, resolved program.
    void Load(const std::string& wgsl) {
        // Load builds three objects in order: the source file, the program parsed from it, and the
        // inspector over that program. The parser and the inspector each receive a raw pointer, so
        // the fixture keeps the file and the program in members instead of in locals that would
        // end with Load.
        file_ = std::make_unique<Source::File>("test.wgsl", wgsl);
        program_ = std::make_unique<Program>(reader::wgsl::Parse(file_.get()));
        // A failed ASSERT leaves Load but not the test that called it, which is why tests go
        // through LOAD_OR_RETURN. The diagnostics text is streamed so that a mistake in the WGSL
        // shows up in the test output.
        ASSERT_TRUE(program_->IsValid()) << program_->Diagnostics().Str();
        ASSERT_NE(program_->Sem().Module(), nullptr) << "the program was not resolved";
        // The inspector is created last because it refers to the program without owning it. After
        // a failed assertion above, inspector_ stays null.
        inspector_ = std::make_unique<Inspector>(program_.get());
    }

    // Dereferences inspector_ without a check, so it may be called after a successful Load and not
    // before.
    Inspector& Insp() { return *inspector_; }

    // Members are destroyed in reverse order: the inspector goes first, then the program it points
    // to, then the source file. Reordering these declarations would let the inspector outlive its
    // program.
    std::unique_ptr<Source::File> file_;
    std::unique_ptr<Program> program_;
    std::unique_ptr<Inspector> inspector_;
};

/// Loads a program and leaves the test when it could not be loaded.
#define LOAD_OR_RETURN(...)  \
    Load(__VA_ARGS__);       \
    if (HasFatalFailure()) { \
        return;              \
    }

// Gives one line per variable, so that a whole list can be compared in one expectation and a
// mismatch prints readable text. Enum values are printed as integers, so renumbering an enumerator
// changes the expected strings. A variable without a location shows " -" in place of " @N". The
// parentheses around the conditional are needed because ?: binds more loosely than +.
std::string Str(const StageVariable& v) {
    return v.name + (v.has_location ? " @" + std::to_string(v.location) : " -") + " c" +
           std::to_string(static_cast<int>(v.component_type)) + " n" +
           std::to_string(static_cast<int>(v.composition_type)) + " i" +
           std::to_string(static_cast<int>(v.interpolation_type)) + " s" +
           std::to_string(static_cast<int>(v.interpolation_sampling));
}

// Keeps the order of the input, so comparing the result also checks the order of the variables.
std::vector<std::string> Strs(const std::vector<StageVariable>& vars) {
    std::vector<std::string> out;
    for (const auto& v : vars) {
        out.push_back(Str(v));
    }
    return out;
}

// The prefixes d, k and f mark the dimension, the sampled kind and the image format, each cast to
// an integer. A value of -1 in the expected strings appears where the property has no meaning,
// such as the dimension of a buffer: "0 (0,2) 16/16 d-1 k-1 f-1".
std::string Str(const ResourceBinding& b) {
    return std::to_string(static_cast<int>(b.resource_type)) + " (" + std::to_string(b.group) +
           "," + std::to_string(b.binding) + ") " + std::to_string(b.size) + "/" +
           std::to_string(b.size_without_padding) + " d" + std::to_string(static_cast<int>(b.dim)) +
           " k" + std::to_string(static_cast<int>(b.sampled_kind)) + " f" +
           std::to_string(static_cast<int>(b.image_format));
}

std::vector<std::string> Strs(const std::vector<ResourceBinding>& bindings) {
    std::vector<std::string> out;
    for (const auto& b : bindings) {
        out.push_back(Str(b));
    }
    return out;
}

// Writes the sampler before the texture, each as (group,binding), so a sampler at binding 1 used
// with a texture at binding 0 in group 0 becomes "s(0,1) t(0,0)". Duplicates and order are kept,
// which lets tests check both.
std::vector<std::string> Strs(utils::VectorRef<SamplerTextureBinding> pairs) {
    std::vector<std::string> out;
    for (const auto& p : pairs) {
        out.push_back("s(" + std::to_string(p.sampler.group) + "," +
                      std::to_string(p.sampler.binding) + ") t(" + std::to_string(p.texture.group) +
                      "," + std::to_string(p.texture.binding) + ")");
    }
    return out;
}

// GetSamplerTexturePairs returns a std::vector while GetSamplerTextureTargets returns a view, so
// this overload copies the pairs into a utils::Vector and formats them through the view overload.
// The local vector only has to live until that call returns, since the result holds its own
// strings.
std::vector<std::string> Strs(const std::vector<SamplerTextureBinding>& pairs) {
    utils::Vector<SamplerTextureBinding, 4> v;
    for (const auto& p : pairs) {
        v.Push(p);
    }
    return Strs(utils::VectorRef<SamplerTextureBinding>(v));
}

using Strings = std::vector<std::string>;

////////////////////////////////////////////////////////////////////////////////
// Entry-point lookup and errors
////////////////////////////////////////////////////////////////////////////////

TEST_F(InspectorTest, MissingEntryPointGivesDefaultRecordAndError) {
    // The module has a function but no entry point, so the two lookups below reach the two
    // different errors: an unknown name, and a known function without a stage.
    LOAD_OR_RETURN("fn helper() {}");

    const EntryPoint ep = Insp().GetEntryPoint("nope");
    EXPECT_EQ(Insp().Error(), "error: nope was not found!");
    EXPECT_TRUE(ep.name.empty());
    EXPECT_TRUE(ep.second_name.empty());
    // A default record has the vertex stage, so the stage alone cannot tell a failed lookup from a
    // real vertex entry point. The empty name can.
    EXPECT_EQ(ep.stage, PipelineStage::kVertex);
    EXPECT_FALSE(ep.workgroup_size.has_value());
    EXPECT_TRUE(ep.input_variables.empty());
    EXPECT_TRUE(ep.output_variables.empty());
    EXPECT_TRUE(ep.overrides.empty());
    EXPECT_FALSE(ep.reads_sample_mask || ep.writes_sample_mask || ep.reads_position ||
                 ep.reads_front_facing || ep.reads_sample_index || ep.reads_num_workgroups ||
                 ep.writes_frag_depth);

    // The list only grows: a second failure keeps the first error.
    Insp().GetEntryPoint("helper");
    // Errors appear in the order they were added, joined by a newline with none after the last
    // one.
    EXPECT_EQ(Insp().Error(), "error: nope was not found!\nerror: helper is not an entry point!");
}

TEST_F(InspectorTest, FunctionWithoutStageIsNotAnEntryPoint) {
    // The name exists here, so the lookup gets past the name search and stops at the missing
    // pipeline stage. The message differs from the one for an unknown name.
    LOAD_OR_RETURN("fn helper() {}");
    Insp().GetEntryPoint("helper");
    EXPECT_EQ(Insp().Error(), "error: helper is not an entry point!");
}

TEST_F(InspectorTest, QueriesOnMissingEntryPointReportOnceAndReturnNothing) {
    LOAD_OR_RETURN("fn helper() {}");
    EXPECT_TRUE(Insp().GetResourceBindings("nope").empty());
    EXPECT_EQ(Insp().Error(), "error: nope was not found!");  // once, not per collector

    // The error text was compared above, before these calls, because each further failed lookup
    // may add to the list. From here on only the empty or zero results matter, for both an unknown
    // name and a function that is not an entry point.
    EXPECT_EQ(Insp().GetSamplerTextureTargets("nope").Length(), 0u);
    EXPECT_TRUE(Insp().GetSamplerTexturePairs("nope", BindingPoint{9, 9}).empty());
    EXPECT_EQ(Insp().GetBufferStorageSize("nope"), 0u);
    EXPECT_EQ(Insp().GetWorkgroupStorageSize("helper"), 0u);
    EXPECT_TRUE(Insp().UniformBufferBindings("helper").empty());
}

TEST_F(InspectorTest, ModuleWithoutEntryPoints) {
    // Listing entry points looks up no name, so finding none is a normal empty answer and not an
    // error.
    LOAD_OR_RETURN("fn helper() {}");
    EXPECT_TRUE(Insp().GetEntryPoints().empty());
    EXPECT_EQ(Insp().Error(), "");
}

////////////////////////////////////////////////////////////////////////////////
// Entry points
////////////////////////////////////////////////////////////////////////////////

TEST_F(InspectorTest, FragmentStructureInput) {
    // The structure mixes a builtin member with two located ones. The builtin must set a flag and
    // give no record, while the located members each give a record under the parameter's name,
    // such as "v.a".
    LOAD_OR_RETURN(R"(
struct In {
  @builtin(position) pos : vec4<f32>,
  @location(0) a : vec2<f32>,
  @location(1) @interpolate(flat) b : u32,
}
@fragment fn main(v : In) -> @location(0) vec4<f32> { return vec4<f32>(); }
)");
    const EntryPoint ep = Insp().GetEntryPoint("main");
    EXPECT_EQ(Insp().Error(), "");
    EXPECT_EQ(ep.name, "main");
    EXPECT_EQ(ep.second_name, "main");
    EXPECT_EQ(ep.stage, PipelineStage::kFragment);
    EXPECT_FALSE(ep.workgroup_size.has_value());
    // c: component (0 f32, 1 u32), n: composition, i: interpolation type, s: sampling
    EXPECT_EQ(Strs(ep.input_variables), (Strings{"v.a @0 c0 n1 i0 s1", "v.b @1 c1 n0 i2 s0"}));
    // A return value has no name in WGSL, so its record is called "<retval>".
    EXPECT_EQ(Strs(ep.output_variables), (Strings{"<retval> @0 c0 n3 i0 s1"}));
    // Stops the test when the count is wrong, since the lines below index the vector.
    ASSERT_EQ(ep.input_variables.size(), 2u);
    // The strings above hold bare numbers. These checks repeat them with enumerator names, which
    // ties the numbers to their meaning: n1 is kVec2, i0 is kPerspective, s1 is kCenter, c1 is
    // kU32, i2 is kFlat and s0 is kNone.
    EXPECT_EQ(ep.input_variables[0].component_type, ComponentType::kF32);
    EXPECT_EQ(ep.input_variables[0].composition_type, CompositionType::kVec2);
    EXPECT_EQ(ep.input_variables[0].interpolation_type, InterpolationType::kPerspective);
    EXPECT_EQ(ep.input_variables[0].interpolation_sampling, InterpolationSampling::kCenter);
    EXPECT_EQ(ep.input_variables[1].component_type, ComponentType::kU32);
    EXPECT_EQ(ep.input_variables[1].composition_type, CompositionType::kScalar);
    EXPECT_EQ(ep.input_variables[1].interpolation_type, InterpolationType::kFlat);
    EXPECT_EQ(ep.input_variables[1].interpolation_sampling, InterpolationSampling::kNone);
    EXPECT_TRUE(ep.reads_position);
    EXPECT_FALSE(ep.reads_sample_mask || ep.writes_sample_mask || ep.reads_front_facing ||
                 ep.reads_sample_index || ep.reads_num_workgroups || ep.writes_frag_depth);
}

TEST_F(InspectorTest, StructureOutputsNestedNamesAndBuiltinFlags) {
    // Inputs come both as plain parameters and through a structure, and the output structure mixes
    // a located member with a builtin one. This exercises the naming of variables and the search
    // for builtins on both sides of the function.
    LOAD_OR_RETURN(R"(
struct Inner { @location(2) x : f32, @builtin(sample_mask) m : u32 }
struct Out {
  @location(0) color : vec4<f32>,
  @builtin(frag_depth) depth : f32,
}
struct Mid { @location(1) y : vec3<i32> }
@fragment
fn main(@builtin(front_facing) ff : bool,
        @builtin(sample_index) si : u32,
        @location(4) @interpolate(flat) mid : vec3<i32>,
        inner : Inner) -> Out {
  return Out();
}
@vertex fn vs() -> @builtin(position) vec4<f32> { return vec4<f32>(); }
)");
    const EntryPoint ep = Insp().GetEntryPoint("main");
    // Records follow the order of the parameters and not their locations, so location 4 comes
    // before location 2. A plain parameter keeps its own name, and a structure member gets the
    // parameter's name and a dot in front. The two builtin parameters leave no record.
    EXPECT_EQ(Strs(ep.input_variables), (Strings{"mid @4 c2 n2 i2 s0", "inner.x @2 c0 n0 i0 s1"}));
    // The depth member is a builtin, so it shows up in writes_frag_depth below and not in this
    // list.
    EXPECT_EQ(Strs(ep.output_variables), (Strings{"<retval>.color @0 c0 n3 i0 s1"}));
    EXPECT_TRUE(ep.reads_front_facing);
    EXPECT_TRUE(ep.reads_sample_index);
    EXPECT_TRUE(ep.reads_sample_mask);  // through a structure member
    EXPECT_FALSE(ep.reads_position);
    EXPECT_TRUE(ep.writes_frag_depth);
    // The sample mask is an input here. Reads and writes are tracked apart, so the write flag
    // stays clear.
    EXPECT_FALSE(ep.writes_sample_mask);

    const EntryPoint vs = Insp().GetEntryPoint("vs");
    EXPECT_EQ(vs.stage, PipelineStage::kVertex);
    // The position output has no location and so gives no output variable, which leaves the list
    // empty although the function returns a value.
    EXPECT_TRUE(vs.output_variables.empty());
    EXPECT_FALSE(vs.writes_frag_depth);
    EXPECT_EQ(Insp().Error(), "");
}

TEST_F(InspectorTest, WorkgroupSize) {
    // The three functions cover a size with a missing dimension, a size that depends on an
    // override, and a complete size.
    LOAD_OR_RETURN(R"(
override wgx : u32 = 8u;
@compute @workgroup_size(8, 4) fn fixed() {}
@compute @workgroup_size(wgx) fn from_override() {}
@compute @workgroup_size(2, 3, 4) fn full() {}
)");
    const auto eps = Insp().GetEntryPoints();
    ASSERT_EQ(eps.size(), 3u);
    EXPECT_EQ(eps[0].name, "fixed");
    EXPECT_EQ(eps[0].stage, PipelineStage::kCompute);
    ASSERT_TRUE(eps[0].workgroup_size.has_value());
    EXPECT_EQ(eps[0].workgroup_size->x, 8u);
    EXPECT_EQ(eps[0].workgroup_size->y, 4u);
    // Dimensions left out of the attribute count as 1, so (8, 4) is reported as 8 by 4 by 1.
    EXPECT_EQ(eps[0].workgroup_size->z, 1u);
    EXPECT_EQ(eps[1].name, "from_override");
    // An override can be changed when the pipeline is created, so the size is not known yet. The
    // default of 8 is not used in its place, and the record holds no size at all.
    EXPECT_FALSE(eps[1].workgroup_size.has_value());
    ASSERT_TRUE(eps[2].workgroup_size.has_value());
    EXPECT_EQ(eps[2].workgroup_size->z, 4u);
}

TEST_F(InspectorTest, NumWorkgroupsFlag) {
    LOAD_OR_RETURN(R"(
@compute @workgroup_size(1) fn main(@builtin(num_workgroups) n : vec3<u32>) {}
)");
    const EntryPoint ep = Insp().GetEntryPoint("main");
    EXPECT_TRUE(ep.reads_num_workgroups);
    // The parameter has a builtin value and no location, so it sets the flag without adding an
    // input variable.
    EXPECT_TRUE(ep.input_variables.empty());
}

// Each built-in input or output alone sets its own flag of the entry point and no other.
struct BuiltinFlagCase {
    // Also becomes the last part of the test's name, so it must be unique within the list and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    const char* wgsl;   // a module with the entry point `main`
    const char* flags;  // the flags that are set, in the order of Flags()
};

/// @returns the names of the set built-in flags of `ep`, space separated
std::string Flags(const EntryPoint& ep) {
    std::string out;
    auto add = [&](bool set, const char* name) {
        if (set) {
            // The separator goes in front of a name only when another name is already there, so
            // there is no leading or trailing space. With two flags set the result is, for
            // example, "reads_position reads_front_facing", and with none it is empty.
            out += out.empty() ? name : std::string(" ") + name;
        }
    };
    // The order of these calls is the order of names in the result. An expected string with more
    // than one flag has to follow it.
    add(ep.reads_position, "reads_position");
    add(ep.reads_front_facing, "reads_front_facing");
    add(ep.reads_sample_index, "reads_sample_index");
    add(ep.reads_sample_mask, "reads_sample_mask");
    add(ep.writes_sample_mask, "writes_sample_mask");
    add(ep.writes_frag_depth, "writes_frag_depth");
    add(ep.reads_num_workgroups, "reads_num_workgroups");
    return out;
}

// Adds a parameter to the fixture, so that each case gets its own program and inspector and shares
// none of them with another case.
class InspectorBuiltinFlagTest : public InspectorTest,
                                 public testing::WithParamInterface<BuiltinFlagCase> {};

TEST_P(InspectorBuiltinFlagTest, OneBuiltinSetsOneFlag) {
    LOAD_OR_RETURN(GetParam().wgsl);
    // Comparing the complete list of names catches a flag that is wrongly set as well as one that
    // is missing.
    EXPECT_EQ(Flags(Insp().GetEntryPoint("main")), GetParam().flags);
    EXPECT_EQ(Insp().Error(), "");
}

// Covers each flag alone, as a parameter or a return value, and the sample index and sample mask
// also through a structure member. The last argument names each test after its case, so a failure
// shows "SampleMaskOut" and not an index.
INSTANTIATE_TEST_SUITE_P(
    InspectorTest,
    InspectorBuiltinFlagTest,
    testing::Values(
        BuiltinFlagCase{"Position", "@fragment fn main(@builtin(position) p : vec4<f32>) {}",
                        "reads_position"},
        BuiltinFlagCase{"FrontFacing", "@fragment fn main(@builtin(front_facing) f : bool) {}",
                        "reads_front_facing"},
        BuiltinFlagCase{"SampleIndex", "@fragment fn main(@builtin(sample_index) i : u32) {}",
                        "reads_sample_index"},
        BuiltinFlagCase{"SampleMaskIn", "@fragment fn main(@builtin(sample_mask) m : u32) {}",
                        "reads_sample_mask"},
        BuiltinFlagCase{"SampleIndexInStruct",
                        "struct In { @builtin(sample_index) i : u32 }\n"
                        "@fragment fn main(v : In) {}",
                        "reads_sample_index"},
        BuiltinFlagCase{"SampleMaskInStruct",
                        "struct In { @builtin(sample_mask) m : u32 }\n"
                        "@fragment fn main(v : In) {}",
                        "reads_sample_mask"},
        BuiltinFlagCase{"SampleMaskOut",
                        "@fragment fn main() -> @builtin(sample_mask) u32 { return 1u; }",
                        "writes_sample_mask"},
        BuiltinFlagCase{"FragDepth",
                        "@fragment fn main() -> @builtin(frag_depth) f32 { return 0.5; }",
                        "writes_frag_depth"},
        BuiltinFlagCase{"NumWorkgroups",
                        "@compute @workgroup_size(1) "
                        "fn main(@builtin(num_workgroups) n : vec3<u32>) {}",
                        "reads_num_workgroups"}),
    [](const testing::TestParamInfo<BuiltinFlagCase>& info) { return info.param.name; });

struct ClassificationCase {
    // Pasted straight after @location(0), so the text must include the parameter's name as well,
    // as in "@interpolate(flat) x : f32".
    const char* decl;  // attributes and type of a fragment input at location 0
    ComponentType component;
    CompositionType composition;
    InterpolationType interpolation;
    InterpolationSampling sampling;
};

class InspectorClassificationTest : public InspectorTest,
                                    public testing::WithParamInterface<ClassificationCase> {};

TEST_P(InspectorClassificationTest, InputClassification) {
    const ClassificationCase& c = GetParam();
    // The explicit std::string makes the first + a string concatenation, as two character pointers
    // cannot be added. The f16 extension is enabled for each case because some use f16, and the
    // others are not affected by it.
    LOAD_OR_RETURN(std::string("enable f16;\n@fragment fn main(@location(0) ") + c.decl + ") {}");
    const EntryPoint ep = Insp().GetEntryPoint("main");
    // There must be exactly one input before the next line takes a reference to the first element.
    ASSERT_EQ(ep.input_variables.size(), 1u);
    const StageVariable& v = ep.input_variables[0];
    EXPECT_EQ(v.component_type, c.component);
    EXPECT_EQ(v.composition_type, c.composition);
    EXPECT_EQ(v.interpolation_type, c.interpolation);
    EXPECT_EQ(v.interpolation_sampling, c.sampling);
}

// The first case has no interpolation attribute and shows the default, perspective with center
// sampling. Giving only a type, as in the fourth case, also leads to center sampling. Flat
// interpolation has no sampling, hence kNone, and WGSL requires it for integer inputs such as the
// last case.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    InspectorClassificationTest,
    testing::Values(
        ClassificationCase{"x : vec3<f16>", ComponentType::kF16, CompositionType::kVec3,
                           InterpolationType::kPerspective, InterpolationSampling::kCenter},
        ClassificationCase{"@interpolate(flat) x : f32", ComponentType::kF32,
                           CompositionType::kScalar, InterpolationType::kFlat,
                           InterpolationSampling::kNone},
        ClassificationCase{"@interpolate(linear, centroid) x : vec4<f32>", ComponentType::kF32,
                           CompositionType::kVec4, InterpolationType::kLinear,
                           InterpolationSampling::kCentroid},
        ClassificationCase{"@interpolate(perspective) x : vec2<f32>", ComponentType::kF32,
                           CompositionType::kVec2, InterpolationType::kPerspective,
                           InterpolationSampling::kCenter},
        ClassificationCase{"@interpolate(linear, sample) x : f16", ComponentType::kF16,
                           CompositionType::kScalar, InterpolationType::kLinear,
                           InterpolationSampling::kSample},
        ClassificationCase{"@interpolate(flat) x : vec3<i32>", ComponentType::kI32,
                           CompositionType::kVec3, InterpolationType::kFlat,
                           InterpolationSampling::kNone}));

TEST_F(InspectorTest, EntryPointOverrides) {
    // Each entry point must list only the overrides it uses. Assigning to the underscore is enough
    // to count as a use, and the override named unused appears in neither record.
    LOAD_OR_RETURN(R"(
enable f16;
@id(7) override h : f16 = 0.1h;
override c : bool = true;
override n : f32;
override unused : i32 = 3;
@compute @workgroup_size(1) fn main() { _ = n; }
@compute @workgroup_size(1) fn other() { _ = h; _ = c; }
)");
    const EntryPoint main = Insp().GetEntryPoint("main");
    ASSERT_EQ(main.overrides.size(), 1u);
    EXPECT_EQ(main.overrides[0].name, "n");
    // Overrides without @id get the lowest free ids in declaration order. With 7 taken by h, c
    // gets 0 and n gets 1.
    EXPECT_EQ(main.overrides[0].id, 1u);
    EXPECT_EQ(main.overrides[0].type, OverrideInfo::Type::kF32);
    EXPECT_FALSE(main.overrides[0].has_initializer);
    EXPECT_FALSE(main.overrides[0].has_id_attribute);

    const EntryPoint other = Insp().GetEntryPoint("other");
    // Both entry points are inspected in the same module, so h and c showing up here while n does
    // not proves that the lists are kept apart.
    ASSERT_EQ(other.overrides.size(), 2u);
    EXPECT_EQ(other.overrides[0].name, "h");
    EXPECT_EQ(other.overrides[0].id, 7u);
    EXPECT_EQ(other.overrides[0].type, OverrideInfo::Type::kF16);
    EXPECT_TRUE(other.overrides[0].has_initializer);
    EXPECT_TRUE(other.overrides[0].has_id_attribute);
    EXPECT_EQ(other.overrides[1].name, "c");
    EXPECT_EQ(other.overrides[1].type, OverrideInfo::Type::kBool);
}

////////////////////////////////////////////////////////////////////////////////
// Overrides, sizes and extensions
////////////////////////////////////////////////////////////////////////////////

TEST_F(InspectorTest, OverrideDefaultsAndIds) {
    // Three kinds of override are mixed: one with an explicit id, one with an automatic id and a
    // default, and one with no default.
    LOAD_OR_RETURN(R"(
enable f16;
@id(7) override h : f16 = 0.1h;
override c : bool = true;
override n : f32;
@compute @workgroup_size(1) fn main() { _ = n; }
)");
    const auto defaults = Insp().GetOverrideDefaults();
    ASSERT_EQ(defaults.size(), 3u);
    ASSERT_EQ(defaults.count(0), 1u);
    EXPECT_TRUE(defaults.at(0).IsBool());
    EXPECT_TRUE(defaults.at(0).AsBool());
    ASSERT_EQ(defaults.count(1), 1u);
    // An override without a default still has an entry, holding a null scalar, so a caller must
    // check IsNull before reading a value.
    EXPECT_TRUE(defaults.at(1).IsNull());
    ASSERT_EQ(defaults.count(7), 1u);
    EXPECT_TRUE(defaults.at(7).IsFloat());
    // The literal 0.1h is rounded to the nearest f16 value, 1638 / 16384 = 0.0999755859375, and
    // then widened to f32 without further change. The plain f32 value of 0.1 would not match.
    EXPECT_EQ(defaults.at(7).AsFloat(), 0.0999755859375f);
    // Reading a float scalar with AsU32 gives its bit pattern and not a converted number. The
    // exponent field is 123 and the mantissa is 614 shifted left by 13, so the bits are 123 * 2^23
    // + 614 * 2^13 = 1036828672.
    EXPECT_EQ(defaults.at(7).AsU32(), 1036828672u);
    std::vector<uint16_t> ids;
    for (const auto& [id, value] : defaults) {
        ids.push_back(id);
    }
    // A std::map is walked in key order, so the ids come out ascending although h, with id 7, is
    // declared first.
    EXPECT_EQ(ids, (std::vector<uint16_t>{0, 1, 7}));

    const auto by_name = Insp().GetOverrideIdsByName();
    EXPECT_EQ(by_name, (std::map<std::string, uint16_t>{{"c", 0}, {"h", 7}, {"n", 1}}));
    EXPECT_EQ(Insp().Error(), "");
}

TEST_F(InspectorTest, OverrideDefaultConversions) {
    // One override per scalar type, without @id, so the ids 0 to 4 follow the declaration order
    // and can be used directly as keys below.
    LOAD_OR_RETURN(R"(
override f : f32 = 1.5;
override u : u32 = 4000000000u;
override i : i32 = -5;
override b : bool = false;
override derived : i32 = i * 2;
)");
    const auto defaults = Insp().GetOverrideDefaults();
    ASSERT_EQ(defaults.size(), 5u);
    EXPECT_TRUE(defaults.at(0).IsFloat());
    EXPECT_EQ(defaults.at(0).AsFloat(), 1.5f);
    EXPECT_TRUE(defaults.at(1).IsU32());
    // The value is above 2147483647, the largest i32, so it would not survive being stored as a
    // signed number.
    EXPECT_EQ(defaults.at(1).AsU32(), 4000000000u);
    EXPECT_TRUE(defaults.at(2).IsI32());
    EXPECT_EQ(defaults.at(2).AsI32(), -5);
    EXPECT_TRUE(defaults.at(3).IsBool());
    // A default of false is a real value and must stay distinct from the null scalar of an
    // override without a constant.
    EXPECT_FALSE(defaults.at(3).AsBool());
    EXPECT_TRUE(defaults.at(4).IsNull());  // computed from another override: no constant
}

TEST_F(InspectorTest, WorkgroupStorageSize) {
    LOAD_OR_RETURN(R"(
var<workgroup> a : vec3<f32>;
var<workgroup> b : u32;
var<workgroup> unused : array<f32, 100>;
@compute @workgroup_size(1) fn main() { a = vec3<f32>(); b = 1u; }
)");
    // The vec3<f32> takes 12 bytes and is rounded up to its alignment of 16, and the u32 adds 4,
    // which makes 20. The unused array would add 400 more but is not referenced by main.
    EXPECT_EQ(Insp().GetWorkgroupStorageSize("main"), 20u);
}

TEST_F(InspectorTest, WorkgroupStorageSizeSaturates) {
    LOAD_OR_RETURN(R"(
var<workgroup> w1 : array<array<vec4<f32>, 65535>, 4096>;
var<workgroup> w2 : array<array<vec4<f32>, 65535>, 4096>;
@compute @workgroup_size(1) fn main() { w1[0][0] = vec4<f32>(); w2[0][0] = vec4<f32>(); }
)");
    // Each array takes 65535 * 4096 * 16 = 4294901760 bytes, which still fits in 32 bits. The sum
    // of 8589803520 does not, and a plain 32-bit addition would wrap to 4294836224. The result
    // stops at the largest uint32_t instead.
    EXPECT_EQ(Insp().GetWorkgroupStorageSize("main"), 4294967295u);
}

TEST_F(InspectorTest, Extensions) {
    // The same extension is enabled on two lines, which separates the two queries: one reports
    // each directive with its source, the other reports each name once.
    LOAD_OR_RETURN("enable f16;\nenable f16;\n");
    const auto directives = Insp().GetEnableDirectiveExtensions();
    ASSERT_EQ(directives.size(), 2u);
    EXPECT_EQ(directives[0].first, "f16");
    EXPECT_EQ(directives[1].first, "f16");
    EXPECT_EQ(directives[0].second.range.begin.line, 1u);
    EXPECT_EQ(directives[1].second.range.begin.line, 2u);
    EXPECT_EQ(Insp().GetExtensionNames(), (Strings{"f16"}));
}

////////////////////////////////////////////////////////////////////////////////
// Resource bindings
////////////////////////////////////////////////////////////////////////////////

TEST_F(InspectorTest, ResourceBindingsInKindOrder) {
    // The variables are declared in an order that matches neither the resource kinds nor the
    // binding numbers, so the expected list can only come out right when the results are grouped
    // by kind.
    LOAD_OR_RETURN(R"(
@group(1) @binding(0) var<storage, read> ro : array<vec4<f32>, 4>;
@group(0) @binding(3) var s : sampler;
@group(0) @binding(1) var<storage, read_write> rw : array<vec4<f32>, 4>;
@group(0) @binding(2) var<uniform> u : vec4<f32>;
@group(0) @binding(4) var st : texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(5) var tx : texture_2d<f32>;
@compute @workgroup_size(1) fn main() {
  let v = textureSampleLevel(tx, s, vec2<f32>(), 0.0);
  textureStore(st, vec2<i32>(), v + ro[0]);
  rw[0] = u;
}
)");
    // resource type (group,binding) size/size_without_padding, dim, sampled kind, format
    EXPECT_EQ(Strs(Insp().GetResourceBindings("main")), (Strings{
                                                            "0 (0,2) 16/16 d-1 k-1 f-1",
                                                            "1 (0,1) 64/64 d-1 k-1 f-1",
                                                            "2 (1,0) 64/64 d-1 k-1 f-1",
                                                            "3 (0,3) 0/0 d-1 k-1 f-1",
                                                            "5 (0,5) 0/0 d1 k0 f-1",
                                                            "7 (0,4) 0/0 d1 k0 f1",
                                                        }));
    // The uniform buffer gives 16 bytes and the two storage buffers, each four vec4<f32>, give 64
    // each: 16 + 64 + 64 = 144. The sampler and the textures add nothing.
    EXPECT_EQ(Insp().GetBufferStorageSize("main"), 144u);
    EXPECT_EQ(Insp().Error(), "");
}

TEST_F(InspectorTest, ResourceBindingDetails) {
    // The first two resources are used only inside helper, so they are found only when the
    // functions main calls are followed too. The variable only_other belongs to a different entry
    // point and must not show up for main.
    LOAD_OR_RETURN(R"(
struct S { a : vec3<f32>, b : f32, c : vec2<f32> }
@group(0) @binding(0) var<uniform> padded : S;
@group(0) @binding(1) var t2a : texture_2d_array<i32>;
@group(0) @binding(2) var tms : texture_multisampled_2d<u32>;
@group(0) @binding(3) var tdc : texture_depth_cube;
@group(0) @binding(4) var sr : texture_storage_2d<r32uint, write>;
@group(0) @binding(5) var sc : sampler_comparison;
@group(0) @binding(6) var ext : texture_external;
@group(0) @binding(7) var tdms : texture_depth_multisampled_2d;
@group(0) @binding(8) var<storage, read_write> only_other : u32;
fn helper() {
  _ = padded;
  _ = t2a;
}
@fragment fn main() {
  helper();
  _ = tms;
  _ = tdc;
  _ = sr;
  _ = sc;
  _ = ext;
  _ = tdms;
}
@fragment fn other() { only_other = 1u; }
)");
    // In S, a fills bytes 0 to 11, b fills 12 to 15 and c fills 16 to 23, so the members end at
    // 24. The structure's alignment of 16 rounds the size up to 32, which gives 32/24.
    EXPECT_EQ(Strs(Insp().GetResourceBindings("main")), (Strings{
                                                            "0 (0,0) 32/24 d-1 k-1 f-1",
                                                            "4 (0,5) 0/0 d-1 k-1 f-1",
                                                            "5 (0,1) 0/0 d2 k2 f-1",
                                                            "6 (0,2) 0/0 d1 k1 f-1",
                                                            "7 (0,4) 0/0 d1 k1 f8",
                                                            "8 (0,3) 0/0 d4 k-1 f-1",
                                                            "9 (0,7) 0/0 d1 k-1 f-1",
                                                            "10 (0,6) 0/0 d1 k-1 f-1",
                                                        }));
    // The total uses the padded size of 32 and not the 24 bytes up to the end of the last member.
    EXPECT_EQ(Insp().GetBufferStorageSize("main"), 32u);
    EXPECT_EQ(Insp().GetBufferStorageSize("other"), 4u);
    // This entry point does not call helper, so the resources used there are not attributed to it.
    EXPECT_TRUE(Insp().GetResourceBindings("other").size() == 1u);
}

TEST_F(InspectorTest, EntryPointWithoutResources) {
    // An existing entry point without resources gives the same empty and zero results as a failed
    // lookup. The empty error text is what tells the two apart.
    LOAD_OR_RETURN("@compute @workgroup_size(1) fn main() {}");
    EXPECT_TRUE(Insp().GetResourceBindings("main").empty());
    EXPECT_EQ(Insp().GetBufferStorageSize("main"), 0u);
    EXPECT_EQ(Insp().GetWorkgroupStorageSize("main"), 0u);
    EXPECT_EQ(Insp().Error(), "");
}

////////////////////////////////////////////////////////////////////////////////
// Sampler and texture pairs
////////////////////////////////////////////////////////////////////////////////

constexpr const char* kSamplerTextureGlobals = R"(
@group(0) @binding(0) var t1 : texture_2d<f32>;
@group(0) @binding(1) var s1 : sampler;
@group(0) @binding(2) var t2 : texture_2d<f32>;
@group(0) @binding(3) var s2 : sampler;
)";

TEST_F(InspectorTest, SamplerTextureDirectUse) {
    // The first two calls use the same texture and sampler and differ only in the level, so they
    // must give one pair. The third call reuses the texture with another sampler and is a pair of
    // its own.
    LOAD_OR_RETURN(std::string(kSamplerTextureGlobals) + R"(
@fragment fn main() -> @location(0) vec4<f32> {
  let a = textureSampleLevel(t1, s1, vec2<f32>(), 0.0);
  let b = textureSampleLevel(t1, s1, vec2<f32>(), 1.0);
  let c = textureSampleLevel(t1, s2, vec2<f32>(), 0.0);
  return a + b + c;
}
)");
    EXPECT_EQ(Strs(Insp().GetSamplerTextureTargets("main")),
              (Strings{"s(0,1) t(0,0)", "s(0,3) t(0,0)"}));
    EXPECT_EQ(Insp().Error(), "");
}

TEST_F(InspectorTest, SamplerTextureThroughParametersPerEntryPoint) {
    // The sampling call sees only parameters, so its real texture and sampler depend on who calls
    // h. Each call site must be matched to the entry points that reach it, or e1 would also be
    // given the pair of e2.
    LOAD_OR_RETURN(std::string(kSamplerTextureGlobals) + R"(
fn h(pt : texture_2d<f32>, ps : sampler) -> vec4<f32> {
  return textureSampleLevel(pt, ps, vec2<f32>(), 0.0);
}
@fragment fn e1() -> @location(0) vec4<f32> { return h(t1, s1); }
@fragment fn e2() -> @location(0) vec4<f32> { return h(t2, s2); }
@fragment fn both() -> @location(0) vec4<f32> { return h(t2, s2) + h(t1, s1); }
)");
    // The first query traces the whole program, and the later ones read what it stored. Asking for
    // three entry points in turn checks that the stored pairs are kept per entry point.
    EXPECT_EQ(Strs(Insp().GetSamplerTextureTargets("e1")), (Strings{"s(0,1) t(0,0)"}));
    EXPECT_EQ(Strs(Insp().GetSamplerTextureTargets("e2")), (Strings{"s(0,3) t(0,2)"}));
    // The pairs come in the order of the calls in the function body, so the pair of t2 and s2 is
    // first even though its bindings are higher.
    EXPECT_EQ(Strs(Insp().GetSamplerTextureTargets("both")),
              (Strings{"s(0,3) t(0,2)", "s(0,1) t(0,0)"}));
    EXPECT_EQ(Insp().Error(), "");
}

TEST_F(InspectorTest, SamplerTextureMixedOriginsAndUncalledHelpers) {
    // The texture comes from a parameter while the sampler is a module-scope variable, so only one
    // of the two has to be traced through callers, at one depth directly and at another through
    // middle. The parameters of never_called lead to no variable and give neither a pair nor an
    // error, and textureLoad takes no sampler.
    LOAD_OR_RETURN(std::string(kSamplerTextureGlobals) + R"(
fn with_global_sampler(pt : texture_2d<f32>) -> vec4<f32> {
  return textureSampleLevel(pt, s2, vec2<f32>(), 0.0);
}
fn never_called(pt : texture_2d<f32>, ps : sampler) -> vec4<f32> {
  return textureSampleLevel(pt, ps, vec2<f32>(), 0.0);
}
fn middle(pt : texture_2d<f32>) -> vec4<f32> { return with_global_sampler(pt); }
@fragment fn main() -> @location(0) vec4<f32> {
  return with_global_sampler(t1) + middle(t2) + textureLoad(t1, vec2<i32>(), 0);
}
)");
    // The call sites of with_global_sampler in resolution order: middle's, then main's.
    EXPECT_EQ(Strs(Insp().GetSamplerTextureTargets("main")),
              (Strings{"s(0,3) t(0,2)", "s(0,3) t(0,0)"}));
    EXPECT_EQ(Insp().Error(), "");
}

TEST_F(InspectorTest, SamplerTexturePairsFromResolver) {
    LOAD_OR_RETURN(std::string(kSamplerTextureGlobals) + R"(
@fragment fn main() -> @location(0) vec4<f32> {
  return textureSampleLevel(t1, s1, vec2<f32>(), 0.0) + textureLoad(t2, vec2<i32>(), 0);
}
)");
    // The load of t2 has no sampler, so the resolver's pair is reported with the placeholder. The
    // value (9,8) is used by no variable in the module and so cannot be mistaken for a real
    // sampler.
    EXPECT_EQ(Strs(Insp().GetSamplerTexturePairs("main", BindingPoint{9, 8})),
              (Strings{"s(0,1) t(0,0)", "s(9,8) t(0,2)"}));
    // Tracing considers only calls that take both a sampler and a texture, so the load is absent
    // here and no placeholder is needed.
    EXPECT_EQ(Strs(Insp().GetSamplerTextureTargets("main")), (Strings{"s(0,1) t(0,0)"}));
}

TEST_F(InspectorTest, SamplerTextureTracingRefusesInvalidProgram) {
    // The internal error is raised on purpose and checked in its list
    ::vesk::test::ExpectedIces expected_ices;
    // Load cannot be used because it asserts that the program is valid, so the steps are done by
    // hand. The entry point itself is well formed, and the error comes from the constant after it,
    // since WGSL does not convert a u32 value to i32 implicitly.
    file_ = std::make_unique<Source::File>("test.wgsl", std::string(kSamplerTextureGlobals) + R"(
@fragment fn main() -> @location(0) vec4<f32> {
  return textureSampleLevel(t1, s1, vec2<f32>(), 0.0);
}
const bad : i32 = 1u;
)");
    program_ = std::make_unique<Program>(reader::wgsl::Parse(file_.get()));
    // Checks the premise of the test: if the program were valid, the refusal below would never be
    // reached.
    ASSERT_FALSE(program_->IsValid()) << "the resolver accepts `const bad : i32 = 1u;`";
    // A local inspector is enough here. It is destroyed at the end of the test, while the fixture
    // still holds the program.
    Inspector inspector(program_.get());
    EXPECT_EQ(inspector.GetSamplerTextureTargets("main").Length(), 0u);
    // Searches for the message as a part of the error text, so anything printed around it does not
    // matter.
    EXPECT_NE(inspector.Error().find("attempting to get originating resources in invalid program"),
              std::string::npos)
        << inspector.Error();
}

/// @returns a module where `main` calls h<levels> with module-scope t (0,0) and s (0,1), each hK
/// calls hK-1 `calls` times and h0 samples
std::string CallChain(int levels, int calls) {
    // The leaf function h0 holds the sole sampling call. Everything built below only passes its
    // two parameters on.
    std::string wgsl = R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
fn h0(pt : texture_2d<f32>, ps : sampler) -> vec4<f32> {
  return textureSampleLevel(pt, ps, vec2<f32>(), 0.0);
}
)";
    // Functions are added from the lowest level up. With levels equal to 0 the loop adds nothing
    // and main calls h0 directly.
    for (int k = 1; k <= levels; k++) {
        const std::string prev = "h" + std::to_string(k - 1) + "(pt, ps)";
        std::string body = prev;
        // Starts at 1 because the body already holds the first call. With two calls per level, h1
        // returns "h0(pt, ps) + h0(pt, ps)", and each added level doubles the number of paths that
        // lead to h0.
        for (int c = 1; c < calls; c++) {
            body += " + " + prev;
        }
        wgsl += "fn h" + std::to_string(k) +
                "(pt : texture_2d<f32>, ps : sampler) -> vec4<f32> { return " + body + "; }\n";
    }
    // Module-scope variables enter the chain only here, so tracing has to go through each level
    // before it finds the single pair.
    wgsl += "@fragment fn main() -> @location(0) vec4<f32> { return h" + std::to_string(levels) +
            "(t, s); }\n";
    return wgsl;
}

TEST_F(InspectorTest, SamplerTextureDiamondIsTracedOncePerPair) {
    // 2^40 call paths: only a tracer that resolves each pair of origins once finishes.
    LOAD_OR_RETURN(CallChain(40, 2));
    EXPECT_EQ(Strs(Insp().GetSamplerTextureTargets("main")), (Strings{"s(0,1) t(0,0)"}));
    EXPECT_EQ(Insp().Error(), "");
}

TEST_F(InspectorTest, SamplerTextureLongChainKeepsTheStack) {
    // Recursing once per call level would need 3000 nested frames here, so this checks the depth a
    // trace can handle, where the 40-level case checks the number of paths. The two calls per
    // level keep the path count exponential as well.
    LOAD_OR_RETURN(CallChain(3000, 2));
    EXPECT_EQ(Strs(Insp().GetSamplerTextureTargets("main")), (Strings{"s(0,1) t(0,0)"}));
    EXPECT_EQ(Insp().Error(), "");
}

}  // namespace
}  // namespace vesk::inspector
