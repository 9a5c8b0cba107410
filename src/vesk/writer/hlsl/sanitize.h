// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_HLSL_SANITIZE_H_
#define SRC_VESK_WRITER_HLSL_SANITIZE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vesk/transform/data.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/manager.h"
#include "vesk/writer/hlsl/sanitized_result.h"

namespace vesk::writer::hlsl {

struct Options;

/// BufferAccessSteps runs DecomposeMemoryAccess, CalculateArrayLength and
/// PromoteInitializersToLet, in that order, and gives the program they give one after another.
/// The first two share one clone and one resolve. CalculateArrayLength names its lengths as the
/// clone reaches the calls, in the order it finds them in the program DecomposeMemoryAccess makes
/// alone (see CalculateArrayLength::Edit()); the two commute: DecomposeMemoryAccess leaves the
/// arrayLength() calls and their arguments alone, clones the calls it meets inside its offsets
/// and stored values through the context, and adds, removes and retypes no statement or block,
/// while CalculateArrayLength reads only the calls, their buffers and their blocks. The shared
/// clone makes DecomposeMemoryAccess's helpers while it clones the functions that use them, so
/// the nodes of a helper come between those of its function, where CalculateArrayLength's own
/// clone would put them ahead; PromoteInitializersToLet then orders its constructors by their
/// functions first (PromoteInitializersToLet::Order::kDeclarations), which is the order of that
/// clone. Only an offset with more than one index differs further (its terms are made last term
/// first): when an index into a buffer holds a call or a constant of array or structure type,
/// the three run one after another.
///
/// In the chains' checking mode the step also runs the three one after another and compares the
/// WGSL of the two programs; a difference is an internal error.
class BufferAccessSteps final : public transform::Fused {
  public:
    /// Constructor
    BufferAccessSteps();
    /// Destructor
    ~BufferAccessSteps() override;

    /// @copydoc transform::Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const transform::DataMap& inputs,
                                 transform::DataMap& outputs) const override;

  private:
    /// Runs the three transforms one after another.
    std::optional<Program> ApplyOneByOne(const Program* src,
                                         const transform::DataMap& inputs,
                                         transform::DataMap& outputs) const;

    std::unique_ptr<transform::Transform> decompose_;
    std::unique_ptr<transform::Transform> lengths_;
    std::unique_ptr<transform::Transform> promote_;
    std::unique_ptr<transform::Transform> promote_by_declaration_;
};

/// EntryPointBufferSteps runs the span of the chain from the entry-point steps (the fused span of
/// Robustness and CanonicalizeEntryPointIO, or the steps themselves) through BufferAccessSteps.
/// It stands for three steps of the span: Robustness (with robustness) as RobustIndices,
/// CanonicalizeEntryPointIO and BufferAccessSteps. Where each of them allows it on a program, and
/// every other step of the span answers that it has no work (Transform::HasWork()) on it, with no
/// step stood for ahead of it changing what its answer reads, it runs RobustIndices,
/// CanonicalizeEntryPointIO, DecomposeMemoryAccess and CalculateArrayLength on one clone instead,
/// then PromoteInitializersToLet as BufferAccessSteps does: one clone and one resolve fewer. A
/// step without an answer, such as one just added to the span, keeps the span.
/// CanonicalizeEntryPointIO makes its nodes in clone order
/// (CanonicalizeEntryPointIO::Build::kAsCloned), so that the shared clone makes the nodes and
/// the names of the program the span makes, in the same order. When DecomposeMemoryAccess finds
/// no buffer access, the span runs.
///
/// In the chains' checking mode the step also runs the span and compares the WGSL of the two
/// programs; a difference is an internal error.
class EntryPointBufferSteps final : public transform::Fused {
  public:
    /// Constructor
    /// @param span the span, a Manager
    /// @param robust whether the span clamps indices (RobustIndices is the first fused step)
    EntryPointBufferSteps(std::unique_ptr<transform::Manager> span, bool robust);
    /// Destructor
    ~EntryPointBufferSteps() override;

    /// @copydoc transform::Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const transform::DataMap& inputs,
                                 transform::DataMap& outputs) const override;

    /// @param src the program
    /// @param inputs the configuration records
    /// @param skipped receives the steps of the span that the fused steps skip, when not null
    /// @returns true when Apply() runs the fused steps on `src`, unless DecomposeMemoryAccess
    /// finds nothing to do
    bool Fuses(const Program* src,
               const transform::DataMap& inputs,
               std::vector<const transform::Transform*>* skipped = nullptr) const;

    /// @returns the span
    const transform::Manager& Span() const { return *span_; }

    /// @returns the span
    transform::Manager* Members() const override { return span_.get(); }

  private:
    /// Runs the fused steps.
    /// @returns the program, or nothing when DecomposeMemoryAccess declined (nothing was made)
    std::optional<std::optional<Program>> ApplyFused(const Program* src,
                                                     const transform::DataMap& inputs,
                                                     transform::DataMap& outputs) const;

    std::unique_ptr<transform::Manager> span_;
    bool robust_;
    std::unique_ptr<transform::Transform> promote_;
    std::unique_ptr<transform::Transform> promote_by_declaration_;
};

/// @param options the writer options
/// @returns the configuration records that the sanitizer's transforms read
transform::DataMap SanitizerInputs(const Options& options);

/// Rewrites a copy of `program` with the transform chain that the HLSL generator relies on.
/// @param program the program, resolved and valid
/// @param options the writer options (only the transform-related fields are read)
/// @returns the rewritten program (invalid when a transform failed) and the array-length
/// indices the rewritten program reads
SanitizedResult Sanitize(const Program* program, const Options& options);

/// @param options the writer options
/// @returns the transforms that Sanitize() runs for `options`, in order, to be run with
/// SanitizerInputs(`options`)
std::unique_ptr<transform::Manager> SanitizerChain(const Options& options);

/// @param options the writer options
/// @returns the keys (transform::TransformKey<T>()) of the transforms that Sanitize() runs
/// for `options`, in order (for tests of the chain's order)
std::vector<uint64_t> SanitizerTransformKeys(const Options& options);

}  // namespace vesk::writer::hlsl

#endif  // SRC_VESK_WRITER_HLSL_SANITIZE_H_
