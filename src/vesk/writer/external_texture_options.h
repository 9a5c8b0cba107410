// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_EXTERNAL_TEXTURE_OPTIONS_H_
#define SRC_VESK_WRITER_EXTERNAL_TEXTURE_OPTIONS_H_

#include <unordered_map>

#include "vesk/sem/binding_point.h"
#include "vesk/utils/hash.h"

namespace vesk::writer {

/// Where the SPIR-V and HLSL writers put the extra resources of each external texture.
struct ExternalTextureOptions {
    /// The two binding points that an external texture expands into.
    struct BindingPoints {
        /// The binding point of the texture of the second plane
        BindingPoint plane_1;
        /// The binding point of the uniform buffer with the texture's parameters
        BindingPoint params;

        /// @returns true when both binding points are equal
        bool operator==(const BindingPoints& rhs) const {
            return plane_1 == rhs.plane_1 && params == rhs.params;
        }
        /// @returns true when a binding point differs
        bool operator!=(const BindingPoints& rhs) const { return !(*this == rhs); }
    };

    /// Maps the binding point of an external texture to its new binding points.
    using BindingsMap =
        std::unordered_map<BindingPoint, BindingPoints, utils::ValueHash<BindingPoint>>;

    /// The new binding points of each external texture
    BindingsMap bindings_map;
};

}  // namespace vesk::writer

#endif  // SRC_VESK_WRITER_EXTERNAL_TEXTURE_OPTIONS_H_
