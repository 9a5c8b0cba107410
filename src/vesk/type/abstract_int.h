#ifndef SRC_VESK_TYPE_ABSTRACT_INT_H_
#define SRC_VESK_TYPE_ABSTRACT_INT_H_

#include <string>

#include "vesk/type/abstract_numeric.h"

namespace vesk::type {

/// AbstractInt is the abstract-int type.
class AbstractInt final : public utils::Castable<AbstractInt, AbstractNumeric> {
  public:
    AbstractInt();
    ~AbstractInt() override;

    /// @param other the other node
    /// @returns true if `other` is exactly an AbstractInt
    bool Equals(const UniqueNode& other) const override;

    /// @returns "abstract-int"
    std::string FriendlyName() const override;

    /// @param ctx the clone context
    /// @returns the abstract-int type of the destination type manager
    const AbstractInt* Clone(TypeCloneContext& ctx) const override;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_ABSTRACT_INT_H_
