#ifndef SRC_VESK_TRANSFORM_FUSED_H_
#define SRC_VESK_TRANSFORM_FUSED_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "vesk/transform/transform.h"
#include "vesk/utils/castable.h"

namespace vesk::transform {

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
    /// @param keys the transform key of each step
    Fused(std::vector<std::unique_ptr<EditTransform>> steps, std::vector<uint64_t> keys);

  private:
    /// Runs the steps one after another, each on the program the ones before made.
    /// @returns the last program made, or nothing when every step declined
    std::optional<Program> ApplyOneByOne(const Program* src, const DataMap& inputs) const;

    /// @returns the names of the steps, joined by " + "
    std::string Names() const;

    std::vector<std::unique_ptr<EditTransform>> steps_;
    std::vector<uint64_t> keys_;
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
