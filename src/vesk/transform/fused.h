#ifndef SRC_VESK_TRANSFORM_FUSED_H_
#define SRC_VESK_TRANSFORM_FUSED_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "vesk/transform/transform.h"
#include "vesk/utils/castable.h"

namespace vesk::transform {

class Manager;

/// The comparison of the chains' checking mode (see ChainChecking()): the WGSL text of `made`,
/// the program a fused step made, against that of `one_by_one`, the program of the steps it
/// stands for run one after another.
/// @param made the program of the fused step, or nothing when it declined
/// @param one_by_one the program of the steps one after another, or nothing when they declined
/// @param made_by what made `made`, as the internal error names it
/// @param compared_with what made `one_by_one`, as the internal error names it
/// @returns `made` when the two texts agree, else an invalid program whose internal error says
/// "the program made by <made_by> differs from the one <compared_with>, at " and the first line
/// that differs
std::optional<Program> SameAsOneByOne(std::optional<Program> made,
                                      const std::optional<Program>& one_by_one,
                                      const std::string& made_by,
                                      const std::string& compared_with);

/// Fused runs several edit transforms as one step: each registers its edits, in order, on one
/// clone context of the source, and the module is cloned and resolved once. The result equals
/// that of the steps run one after another only where the steps commute: no step may read
/// anything an earlier one changes (each reads the source, not the output of the ones before),
/// create names that an earlier one's names could clash with differently, or clone a node
/// outside the module clone that a later step edits. The chain that fuses steps says why they
/// commute.
///
/// In the chains' checking mode (see ChainChecking()) a fused step also runs its steps one after
/// another, each cloning and resolving the program, and compares the WGSL text of the two
/// results; a difference turns the result into an invalid program whose internal error names
/// the steps and the first line that differs.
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

/// FusedSpan runs a span of a chain, a Manager, as one step. On a program for which its test
/// holds, it runs its edit transforms as one fused step instead (see Fused), followed by its tail
/// when it has one, which must then give the program the span gives: the test says that the
/// span's transforms outside the fused step and the tail decline, all the way through, and that
/// the fused steps commute. The chain says why beside the span. In the checking mode the fused
/// program (after the tail) is compared with the span's.
class FusedSpan final : public vesk::utils::Castable<FusedSpan, Fused> {
  public:
    /// The test of a program and its configuration records
    using Test = std::function<bool(const Program* src, const DataMap& inputs)>;

    /// Constructor
    /// @param steps the fused steps, in the order they register their edits
    /// @param span the span, a Manager
    /// @param test the test of the fused steps
    /// @param tail the steps run after the fused steps, the span's last ones, or null when the
    /// fused steps end the span
    FusedSpan(std::vector<std::unique_ptr<EditTransform>> steps,
              std::unique_ptr<Manager> span,
              Test test,
              std::unique_ptr<Manager> tail = nullptr);
    /// Destructor
    ~FusedSpan() override;

    /// Runs the fused steps and the tail when the test holds, else the span.
    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// @param src the program
    /// @param inputs the configuration records
    /// @returns true when the test holds: Apply() runs the fused steps on `src`
    bool Fuses(const Program* src, const DataMap& inputs) const;

    /// @returns the span
    const Manager& Span() const { return *span_; }

  protected:
    /// Runs the span.
    /// @copydoc Fused::ApplyOneByOne
    std::optional<Program> ApplyOneByOne(const Program* src, const DataMap& inputs) const override;

  private:
    std::unique_ptr<Manager> span_;
    Test test_;
    std::unique_ptr<Manager> tail_;
};

/// Joined runs the edit transforms STEPS, default-constructed, as one fused step.
template <typename... STEPS>
class Joined final : public Fused {
    static_assert(sizeof...(STEPS) > 0, "Joined needs at least one step");
    static_assert((std::is_base_of_v<EditTransform, STEPS> && ...),
                  "every step of Joined must derive from transform::EditTransform");

  public:
    /// Constructor
    Joined() : Fused(MakeSteps(), {vesk::utils::detail::ClassKey<STEPS>()...}) {}

  private:
    static std::vector<std::unique_ptr<EditTransform>> MakeSteps() {
        std::vector<std::unique_ptr<EditTransform>> steps;
        (steps.push_back(std::make_unique<STEPS>()), ...);
        return steps;
    }
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_FUSED_H_
