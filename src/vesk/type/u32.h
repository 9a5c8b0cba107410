#ifndef SRC_VESK_TYPE_U32_H_
#define SRC_VESK_TYPE_U32_H_

#include <string>

#include "vesk/type/type.h"

namespace vesk::type {

/// U32 is the u32 type.
class U32 final : public utils::Castable<U32, Type> {
  public:
    U32();
    ~U32() override;

    /// @param other the other node
    /// @returns true if `other` is a U32
    bool Equals(const UniqueNode& other) const override;

    /// @returns "u32"
    std::string FriendlyName() const override;

    /// @returns 4
    uint32_t Size() const override;

    /// @returns 4
    uint32_t Align() const override;

    /// @param ctx the clone context
    /// @returns the u32 type of the destination type manager
    const U32* Clone(TypeCloneContext& ctx) const override;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_U32_H_
