#ifndef SRC_VESK_TRANSFORM_PROMOTE_INITIALIZERS_TO_LET_H_
#define SRC_VESK_TRANSFORM_PROMOTE_INITIALIZERS_TO_LET_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// PromoteInitializersToLet moves array and structure value constructors used inside function
/// bodies into `let` declarations before their statements, and refers to them by name. A
/// constructor that is the whole initializer of a variable declaration stays. Constant array or
/// structure expressions whose value comes from a constructor (directly or through `const`
/// declarations) are moved once per outermost constant expression.
///
/// It names and declares the moved constructors in the order in which a clone of the program
/// makes them (function by function in declaration order, each expression after its operands),
/// which the tree alone decides: two programs of the same tree get the same names, whatever the
/// order in which their nodes were made.
class PromoteInitializersToLet final
    : public vesk::utils::Castable<PromoteInitializersToLet, Transform> {
  public:
    /// Constructor
    PromoteInitializersToLet();
    /// Destructor
    ~PromoteInitializersToLet() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when nothing has to be moved
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_PROMOTE_INITIALIZERS_TO_LET_H_
