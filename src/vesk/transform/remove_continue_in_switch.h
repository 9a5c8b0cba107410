#ifndef SRC_VESK_TRANSFORM_REMOVE_CONTINUE_IN_SWITCH_H_
#define SRC_VESK_TRANSFORM_REMOVE_CONTINUE_IN_SWITCH_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// RemoveContinueInSwitch removes every `continue` whose nearest enclosing breakable statement is
/// a `switch`. Such a `continue` sets a flag and breaks out of the switch; the flag is declared,
/// false, right before the switch, and right after the switch an `if` on the flag continues the
/// loop. Each switch gets one flag however many such statements it holds.
class RemoveContinueInSwitch final
    : public vesk::utils::Castable<RemoveContinueInSwitch, Transform> {
  public:
    /// Constructor
    RemoveContinueInSwitch();
    /// Destructor
    ~RemoveContinueInSwitch() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_REMOVE_CONTINUE_IN_SWITCH_H_
