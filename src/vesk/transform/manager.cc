#include "vesk/transform/manager.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::Manager);

namespace vesk::transform {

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
    std::optional<Program> result;
    const Program* current = src;
    for (const auto& transform : transforms_) {
        std::optional<Program> out = transform->Apply(current, inputs, outputs);
        if (!out) {
            continue;
        }
        // The transform has finished reading the program the result held.
        result.reset();
        result.emplace(std::move(*out));
        current = &*result;
        if (!result->IsValid()) {
            break;
        }
    }
    return result;
}

Output Manager::Run(const Program* src, const DataMap& inputs) const {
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
    return output;
}

}  // namespace vesk::transform
