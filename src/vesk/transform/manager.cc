#include "vesk/transform/manager.h"

#include <memory>
#include <vector>

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_ice.h"
#include "vesk/sem/module.h"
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
    std::optional<Program> result;
    const Program* current = src;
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
        std::optional<Program> out = transform->Apply(current, step_inputs, outputs);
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
    }
    return result;
}

Output Manager::Run(const Program* src, const DataMap& inputs) const {
    IceScope ices;
    Output output;
    std::optional<Program> result = Apply(src, inputs, output.data);
    if (result) {
        output.program = std::move(*result);
    } else {
        ProgramBuilder b;
        CloneContext ctx(&b, src, /* premap_symbols */ true);
        ctx.Clone();
        output.program = Program(std::move(b));
    }
    output.program = FailOnIce(std::move(output.program), ices);
    return output;
}

}  // namespace vesk::transform
