#ifndef SRC_VESK_TYPE_I32_H_
#define SRC_VESK_TYPE_I32_H_

#include <string>

#include "vesk/type/type.h"

namespace vesk::type {

/// I32 is the i32 type.
class I32 final : public utils::Castable<I32, Type> {
  public:
    I32();
    ~I32() override;

    /// @param other the other node
    /// @returns true if `other` is a I32
    bool Equals(const UniqueNode& other) const override;

    /// @returns "i32"
    std::string FriendlyName() const override;

    /// @returns 4
    uint32_t Size() const override;

    /// @returns 4
    uint32_t Align() const override;

    /// @param ctx the clone context
    /// @returns the i32 type of the destination type manager
    const I32* Clone(TypeCloneContext& ctx) const override;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_I32_H_
