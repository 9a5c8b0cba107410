#ifndef SRC_VESK_TYPE_ARRAY_H_
#define SRC_VESK_TYPE_ARRAY_H_

#include <cstdint>
#include <optional>
#include <string>

#include "vesk/type/array_count.h"
#include "vesk/type/type.h"

namespace vesk::type {

/// Array is the type array<T, N> with an explicit byte layout. The count is a constant, runtime
/// or override-given count node.
class Array final : public utils::Castable<Array, Type> {
  public:
    /// Constructor
    /// @param element the element type
    /// @param count the count node
    /// @param align the byte alignment of the array
    /// @param size the byte size of the array
    /// @param stride the byte distance between elements
    /// @param implicit_stride the stride that the element type has without a stride attribute
    Array(const Type* element,
          const ArrayCount* count,
          uint32_t align,
          uint32_t size,
          uint32_t stride,
          uint32_t implicit_stride);
    ~Array() override;

    /// @param other the other node
    /// @returns true if `other` is an Array with the same element, count, align, size and stride
    /// (the implicit stride is not compared)
    bool Equals(const UniqueNode& other) const override;

    /// @returns the name of the array, for example "array<f32, 4>" or "@stride(16) array<f32>"
    std::string FriendlyName() const override;

    /// @returns the byte size given at construction
    uint32_t Size() const override;

    /// @returns the byte alignment given at construction
    uint32_t Align() const override;

    /// @param ctx the clone context
    /// @returns the array made in the destination type manager
    const Array* Clone(TypeCloneContext& ctx) const override;

    /// @returns the element type
    const Type* ElemType() const { return element_; }

    /// @returns the count node
    const ArrayCount* Count() const { return count_; }

    /// @returns the number of elements when the count is a ConstantArrayCount, else nothing
    std::optional<uint32_t> ConstantCount() const;

    /// @returns the byte distance between elements
    uint32_t Stride() const { return stride_; }

    /// @returns the stride that the element type has without a stride attribute
    uint32_t ImplicitStride() const { return implicit_stride_; }

    /// @returns true if the stride equals the implicit stride
    bool IsStrideImplicit() const { return stride_ == implicit_stride_; }

  private:
    const Type* const element_;
    const ArrayCount* const count_;
    const uint32_t align_;
    const uint32_t size_;
    const uint32_t stride_;
    const uint32_t implicit_stride_;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_ARRAY_H_
