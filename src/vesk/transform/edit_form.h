#ifndef SRC_VESK_TRANSFORM_EDIT_FORM_H_
#define SRC_VESK_TRANSFORM_EDIT_FORM_H_

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// Where an edit form stands among the forms that share a clone context.
enum class FormPlace {
    /// Wherever its FusesAfter() lets it
    kAnywhere,
    /// Last: it names what it declares after every other name of the clone, and the clone
    /// ends after it (EditTransform::StaysLast())
    kLast,
};

/// The settings of a form that its step always makes alike.
struct NoSettings {};

/// EditForm<STEP> is the edit form of the step STEP: the EditTransform that STEP::EditForms()
/// gives, for a fused span (see FusedSpan) to register STEP's edits on a shared clone context.
/// A step declares its form with one line of its header, whose name the type record takes:
///
///     using AsCloned = EditForm<WhileToLoop>;                   // in class WhileToLoop
///     VESK_INSTANTIATE_TYPEINFO(vesk::transform::WhileToLoop::AsCloned);   // in its .cc
///
/// and defines, in its .cc, the three members the form must have (the docs of the alias say what
/// they do):
///
///     template <>
///     bool WhileToLoop::AsCloned::Edit(CloneContext& ctx, ...) const { ... }
///     template <>
///     Aspects WhileToLoop::AsCloned::Changes(const Program* src, ...) const { ... }
///     template <>
///     bool WhileToLoop::AsCloned::FusesAfter(Aspects earlier, ...) const { ... }
///
/// A missing one is an undefined symbol at link time. A form that must stay last on the clone
/// says FormPlace::kLast; a form that its step makes in several ways holds their SETTINGS
/// (Settings()), given to its constructor.
///
/// @tparam STEP the step whose form it is
/// @tparam PLACE where it stands among the forms of a clone
/// @tparam SETTINGS what the step hands the form
template <typename STEP, FormPlace PLACE = FormPlace::kAnywhere, typename SETTINGS = NoSettings>
class EditForm final
    : public vesk::utils::Castable<EditForm<STEP, PLACE, SETTINGS>, EditTransform> {
  public:
    /// Constructor
    /// @param settings what the step hands the form
    explicit EditForm(SETTINGS settings = {}) : settings_(settings) {}
    /// Destructor
    ~EditForm() override = default;

    /// Defined by the step.
    /// @copydoc EditTransform::Edit
    bool Edit(CloneContext& ctx,
              const DataMap& inputs,
              DataMap& outputs,
              EditTransform::Sharing sharing) const override;

    /// Defined by the step.
    /// @copydoc Transform::Changes
    Aspects Changes(const Program* src, const DataMap& inputs) const override;

    /// Defined by the step.
    /// @copydoc EditTransform::FusesAfter
    bool FusesAfter(Aspects earlier, const Program* src, const DataMap& inputs) const override;

    /// @returns true for FormPlace::kLast
    bool StaysLast() const override { return PLACE == FormPlace::kLast; }

    /// @returns the settings the step made the form with
    const SETTINGS& Settings() const { return settings_; }

  private:
    const SETTINGS settings_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_EDIT_FORM_H_
