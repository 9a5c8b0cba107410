#ifndef SRC_VESK_TRANSFORM_FUSED_H_
#define SRC_VESK_TRANSFORM_FUSED_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk/transform/transform.h"
#include "vesk/utils/castable.h"

namespace vesk::transform {

class Manager;

/// @returns the text of `program`, a valid program, that the chains' checking mode compares, or
/// a line saying why there is none: the program written out by a writer, which the chain's owner
/// hands in with a CheckingText record
using ProgramText = std::string (*)(const Program& program);

/// CheckingText, a configuration record, gives the chains' checking mode (see ChainChecking())
/// the text its fused steps compare programs by. The writers' sanitizers add one to their inputs;
/// a fused step that checks a valid program without it reports an internal error.
class CheckingText final : public vesk::utils::Castable<CheckingText, Data> {
  public:
    /// Constructor
    /// @param text the text of a program
    explicit CheckingText(ProgramText text);
    /// Copy constructor
    CheckingText(const CheckingText&);
    /// Destructor
    ~CheckingText() override;

    /// The text of a program
    const ProgramText text;
};

/// The comparison of the chains' checking mode (see ChainChecking()): the text of `made`, the
/// program a fused step made, against that of `one_by_one`, the program of the steps it stands
/// for run one after another, each written out by the CheckingText record of `inputs`.
/// @param made the program of the fused step, or nothing when it declined
/// @param one_by_one the program of the steps one after another, or nothing when they declined
/// @param made_by what made `made`, as the internal error names it
/// @param compared_with what made `one_by_one`, as the internal error names it
/// @param inputs the configuration records of the steps, which hold the CheckingText record
/// @returns `made` when the two texts agree, else an invalid program whose internal error says
/// "the program made by <made_by> differs from the one <compared_with>, at " and the first line
/// that differs, followed by the diagnostics of either program when it is invalid; when either
/// program is valid and `inputs` give no text, the internal error says "the program made by
/// <made_by> cannot be compared with the one <compared_with>: the inputs hold no CheckingText"
std::optional<Program> SameAsOneByOne(std::optional<Program> made,
                                      const std::optional<Program>& one_by_one,
                                      const std::string& made_by,
                                      const std::string& compared_with,
                                      const DataMap& inputs);

/// Fused runs several edit transforms as one step: each registers its edits, in order, on one
/// clone context of the source, and the module is cloned and resolved once. The result equals
/// that of the steps run one after another only where the steps commute: no step may read
/// anything an earlier one changes (each reads the source, not the output of the ones before),
/// create names that an earlier one's names could clash with differently, or clone a node
/// outside the module clone that a later step edits. The chain that fuses steps says why they
/// commute.
///
/// In the chains' checking mode (see ChainChecking()) a fused step also runs its steps one after
/// another, each cloning and resolving the program, and compares the text of the two results
/// (see CheckingText); a difference turns the result into an invalid program whose internal error
/// names the steps and the first line that differs.
class Fused : public vesk::utils::Castable<Fused, Transform> {
  public:
    /// Destructor
    ~Fused() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// @returns the transform key of each step, in order
    const std::vector<uint64_t>& StepKeys() const { return keys_; }

    /// @returns the steps, in order
    const std::vector<std::unique_ptr<EditTransform>>& Steps() const { return steps_; }

  protected:
    /// Constructor
    /// @param steps the steps, in the order they register their edits
    /// @param keys the transform keys that the step stands for, in order: those of the steps
    Fused(std::vector<std::unique_ptr<EditTransform>> steps, std::vector<uint64_t> keys);

    /// Runs the steps one after another, each on the program the ones before made: what the
    /// checking mode compares the fused program with.
    /// @param src the program
    /// @param inputs the configuration records
    /// @returns the last program made, or nothing when every step declined
    virtual std::optional<Program> ApplyOneByOne(const Program* src, const DataMap& inputs) const;

    /// Runs the steps on one clone of `src`, without the check of the checking mode.
    /// @copydoc Transform::Apply
    std::optional<Program> ApplySteps(const Program* src,
                                      const DataMap& inputs,
                                      DataMap& outputs) const;

    /// @returns the names of the steps, joined by " + "
    std::string Names() const;

  private:
    std::vector<std::unique_ptr<EditTransform>> steps_;
    std::vector<uint64_t> keys_;
};

/// The fused path of a span on one program (see FusedSpan::Plan()).
struct SpanPlan {
    /// The edit transforms that run on one clone, in order
    std::vector<const EditTransform*> forms;
    /// The steps the fused path skips, which declined: their Declined() records are added
    std::vector<const Transform*> skipped;
    /// Where the steps after the fused ones start: a chain and the index of its first step to
    /// run, innermost first; each chain after the first resumes after the step it is nested in
    std::vector<std::pair<const Manager*, size_t>> rest;
    /// The number of steps of the span that the forms stand for
    size_t fused_steps = 0;
};

/// FusedSpan runs a span of a chain, a Manager, as one step, fusing what the span's steps
/// declare of themselves. On a program, it walks the span's steps in order (and those of a step
/// that runs a chain of its own, see Transform::Members()): a step that answers that it has no
/// work (Transform::HasWork()) is skipped when no step fused before it changes what its answer
/// reads (Transform::HasWorkReads(), Transform::Changes()); a step that gives edit forms
/// (Transform::EditForms()) whose edits commute with those before them (EditTransform::
/// FusesAfter()) is fused. The walk stops at the first step that is neither. When it fused two
/// steps or more, the forms run on one clone and one resolve, and the steps after the last fused
/// one run one after another; otherwise the span runs as it is. A step without an answer, such
/// as one just added to the span, is never skipped. In the checking mode the fused program (after
/// the steps run one after another) is compared with the span's.
class FusedSpan final : public vesk::utils::Castable<FusedSpan, Fused> {
  public:
    /// Constructor
    /// @param span the span, a Manager
    explicit FusedSpan(std::unique_ptr<Manager> span);
    /// Destructor
    ~FusedSpan() override;

    /// Runs the fused path of Plan() when it has one, else the span.
    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Walks the span's steps on `src`, as Apply() does.
    /// @param src the program
    /// @param inputs the configuration records
    /// @param plan receives the fused path
    /// @returns true when the span has a fused path on `src`
    bool Plan(const Program* src, const DataMap& inputs, SpanPlan& plan) const;

    /// @param src the program
    /// @param inputs the configuration records
    /// @returns true when Apply() takes a fused path on `src`
    bool Fuses(const Program* src, const DataMap& inputs) const;

    /// @returns the span
    const Manager& Span() const { return *span_; }

    /// @returns the span
    Manager* Members() const override { return span_.get(); }

  protected:
    /// Runs the span.
    /// @copydoc Fused::ApplyOneByOne
    std::optional<Program> ApplyOneByOne(const Program* src, const DataMap& inputs) const override;

  private:
    std::unique_ptr<Manager> span_;
};

/// Runs `forms` on one clone context of `src`, in order, then clones and resolves the module.
/// @returns the program, or nothing when every form declined
std::optional<Program> EditOnOneClone(const std::vector<const EditTransform*>& forms,
                                      const Program* src,
                                      const DataMap& inputs,
                                      DataMap& outputs);

/// Joined runs the edit transforms STEPS, default-constructed, as one fused step.
template <typename... STEPS>
class Joined final : public Fused {
    static_assert(sizeof...(STEPS) > 0, "Joined needs at least one step");
    static_assert((std::is_base_of_v<EditTransform, STEPS> && ...),
                  "every step of Joined must derive from transform::EditTransform");

  public:
    /// Constructor
    Joined() : Fused(MakeSteps(), {vesk::utils::detail::ClassKey<STEPS>()...}) {}

    /// Gives the steps, in order.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program*,
                   const DataMap&,
                   std::vector<const EditTransform*>& forms) const override {
        for (const auto& step : Steps()) {
            forms.push_back(step.get());
        }
        return true;
    }

  private:
    static std::vector<std::unique_ptr<EditTransform>> MakeSteps() {
        std::vector<std::unique_ptr<EditTransform>> steps;
        (steps.push_back(std::make_unique<STEPS>()), ...);
        return steps;
    }
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_FUSED_H_
