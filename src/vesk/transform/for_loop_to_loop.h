#ifndef SRC_VESK_TRANSFORM_FOR_LOOP_TO_LOOP_H_
#define SRC_VESK_TRANSFORM_FOR_LOOP_TO_LOOP_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// ForLoopToLoop replaces every `for` statement by a `loop` whose body starts with
/// `if (!(condition)) { break; }` (when there is a condition), followed by the statements of the
/// old body, and whose continuing block holds the old continuing statement. A loop with an
/// initializer becomes a block holding the initializer and then the `loop`.
class ForLoopToLoop final : public vesk::utils::Castable<ForLoopToLoop, Transform> {
  public:
    /// Constructor
    ForLoopToLoop();
    /// Destructor
    ~ForLoopToLoop() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when the program has no `for` statement
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_FOR_LOOP_TO_LOOP_H_
