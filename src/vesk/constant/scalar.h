#ifndef SRC_VESK_CONSTANT_SCALAR_H_
#define SRC_VESK_CONSTANT_SCALAR_H_

#include "vesk/constant/value.h"

namespace vesk::constant {

/// Scalar holds a single number or boolean of kind T: AInt, AFloat, i32, u32, f32, f16 or bool.
template <typename T>
class Scalar : public utils::Castable<Scalar<T>, Value> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = Scalar;

    /// Constructor
    /// @param t the scalar type
    /// @param v the value
    Scalar(const type::Type* t, T v);
    ~Scalar() override;

    const type::Type* Type() const override { return type; }
    const Value* Index(size_t) const override { return nullptr; }
    size_t NumElements() const override { return 1; }
    bool AllZero() const override;
    bool AnyZero() const override { return AllZero(); }
    uint64_t Hash() const override;
    const Value* Clone(ConstantCloneContext& ctx) const override;
    Value::ScalarVariant ScalarValue() const override;

    /// @returns the value of the scalar
    T ValueOf() const { return value; }

    /// The scalar type
    const type::Type* const type;
    /// The scalar value
    const T value;
};

extern template class Scalar<AInt>;
extern template class Scalar<AFloat>;
extern template class Scalar<i32>;
extern template class Scalar<u32>;
extern template class Scalar<f32>;
extern template class Scalar<f16>;
extern template class Scalar<bool>;

}  // namespace vesk::constant

#endif  // SRC_VESK_CONSTANT_SCALAR_H_
