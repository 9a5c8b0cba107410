#ifndef SRC_VESK_TRANSFORM_JOINED_TEST_SUPPORT_H_
#define SRC_VESK_TRANSFORM_JOINED_TEST_SUPPORT_H_

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "vesk/transform/fresh_resolve_check.h"
#include "vesk/transform/fused.h"
#include "vesk/utils/castable.h"

namespace vesk::transform {

/// Joined runs the edit transforms STEPS, default-constructed, as one fused step: their edits on
/// one clone of the source, and in the checking mode also one after another, comparing the two.
template <typename... STEPS>
class Joined final : public Fused {
    static_assert(sizeof...(STEPS) > 0, "Joined needs at least one step");
    static_assert((std::is_base_of_v<EditTransform, STEPS> && ...),
                  "every step of Joined must derive from transform::EditTransform");

  public:
    /// Constructor
    Joined() : Fused({vesk::utils::detail::ClassKey<STEPS>()...}) {
        (steps_.push_back(std::make_unique<STEPS>()), ...);
    }

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override {
        std::vector<const EditTransform*> forms;
        EditForms(src, inputs, forms);
        if (!ChainChecking()) {
            return EditOnOneClone(forms, src, inputs, outputs);
        }
        // The check below reads the source again.
        std::optional<Program> result =
            EditOnOneClone(forms, src, StepInputs::KeepingSource(inputs), outputs);
        if (!result) {
            return std::nullopt;
        }
        return SameAsOneByOne(std::move(result), ApplyOneByOne(src, inputs),
                              "the fused steps " + Names(), "they make one after another", inputs);
    }

    /// Gives the steps, in order.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program*,
                   const DataMap&,
                   std::vector<const EditTransform*>& forms) const override {
        for (const auto& step : steps_) {
            forms.push_back(step.get());
        }
        return true;
    }

  private:
    /// @returns the program of the steps one after another, or nothing when every step declined
    std::optional<Program> ApplyOneByOne(const Program* src, const DataMap& inputs) const {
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

    /// @returns the names of the steps, joined by " + "
    std::string Names() const {
        std::string names;
        for (const auto& step : steps_) {
            names += (names.empty() ? "" : " + ") + std::string(step->TypeInfo().name);
        }
        return names;
    }

    std::vector<std::unique_ptr<EditTransform>> steps_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_JOINED_TEST_SUPPORT_H_
