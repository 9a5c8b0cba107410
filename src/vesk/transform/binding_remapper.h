#ifndef SRC_VESK_TRANSFORM_BINDING_REMAPPER_H_
#define SRC_VESK_TRANSFORM_BINDING_REMAPPER_H_

#include <optional>
#include <unordered_map>

#include "vesk/builtin/access.h"
#include "vesk/sem/binding_point.h"
#include "vesk/transform/transform.h"
#include "vesk/utils/hash.h"

namespace vesk::transform {

/// BindingRemapper moves module-scope resources to other binding points and overrides the
/// access mode of storage buffers. With `allow_collisions`, variables that end up sharing a
/// binding point inside one entry point are marked so that validation accepts the sharing.
class BindingRemapper final : public vesk::utils::Castable<BindingRemapper, Transform> {
  public:
    /// Maps the binding point of a variable in the source program to its new binding point.
    using BindingPoints =
        std::unordered_map<BindingPoint, BindingPoint, vesk::utils::ValueHash<BindingPoint>>;
    /// Maps the binding point of a storage buffer in the source program to its new access.
    using AccessControls =
        std::unordered_map<BindingPoint, builtin::Access, vesk::utils::ValueHash<BindingPoint>>;

    /// The configuration record of the transform. Both maps are keyed by the binding points of
    /// the source program, before any remapping.
    struct Remappings final : public vesk::utils::Castable<Remappings, Data> {
        /// Constructor
        /// @param bp the new binding points
        /// @param ac the new access modes
        /// @param may_collide whether shared binding points are marked as allowed
        Remappings(BindingPoints bp, AccessControls ac, bool may_collide = false);
        /// Copy constructor
        Remappings(const Remappings&);
        /// Destructor
        ~Remappings() override;

        /// The new binding points
        const BindingPoints binding_point_remap;
        /// The new access modes
        const AccessControls access_mode_overrides;
        /// Whether variables that share a binding point inside one entry point after remapping
        /// are marked so that validation accepts the sharing
        const bool allow_collisions;
    };

    /// Constructor
    BindingRemapper();
    /// Destructor
    ~BindingRemapper() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has no work, on any program, where the inputs hold Remappings that remap no binding
    /// point and override no access.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads only the configuration records.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_BINDING_REMAPPER_H_
