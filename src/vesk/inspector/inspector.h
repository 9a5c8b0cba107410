// Copyright 2026 The vesk Authors
//
// inspector::Inspector answers questions about one resolved program without changing it: its
// entry points with their stage interfaces and overrides, the resources each entry point binds,
// the samplers and textures used together, the override defaults, storage sizes and enabled
// extensions.
//
// A query about an entry point that does not exist, or about a function that is not an entry
// point, adds an error to the inspector's own diagnostics list and returns an empty or default
// result. The list only grows: Error() keeps every earlier error.
#ifndef SRC_VESK_INSPECTOR_INSPECTOR_H_
#define SRC_VESK_INSPECTOR_INSPECTOR_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk/diag/diagnostic.h"
#include "vesk/inspector/entry_point.h"
#include "vesk/inspector/resource_binding.h"
#include "vesk/inspector/sampler_texture_binding.h"
#include "vesk/inspector/scalar.h"
#include "vesk/sem/binding_point.h"
#include "vesk/source.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk {
class Program;
}  // namespace vesk
namespace vesk::builtin {
enum class BuiltinValue : int32_t;
}  // namespace vesk::builtin
namespace vesk::ast {
class Attribute;
class Function;
}  // namespace vesk::ast
namespace vesk::type {
class Type;
}  // namespace vesk::type
namespace vesk::utils {
struct TypeInfo;
}  // namespace vesk::utils

namespace vesk::inspector {

/// @returns the component type and the composition of the numeric scalar or vector type `type`.
/// Any other type is an internal error and gives kUnknown in the field concerned.
std::pair<ComponentType, CompositionType> ComponentAndCompositionOf(const type::Type* type);

/// Inspector reads a resolved program and describes its entry points, resources, overrides and
/// extensions.
class Inspector {
  public:
    /// Constructor
    /// @param program the program to inspect; not owned, must outlive the inspector
    explicit Inspector(const Program* program);

    /// Destructor
    ~Inspector();

    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    /// @returns the text of every error reported so far, empty when there is none
    std::string Error() const;

    /// @param name the name of the entry point
    /// @returns the entry-point function named `name`, or null after adding an error when there
    /// is no function of that name or it has no pipeline stage
    const ast::Function* FindEntryPointByName(const std::string& name);

    /// @returns one record per entry point of the module, in declaration order
    std::vector<EntryPoint> GetEntryPoints();

    /// @param name the name of the entry point
    /// @returns the record of the entry point, or a default record when it is not found
    EntryPoint GetEntryPoint(const std::string& name);

    /// @param name the name of the entry point
    /// @returns every resource the entry point binds, kind by kind: uniform buffers, storage
    /// buffers, read-only storage buffers, samplers, comparison samplers, sampled,
    /// multisampled, storage, depth, depth multisampled and external textures
    std::vector<ResourceBinding> GetResourceBindings(const std::string& name);

    /// @param name the name of the entry point
    /// @returns the uniform buffers the entry point binds
    std::vector<ResourceBinding> UniformBufferBindings(const std::string& name);

    /// @param name the name of the entry point
    /// @returns the storage buffers of any access but read that the entry point binds
    std::vector<ResourceBinding> StorageBufferBindings(const std::string& name);

    /// @param name the name of the entry point
    /// @returns the storage buffers with access read that the entry point binds
    std::vector<ResourceBinding> ReadOnlyStorageBufferBindings(const std::string& name);

    /// @param name the name of the entry point
    /// @returns the (non-comparison) samplers the entry point binds
    std::vector<ResourceBinding> SamplerBindings(const std::string& name);

    /// @param name the name of the entry point
    /// @returns the comparison samplers the entry point binds
    std::vector<ResourceBinding> ComparisonSamplerBindings(const std::string& name);

    /// @param name the name of the entry point
    /// @returns the sampled textures the entry point binds
    std::vector<ResourceBinding> SampledTextureBindings(const std::string& name);

    /// @param name the name of the entry point
    /// @returns the multisampled textures the entry point binds
    std::vector<ResourceBinding> MultisampledTextureBindings(const std::string& name);

    /// @param name the name of the entry point
    /// @returns the storage textures the entry point binds, each reported as
    /// kWriteOnlyStorageTexture whatever its access
    std::vector<ResourceBinding> StorageTextureBindings(const std::string& name);

    /// @param name the name of the entry point
    /// @returns the depth textures the entry point binds
    std::vector<ResourceBinding> DepthTextureBindings(const std::string& name);

    /// @param name the name of the entry point
    /// @returns the multisampled depth textures the entry point binds
    std::vector<ResourceBinding> DepthMultisampledTextureBindings(const std::string& name);

    /// @param name the name of the entry point
    /// @returns the external textures the entry point binds
    std::vector<ResourceBinding> ExternalTextureBindings(const std::string& name);

    /// Traces every texture builtin call that takes a sampler and a texture back to the
    /// module-scope variables its arguments come from. The whole program is traced once, on the
    /// first call for an existing entry point.
    /// @param name the name of the entry point
    /// @returns the entry point's pairs without duplicates, in the order they were first found;
    /// the view stays valid while the inspector lives
    utils::VectorRef<SamplerTextureBinding> GetSamplerTextureTargets(const std::string& name);

    /// @param name the name of the entry point
    /// @param placeholder the sampler binding point given to pairs without a module-scope
    /// sampler
    /// @returns the texture/sampler pairs the resolver recorded for the entry function itself,
    /// duplicates included
    std::vector<SamplerTextureBinding> GetSamplerTexturePairs(
        const std::string& name,
        const BindingPoint& placeholder = BindingPoint{0, 0});

    /// @returns the default value of every override id declared in the module, by id
    std::map<uint16_t, Scalar> GetOverrideDefaults();

    /// @returns the override id of every override declaration, by name
    std::map<std::string, uint16_t> GetOverrideIdsByName();

    /// @param name the name of the entry point
    /// @returns the byte size of the uniform and storage buffers the entry point binds, at most
    /// 4294967295; 0 when the entry point is not found
    uint64_t GetBufferStorageSize(const std::string& name);

    /// @param name the name of the entry point
    /// @returns the byte size of the workgroup variables the entry point references, each
    /// rounded up to its alignment, at most 4294967295; 0 when the entry point is not found
    uint32_t GetWorkgroupStorageSize(const std::string& name);

    /// @returns the names of the extensions the module enables, each once
    std::vector<std::string> GetExtensionNames();

    /// @returns the name and source of every extension named in an enable directive
    std::vector<std::pair<std::string, Source>> GetEnableDirectiveExtensions();

  private:
    struct SamplerTargetCache;
    class OriginTracer;

    /// A read-only view of a declaration's attributes
    using AttributeList = utils::VectorRef<const ast::Attribute*>;

    /// @returns the record of the entry-point function `func`
    EntryPoint GetEntryPoint(const ast::Function* func);

    /// Appends the located stage variables of a value to `out`: nothing for a builtin value,
    /// one record per located member (recursively) for a structure, else one record.
    void AddStageVariables(const std::string& name,
                           const type::Type* type,
                           AttributeList attributes,
                           std::optional<uint32_t> location,
                           std::vector<StageVariable>& out) const;

    /// @returns true when the value (or, for a structure, one of its members) carries the
    /// builtin value `builtin`
    bool CarriesBuiltin(builtin::BuiltinValue builtin,
                        const type::Type* type,
                        AttributeList attributes) const;

    /// @returns the interpolation type and sampling of a value of type `type` declared with
    /// `attributes`
    std::pair<InterpolationType, InterpolationSampling> InterpolationOf(
        const type::Type* type,
        AttributeList attributes) const;

    /// @returns the storage buffers of access read (`read_only`) or of any other access
    std::vector<ResourceBinding> CollectStorageBuffers(const std::string& name, bool read_only);

    /// @returns the sampled or the multisampled textures
    std::vector<ResourceBinding> CollectSampledTextures(const std::string& name, bool multisampled);

    /// @returns the storage textures
    std::vector<ResourceBinding> CollectStorageTextures(const std::string& name);

    /// @returns the textures whose type is of class `texture_type`, as `resource_type`
    std::vector<ResourceBinding> CollectTexturesOfType(const std::string& name,
                                                       const utils::TypeInfo* texture_type,
                                                       ResourceBinding::ResourceType resource_type);

    /// Builds the sampler/texture cache when it is not built yet.
    void ComputeSamplerTextureTargets();

    const Program* program_;
    diag::List diagnostics_;
    std::unique_ptr<SamplerTargetCache> sampler_target_cache_;
};

}  // namespace vesk::inspector

#endif  // SRC_VESK_INSPECTOR_INSPECTOR_H_
