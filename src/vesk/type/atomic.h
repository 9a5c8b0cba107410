#ifndef SRC_VESK_TYPE_ATOMIC_H_
#define SRC_VESK_TYPE_ATOMIC_H_

#include <string>

#include "vesk/type/type.h"

namespace vesk::type {

/// Atomic is the type atomic<T>.
class Atomic final : public utils::Castable<Atomic, Type> {
  public:
    /// Constructor
    /// @param subtype the element type, never a reference
    explicit Atomic(const type::Type* subtype);
    ~Atomic() override;

    /// @param other the other node
    /// @returns true if `other` is an Atomic with the same element type
    bool Equals(const UniqueNode& other) const override;

    /// @returns "atomic<" followed by the element name and ">"
    std::string FriendlyName() const override;

    /// @returns the size of the element type
    uint32_t Size() const override;

    /// @returns the alignment of the element type
    uint32_t Align() const override;

    /// @param ctx the clone context
    /// @returns the atomic made in the destination type manager
    const Atomic* Clone(TypeCloneContext& ctx) const override;

    /// @returns the element type
    const type::Type* Type() const { return subtype_; }

  private:
    const type::Type* const subtype_;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_ATOMIC_H_
