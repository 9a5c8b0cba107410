#ifndef SRC_VESK_TYPE_ARRAY_COUNT_H_
#define SRC_VESK_TYPE_ARRAY_COUNT_H_

#include <cstdint>
#include <string>

#include "vesk/type/clone_context.h"
#include "vesk/type/unique_node.h"

namespace vesk::type {

/// ArrayCount is the element count of an array type. Counts are unique nodes, so two arrays have
/// the same count exactly when they point at the same count node.
class ArrayCount : public utils::Castable<ArrayCount, UniqueNode> {
  public:
    ~ArrayCount() override;

    /// @returns the name of the count as written in an array type, possibly empty
    virtual std::string FriendlyName() const = 0;

    /// @param ctx the clone context
    /// @returns the same count made in the destination type manager
    virtual const ArrayCount* Clone(TypeCloneContext& ctx) const = 0;

  protected:
    /// Constructor
    /// @param hash the unique hash of the count
    explicit ArrayCount(uint64_t hash);
};

/// ConstantArrayCount is the count of an array whose size is fixed when the shader is created.
/// Example: array<i32, 4>
class ConstantArrayCount final : public utils::Castable<ConstantArrayCount, ArrayCount> {
  public:
    /// Constructor
    /// @param val the number of elements
    explicit ConstantArrayCount(uint32_t val);
    ~ConstantArrayCount() override;

    /// @param other the other node
    /// @returns true if `other` is a ConstantArrayCount with the same value
    bool Equals(const UniqueNode& other) const override;

    /// @returns the value in decimal
    std::string FriendlyName() const override;

    /// @param ctx the clone context
    /// @returns the constant count with the same value in the destination type manager
    const ConstantArrayCount* Clone(TypeCloneContext& ctx) const override;

    /// The number of elements
    const uint32_t value;
};

/// RuntimeArrayCount is the count of an array whose size is known only at run time.
/// Example: array<i32>
class RuntimeArrayCount final : public utils::Castable<RuntimeArrayCount, ArrayCount> {
  public:
    RuntimeArrayCount();
    ~RuntimeArrayCount() override;

    /// @param other the other node
    /// @returns true if `other` is a RuntimeArrayCount
    bool Equals(const UniqueNode& other) const override;

    /// @returns the empty string
    std::string FriendlyName() const override;

    /// @param ctx the clone context
    /// @returns the runtime count of the destination type manager
    const RuntimeArrayCount* Clone(TypeCloneContext& ctx) const override;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_ARRAY_COUNT_H_
