#ifndef SRC_VESK_TYPE_ABSTRACT_NUMERIC_H_
#define SRC_VESK_TYPE_ABSTRACT_NUMERIC_H_

#include "vesk/type/type.h"

namespace vesk::type {

/// AbstractNumeric is the base of the abstract-int and abstract-float types, the types of
/// literals and constant expressions before they are materialised to a concrete type.
class AbstractNumeric : public utils::Castable<AbstractNumeric, Type> {
  public:
    ~AbstractNumeric() override;

    /// @returns 0, abstract numerics have no size
    uint32_t Size() const override;

    /// @returns 0, abstract numerics have no alignment
    uint32_t Align() const override;

  protected:
    /// Constructor
    /// @param hash the unique hash of the subclass
    explicit AbstractNumeric(uint64_t hash);
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_ABSTRACT_NUMERIC_H_
