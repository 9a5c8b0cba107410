#ifndef SRC_VESK_TYPE_F16_H_
#define SRC_VESK_TYPE_F16_H_

#include <string>

#include "vesk/type/type.h"

namespace vesk::type {

/// F16 is the f16 type.
class F16 final : public utils::Castable<F16, Type> {
  public:
    F16();
    ~F16() override;

    /// @param other the other node
    /// @returns true if `other` is a F16
    bool Equals(const UniqueNode& other) const override;

    /// @returns "f16"
    std::string FriendlyName() const override;

    /// @returns 2
    uint32_t Size() const override;

    /// @returns 2
    uint32_t Align() const override;

    /// @param ctx the clone context
    /// @returns the f16 type of the destination type manager
    const F16* Clone(TypeCloneContext& ctx) const override;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_F16_H_
