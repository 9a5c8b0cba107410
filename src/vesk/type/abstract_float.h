#ifndef SRC_VESK_TYPE_ABSTRACT_FLOAT_H_
#define SRC_VESK_TYPE_ABSTRACT_FLOAT_H_

#include <string>

#include "vesk/type/abstract_numeric.h"

namespace vesk::type {

/// AbstractFloat is the abstract-float type.
class AbstractFloat final : public utils::Castable<AbstractFloat, AbstractNumeric> {
  public:
    AbstractFloat();
    ~AbstractFloat() override;

    /// @param other the other node
    /// @returns true if `other` is exactly an AbstractFloat
    bool Equals(const UniqueNode& other) const override;

    /// @returns "abstract-float"
    std::string FriendlyName() const override;

    /// @param ctx the clone context
    /// @returns the abstract-float type of the destination type manager
    const AbstractFloat* Clone(TypeCloneContext& ctx) const override;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_ABSTRACT_FLOAT_H_
