#include "vesk/transform/manager.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_ice.h"
#include "vesk/sem/module.h"
#include "vesk/transform/fresh_resolve_check.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::Manager);

namespace vesk::transform {

namespace {

/// @returns true when the module of `program` enables each of `extensions`
bool EnablesAll(const Program& program, utils::VectorRef<builtin::Extension> extensions) {
    const sem::Module* module = program.Sem().Module();
    for (builtin::Extension extension : extensions) {
        if (module == nullptr || !module->Extensions().Contains(extension)) {
            return false;
        }
    }
    return true;
}

/// Appends `extension` to `extensions` unless it is listed already.
void AddOnce(StepContext::Extensions& extensions, builtin::Extension extension) {
    for (builtin::Extension e : extensions) {
        if (e == extension) {
            return;
        }
    }
    extensions.Push(extension);
}

/// @returns a copy of `src` with an `enable` directive for each of `extensions` that it does not
/// enable, ahead of its declarations, the last one first, as steps that each put their directive
/// ahead of the module they copied would have made it, resolved
Program CopyWith(const Program* src, utils::VectorRef<builtin::Extension> extensions) {
    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    const sem::Module* module = src->Sem().Module();
    for (auto it = extensions.rbegin(); it != extensions.rend(); ++it) {
        if (module == nullptr || !module->Extensions().Contains(*it)) {
            b.Enable(*it);
        }
    }
    ctx.Clone();
    return Program(std::move(b));
}

/// @returns an invalid program reporting that the step `step` freed its source and made no
/// program
Program SourceLost(const char* step) {
    ProgramBuilder b;
    VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
        << step << " resolved an output and then returned no program";
    return Program(std::move(b));
}

/// @returns a plain copy of `src`, resolved again
Program PlainCopy(const Program* src) {
    ProgramBuilder b;
    CloneContext ctx(&b, src, /* premap_symbols */ true);
    ctx.Clone();
    return Program(std::move(b));
}

/// @returns the chain that `step` runs, or nullptr
const Manager* ChainOf(const Transform* step) {
    if (auto* manager = step->As<Manager>()) {
        return manager;
    }
    return step->Members();
}

/// @returns true when `chain` holds a fused step, in the chains nested in it too
bool HoldsFusedStep(const Manager& chain) {
    std::vector<const Manager*> pending{&chain};
    while (!pending.empty()) {
        const Manager* manager = pending.back();
        pending.pop_back();
        for (const auto& step : manager->Transforms()) {
            if (step->Is<Fused>()) {
                return true;
            }
            if (const Manager* nested = ChainOf(step.get())) {
                pending.push_back(nested);
            }
        }
    }
    return false;
}

/// @returns the text of `program` by `text`, or the line "<invalid>" and its diagnostics
std::string TextOf(const Program& program, ProgramText text) {
    if (!program.IsValid()) {
        std::string out = "<invalid>\n";
        for (const diag::Diagnostic& d : program.Diagnostics()) {
            out += d.message + "\n";
        }
        return out;
    }
    return text(program);
}

/// @returns the name of `span`, a fused step: its first and last steps
std::string SpanName(const Transform& span) {
    const Manager* steps = ChainOf(&span);
    if (steps == nullptr || steps->Transforms().empty()) {
        return span.TypeInfo().name;
    }
    // The first and last plain steps, those of nested chains included.
    const Transform* first = steps->Transforms().front().get();
    while (const Manager* nested = ChainOf(first)) {
        if (nested->Transforms().empty()) {
            break;
        }
        first = nested->Transforms().front().get();
    }
    const Transform* last = steps->Transforms().back().get();
    while (const Manager* nested = ChainOf(last)) {
        if (nested->Transforms().empty()) {
            break;
        }
        last = nested->Transforms().back().get();
    }
    return std::string(first->TypeInfo().name) + " ... " + last->TypeInfo().name;
}

}  // namespace

Output::Output() = default;

Output::Output(Program&& p) : program(std::move(p)) {}

Output::Output(Output&&) = default;

Output::~Output() = default;

Output& Output::operator=(Output&&) = default;

Manager::Manager() = default;

Manager::~Manager() {
    for (auto& transform : transforms_) {
        transform.reset();
    }
}

std::optional<Program> Manager::Apply(const Program* src,
                                      const DataMap& inputs,
                                      DataMap& outputs) const {
    return ApplyFrom(0, src, inputs, outputs);
}

std::optional<Program> Manager::ApplyFrom(size_t first,
                                          const Program* src,
                                          const DataMap& inputs,
                                          DataMap& outputs) const {
    return ApplyFrom(first, src, inputs, outputs, /* step_by_step */ false);
}

std::optional<Program> Manager::ApplyStepByStep(const Program* src,
                                                const DataMap& inputs,
                                                DataMap& outputs) const {
    return ApplyFrom(0, src, inputs, outputs, /* step_by_step */ true);
}

std::optional<Program> Manager::ApplyFrom(size_t first,
                                          const Program* src,
                                          const DataMap& inputs,
                                          DataMap& outputs,
                                          bool step_by_step,
                                          std::optional<Program>* handed) const {
    std::optional<Program> made_here;
    // The program so far, which the next step that makes a program frees: the handed program
    // until a step makes one.
    std::optional<Program>& result = handed != nullptr ? *handed : made_here;
    const Program* current = handed != nullptr ? &**handed : src;
    bool made = false;
    // The extensions of the directive-only steps passed over, whose directives the next program
    // a step makes must hold.
    StepContext::Extensions pending;
    for (size_t i = first; i < transforms_.size(); ++i) {
        const auto& transform = transforms_[i];
        if (auto extension = transform->LeadingEnableOnly(current)) {
            AddOnce(pending, *extension);
            continue;
        }
        // A source the chain made may be freed once the step has cloned it.
        const StepInputs step_inputs(inputs, current, result ? &result : nullptr, pending);
        const Manager* steps = step_by_step ? ChainOf(transform.get()) : nullptr;
        std::optional<Program> out = steps != nullptr
                                         ? steps->ApplyStepByStep(current, step_inputs, outputs)
                                         : transform->Apply(current, step_inputs, outputs);
        if (!out) {
            if (step_inputs.Context().Released()) {
                // The step freed the program it read and left nothing in its place.
                return SourceLost(transform->TypeInfo().name);
            }
            continue;
        }
        if (!pending.IsEmpty() && out->IsValid() && !EnablesAll(*out, pending)) {
            // A step that made its program without its inputs' StepContext: the directives
            // come by a copy.
            *out = CopyWith(&*out, pending);
        }
        pending.Clear();
        // The transform has finished reading the program the result held.
        result.reset();
        result.emplace(std::move(*out));
        made = true;
        current = &*result;
        if (!result->IsValid()) {
            break;
        }
    }
    if (!pending.IsEmpty()) {
        // No later step made a program to hold the directives. A chain run inside a step whose
        // programs hold directives already makes its copy with those too, ahead of its own.
        StepContext::Extensions extensions;
        if (const StepContext* enclosing = inputs.Get<StepContext>()) {
            extensions = enclosing->EnabledExtensions();
        }
        for (builtin::Extension extension : pending) {
            AddOnce(extensions, extension);
        }
        Program out = CopyWith(current, extensions);
        result.reset();
        result.emplace(std::move(out));
        made = true;
    }
    if (!made) {
        // A handed program stays with the caller.
        return std::nullopt;
    }
    return std::move(result);
}

Output Manager::Run(const Program* src, const DataMap& inputs) const {
    IceScope ices;
    Output output;
    std::optional<Program> result = Apply(src, inputs, output.data);
    output.program = result ? std::move(*result) : PlainCopy(src);
    if (ChainChecking() && HoldsFusedStep(*this) && !ices.Raised()) {
        output.program = CheckedAgainstStepByStep(std::move(output.program), src, inputs);
    }
    output.program = FailOnIce(std::move(output.program), ices);
    return output;
}

Output Manager::Run(Program&& src, const DataMap& inputs) const {
    if (ChainChecking() && HoldsFusedStep(*this)) {
        return Run(&src, inputs);
    }
    IceScope ices;
    Output output;
    std::optional<Program> source(std::move(src));
    std::optional<Program> result =
        ApplyFrom(0, nullptr, inputs, output.data, /* step_by_step */ false, &source);
    output.program = result ? std::move(*result) : PlainCopy(&*source);
    source.reset();
    output.program = FailOnIce(std::move(output.program), ices);
    return output;
}

Output Manager::RunStepByStep(const Program* src, const DataMap& inputs) const {
    IceScope ices;
    Output output;
    std::optional<Program> result = ApplyStepByStep(src, inputs, output.data);
    output.program = result ? std::move(*result) : PlainCopy(src);
    output.program = FailOnIce(std::move(output.program), ices);
    return output;
}

Program Manager::CheckedAgainstStepByStep(Program made,
                                          const Program* src,
                                          const DataMap& inputs) const {
    const CheckingText* checking = inputs.Get<CheckingText>();
    if (checking == nullptr) {
        // The spans report that they cannot compare.
        return made;
    }
    const ProgramText text = checking->text;
    // The result records of the step-by-step runs are dropped: the chain made them already.
    DataMap outputs;
    std::optional<Program> flat = ApplyStepByStep(src, StepInputs::KeepingSource(inputs), outputs);
    const std::string made_text = TextOf(made, text);
    if (made_text == TextOf(flat ? *flat : *src, text)) {
        return made;
    }
    // Where the two paths part: the steps run once more, on both paths side by side, up to the
    // first whose programs differ; the span is that step or the last span before it.
    std::optional<Program> fused_so_far;
    std::optional<Program> flat_so_far;
    const Transform* span = nullptr;
    const Transform* parted_at = nullptr;
    for (const auto& transform : transforms_) {
        const Program* fused_in = fused_so_far ? &*fused_so_far : src;
        const Program* flat_in = flat_so_far ? &*flat_so_far : src;
        const Manager* steps = ChainOf(transform.get());
        span = steps != nullptr && transform->Is<Fused>() ? transform.get() : span;
        const StepInputs keep = StepInputs::KeepingSource(inputs);
        std::optional<Program> fused_out = transform->Apply(fused_in, keep, outputs);
        std::optional<Program> flat_out = steps != nullptr
                                              ? steps->ApplyStepByStep(flat_in, keep, outputs)
                                              : transform->Apply(flat_in, keep, outputs);
        if (fused_out) {
            fused_so_far.reset();
            fused_so_far.emplace(std::move(*fused_out));
        }
        if (flat_out) {
            flat_so_far.reset();
            flat_so_far.emplace(std::move(*flat_out));
        }
        if (TextOf(fused_so_far ? *fused_so_far : *src, text) !=
            TextOf(flat_so_far ? *flat_so_far : *src, text)) {
            parted_at = transform.get();
            break;
        }
    }
    std::string where = "the span " + (span != nullptr ? SpanName(*span) : std::string("<none>"));
    if (parted_at != nullptr && parted_at != span) {
        where += ", after " + std::string(parted_at->TypeInfo().name) + " that follows it";
    }
    std::optional<Program> checked = SameAsOneByOne(
        std::move(made), std::move(flat), "the chain",
        "it makes with every span run step by step (they part at " + where + ")", inputs);
    return std::move(*checked);
}

}  // namespace vesk::transform
