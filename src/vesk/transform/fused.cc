#include "vesk/transform/fused.h"

#include <initializer_list>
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
std::string TextOf(const std::optional<Program>& program, ProgramText text) {
    if (!program) {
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

/// @returns a description of the first line where `fused` and `one_by_one` differ, or an empty
/// string when the two are equal
std::string FirstDifference(const std::string& fused, const std::string& one_by_one) {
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
            out << "line " << line << ":\n  fused:       " << a << "\n  one by one:  " << b;
            return out.str();
        }
    }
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

Fused::Fused(std::vector<std::unique_ptr<EditTransform>> steps, std::vector<uint64_t> keys)
    : steps_(std::move(steps)), keys_(std::move(keys)) {}

Fused::~Fused() = default;

std::optional<Program> Fused::Apply(const Program* src,
                                    const DataMap& inputs,
                                    DataMap& outputs) const {
    if (!ChainChecking()) {
        return ApplySteps(src, inputs, outputs);
    }
    // The check below reads the source again.
    std::optional<Program> result = ApplySteps(src, StepInputs::KeepingSource(inputs), outputs);
    if (!result) {
        return std::nullopt;
    }
    return SameAsOneByOne(std::move(result), ApplyOneByOne(src, inputs),
                          "the fused steps " + Names(), "they make one after another", inputs);
}

std::optional<Program> EditOnOneClone(const std::vector<const EditTransform*>& forms,
                                      const Program* src,
                                      const DataMap& inputs,
                                      DataMap& outputs) {
    ProgramBuilder b;
    CloneContext ctx{&b, src, /* premap_symbols */ true};
    bool changed = false;
    for (size_t i = 0; i < forms.size(); ++i) {
        const auto sharing =
            i + 1 < forms.size() ? EditTransform::Sharing::kShared : EditTransform::Sharing::kAlone;
        changed = forms[i]->Edit(ctx, inputs, outputs, sharing) || changed;
        if (!b.IsValid()) {
            // A failed step ends the chain, as it would run alone.
            break;
        }
    }
    if (!changed) {
        return std::nullopt;
    }
    if (b.IsValid()) {
        ctx.Clone();
    }
    return Transform::ResolveOutput(std::move(b), inputs);
}

std::optional<Program> Fused::ApplySteps(const Program* src,
                                         const DataMap& inputs,
                                         DataMap& outputs) const {
    std::vector<const EditTransform*> forms;
    forms.reserve(steps_.size());
    for (const auto& step : steps_) {
        forms.push_back(step.get());
    }
    return EditOnOneClone(forms, src, inputs, outputs);
}

std::optional<Program> Fused::ApplyOneByOne(const Program* src, const DataMap& inputs) const {
    // The result records of this second run are dropped: the fused run made them already.
    DataMap outputs;
    // The steps run on the source of the fused step, which the caller still holds.
    const StepInputs keep = StepInputs::KeepingSource(inputs);
    std::optional<Program> result;
    const Program* current = src;
    for (const auto& step : steps_) {
        std::optional<Program> out = step->Apply(current, keep, outputs);
        if (!out) {
            continue;
        }
        // The step has finished reading the program the result held.
        result.reset();
        result.emplace(std::move(*out));
        current = &*result;
        if (!result->IsValid()) {
            break;
        }
    }
    return result;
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

FusedSpan::FusedSpan(std::unique_ptr<Manager> span)
    : Base(std::vector<std::unique_ptr<EditTransform>>{}, KeysOf(span.get())),
      span_(std::move(span)) {}

FusedSpan::~FusedSpan() = default;

bool FusedSpan::Plan(const Program* src, const DataMap& inputs, SpanPlan& plan) const {
    // The chains being walked and the index of the next step of each, outermost first.
    std::vector<std::pair<const Manager*, size_t>> walk{{span_.get(), 0}};
    std::vector<const Transform*> declined;
    std::vector<const EditTransform*> forms;
    Aspects changes = 0;
    while (!walk.empty()) {
        auto& [chain, next] = walk.back();
        if (next == chain->Transforms().size()) {
            walk.pop_back();
            continue;
        }
        const Transform* step = chain->Transforms()[next++].get();
        if ((step->HasWorkReads() & changes) == 0 &&
            step->HasWork(src, inputs) == Transform::Work::kNone) {
            declined.push_back(step);
            continue;
        }
        forms.clear();
        if (step->EditForms(src, inputs, forms)) {
            bool commute = true;
            for (const EditTransform* form : forms) {
                commute = commute && form->FusesAfter(changes, src, inputs);
            }
            if (commute) {
                for (const EditTransform* form : forms) {
                    changes |= form->Changes(src, inputs);
                    plan.forms.push_back(form);
                }
                plan.skipped.insert(plan.skipped.end(), declined.begin(), declined.end());
                declined.clear();
                plan.fused_steps++;
                plan.rest.assign(walk.rbegin(), walk.rend());
                continue;
            }
        }
        if (const Manager* steps = ChainOf(step)) {
            walk.emplace_back(steps, 0);
            continue;
        }
        break;
    }
    return plan.fused_steps >= 2;
}

bool FusedSpan::Fuses(const Program* src, const DataMap& inputs) const {
    SpanPlan plan;
    return Plan(src, inputs, plan);
}

std::optional<Program> FusedSpan::Apply(const Program* src,
                                        const DataMap& inputs,
                                        DataMap& outputs) const {
    SpanPlan plan;
    if (!Plan(src, inputs, plan)) {
        return span_->Apply(src, inputs, outputs);
    }
    const bool checking = ChainChecking();
    std::optional<Program> result;
    {
        // The check below reads the source again: nothing frees it meanwhile.
        const StepInputs keep = StepInputs::KeepingSource(inputs);
        const DataMap& in = checking ? keep : inputs;
        for (const Transform* step : plan.skipped) {
            step->Declined(src, in, outputs);
        }
        result = EditOnOneClone(plan.forms, src, in, outputs);
        for (const auto& [chain, first] : plan.rest) {
            if (result && !result->IsValid()) {
                break;
            }
            const Program* current = result ? &*result : src;
            std::optional<Program> out;
            {
                // The program so far is freed once the next step has cloned it.
                const StepInputs step_inputs(in, current, result ? &result : nullptr);
                out = chain->ApplyFrom(first, current, step_inputs, outputs);
            }
            if (out) {
                result.reset();
                result.emplace(std::move(*out));
            }
        }
    }
    if (!checking) {
        return result;
    }
    return SameAsOneByOne(std::move(result), ApplyOneByOne(src, inputs),
                          "the fused steps " + NamesOf(plan.forms) + " and the steps after them",
                          "the span makes", inputs);
}

std::optional<Program> FusedSpan::ApplyOneByOne(const Program* src, const DataMap& inputs) const {
    // The result records of this second run are dropped: the fused run made them already.
    DataMap outputs;
    // The span runs on the source of the fused step, which the caller still holds.
    return span_->Apply(src, StepInputs::KeepingSource(inputs), outputs);
}

std::string Fused::Names() const {
    std::string names;
    for (const auto& step : steps_) {
        if (!names.empty()) {
            names += " + ";
        }
        names += step->TypeInfo().name;
    }
    return names;
}

}  // namespace vesk::transform
