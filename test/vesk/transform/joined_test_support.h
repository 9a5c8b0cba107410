#ifndef SRC_VESK_TRANSFORM_JOINED_TEST_SUPPORT_H_
#define SRC_VESK_TRANSFORM_JOINED_TEST_SUPPORT_H_

#include <memory>
#include <type_traits>
#include <vector>

#include "vesk/transform/fused.h"
#include "vesk/utils/castable.h"

namespace vesk::transform {

/// Joined runs the edit transforms STEPS, default-constructed, as one fused step.
template <typename... STEPS>
class Joined final : public Fused {
    static_assert(sizeof...(STEPS) > 0, "Joined needs at least one step");
    static_assert((std::is_base_of_v<EditTransform, STEPS> && ...),
                  "every step of Joined must derive from transform::EditTransform");

  public:
    /// Constructor
    Joined() : Fused(MakeSteps(), {vesk::utils::detail::ClassKey<STEPS>()...}) {}

    /// Gives the steps, in order.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program*,
                   const DataMap&,
                   std::vector<const EditTransform*>& forms) const override {
        for (const auto& step : Steps()) {
            forms.push_back(step.get());
        }
        return true;
    }

  private:
    static std::vector<std::unique_ptr<EditTransform>> MakeSteps() {
        std::vector<std::unique_ptr<EditTransform>> steps;
        (steps.push_back(std::make_unique<STEPS>()), ...);
        return steps;
    }
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_JOINED_TEST_SUPPORT_H_
