#ifndef SRC_VESK_TRANSFORM_REMOVE_PHONIES_H_
#define SRC_VESK_TRANSFORM_REMOVE_PHONIES_H_

#include <memory>
#include <optional>
#include <vector>

#include "vesk/transform/edit_form.h"
#include "vesk/transform/transform.h"

namespace vesk::transform {

/// RemovePhonies removes every assignment to `_`. Of its right-hand side only the calls with side
/// effects survive, in evaluation order: a single one as a call statement (or as a `let` named
/// "vesk_phony" when its result must be used), several as the arguments of a generated empty
/// function "phony_sink" shared by all statements with the same argument types. Call statements
/// with a constant value and no side effects are removed as well.
class RemovePhonies final : public vesk::utils::Castable<RemovePhonies, Transform> {
  public:
    /// RemovePhonies as an edit transform, for a chain that fuses it with the steps around it
    /// (see Fused), on a program of which FitsAsCloned() holds: there no statement calls a
    /// "phony_sink", so it adds no function. It makes the same program as RemovePhonies: each
    /// statement is removed, or replaced, when the clone reaches it, by one built of the clone of
    /// its kept call, made through the context, so that the edits of other steps inside it apply;
    /// the "vesk_phony" names are taken during the clone, in the order of the statements.
    /// - Edit() returns false when FitsAsCloned() does not hold.
    /// - Changes(): the phony assignments and the constant call statements (kPhonies).
    /// - FusesAfter(): first, or after the vectorized matrix initializers (which change
    ///   kMatrixInitializers alone): they take no name and replace expressions, which the kept
    ///   calls clone through the context, and their column vectors have no side effects, so the
    ///   kept calls are those of their program.
    using AsCloned = EditForm<RemovePhonies>;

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

    /// Gives AsCloned where FitsAsCloned() holds; none otherwise.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program* src,
                   const DataMap& inputs,
                   std::vector<const EditTransform*>& forms) const override;

    /// @param src the program
    /// @returns true when the transform has work on `src` and no statement it rewrites calls a
    /// "phony_sink"
    static bool FitsAsCloned(const Program* src);

    /// @param src the program
    /// @returns true when a statement that the transform removes from `src` lies right in the
    /// body of a `while` loop
    static bool RemovesFromWhileBody(const Program* src);

  private:
    std::unique_ptr<const EditTransform> as_cloned_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_REMOVE_PHONIES_H_
