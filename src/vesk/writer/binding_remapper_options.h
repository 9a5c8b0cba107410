// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_BINDING_REMAPPER_OPTIONS_H_
#define SRC_VESK_WRITER_BINDING_REMAPPER_OPTIONS_H_

#include <unordered_map>

#include "vesk/builtin/access.h"
#include "vesk/sem/binding_point.h"
#include "vesk/utils/hash.h"

namespace vesk::writer {

/// How the SPIR-V and HLSL writers move resources to other bindings and change their access.
struct BindingRemapperOptions {
    /// Maps the binding point of a resource to its new binding point.
    using BindingPoints =
        std::unordered_map<BindingPoint, BindingPoint, utils::ValueHash<BindingPoint>>;
    /// Maps the binding point of a storage resource to its new access.
    using AccessControls =
        std::unordered_map<BindingPoint, builtin::Access, utils::ValueHash<BindingPoint>>;

    /// The new binding points
    BindingPoints binding_points;
    /// The new access modes
    AccessControls access_modes;
    /// Whether two resources may end up on one binding point
    bool allow_collisions = false;
};

}  // namespace vesk::writer

#endif  // SRC_VESK_WRITER_BINDING_REMAPPER_OPTIONS_H_
