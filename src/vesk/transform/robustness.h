#ifndef SRC_VESK_TRANSFORM_ROBUSTNESS_H_
#define SRC_VESK_TRANSFORM_ROBUSTNESS_H_

#include <cstdint>
#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// Robustness keeps indices into arrays, vectors and matrices, and the level, coordinates and
/// array layer of textureLoad(), textureStore() and textureDimensions(), inside the object they
/// select. For every kind of access an action decides whether the index is left alone, clamped
/// into range, or whether the access is guarded by a `bool` predicate so that it is skipped
/// when it would be out of range.
class Robustness final : public vesk::utils::Castable<Robustness, Transform> {
  public:
    /// What is done to one kind of access.
    enum class Action : uint32_t {
        /// The access is left unchanged
        kIgnore = 0,
        /// The index is clamped into range
        kClamp = 1,
        /// The access is guarded by a predicate
        kPredicate = 2,
    };

    /// The configuration record of the transform. Without one every action is kClamp.
    struct Config final : public vesk::utils::Castable<Config, Data> {
        /// Constructor: every action kClamp
        Config();
        /// Copy constructor
        Config(const Config&);
        /// Destructor
        ~Config() override;
        /// Copy assignment
        /// @returns this record
        Config& operator=(const Config&);

        /// Index accessors on values (not on memory views)
        Action value_action = Action::kClamp;
        /// Texture builtin calls and the `handle` address space
        Action texture_action = Action::kClamp;
        /// The `function` address space
        Action function_action = Action::kClamp;
        /// The `private` address space
        Action private_action = Action::kClamp;
        /// The `push_constant` address space
        Action push_constant_action = Action::kClamp;
        /// The `storage` address space
        Action storage_action = Action::kClamp;
        /// The `uniform` address space
        Action uniform_action = Action::kClamp;
        /// The `workgroup` address space
        Action workgroup_action = Action::kClamp;
    };

    /// Constructor
    Robustness();
    /// Destructor
    ~Robustness() override;

    /// @copydoc Transform::Apply
    /// Never declines: the result always holds a program.
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_ROBUSTNESS_H_
