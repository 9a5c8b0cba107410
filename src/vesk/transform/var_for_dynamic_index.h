#ifndef SRC_VESK_TRANSFORM_VAR_FOR_DYNAMIC_INDEX_H_
#define SRC_VESK_TRANSFORM_VAR_FOR_DYNAMIC_INDEX_H_

#include <optional>

#include "vesk/transform/transform.h"

// Forward declarations
namespace vesk::ast {
class IndexAccessorExpression;
}  // namespace vesk::ast
namespace vesk::sem {
class ValueExpression;
}  // namespace vesk::sem

namespace vesk::transform {

/// VarForDynamicIndex copies every array or matrix value that is indexed with an index that is
/// not a compile-time constant into a function-scope `var` named "var_for_index" (or a free
/// variant of it) declared right before the statement, and indexes that variable instead. After
/// it, dynamic indices only ever apply to memory references.
class VarForDynamicIndex final : public Transform {
  public:
    /// Constructor
    VarForDynamicIndex();
    /// Destructor
    ~VarForDynamicIndex() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when the program has no index expression at all
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// @param src the program
    /// @param access an index expression of `src`
    /// @returns the object of `access` when the transform copies it into a `var`: an array or
    /// matrix value indexed with an index that is not a constant; null otherwise
    static const sem::ValueExpression* CopiedObject(const Program* src,
                                                    const ast::IndexAccessorExpression* access);
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_VAR_FOR_DYNAMIC_INDEX_H_
