#include "vesk/transform/fused.h"

#include <initializer_list>
#include <optional>
#include <sstream>
#include <utility>

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/transform/fresh_resolve_check.h"
#include "vesk/transform/manager.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::CheckingText);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::Fused);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::FusedSpan);

namespace vesk::transform {
namespace {

/// @returns the text of `program` by `text`, or the line "<invalid>" and its diagnostics, or
/// "<none>" when the step declined
std::string TextOf(const Program* program, ProgramText text) {
    if (program == nullptr) {
        return "<none>\n";
    }
    if (!program->IsValid()) {
        std::string out = "<invalid>\n";
        for (const diag::Diagnostic& d : program->Diagnostics()) {
            out += d.message + "\n";
        }
        return out;
    }
    return text(*program);
}

/// @returns the next line of `text` from `pos` (without its newline), and moves `pos` past it
std::string NextLine(const std::string& text, size_t& pos) {
    const size_t end = text.find('\n', pos);
    const size_t stop = end == std::string::npos ? text.size() : end;
    std::string line = text.substr(pos, stop - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    return line;
}

/// @returns the text of `program` by `text`, or "<none>" when there is none
std::string TextOf(const std::optional<Program>& program, ProgramText text) {
    return TextOf(program ? &*program : nullptr, text);
}

/// @returns a description of the first line where `fused` and `one_by_one` differ, each line
/// after its label, or an empty string when the two are equal
std::string FirstDifference(const std::string& fused,
                            const std::string& one_by_one,
                            const char* fused_label = "fused:      ",
                            const char* other_label = "one by one: ") {
    if (fused == one_by_one) {
        return "";
    }
    size_t fused_pos = 0;
    size_t other_pos = 0;
    for (size_t line = 1;; ++line) {
        const bool fused_done = fused_pos >= fused.size();
        const bool other_done = other_pos >= one_by_one.size();
        const std::string a = fused_done ? "<end>" : NextLine(fused, fused_pos);
        const std::string b = other_done ? "<end>" : NextLine(one_by_one, other_pos);
        if (a != b || (fused_done && other_done)) {
            std::ostringstream out;
            out << "line " << line << ":\n  " << fused_label << " " << a << "\n  " << other_label
                << " " << b;
            return out.str();
        }
    }
}

/// @returns the names of `forms`, joined by " + "
std::string NamesOf(const std::vector<const EditTransform*>& forms) {
    std::string names;
    for (const EditTransform* form : forms) {
        if (!names.empty()) {
            names += " + ";
        }
        names += form->TypeInfo().name;
    }
    return names;
}

}  // namespace

CheckingText::CheckingText(ProgramText text_in) : text(text_in) {}

CheckingText::CheckingText(const CheckingText&) = default;

CheckingText::~CheckingText() = default;

std::optional<Program> SameAsOneByOne(std::optional<Program> made,
                                      const std::optional<Program>& one_by_one,
                                      const std::string& made_by,
                                      const std::string& compared_with,
                                      const DataMap& inputs) {
    const CheckingText* checking = inputs.Get<CheckingText>();
    const ProgramText text = checking != nullptr ? checking->text : nullptr;
    const bool valid_side = (made && made->IsValid()) || (one_by_one && one_by_one->IsValid());
    ProgramBuilder b;
    if (text == nullptr && valid_side) {
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
            << "the program made by " << made_by << " cannot be compared with the one "
            << compared_with << ": the inputs hold no CheckingText";
    } else {
        const std::string difference =
            FirstDifference(TextOf(made, text), TextOf(one_by_one, text));
        if (difference.empty()) {
            return made;
        }
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
            << "the program made by " << made_by << " differs from the one " << compared_with
            << ", at " << difference;
    }
    // The diagnostics of an invalid side say why it failed.
    for (const std::optional<Program>* side :
         std::initializer_list<const std::optional<Program>*>{&made, &one_by_one}) {
        if (*side && !(*side)->IsValid()) {
            b.Diagnostics().Add((*side)->Diagnostics());
        }
    }
    return Program(std::move(b));
}

Fused::Fused(std::vector<uint64_t> keys) : keys_(std::move(keys)) {}

Fused::~Fused() = default;

std::optional<Program> EditOnOneClone(
    const std::vector<const EditTransform*>& forms,
    const Program* src,
    const DataMap& inputs,
    DataMap& outputs,
    const std::function<bool(const std::vector<bool>& edited)>& keep) {
    // The lengths of the names of the symbols the forms reserve, once a first clone has shown
    // them; the forms make the same edits and names on every clone of `src`.
    std::vector<size_t> reserved_lengths;
    for (bool first_clone = true;;) {
        ProgramBuilder b;
        if (!first_clone) {
            b.Symbols().ExpectReservedLengths(reserved_lengths);
        }
        std::optional<CloneContext> ctx;
        ctx.emplace(&b, src, /* premap_symbols */ true);
        std::vector<bool> edited(forms.size(), false);
        bool changed = false;
        for (size_t i = 0; i < forms.size(); ++i) {
            const auto sharing = i + 1 < forms.size() ? EditTransform::Sharing::kShared
                                                      : EditTransform::Sharing::kAlone;
            edited[i] = forms[i]->Edit(*ctx, inputs, outputs, sharing);
            changed = edited[i] || changed;
            if (!b.IsValid()) {
                // A failed step ends the chain, as it would run alone.
                break;
            }
        }
        if (!changed || (keep && b.IsValid() && !keep(edited))) {
            return std::nullopt;
        }
        if (b.IsValid()) {
            ctx->Clone();
            // The reserved symbols get their names after every other name the clone made.
            if (b.Symbols().HasReserved() && !b.Symbols().NameReserved()) {
                if (first_clone) {
                    // A placeholder of the wrong length: the clone is made again with the
                    // lengths this one shows.
                    reserved_lengths = b.Symbols().ReservedNameLengths();
                    first_clone = false;
                    continue;
                }
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                    << NamesOf(forms) << ": the names of the reserved symbols differ in length "
                    << "from those a clone of the same program made";
            }
        }
        // The context's tables and the edits' states are not read by the resolve: on a large
        // module they would add to the memory it peaks at.
        ctx.reset();
        return Transform::ResolveOutput(std::move(b), inputs);
    }
}

namespace {

/// @returns the transform keys of `span`, the Manager of a FusedSpan
std::vector<uint64_t> KeysOf(const Manager* span) {
    return span != nullptr ? span->TransformKeys() : std::vector<uint64_t>{};
}

/// @returns the chain that `step` runs, or nullptr
const Manager* ChainOf(const Transform* step) {
    if (auto* manager = step->As<Manager>()) {
        return manager;
    }
    return step->Members();
}

}  // namespace

FusedSpan::FusedSpan(std::unique_ptr<Manager> span)
    : Base(KeysOf(span.get())), span_(std::move(span)) {}

FusedSpan::~FusedSpan() = default;

void SpanPlan::Clear() {
    forms.clear();
    form_steps.clear();
    skipped.clear();
    walked.clear();
    rest.clear();
    stop = nullptr;
    stop_edits = false;
    fused_steps = 0;
}

namespace {

/// The working lists of FusedSpan::PlanAt(). A span is planned after each step it runs, so each
/// thread keeps one set and their room; a walk that starts inside another (a step's answer that
/// plans a span of its own) takes a set of its own.
struct PlanLists {
    std::vector<std::pair<const Manager*, size_t>> walk;
    std::vector<SkippedStep> declined;
    std::vector<const EditTransform*> forms;
    bool in_use = false;
};

/// Lends a thread's PlanLists to one walk, or a set of its own to a walk inside another
class LentPlanLists {
  public:
    LentPlanLists() : lists_(Kept().in_use ? own_ : Kept()) {
        lists_.in_use = true;
        lists_.walk.clear();
        lists_.declined.clear();
        lists_.forms.clear();
    }
    ~LentPlanLists() { lists_.in_use = false; }
    LentPlanLists(const LentPlanLists&) = delete;
    LentPlanLists& operator=(const LentPlanLists&) = delete;

    PlanLists& operator*() { return lists_; }

  private:
    static PlanLists& Kept() {
        thread_local PlanLists kept;
        return kept;
    }
    PlanLists own_;
    PlanLists& lists_;
};

}  // namespace

bool FusedSpan::Plan(const Program* src, const DataMap& inputs, SpanPlan& plan) const {
    return PlanAt(Place{{span_.get(), 0}}, src, inputs, plan);
}

bool FusedSpan::PlanAt(const Place& at,
                       const Program* src,
                       const DataMap& inputs,
                       SpanPlan& plan) const {
    LentPlanLists lent;
    Place& walk = (*lent).walk;
    walk.assign(at.begin(), at.end());
    std::vector<SkippedStep>& declined = (*lent).declined;
    std::vector<const EditTransform*>& forms = (*lent).forms;
    Aspects changes = 0;
    while (!walk.empty()) {
        auto& [chain, next] = walk.back();
        if (next == chain->Transforms().size()) {
            walk.pop_back();
            continue;
        }
        const Transform* step = chain->Transforms()[next].get();
        const Manager* steps = ChainOf(step);
        forms.clear();
        bool gives = false;
        bool asked = false;
        if (plan.fused_steps == 0 && steps == nullptr) {
            // Ahead of the first fused step, a step without edit forms ends the walk whatever
            // its answer: it runs as it is.
            gives = step->EditForms(src, inputs, forms);
            asked = true;
            if (!gives) {
                plan.stop = step;
                break;
            }
        }
        if ((WithParts(step->HasWorkReads()) & changes) == 0 &&
            step->HasWork(src, inputs) == Transform::Work::kNone) {
            declined.push_back(SkippedStep{step, plan.forms.size()});
            plan.walked.emplace_back(step, true);
            next++;
            continue;
        }
        if (!asked) {
            gives = step->EditForms(src, inputs, forms);
        }
        if (gives) {
            bool commute = true;
            for (const EditTransform* form : forms) {
                commute = commute && form->FusesAfter(changes, src, inputs);
            }
            if (commute) {
                bool last = false;
                for (const EditTransform* form : forms) {
                    changes |= WithParts(form->Changes(src, inputs));
                    plan.forms.push_back(form);
                    plan.form_steps.push_back(step);
                    last = last || form->StaysLast();
                }
                plan.skipped.insert(plan.skipped.end(), declined.begin(), declined.end());
                declined.clear();
                plan.walked.emplace_back(step, false);
                plan.fused_steps++;
                next++;
                if (last) {
                    // The clone ends with this step; the walk resumes after it.
                    break;
                }
                continue;
            }
        }
        if (steps != nullptr) {
            next++;
            walk.emplace_back(steps, 0);
            continue;
        }
        plan.stop = step;
        plan.stop_edits = gives;
        break;
    }
    // The steps that declined after the last fused one are skipped as well: no fused step
    // changes what their answers read.
    plan.skipped.insert(plan.skipped.end(), declined.begin(), declined.end());
    plan.rest.assign(walk.rbegin(), walk.rend());
    return plan.fused_steps >= 2;
}

bool FusedSpan::Fuses(const Program* src, const DataMap& inputs) const {
    SpanPlan plan;
    return Plan(src, inputs, plan);
}

namespace {

/// @returns the internal error of a step that freed its source and made no program
Program SourceFreed(const Transform* step) {
    ProgramBuilder b;
    VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
        << step->TypeInfo().name << " resolved an output and then returned no program";
    return Program(std::move(b));
}

/// Runs `step` on `current`, the program so far, which `result` holds unless it is the span's
/// source, and puts the step's program in `result`. The program so far is freed once the step
/// has cloned it; a step that freed it and made no program leaves its internal error there.
void RunStep(const Transform* step,
             const Program* current,
             const DataMap& inputs,
             std::optional<Program>& result,
             DataMap& outputs) {
    std::optional<Program> out;
    bool released = false;
    {
        const StepInputs step_inputs(inputs, current, result ? &result : nullptr);
        out = step->Apply(current, step_inputs, outputs);
        released = step_inputs.Context().Released();
    }
    if (out) {
        result.reset();
        result.emplace(std::move(*out));
    } else if (released) {
        result.reset();
        result.emplace(SourceFreed(step));
    }
}

/// @returns the names of `aspects`, joined by " | "
std::string AspectNames(Aspects aspects) {
    static constexpr std::pair<Aspects, const char*> kNames[] = {
        {kIndexClamps, "kIndexClamps"},
        {kBufferViewClamps, "kBufferViewClamps"},
        {kEntryPointInterface, "kEntryPointInterface"},
        {kBuiltinValues, "kBuiltinValues"},
        {kBufferWrappers, "kBufferWrappers"},
        {kLoops, "kLoops"},
        {kOtherAspects, "kOtherAspects"},
        {kBufferAccesses, "kBufferAccesses"},
        {kBuiltinCalls, "kBuiltinCalls"},
        {kCompoundAssignments, "kCompoundAssignments"},
        {kMatrixInitializers, "kMatrixInitializers"},
        {kPhonies, "kPhonies"},
        {kLengthComputations, "kLengthComputations"},
    };
    std::string names;
    for (const auto& [aspect, name] : kNames) {
        if ((aspects & aspect) != 0) {
            names += (names.empty() ? "" : " | ") + std::string(name);
        }
    }
    return names.empty() ? "no aspect" : names;
}

/// A skip that the checking mode checks: the skipped step, and what the skip rests on
struct SkipCheck {
    const Transform* step = nullptr;
    /// The steps whose forms were fused ahead of it in the walk, by name, or empty
    std::string fused_before;
    /// The aspects that those forms declare they change
    Aspects changes_before = 0;
};

/// @returns the check of the skip of `skip.step`, after the first `skip.forms_before` forms of
/// `plan`, on `src`
SkipCheck CheckOf(const SkippedStep& skip,
                  const SpanPlan& plan,
                  const Program* src,
                  const DataMap& inputs) {
    SkipCheck check{skip.step, "", 0};
    for (size_t i = 0; i < skip.forms_before && i < plan.forms.size(); ++i) {
        check.changes_before |= plan.forms[i]->Changes(src, inputs);
        if (i == 0 || plan.form_steps[i] != plan.form_steps[i - 1]) {
            check.fused_before += (check.fused_before.empty() ? "" : " + ") +
                                  std::string(plan.form_steps[i]->TypeInfo().name);
        }
    }
    return check;
}

/// Runs the skipped step of `check` on `program`, the program it would have run on, with the
/// records of `inputs`, which must outlive the call.
/// @returns nothing when the step makes no change to `program`, else an invalid program whose
/// internal error names the step, the aspects its HasWork() answer reads, the steps fused ahead
/// of it and the first line that differs
std::optional<Program> CheckSkip(const SkipCheck& check,
                                 const Program* program,
                                 const DataMap& inputs) {
    DataMap outputs;
    std::optional<Program> out =
        check.step->Apply(program, StepInputs::KeepingSource(inputs), outputs);
    if (!out) {
        return std::nullopt;
    }
    const CheckingText* checking = inputs.Get<CheckingText>();
    std::string difference = "the inputs hold no CheckingText to compare the programs by";
    if (checking != nullptr) {
        difference = FirstDifference(TextOf(out, checking->text), TextOf(program, checking->text),
                                     "run:    ", "skipped:");
        if (difference.empty()) {
            return std::nullopt;
        }
        difference = "at " + difference;
    }
    std::ostringstream message;
    message << "the fused steps skipped " << check.step->TypeInfo().name
            << ", which changes the program it would have run on: ";
    if (check.fused_before.empty()) {
        message << "its HasWork() answered that it has no work on that program";
    } else {
        message << "its HasWork() answered that it has no work on the program ahead of "
                << check.fused_before << ", and reads " << AspectNames(check.step->HasWorkReads())
                << ", which " << check.fused_before
                << " declare they leave as they are (they change "
                << AspectNames(check.changes_before) << ")";
    }
    ProgramBuilder b;
    VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << message.str() << "; " << difference;
    if (!out->IsValid()) {
        b.Diagnostics().Add(out->Diagnostics());
    }
    return Program(std::move(b));
}

}  // namespace

/// What the checking mode checks of one run of a span
struct FusedSpan::Checks {
    /// The skips of shared clones, checked as the steps run one after another
    std::vector<SkipCheck> on_shared_clones;
    /// The internal error of the first skip found to change its program
    std::optional<Program> failure;
};

std::optional<Program> FusedSpan::Apply(const Program* src,
                                        const DataMap& inputs,
                                        DataMap& outputs) const {
    const bool checking = ChainChecking();
    std::vector<std::string> paths;
    Checks checks;
    // The names of the shared clones are made for the checking mode's report only.
    std::optional<Program> result = Run(src, inputs, outputs, checking, checking ? &paths : nullptr,
                                        checking ? &checks : nullptr);
    if (!checking || checks.failure || (paths.empty() && checks.on_shared_clones.empty())) {
        return checks.failure ? std::move(checks.failure) : std::move(result);
    }
    std::optional<Program> one_by_one = ApplyOneByOne(src, inputs, checks);
    if (checks.failure) {
        return std::move(checks.failure);
    }
    std::string names;
    for (const std::string& path : paths) {
        names += (names.empty() ? "" : ", ") + path;
    }
    return SameAsOneByOne(
        std::move(result), one_by_one,
        "the fused steps " + (names.empty() ? "of the span" : names) + " and the steps around them",
        "the span makes", inputs);
}

std::vector<std::string> FusedSpan::FusedPaths(const Program* src, const DataMap& inputs) const {
    DataMap outputs;
    std::vector<std::string> paths;
    Run(src, inputs, outputs, /* keep_source */ true, &paths, nullptr);
    return paths;
}

std::optional<Program> FusedSpan::Run(const Program* src,
                                      const DataMap& inputs,
                                      DataMap& outputs,
                                      bool keep_source,
                                      std::vector<std::string>* paths,
                                      Checks* checks) const {
    std::optional<Program> result;
    {
        // The caller reads the source again: nothing frees it meanwhile.
        const StepInputs keep = StepInputs::KeepingSource(inputs);
        const DataMap& in = keep_source ? keep : inputs;
        // Runs `step` on the program so far; false when that program is invalid.
        auto run = [&](const Transform* step) {
            RunStep(step, result ? &*result : src, in, result, outputs);
            return !result || result->IsValid();
        };
        Place at{{span_.get(), 0}};
        SpanPlan plan;
        while (!at.empty()) {
            const Program* current = result ? &*result : src;
            plan.Clear();
            if (PlanAt(at, current, inputs, plan)) {
                for (const SkippedStep& skip : plan.skipped) {
                    skip.step->Declined(current, in, outputs);
                    if (checks != nullptr) {
                        // The program it would have run on is made only by the steps one after
                        // another.
                        checks->on_shared_clones.push_back(CheckOf(skip, plan, current, inputs));
                    }
                }
                std::optional<Program> out;
                {
                    // The program so far is freed once the shared clone is made.
                    const StepInputs step_inputs(in, current, result ? &result : nullptr);
                    out = EditOnOneClone(plan.forms, current, step_inputs, outputs);
                }
                if (out) {
                    result.reset();
                    result.emplace(std::move(*out));
                    if (paths != nullptr) {
                        paths->push_back(NamesOf(plan.forms));
                    }
                    if (!result->IsValid()) {
                        break;
                    }
                }
                at.assign(plan.rest.rbegin(), plan.rest.rend());
                continue;
            }
            // The steps walked run one after another (those that declined, as they decline),
            // and the step the walk stopped at, unless its edit forms may fuse with the steps
            // after it on the program the fused step among them makes.
            bool valid = true;
            size_t forms_before = 0;
            for (const auto& [step, declined] : plan.walked) {
                if (!declined) {
                    valid = run(step);
                    if (!valid) {
                        break;
                    }
                    while (forms_before < plan.form_steps.size() &&
                           plan.form_steps[forms_before] == step) {
                        forms_before++;
                    }
                    continue;
                }
                const Program* now = result ? &*result : src;
                if (checks != nullptr) {
                    // Skipped on the program it runs on: it must make no change to it.
                    checks->failure =
                        CheckSkip(CheckOf({step, forms_before}, plan, current, inputs), now, in);
                    if (checks->failure) {
                        valid = false;
                        break;
                    }
                }
                step->Declined(now, in, outputs);
            }
            if (!valid) {
                break;
            }
            at.assign(plan.rest.rbegin(), plan.rest.rend());
            if (plan.stop != nullptr && (plan.fused_steps == 0 || !plan.stop_edits)) {
                if (!run(plan.stop)) {
                    break;
                }
                at.back().second++;
            }
        }
    }
    return result;
}

std::optional<Program> FusedSpan::ApplyOneByOne(const Program* src,
                                                const DataMap& inputs,
                                                Checks& checks) const {
    // The result records of this second run are dropped: the fused run made them already.
    DataMap outputs;
    // The span runs on the source of the fused step, which the caller still holds.
    const StepInputs keep = StepInputs::KeepingSource(inputs);
    std::optional<Program> result;
    Place walk{{span_.get(), 0}};
    while (!walk.empty()) {
        const Manager* chain = walk.back().first;
        const size_t next = walk.back().second;
        if (next == chain->Transforms().size()) {
            walk.pop_back();
            continue;
        }
        walk.back().second++;
        const Transform* step = chain->Transforms()[next].get();
        if (const Manager* steps = ChainOf(step)) {
            walk.emplace_back(steps, 0);
            continue;
        }
        const Program* current = result ? &*result : src;
        const SkipCheck* skipped = nullptr;
        for (const SkipCheck& check : checks.on_shared_clones) {
            skipped = check.step == step ? &check : skipped;
        }
        if (skipped != nullptr) {
            checks.failure = CheckSkip(*skipped, current, keep);
            if (checks.failure) {
                return std::nullopt;
            }
            continue;
        }
        RunStep(step, current, keep, result, outputs);
        if (result && !result->IsValid()) {
            break;
        }
    }
    return result;
}

}  // namespace vesk::transform
