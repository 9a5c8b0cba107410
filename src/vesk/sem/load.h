#ifndef SRC_VESK_SEM_LOAD_H_
#define SRC_VESK_SEM_LOAD_H_

#include "vesk/sem/value_expression.h"

namespace vesk::sem {

/// Load reads the value out of a reference-typed expression.
class Load final : public utils::Castable<Load, ValueExpression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = Load;

    /// Constructor
    /// @param reference the reference-typed expression that is read
    /// @param statement the enclosing statement
    Load(const ValueExpression* reference, const Statement* statement);
    ~Load() override;

    /// @returns the reference-typed expression that is read
    const ValueExpression* Reference() const { return reference_; }

  private:
    const ValueExpression* const reference_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_LOAD_H_
