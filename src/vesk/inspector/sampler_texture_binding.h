// Copyright 2026 The vesk Authors
//
// inspector::SamplerTextureBinding: a sampler and a texture used together.
#ifndef SRC_VESK_INSPECTOR_SAMPLER_TEXTURE_BINDING_H_
#define SRC_VESK_INSPECTOR_SAMPLER_TEXTURE_BINDING_H_

#include <cstdint>

#include "vesk/sem/binding_point.h"
#include "vesk/utils/hash.h"

namespace vesk::inspector {

/// SamplerTextureBinding is the binding points of a sampler and a texture that a texture builtin
/// uses together.
struct SamplerTextureBinding {
    /// The binding point of the sampler
    BindingPoint sampler;
    /// The binding point of the texture
    BindingPoint texture;

    /// @returns true when both binding points are equal
    bool operator==(const SamplerTextureBinding& rhs) const {
        return sampler == rhs.sampler && texture == rhs.texture;
    }

    /// @returns true when a binding point differs
    bool operator!=(const SamplerTextureBinding& rhs) const { return !(*this == rhs); }

    /// @returns the hash of the pair
    uint64_t HashCode() const { return utils::HashOf(sampler, texture); }
};

}  // namespace vesk::inspector

#endif  // SRC_VESK_INSPECTOR_SAMPLER_TEXTURE_BINDING_H_
