#ifndef SRC_VESK_TRANSFORM_MANAGER_H_
#define SRC_VESK_TRANSFORM_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vesk/program.h"
#include "vesk/transform/data.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/transform.h"
#include "vesk/utils/castable.h"

namespace vesk::transform {

/// Output is the result of Manager::Run(): the final program and the result records.
class Output {
  public:
    /// Constructor: a default program and an empty map
    Output();
    /// Constructor
    /// @param program the program, moved in; the map is empty
    explicit Output(Program&& program);
    /// Move constructor
    Output(Output&&);
    /// Destructor
    ~Output();
    /// Move assignment
    /// @returns this output
    Output& operator=(Output&&);

    /// The program
    Program program;
    /// The result records of the transforms
    DataMap data;
};

/// @returns the key of transform class T, as Manager::TransformKeys() lists it: a value fixed
/// for one build and distinct per class, usable at compile time
template <typename T>
constexpr uint64_t TransformKey() {
    return utils::detail::ClassKey<T>();
}

/// Manager runs an ordered list of transforms, each on the program produced by the ones before,
/// and stops at the first program that is not valid. A manager is itself a transform, so managers
/// nest. Each step gets the inputs with a StepContext of its own: the next step that makes a
/// program after a directive-only step makes it with the directive, and the program the step
/// reads, when the chain made it, is freed as the step's output resolves.
class Manager : public vesk::utils::Castable<Manager, Transform> {
  public:
    /// Constructor: a manager without transforms
    Manager();
    /// Destructor: deletes the transforms, first to last
    ~Manager() override;

    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    /// Appends a new transform of class T, constructed from `args`. Transforms run in the order
    /// they were added.
    template <typename T, typename... ARGS>
    void Add(ARGS&&... args) {
        static_assert(std::is_base_of_v<Transform, T>, "T must derive from transform::Transform");
        auto transform = std::make_unique<T>(std::forward<ARGS>(args)...);
        if constexpr (std::is_base_of_v<Fused, T>) {
            keys_.insert(keys_.end(), transform->StepKeys().begin(), transform->StepKeys().end());
        } else {
            keys_.push_back(TransformKey<T>());
        }
        transforms_.push_back(std::move(transform));
    }

    /// Inserts a new transform of class T, constructed from `args`, ahead of the transform at
    /// `index` (at the end when `index` is the number of transforms): a step added to a chain
    /// already made, as the tests of the writers' chains add one at each place.
    template <typename T, typename... ARGS>
    void Insert(size_t index, ARGS&&... args) {
        static_assert(std::is_base_of_v<Transform, T>, "T must derive from transform::Transform");
        size_t key = 0;
        for (size_t i = 0; i < index && i < transforms_.size(); ++i) {
            auto* fused = transforms_[i]->template As<Fused>();
            key += fused != nullptr ? fused->StepKeys().size() : 1;
        }
        keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(key), TransformKey<T>());
        transforms_.insert(transforms_.begin() + static_cast<std::ptrdiff_t>(index),
                           std::make_unique<T>(std::forward<ARGS>(args)...));
    }

    /// @returns the TransformKey() of each transform, in the order they were added, with a fused
    /// step listed as its steps (so that tests can check the makeup of a chain without running
    /// it)
    const std::vector<uint64_t>& TransformKeys() const { return keys_; }

    /// @returns the transforms, in the order they run
    const std::vector<std::unique_ptr<Transform>>& Transforms() const { return transforms_; }

    /// Runs the transforms in order. Each one receives the latest program produced so far (or
    /// `src`), `inputs` with its StepContext, and the same `outputs`. Stops after the first
    /// transform whose program is not valid.
    /// @returns the last program produced, or nothing when every transform declined
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Runs the transforms from the one at `first` on, as Apply() runs them all.
    /// @param first the index of the first transform to run
    /// @param src the program to transform
    /// @param inputs the configuration records
    /// @param outputs receives the result records
    /// @returns the last program produced, or nothing when every transform declined
    std::optional<Program> ApplyFrom(size_t first,
                                     const Program* src,
                                     const DataMap& inputs,
                                     DataMap& outputs) const;

    /// Runs the transforms and always hands back a new program: when every transform declined,
    /// a plain clone of `src`, resolved again. In the chains' checking mode (see ChainChecking()),
    /// a chain that holds a fused step also runs with every fused step flattened into its plain
    /// steps (see RunStepByStep()) and compares the text of the two programs (see CheckingText):
    /// a difference turns the result into an invalid program whose internal error names the
    /// span where the two paths part and the first line that differs.
    /// @param src the program to transform
    /// @param inputs the configuration records
    /// @returns the program and the result records
    Output Run(const Program* src, const DataMap& inputs = {}) const;

    /// Runs the transforms as Run() does, on a program handed over: the first step that makes a
    /// program frees it as that program resolves, so that a large program and its copy are not
    /// held at once. In the checking mode of a chain that holds a fused step it is kept to the
    /// end, for the step-by-step run reads it again.
    /// @param src the program to transform, moved in
    /// @param inputs the configuration records
    /// @returns the program and the result records
    Output Run(Program&& src, const DataMap& inputs = {}) const;

    /// Runs the transforms as Apply() does, but with each step that runs a chain of its own (a
    /// nested Manager, or a fused step: see Transform::Members()) replaced by that chain's steps,
    /// flattened in turn: the step-by-step path, which every fused path must equal.
    /// @copydoc Transform::Apply
    std::optional<Program> ApplyStepByStep(const Program* src,
                                           const DataMap& inputs,
                                           DataMap& outputs) const;

    /// Runs the transforms step by step (see ApplyStepByStep()), as Run() runs them.
    /// @param src the program to transform
    /// @param inputs the configuration records
    /// @returns the program and the result records
    Output RunStepByStep(const Program* src, const DataMap& inputs = {}) const;

  private:
    /// Runs the transforms from the one at `first` on, flattening each chain nested in them when
    /// `step_by_step` holds. When `handed` holds a program, the transforms run on it instead of
    /// `src`, and the first step that makes a program frees it; it stays there when none does.
    std::optional<Program> ApplyFrom(size_t first,
                                     const Program* src,
                                     const DataMap& inputs,
                                     DataMap& outputs,
                                     bool step_by_step,
                                     std::optional<Program>* handed = nullptr) const;

    /// The checking mode's comparison of Run(): `made`, the program of the chain, against the
    /// chain's step-by-step program of `src`.
    Program CheckedAgainstStepByStep(Program made, const Program* src, const DataMap& inputs) const;

    std::vector<std::unique_ptr<Transform>> transforms_;
    std::vector<uint64_t> keys_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_MANAGER_H_
