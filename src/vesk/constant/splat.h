#ifndef SRC_VESK_CONSTANT_SPLAT_H_
#define SRC_VESK_CONSTANT_SPLAT_H_

#include "vesk/constant/value.h"

namespace vesk::constant {

/// Splat holds a composite value whose elements are all the same value.
class Splat : public utils::Castable<Splat, Value> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = Splat;

    /// Constructor
    /// @param t the composite type
    /// @param e the repeated element
    /// @param n the number of elements
    Splat(const type::Type* t, const Value* e, size_t n);
    ~Splat() override;

    const type::Type* Type() const override { return type; }
    const Value* Index(size_t i) const override { return i < count ? element : nullptr; }
    size_t NumElements() const override { return count; }
    bool AllZero() const override { return element->AllZero(); }
    bool AnyZero() const override { return element->AnyZero(); }
    uint64_t Hash() const override;
    const Value* Clone(ConstantCloneContext& ctx) const override;
    Value::ScalarVariant ScalarValue() const override { return {}; }

    /// The composite type
    const type::Type* const type;
    /// The repeated element
    const Value* const element;
    /// The number of elements
    const size_t count;
};

}  // namespace vesk::constant

#endif  // SRC_VESK_CONSTANT_SPLAT_H_
