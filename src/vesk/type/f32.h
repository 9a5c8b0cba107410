#ifndef SRC_VESK_TYPE_F32_H_
#define SRC_VESK_TYPE_F32_H_

#include <string>

#include "vesk/type/type.h"

namespace vesk::type {

/// F32 is the f32 type.
class F32 final : public utils::Castable<F32, Type> {
  public:
    F32();
    ~F32() override;

    /// @param other the other node
    /// @returns true if `other` is a F32
    bool Equals(const UniqueNode& other) const override;

    /// @returns "f32"
    std::string FriendlyName() const override;

    /// @returns 4
    uint32_t Size() const override;

    /// @returns 4
    uint32_t Align() const override;

    /// @param ctx the clone context
    /// @returns the f32 type of the destination type manager
    const F32* Clone(TypeCloneContext& ctx) const override;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_F32_H_
