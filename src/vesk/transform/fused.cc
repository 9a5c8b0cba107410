#include "vesk/transform/fused.h"

#include <sstream>
#include <utility>

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/transform/fresh_resolve_check.h"
#include "vesk/transform/manager.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/wgsl/generator.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::Fused);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::FusedSpan);

namespace vesk::transform {
namespace {

/// @returns `program` written as WGSL, or a line naming the writer's error; "<none>" when the
/// step declined
std::string WgslOf(const std::optional<Program>& program) {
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
    writer::wgsl::Result result = writer::wgsl::Generate(&*program, writer::wgsl::Options{});
    return result.success ? result.wgsl : "<writer error> " + result.error + "\n";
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

std::optional<Program> SameAsOneByOne(std::optional<Program> made,
                                      const std::optional<Program>& one_by_one,
                                      const std::string& made_by,
                                      const std::string& compared_with) {
    const std::string difference = FirstDifference(WgslOf(made), WgslOf(one_by_one));
    if (difference.empty()) {
        return made;
    }
    ProgramBuilder b;
    VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
        << "the program made by " << made_by << " differs from the one " << compared_with << ", at "
        << difference;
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
    std::optional<Program> result;
    {
        // The check below reads the source again.
        ReleasableSource keep(nullptr, nullptr);
        result = ApplySteps(src, inputs, outputs);
    }
    if (!result) {
        return std::nullopt;
    }
    return SameAsOneByOne(std::move(result), ApplyOneByOne(src, inputs),
                          "the fused steps " + Names(), "they make one after another");
}

std::optional<Program> Fused::ApplySteps(const Program* src,
                                         const DataMap& inputs,
                                         DataMap& outputs) const {
    ProgramBuilder b;
    CloneContext ctx{&b, src, /* premap_symbols */ true};
    bool changed = false;
    for (size_t i = 0; i < steps_.size(); ++i) {
        const auto sharing = i + 1 < steps_.size() ? EditTransform::Sharing::kShared
                                                   : EditTransform::Sharing::kAlone;
        changed = steps_[i]->Edit(ctx, inputs, outputs, sharing) || changed;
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
    return ResolveOutput(std::move(b));
}

std::optional<Program> Fused::ApplyOneByOne(const Program* src, const DataMap& inputs) const {
    // The result records of this second run are dropped: the fused run made them already.
    DataMap outputs;
    // The steps run on the source of the fused step, which the caller still holds.
    ReleasableSource keep(nullptr, nullptr);
    std::optional<Program> result;
    const Program* current = src;
    for (const auto& step : steps_) {
        std::optional<Program> out = step->Apply(current, inputs, outputs);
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

}  // namespace

FusedSpan::FusedSpan(std::vector<std::unique_ptr<EditTransform>> steps,
                     std::unique_ptr<Manager> span,
                     Test test,
                     std::unique_ptr<Manager> tail)
    : Base(std::move(steps), KeysOf(span.get())),
      span_(std::move(span)),
      test_(std::move(test)),
      tail_(std::move(tail)) {}

FusedSpan::~FusedSpan() = default;

std::optional<Program> FusedSpan::Apply(const Program* src,
                                        const DataMap& inputs,
                                        DataMap& outputs) const {
    if (!Fuses(src, inputs)) {
        return span_->Apply(src, inputs, outputs);
    }
    if (tail_ == nullptr) {
        return Fused::Apply(src, inputs, outputs);
    }
    const bool checking = ChainChecking();
    std::optional<Program> result;
    {
        // The check below reads the source again: nothing frees it meanwhile.
        std::optional<ReleasableSource> keep;
        if (checking) {
            keep.emplace(nullptr, nullptr);
        }
        std::optional<Program> fused = ApplySteps(src, inputs, outputs);
        std::optional<Program> out;
        if (!fused || fused->IsValid()) {
            const Program* current = fused ? &*fused : src;
            // The fused steps' program is freed once the tail's first step has cloned it.
            ReleasableSource scope(fused ? &fused : nullptr, current);
            out = tail_->Apply(current, inputs, outputs);
        }
        result = out ? std::move(out) : std::move(fused);
    }
    if (!checking) {
        return result;
    }
    return SameAsOneByOne(std::move(result), ApplyOneByOne(src, inputs),
                          "the fused steps " + Names() + " and the tail", "the span makes");
}

bool FusedSpan::Fuses(const Program* src, const DataMap& inputs) const {
    return test_ && test_(src, inputs);
}

std::optional<Program> FusedSpan::ApplyOneByOne(const Program* src, const DataMap& inputs) const {
    // The result records of this second run are dropped: the fused run made them already.
    DataMap outputs;
    // The span runs on the source of the fused step, which the caller still holds.
    ReleasableSource keep(nullptr, nullptr);
    return span_->Apply(src, inputs, outputs);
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
