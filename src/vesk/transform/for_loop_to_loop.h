#ifndef SRC_VESK_TRANSFORM_FOR_LOOP_TO_LOOP_H_
#define SRC_VESK_TRANSFORM_FOR_LOOP_TO_LOOP_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// ForLoopToLoop replaces every `for` statement by a `loop` whose body starts with
/// `if (!(condition)) { break; }` (when there is a condition), followed by the statements of the
/// old body, and whose continuing block holds the old continuing statement. A loop with an
/// initializer becomes a block holding the initializer and then the `loop`. Where the body
/// declares a name that the continuing statement uses (a `let i` in the body of a loop over
/// `i`), the body's statements keep a block of their own, so that the continuing statement still
/// means the names it meant.
///
/// Its edits are one handler for `for` statements. The handler clones the parts of each loop
/// through the context (the body's statements as a list, with the list edits of other
/// transforms), and makes no names.
class ForLoopToLoop final : public vesk::utils::Castable<ForLoopToLoop, EditTransform> {
  public:
    /// Constructor
    ForLoopToLoop();
    /// Destructor
    ~ForLoopToLoop() override;

    /// @copydoc EditTransform::Edit
    /// @returns false when the program has no `for` statement
    bool Edit(CloneContext& ctx,
              const DataMap& inputs,
              DataMap& outputs,
              Sharing sharing) const override;

    /// Changes the loops.
    /// @copydoc Transform::Changes
    Aspects Changes(const Program* src, const DataMap& inputs) const override;

    /// Fuses after any edits that leave the loop statements as they are (an edit that adds,
    /// removes or replaces a loop, or one of its blocks, changes the loops): it finds the `for`
    /// statements on the source, and its handler clones each part of a loop through the context
    /// (the condition, the body's statements as a list, the continuing statement and the
    /// initializer), so that the replacements and list edits registered before it apply inside
    /// as they would to the program those edits make; it makes no names.
    /// @copydoc EditTransform::FusesAfter
    bool FusesAfter(Aspects earlier, const Program* src, const DataMap& inputs) const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_FOR_LOOP_TO_LOOP_H_
