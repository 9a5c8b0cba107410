#ifndef SRC_VESK_TYPE_VOID_H_
#define SRC_VESK_TYPE_VOID_H_

#include <string>

#include "vesk/type/type.h"

namespace vesk::type {

/// Void is the void type.
class Void final : public utils::Castable<Void, Type> {
  public:
    Void();
    ~Void() override;

    /// @param other the other node
    /// @returns true if `other` is a Void
    bool Equals(const UniqueNode& other) const override;

    /// @returns "void"
    std::string FriendlyName() const override;

    /// @param ctx the clone context
    /// @returns the void type of the destination type manager
    const Void* Clone(TypeCloneContext& ctx) const override;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_VOID_H_
