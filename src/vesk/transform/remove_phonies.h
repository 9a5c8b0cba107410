#ifndef SRC_VESK_TRANSFORM_REMOVE_PHONIES_H_
#define SRC_VESK_TRANSFORM_REMOVE_PHONIES_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// RemovePhonies removes every assignment to `_`. Of its right-hand side only the calls with side
/// effects survive, in evaluation order: a single one as a call statement (or as a `let` named
/// "vesk_phony" when its result must be used), several as the arguments of a generated empty
/// function "phony_sink" shared by all statements with the same argument types. Call statements
/// with a constant value and no side effects are removed as well.
class RemovePhonies final : public vesk::utils::Castable<RemovePhonies, Transform> {
  public:
    /// Constructor
    RemovePhonies();
    /// Destructor
    ~RemovePhonies() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when there is no phony assignment and no removable call statement
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where `src` has a phony assignment or a call statement of a constant value
    /// without side effects.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads no index clamp, entry-point interface or builtin value.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_REMOVE_PHONIES_H_
