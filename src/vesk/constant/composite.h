#ifndef SRC_VESK_CONSTANT_COMPOSITE_H_
#define SRC_VESK_CONSTANT_COMPOSITE_H_

#include "vesk/constant/value.h"
#include "vesk/utils/vector.h"

namespace vesk::constant {

/// Composite holds a vector, matrix, array or structure value with individually stored elements.
/// Lists whose elements are all equal are made as a Splat instead.
class Composite : public utils::Castable<Composite, Value> {
  public:
    /// Constructor
    /// @param t the composite type
    /// @param els the elements in index order
    /// @param all_0 true when every element is all-zero
    /// @param any_0 true when any element has a zero
    Composite(const type::Type* t, utils::VectorRef<const Value*> els, bool all_0, bool any_0);
    ~Composite() override;

    const type::Type* Type() const override { return type; }
    const Value* Index(size_t i) const override;
    size_t NumElements() const override { return elements.Length(); }
    bool AllZero() const override { return all_zero; }
    bool AnyZero() const override { return any_zero; }
    uint64_t Hash() const override { return hash; }
    const Value* Clone(ConstantCloneContext& ctx) const override;
    Value::ScalarVariant ScalarValue() const override { return {}; }

    /// The composite type
    const type::Type* const type;
    /// The elements in index order
    const utils::Vector<const Value*, 4> elements;
    /// True when every element is all-zero
    const bool all_zero;
    /// True when any element has a zero
    const bool any_zero;
    /// The hash, computed at construction
    const uint64_t hash;

  private:
    uint64_t ComputeHash() const;
};

}  // namespace vesk::constant

#endif  // SRC_VESK_CONSTANT_COMPOSITE_H_
