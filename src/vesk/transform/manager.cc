#include "vesk/transform/manager.h"

#include <memory>
#include <vector>

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_ice.h"
#include "vesk/transform/fresh_resolve_check.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::Manager);

namespace vesk::transform {

namespace {

/// The directives of directive-only steps that no program of the chain holds yet. While they
/// wait, every program built on the thread resolves with their extensions enabled.
class PendingEnables {
  public:
    ~PendingEnables() { Clear(); }

    /// Adds `extension`, unless it waits already.
    void Add(builtin::Extension extension) {
        for (const Waiting& waiting : waiting_) {
            if (waiting.extension == extension) {
                return;
            }
        }
        waiting_.push_back({extension, std::make_unique<ImplicitExtension>(extension)});
    }

    /// @returns true when no directive waits
    bool IsEmpty() const { return waiting_.empty(); }

    /// Adds the directives to `program`, built while they waited, as the steps would have: each
    /// step put its directive ahead of the module it copied. Then nothing waits.
    void AddTo(Program& program) {
        for (const Waiting& waiting : waiting_) {
            program.AddLeadingEnable(waiting.extension);
        }
        Clear();
    }

    /// Copies `src` with the directives ahead of its declarations, as the steps would have, and
    /// resolves the copy. Then nothing waits.
    Program CopyWith(const Program* src) {
        ProgramBuilder b;
        CloneContext ctx{&b, src, true};
        for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it) {
            b.Enable(it->extension);
        }
        ctx.Clone();
        Clear();
        return Program(std::move(b));
    }

  private:
    /// Ends the scopes, innermost first.
    void Clear() {
        while (!waiting_.empty()) {
            waiting_.pop_back();
        }
    }

    struct Waiting {
        builtin::Extension extension;
        std::unique_ptr<ImplicitExtension> scope;
    };
    std::vector<Waiting> waiting_;
};

/// In the checking mode, compares `program`, made by the step `step` and given the waiting
/// directives in place, with a fresh resolve of a copy of it.
/// @returns nothing when the two agree or the check is off; otherwise an invalid program that
/// reports the difference as an internal error
std::optional<Program> CheckAgainstFreshResolve(const Program& program, const char* step) {
    if (!ChainChecking() || !program.IsValid()) {
        return std::nullopt;
    }
    const std::string differences = DiffWithFreshResolve(program);
    if (differences.empty()) {
        return std::nullopt;
    }
    ProgramBuilder b;
    VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
        << "the program made by " << step << " differs from a fresh resolve of its copy:\n"
        << differences;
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
    PendingEnables pending;
    for (size_t i = first; i < transforms_.size(); ++i) {
        const auto& transform = transforms_[i];
        if (auto extension = transform->LeadingEnableOnly(current)) {
            pending.Add(*extension);
            continue;
        }
        std::optional<Program> out;
        bool released = false;
        {
            // A source the chain made may be freed once the step has cloned it.
            Transform::ReleasableSource scope(result ? &result : nullptr, current);
            out = transform->Apply(current, inputs, outputs);
            released = scope.Released();
        }
        if (!out) {
            if (released) {
                // The step freed the program it read and left nothing in its place.
                return SourceLost(transform->TypeInfo().name);
            }
            continue;
        }
        // A program that takes waiting directives carries semantic information no resolve
        // made for it as a whole: the one kind a check has to compare.
        const bool carries = !pending.IsEmpty();
        pending.AddTo(*out);
        // The transform has finished reading the program the result held.
        result.reset();
        result.emplace(std::move(*out));
        current = &*result;
        if (carries) {
            if (auto failed = CheckAgainstFreshResolve(*result, transform->TypeInfo().name)) {
                result.reset();
                result.emplace(std::move(*failed));
            }
        }
        if (!result->IsValid()) {
            break;
        }
    }
    if (!pending.IsEmpty()) {
        // No later step built a program to carry the directives.
        Program out = pending.CopyWith(current);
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
