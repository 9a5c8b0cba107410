#ifndef SRC_VESK_TYPE_BOOL_H_
#define SRC_VESK_TYPE_BOOL_H_

#include <string>

#include "vesk/type/type.h"

namespace vesk::type {

/// Bool is the bool type.
class Bool final : public utils::Castable<Bool, Type> {
  public:
    Bool();
    ~Bool() override;

    /// @param other the other node
    /// @returns true if `other` is a Bool
    bool Equals(const UniqueNode& other) const override;

    /// @returns "bool"
    std::string FriendlyName() const override;

    /// @returns 4
    uint32_t Size() const override;

    /// @returns 4
    uint32_t Align() const override;

    /// @param ctx the clone context
    /// @returns the bool type of the destination type manager
    const Bool* Clone(TypeCloneContext& ctx) const override;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_BOOL_H_
