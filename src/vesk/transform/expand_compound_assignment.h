#ifndef SRC_VESK_TRANSFORM_EXPAND_COMPOUND_ASSIGNMENT_H_
#define SRC_VESK_TRANSFORM_EXPAND_COMPOUND_ASSIGNMENT_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// ExpandCompoundAssignment replaces every compound assignment (`a += b`), increment and
/// decrement by a plain assignment of the combined value to the target. Parts of the target that
/// must be evaluated only once (a pointer to it, and the index of a vector element) are first
/// captured in `let` declarations placed before the statement.
class ExpandCompoundAssignment final
    : public vesk::utils::Castable<ExpandCompoundAssignment, Transform> {
  public:
    /// Constructor
    ExpandCompoundAssignment();
    /// Destructor
    ~ExpandCompoundAssignment() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when the program has no compound assignment, increment or decrement
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_EXPAND_COMPOUND_ASSIGNMENT_H_
