#ifndef SRC_VESK_SEM_BINDING_POINT_H_
#define SRC_VESK_SEM_BINDING_POINT_H_

#include <cstdint>

#include "vesk/utils/hash.h"

namespace vesk::sem {

/// BindingPoint is a resource's {group, binding}.
struct BindingPoint {
    /// The `@group` part of the binding point
    uint32_t group = 0;
    /// The `@binding` part of the binding point
    uint32_t binding = 0;

    /// @returns the hash of the binding point
    uint64_t HashCode() const { return utils::HashOf(group, binding); }

    /// @returns true when both fields are equal
    bool operator==(const BindingPoint& rhs) const {
        return group == rhs.group && binding == rhs.binding;
    }

    /// @returns true when a field differs
    bool operator!=(const BindingPoint& rhs) const { return !(*this == rhs); }

    /// @returns true when this binding point orders before `rhs` (by group, then binding)
    bool operator<(const BindingPoint& rhs) const {
        return group < rhs.group || (group == rhs.group && binding < rhs.binding);
    }
};

}  // namespace vesk::sem

namespace vesk {
using sem::BindingPoint;  // NOLINT(build/namespaces)
}  // namespace vesk

#endif  // SRC_VESK_SEM_BINDING_POINT_H_
