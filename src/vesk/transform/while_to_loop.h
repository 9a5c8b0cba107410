#ifndef SRC_VESK_TRANSFORM_WHILE_TO_LOOP_H_
#define SRC_VESK_TRANSFORM_WHILE_TO_LOOP_H_

#include <memory>
#include <optional>
#include <vector>

#include "vesk/transform/edit_form.h"
#include "vesk/transform/transform.h"

namespace vesk::transform {

/// WhileToLoop replaces every `while` statement by a `loop` whose body starts with
/// `if (!(condition)) { break; }`, followed by the statements of the old body.
class WhileToLoop final : public vesk::utils::Castable<WhileToLoop, Transform> {
  public:
    /// WhileToLoop as an edit transform, for a chain that fuses it with the steps before it (see
    /// Fused). It makes the same program as WhileToLoop: each `while` statement is replaced, when
    /// the clone reaches it, by the `loop` built of the clones of its condition and of the
    /// statements of its body, made through the context, so that the edits of other steps inside
    /// them apply. It makes no names.
    /// - Edit() returns false when the program has no `while` statement.
    /// - Changes(): the loop statements.
    /// - FusesAfter(): first, or after the plain expansions of compound assignments (which change
    ///   kCompoundAssignments alone), the vectorized matrix initializers (kMatrixInitializers) or
    ///   the removal of phonies (kPhonies): they replace statements and expressions, which the
    ///   loop clones through the context; after the removal of phonies, only where no statement
    ///   it removes lies right in the body of a `while` loop, whose statements the loop clones
    ///   one by one.
    using AsCloned = EditForm<WhileToLoop>;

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

    /// Gives AsCloned, which makes the transform's program, or declines where it declines.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program* src,
                   const DataMap& inputs,
                   std::vector<const EditTransform*>& forms) const override;

  private:
    std::unique_ptr<const EditTransform> as_cloned_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_WHILE_TO_LOOP_H_
