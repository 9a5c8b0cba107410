// Copyright 2026 The vesk Authors

#include "vesk/cmd/print_inspector.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#include "vesk/inspector/inspector.h"

namespace vesk::cmd {
namespace {

using ResourceBinding = inspector::ResourceBinding;

/// Writes the inspector's error with `prefix` to standard error and ends the process when the
/// inspector holds an error.
void ExitOnInspectorError(const inspector::Inspector& inspector, const char* prefix) {
    // Any non-empty text counts as a failure, whichever call on this inspector left it. An error
    // from an earlier query, made before the report began, therefore ends the report as well.
    std::string error = inspector.Error();
    if (!error.empty()) {
        std::cerr << prefix << error << std::endl;
        // The stack is not unwound here, so locals of the callers are not destroyed. Report text
        // already written to standard output stays there, ahead of the failure.
        exit(1);
    }
}

// The query signals failure through the inspector's error text, not through its result, so the
// check has to follow the call. An empty vector that reaches the caller means a program without
// entry points.
std::vector<inspector::EntryPoint> EntryPointsOrExit(inspector::Inspector& inspector) {
    auto entry_points = inspector.GetEntryPoints();
    ExitOnInspectorError(inspector, "Failed to get entry points from Inspector: ");
    return entry_points;
}

// Works as EntryPointsOrExit() does, for the bindings of one entry point. The prefix differs so
// that the message tells which query failed; an empty result is normal and means no bindings.
std::vector<ResourceBinding> BindingsOrExit(inspector::Inspector& inspector,
                                            const std::string& ep_name) {
    auto bindings = inspector.GetResourceBindings(ep_name);
    ExitOnInspectorError(inspector, "Failed to get bindings from Inspector: ");
    return bindings;
}

// An empty list writes nothing, not even the heading, so a vertex entry point without listed
// inputs goes straight to its output section.
void PrintStageVariables(const char* heading,
                         const std::vector<inspector::StageVariable>& variables) {
    if (variables.empty()) {
        return;
    }
    std::cout << heading << std::endl;
    for (auto& var : variables) {
        std::cout << "\t";
        // A variable without a location is written by name alone, still indented by the tab;
        // `location` is read only when the flag says it is there.
        if (var.has_location) {
            std::cout << "@location(" << var.location << ") ";
        }
        std::cout << var.name << std::endl;
    }
}

void PrintDashes() {
    std::cout << std::string(80, '-') << std::endl;
}

}  // namespace

// The entry points are fetched before anything is written, so a failure there leaves standard
// output empty. A failure in the binding query comes later, when the sections above it are already
// out.
void PrintInspectorData(inspector::Inspector& inspector) {
    auto entry_points = EntryPointsOrExit(inspector);
    for (auto& ep : entry_points) {
        std::cout << "Entry Point = " << ep.name << " (" << EntryPointStageToString(ep.stage) << ")"
                  << std::endl;
        // The size is optional and is dereferenced only after this test. An entry point without
        // one gets no line for it.
        if (ep.workgroup_size) {
            std::cout << "  Workgroup Size (" << ep.workgroup_size->x << ", "
                      << ep.workgroup_size->y << ", " << ep.workgroup_size->z << ")" << std::endl;
        }
        PrintStageVariables("  Input Variables:", ep.input_variables);
        PrintStageVariables("  Output Variables:", ep.output_variables);
        if (!ep.overrides.empty()) {
            std::cout << "  Overrides:" << std::endl;
            for (auto& o : ep.overrides) {
                std::cout << "\tname: " << o.name << std::endl;
                // Widened so that the id prints as a number, not as a character.
                std::cout << "\tid: " << uint32_t{o.id} << std::endl;
            }
        }
        // This first query only decides whether the heading is needed. PrintBindings() takes a
        // name, not a list, and fetches the bindings again.
        if (!BindingsOrExit(inspector, ep.name).empty()) {
            std::cout << "  Bindings:" << std::endl;
            PrintBindings(inspector, ep.name);
            // PrintBindings() already ends each binding with a blank line. This newline closes the
            // section and the one after the block closes the entry point, so an entry point with
            // bindings ends in three blank lines and one without in a single blank line.
            std::cout << std::endl;
        }
        std::cout << std::endl;
    }
}

// Writes no heading, because the full report and the bindings report share it under headings of
// their own. The loop keeps the returned vector alive until it ends, so the references into it
// stay valid.
void PrintBindings(inspector::Inspector& inspector, const std::string& ep_name) {
    for (auto& binding : BindingsOrExit(inspector, ep_name)) {
        std::cout << "\t[" << binding.group << "][" << binding.binding << "]:" << std::endl;
        std::cout << "\t\t resource_type = " << ResourceTypeToString(binding.resource_type)
                  << std::endl;
        // These lines are written for every resource type, so that each block has the same shape.
        // A sampler, for example, shows "None" as its dimension and "Unknown" as its sampled kind.
        std::cout << "\t\t dim = " << TextureDimensionToString(binding.dim) << std::endl;
        std::cout << "\t\t sampled_kind = " << SampledKindToString(binding.sampled_kind)
                  << std::endl;
        std::cout << "\t\t image_format = " << TexelFormatToString(binding.image_format)
                  << std::endl;
        std::cout << std::endl;
    }
}

// The first row of dashes goes out before the entry points are fetched, so it is already written
// when that query fails. Without entry points the report is just the two rows.
void PrintInspectorBindings(inspector::Inspector& inspector) {
    PrintDashes();
    for (auto& ep : EntryPointsOrExit(inspector)) {
        std::cout << "Entry Point = " << ep.name << std::endl;
        // An entry point without bindings adds nothing here and leaves its name line alone in the
        // report.
        PrintBindings(inspector, ep.name);
    }
    PrintDashes();
}

// The switch has no default label, which lets a compiler that warns about unhandled enumerators
// point at a new one. A value that matches no case leaves the switch and reaches the final return.
std::string EntryPointStageToString(inspector::PipelineStage stage) {
    switch (stage) {
        case inspector::PipelineStage::kVertex:
            return "vertex";
        case inspector::PipelineStage::kFragment:
            return "fragment";
        case inspector::PipelineStage::kCompute:
            return "compute";
    }
    return "Unknown";
}

std::string ResourceTypeToString(ResourceBinding::ResourceType type) {
    using T = ResourceBinding::ResourceType;
    switch (type) {
        case T::kUniformBuffer:
            return "UniformBuffer";
        case T::kStorageBuffer:
            return "StorageBuffer";
        case T::kReadOnlyStorageBuffer:
            return "ReadOnlyStorageBuffer";
        case T::kSampler:
            return "Sampler";
        case T::kComparisonSampler:
            return "ComparisonSampler";
        case T::kSampledTexture:
            return "SampledTexture";
        case T::kMultisampledTexture:
            return "MultisampledTexture";
        case T::kWriteOnlyStorageTexture:
            return "WriteOnlyStorageTexture";
        case T::kDepthTexture:
            return "DepthTexture";
        case T::kDepthMultisampledTexture:
            return "DepthMultisampledTexture";
        case T::kExternalTexture:
            return "ExternalTexture";
    }
    return "Unknown";
}

// `kNone` has a text of its own, "None", which keeps a resource without a dimension apart from a
// value out of range.
std::string TextureDimensionToString(ResourceBinding::TextureDimension dim) {
    using D = ResourceBinding::TextureDimension;
    switch (dim) {
        case D::kNone:
            return "None";
        case D::k1d:
            return "1d";
        case D::k2d:
            return "2d";
        case D::k2dArray:
            return "2dArray";
        case D::k3d:
            return "3d";
        case D::kCube:
            return "Cube";
        case D::kCubeArray:
            return "CubeArray";
    }
    return "Unknown";
}

// `kUnknown` breaks out to the final return, so it and a value out of range give the same text.
std::string SampledKindToString(ResourceBinding::SampledKind kind) {
    using K = ResourceBinding::SampledKind;
    switch (kind) {
        case K::kFloat:
            return "Float";
        case K::kUInt:
            return "UInt";
        case K::kSInt:
            return "SInt";
        case K::kUnknown:
            break;
    }
    return "Unknown";
}

// A new format needs a case here and an entry at the matching place in the test's table, which
// walks the enumerators by number.
std::string TexelFormatToString(ResourceBinding::TexelFormat format) {
    using F = ResourceBinding::TexelFormat;
    switch (format) {
        case F::kNone:
            return "None";
        case F::kBgra8Unorm:
            return "Bgra8Unorm";
        case F::kRgba8Unorm:
            return "Rgba8Unorm";
        case F::kRgba8Snorm:
            return "Rgba8Snorm";
        case F::kRgba8Uint:
            return "Rgba8Uint";
        case F::kRgba8Sint:
            return "Rgba8Sint";
        case F::kRgba16Uint:
            return "Rgba16Uint";
        case F::kRgba16Sint:
            return "Rgba16Sint";
        case F::kRgba16Float:
            return "Rgba16Float";
        case F::kR32Uint:
            return "R32Uint";
        case F::kR32Sint:
            return "R32Sint";
        case F::kR32Float:
            return "R32Float";
        case F::kRg32Uint:
            return "Rg32Uint";
        case F::kRg32Sint:
            return "Rg32Sint";
        case F::kRg32Float:
            return "Rg32Float";
        case F::kRgba32Uint:
            return "Rgba32Uint";
        case F::kRgba32Sint:
            return "Rgba32Sint";
        case F::kRgba32Float:
            return "Rgba32Float";
    }
    return "Unknown";
}

// From here on the fallback text is "unknown" in lower case, unlike the capitalised one of the
// functions above. The tests compare the exact spelling.
std::string ComponentTypeToString(inspector::ComponentType type) {
    using C = inspector::ComponentType;
    switch (type) {
        case C::kF32:
            return "f32";
        case C::kU32:
            return "u32";
        case C::kI32:
            return "i32";
        case C::kF16:
            return "f16";
        case C::kUnknown:
            break;
    }
    return "unknown";
}

// The text covers the shape alone: a three-component vector gives "vec3" whatever its component
// type, which ComponentTypeToString() names.
std::string CompositionTypeToString(inspector::CompositionType type) {
    using C = inspector::CompositionType;
    switch (type) {
        case C::kScalar:
            return "scalar";
        case C::kVec2:
            return "vec2";
        case C::kVec3:
            return "vec3";
        case C::kVec4:
            return "vec4";
        case C::kUnknown:
            break;
    }
    return "unknown";
}

std::string InterpolationTypeToString(inspector::InterpolationType type) {
    using I = inspector::InterpolationType;
    switch (type) {
        case I::kPerspective:
            return "perspective";
        case I::kLinear:
            return "linear";
        case I::kFlat:
            return "flat";
        case I::kUnknown:
            break;
    }
    return "unknown";
}

// `kNone` and `kUnknown` differ here: the first gives "none", the second shares "unknown" with
// values out of range.
std::string InterpolationSamplingToString(inspector::InterpolationSampling sampling) {
    using S = inspector::InterpolationSampling;
    switch (sampling) {
        case S::kNone:
            return "none";
        case S::kCenter:
            return "center";
        case S::kCentroid:
            return "centroid";
        case S::kSample:
            return "sample";
        case S::kUnknown:
            break;
    }
    return "unknown";
}

// The switch lists no unknown enumerator, so "unknown" comes solely from a value that matches none
// of the five cases.
std::string OverrideTypeToString(inspector::OverrideInfo::Type type) {
    using T = inspector::OverrideInfo::Type;
    switch (type) {
        case T::kBool:
            return "bool";
        case T::kF32:
            return "f32";
        case T::kU32:
            return "u32";
        case T::kI32:
            return "i32";
        case T::kF16:
            return "f16";
    }
    return "unknown";
}

}  // namespace vesk::cmd
