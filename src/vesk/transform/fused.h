#ifndef SRC_VESK_TRANSFORM_FUSED_H_
#define SRC_VESK_TRANSFORM_FUSED_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

/// Fused is a step of a chain that stands for several transforms, run as one: its edit forms
/// register their edits, in order, on one clone context of the source, and the module is cloned
/// and resolved once. The result equals that of the transforms run one after another only where
/// they commute: no step may read anything an earlier one changes (each reads the source, not
/// the output of the ones before), create names that an earlier one's names could clash with
/// differently, or clone a node outside the module clone that a later step edits. The steps
/// declare where they commute (see EditTransform::FusesAfter() and FusedSpan).
///
/// In the chains' checking mode (see ChainChecking()) a fused step also runs its transforms one
/// after another, each cloning and resolving the program, and compares the text of the two
/// results (see CheckingText); a difference turns the result into an invalid program whose
/// internal error names the steps and the first line that differs.
class Fused : public vesk::utils::Castable<Fused, Transform> {
  public:
    /// Destructor
    ~Fused() override;

    /// @returns the transform key of each transform the step stands for, in order
    const std::vector<uint64_t>& StepKeys() const { return keys_; }

  protected:
    /// Constructor
    /// @param keys the transform keys of the transforms that the step stands for, in order
    explicit Fused(std::vector<uint64_t> keys);

  private:
    std::vector<uint64_t> keys_;
};

/// A step of a span that a fused path skips (see FusedSpan::Plan()), and what the skip rests on.
struct SkippedStep {
    /// The step, whose HasWork() answered kNone on the program the walk started from
    const Transform* step = nullptr;
    /// The number of forms fused ahead of it in the walk, whose Changes() leave the aspects its
    /// answer reads as they are
    size_t forms_before = 0;
};

/// The fused path of a span on one program (see FusedSpan::Plan()), from one place of the span.
struct SpanPlan {
    /// The edit transforms that run on one clone, in order
    std::vector<const EditTransform*> forms;
    /// The step of the span that each of `forms` stands for
    std::vector<const Transform*> form_steps;
    /// The steps the fused path skips, which declined: their Declined() records are added
    std::vector<SkippedStep> skipped;
    /// The steps walked before `stop`, in order, each with whether it was skipped (else fused)
    std::vector<std::pair<const Transform*, bool>> walked;
    /// Where the walk stopped: a chain and the index of its step, innermost first; each chain
    /// after the first resumes after the step it is nested in. Empty at the end of the span.
    std::vector<std::pair<const Manager*, size_t>> rest;
    /// The step the walk stopped at, which neither declined nor fused, or nullptr at the end
    const Transform* stop = nullptr;
    /// Whether `stop` gave edit forms, which did not commute with those before them
    bool stop_edits = false;
    /// The number of steps of the span that the forms stand for
    size_t fused_steps = 0;

    /// Makes the plan empty, as a new one, keeping the room of its lists
    void Clear();
};

/// FusedSpan runs a span of a chain, a Manager, as one step, fusing what the span's steps
/// declare of themselves. From a place of the span, on the program made so far, it walks the
/// span's steps in order (and those of a step that runs a chain of its own, see
/// Transform::Members()): a step that answers that it has no work (Transform::HasWork()) is
/// skipped when no step fused before it changes what its answer reads (Transform::HasWorkReads(),
/// Transform::Changes()); a step that gives edit forms (Transform::EditForms()) whose edits
/// commute with those before them (EditTransform::FusesAfter()) is fused. The walk stops at the
/// first step that is neither. When it fused two steps or more, the forms run on one clone and
/// one resolve, and the walk starts again at the step it stopped at; otherwise the steps up to
/// that one run one after another, and the walk starts again after them. A step without an
/// answer, such as one just added to the span, is never skipped.
///
/// In the checking mode the program of the span's fused paths is compared with the span's, its
/// steps run one after another (those of the chains nested in it too), and every step the fused
/// paths skip is run on the program it would have run on there: a skipped step that changes that
/// program turns the result into an invalid program whose internal error names the step, what its
/// answer reads, and the fused steps ahead of it that declare they leave that as it is.
class FusedSpan final : public vesk::utils::Castable<FusedSpan, Fused> {
  public:
    /// Constructor
    /// @param span the span, a Manager
    explicit FusedSpan(std::unique_ptr<Manager> span);
    /// Destructor
    ~FusedSpan() override;

    /// Runs the span, taking each fused path that Plan() finds on the program made so far.
    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Walks the span's steps on `src` from the first, as Apply() does.
    /// @param src the program
    /// @param inputs the configuration records
    /// @param plan receives the fused path
    /// @returns true when the span has a fused path from its first step on `src`
    bool Plan(const Program* src, const DataMap& inputs, SpanPlan& plan) const;

    /// @param src the program
    /// @param inputs the configuration records
    /// @returns true when Apply() takes a fused path from the span's first step on `src`
    bool Fuses(const Program* src, const DataMap& inputs) const;

    /// Runs the span on `src` as Apply() does, without the check of the checking mode.
    /// @param src the program
    /// @param inputs the configuration records
    /// @returns the names of the forms of each shared clone made, in order, joined by " + "
    std::vector<std::string> FusedPaths(const Program* src, const DataMap& inputs) const;

    /// @returns the span
    const Manager& Span() const { return *span_; }

    /// @returns the span
    Manager* Members() const override { return span_.get(); }

  private:
    struct Checks;

    /// Runs the span's steps one after another, those of the chains nested in it too: what the
    /// checking mode compares the fused program with. Each step that `checks` lists as skipped
    /// on a shared clone must make no change to the program it runs on.
    /// @param src the program
    /// @param inputs the configuration records
    /// @param checks the skips to check
    /// @returns the last program made, or nothing when every step declined; the internal error
    /// of the first skip that changes its program, in `checks`, ends the run
    std::optional<Program> ApplyOneByOne(const Program* src,
                                         const DataMap& inputs,
                                         Checks& checks) const;

    /// Runs the span, taking the fused paths.
    /// @param keep_source whether `src` must outlive the run, for the caller reads it again
    /// @param paths when given, receives the names of the forms of each shared clone made
    /// @param checks when given, the checking mode's: the skips of the steps that run one after
    /// another are checked on the way, and those of shared clones are listed for ApplyOneByOne()
    /// @copydoc Transform::Apply
    std::optional<Program> Run(const Program* src,
                               const DataMap& inputs,
                               DataMap& outputs,
                               bool keep_source,
                               std::vector<std::string>* paths,
                               Checks* checks) const;

    /// A place of the span: the chains being walked and the index of the next step of each,
    /// outermost first
    using Place = std::vector<std::pair<const Manager*, size_t>>;

    /// Walks the span's steps on `src` from `at`.
    /// @returns true when the walk fused two steps or more
    bool PlanAt(const Place& at, const Program* src, const DataMap& inputs, SpanPlan& plan) const;

    std::unique_ptr<Manager> span_;
};

/// Runs `forms` on one clone context of `src`, in order, then clones and resolves the module.
/// The symbols the forms reserved (see SymbolTable::Reserve()) are named once the module is
/// cloned, after every other name; where a name turns out longer or shorter than its placeholder,
/// the forms run on a new clone context once more, which reserves the lengths the first showed.
/// @param keep tells, when given, from whether each form registered edits, whether the module is
/// cloned: when it says no, nothing is made
/// @returns the program, or nothing when every form declined or `keep` rejected the edits
std::optional<Program> EditOnOneClone(
    const std::vector<const EditTransform*>& forms,
    const Program* src,
    const DataMap& inputs,
    DataMap& outputs,
    const std::function<bool(const std::vector<bool>& edited)>& keep = nullptr);

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_FUSED_H_
