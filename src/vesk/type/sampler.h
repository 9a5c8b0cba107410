#ifndef SRC_VESK_TYPE_SAMPLER_H_
#define SRC_VESK_TYPE_SAMPLER_H_

#include <string>

#include "vesk/type/sampler_kind.h"
#include "vesk/type/type.h"

namespace vesk::type {

/// Sampler is the type sampler or sampler_comparison.
class Sampler final : public utils::Castable<Sampler, Type> {
  public:
    /// Constructor
    /// @param kind the kind of sampler
    explicit Sampler(SamplerKind kind);
    ~Sampler() override;

    /// @param other the other node
    /// @returns true if `other` is a Sampler of the same kind
    bool Equals(const UniqueNode& other) const override;

    /// @returns "sampler" for a plain sampler, "sampler_comparison" for any other kind
    std::string FriendlyName() const override;

    /// @param ctx the clone context
    /// @returns the sampler of the same kind in the destination type manager
    const Sampler* Clone(TypeCloneContext& ctx) const override;

    /// @returns the sampler kind
    SamplerKind kind() const { return kind_; }

    /// @returns true if this is a comparison sampler
    bool IsComparison() const { return kind_ == SamplerKind::kComparisonSampler; }

  private:
    const SamplerKind kind_;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_SAMPLER_H_
