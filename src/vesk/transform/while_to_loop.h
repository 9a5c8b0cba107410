#ifndef SRC_VESK_TRANSFORM_WHILE_TO_LOOP_H_
#define SRC_VESK_TRANSFORM_WHILE_TO_LOOP_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// WhileToLoop replaces every `while` statement by a `loop` whose body starts with
/// `if (!(condition)) { break; }`, followed by the statements of the old body.
class WhileToLoop final : public vesk::utils::Castable<WhileToLoop, Transform> {
  public:
    /// Constructor
    WhileToLoop();
    /// Destructor
    ~WhileToLoop() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when the program has no `while` statement
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where `src` has a `while` statement.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads the `while` statements, which any step may change but the expansion of plain compound
    /// assignments (ExpandPlainAssignments): every aspect but kCompoundAssignments.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_WHILE_TO_LOOP_H_
