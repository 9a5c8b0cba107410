/*
 * Implements the sampler type, whose kind is its whole identity: it feeds the hash, decides
 * equality and picks the name. Clone has no nested type to carry over, so it only requests the
 * same kind from the destination manager.
 */
#include "vesk/type/sampler.h"

#include "vesk/type/manager.h"
#include "vesk/utils/hash.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::Sampler);

namespace vesk::type {

Sampler::Sampler(SamplerKind kind)
    : Base(utils::HashOf(utils::TypeInfo::Of<Sampler>().full_hash, kind), type::Flags{}),
      kind_(kind) {}

Sampler::~Sampler() = default;

bool Sampler::Equals(const UniqueNode& other) const {
    if (auto* o = other.As<Sampler>()) {
        return o->kind_ == kind_;
    }
    return false;
}

std::string Sampler::FriendlyName() const {
    return kind_ == SamplerKind::kSampler ? "sampler" : "sampler_comparison";
}

const Sampler* Sampler::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<Sampler>(kind_);
}

}  // namespace vesk::type
