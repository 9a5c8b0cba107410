#ifndef SRC_VESK_TRANSFORM_EXPAND_COMPOUND_ASSIGNMENT_H_
#define SRC_VESK_TRANSFORM_EXPAND_COMPOUND_ASSIGNMENT_H_

#include <memory>
#include <optional>
#include <vector>

#include "vesk/transform/edit_form.h"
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

    /// Has work where `src` has a compound assignment, an increment or a decrement.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// @param src the program
    /// @returns true when the transform has work on `src` and every target it expands is plain
    /// (an identifier, or a member of one), so that nothing is captured in a `let`, and every
    /// operator it writes is `+`, `-`, `*`, `&`, `|`, `^` or a floating-point `/`
    static bool ExpandsPlainly(const Program* src);

    /// Gives ExpandPlainAssignments where ExpandsPlainly() holds.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program* src,
                   const DataMap& inputs,
                   std::vector<const EditTransform*>& forms) const override;

  private:
    struct State;

    std::unique_ptr<const EditTransform> plain_;
};

/// ExpandPlainAssignments is ExpandCompoundAssignment as an edit transform, for a chain that
/// fuses it with the steps after it (see Fused), on a program of which
/// ExpandCompoundAssignment::ExpandsPlainly() holds; on any other program it declines, and
/// ExpandCompoundAssignment must run instead. It makes the same program as
/// ExpandCompoundAssignment.
///
/// Its edits are replacements of the statements it expands, built when the clone reaches them:
/// `target = target <op> value`, the target (twice) and the value cloned through the context, so
/// that the edits of other steps inside them apply, and the nodes made in the order in which a
/// clone of ExpandCompoundAssignment's output makes them. It makes no names and clones nothing
/// itself. Another step must not replace an expanded statement itself.
/// - Edit() returns false when ExpandCompoundAssignment::ExpandsPlainly() does not hold.
/// - Changes(): the compound assignments.
/// - FusesAfter(): first only.
using ExpandPlainAssignments = EditForm<ExpandCompoundAssignment>;

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_EXPAND_COMPOUND_ASSIGNMENT_H_
