// Copyright 2026 The vesk Authors
//
// The inspector's records of an entry point: its stage, workgroup size, located inputs and
// outputs, the overrides it uses and the builtin values it reads or writes.
#ifndef SRC_VESK_INSPECTOR_ENTRY_POINT_H_
#define SRC_VESK_INSPECTOR_ENTRY_POINT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::inspector {

/// The scalar type of a stage variable, or of the elements of a vector stage variable.
enum class ComponentType : int32_t {
    kUnknown = -1,
    kF32 = 0,
    kU32 = 1,
    kI32 = 2,
    kF16 = 3,
};

/// Whether a stage variable is a scalar or a vector, and of which width.
enum class CompositionType : int32_t {
    kUnknown = -1,
    kScalar = 0,
    kVec2 = 1,
    kVec3 = 2,
    kVec4 = 3,
};

/// The interpolation type of a stage variable.
enum class InterpolationType : int32_t {
    kUnknown = -1,
    kPerspective = 0,
    kLinear = 1,
    kFlat = 2,
};

/// The interpolation sampling of a stage variable.
enum class InterpolationSampling : int32_t {
    kUnknown = -1,
    kNone = 0,
    kCenter = 1,
    kCentroid = 2,
    kSample = 3,
};

/// The pipeline stage of an entry point (numbered as the syntax tree numbers them).
enum class PipelineStage : int32_t {
    kVertex = 0,
    kFragment = 1,
    kCompute = 2,
};

/// StageVariable is one located input or output of an entry point.
struct StageVariable {
    /// The parameter's name, "<retval>" for the return value; a structure member is named by
    /// its parent's name, a point and the member's name.
    std::string name;
    /// True in every record the inspector makes
    bool has_location = false;
    /// The location of the value
    uint32_t location = 0;
    /// The scalar type of the value or of its elements
    ComponentType component_type = ComponentType::kUnknown;
    /// Scalar or vector width
    CompositionType composition_type = CompositionType::kUnknown;
    /// The interpolation type
    InterpolationType interpolation_type = InterpolationType::kUnknown;
    /// The interpolation sampling
    InterpolationSampling interpolation_sampling = InterpolationSampling::kUnknown;
};

/// WorkgroupSize is the workgroup size of a compute entry point.
struct WorkgroupSize {
    /// The x dimension
    uint32_t x = 0;
    /// The y dimension
    uint32_t y = 0;
    /// The z dimension
    uint32_t z = 0;
};

/// OverrideInfo describes one override that an entry point references.
struct OverrideInfo {
    /// The type of an override.
    enum class Type : int32_t {
        kBool = 0,
        kF32 = 1,
        kU32 = 2,
        kI32 = 3,
        kF16 = 4,
    };

    /// The declared name
    std::string name;
    /// The override id: the id attribute's value or the one the resolver assigned
    uint16_t id = 0;
    /// The type of the override
    Type type = Type::kBool;
    /// True when the declaration has an initializer
    bool has_initializer = false;
    /// True when the declaration carries an id attribute
    bool has_id_attribute = false;
};

/// EntryPoint describes one entry-point function.
struct EntryPoint {
    /// The function's name
    std::string name;
    /// A second name; always the same text as `name`
    std::string second_name;
    /// The pipeline stage
    PipelineStage stage = PipelineStage::kVertex;
    /// The workgroup size of a compute entry point whose three dimensions are all known
    std::optional<WorkgroupSize> workgroup_size;
    /// The located inputs, in parameter order
    std::vector<StageVariable> input_variables;
    /// The located outputs of the return value
    std::vector<StageVariable> output_variables;
    /// The overrides the entry point references
    std::vector<OverrideInfo> overrides;
    /// True when a parameter carries the builtin sample_mask
    bool reads_sample_mask = false;
    /// True when the return value carries the builtin sample_mask
    bool writes_sample_mask = false;
    /// True when a parameter carries the builtin position
    bool reads_position = false;
    /// True when a parameter carries the builtin front_facing
    bool reads_front_facing = false;
    /// True when a parameter carries the builtin sample_index
    bool reads_sample_index = false;
    /// True when a parameter carries the builtin num_workgroups
    bool reads_num_workgroups = false;
    /// True when the return value carries the builtin frag_depth
    bool writes_frag_depth = false;
};

}  // namespace vesk::inspector

#endif  // SRC_VESK_INSPECTOR_ENTRY_POINT_H_
