#ifndef SRC_VESK_TRANSFORM_NUM_WORKGROUPS_FROM_UNIFORM_H_
#define SRC_VESK_TRANSFORM_NUM_WORKGROUPS_FROM_UNIFORM_H_

#include <optional>

#include "vesk/sem/binding_point.h"
#include "vesk/transform/transform.h"

namespace vesk::transform {

/// NumWorkgroupsFromUniform replaces the `num_workgroups` builtin input of compute entry points
/// by a member of a generated uniform buffer that the application fills with the dispatch size.
/// It expects the shape that CanonicalizeEntryPointIO's struct styles give entry points: the
/// builtin is a member of a structure parameter, read as `parameter.member`. The reads are
/// found by those two names alone, in whichever function they stand.
class NumWorkgroupsFromUniform final
    : public vesk::utils::Castable<NumWorkgroupsFromUniform, Transform> {
  public:
    /// The configuration of the transform.
    class Config final : public vesk::utils::Castable<Config, Data> {
      public:
        /// Constructor
        /// @param binding where the uniform buffer is declared; when empty, at binding 0 of the
        /// group after the highest group the program uses
        explicit Config(std::optional<BindingPoint> binding);
        /// Copy constructor
        Config(const Config&);
        /// Destructor
        ~Config() override;

        /// Where the uniform buffer is declared, or empty to let the transform choose
        std::optional<BindingPoint> uniform_binding;
    };

    /// Constructor
    NumWorkgroupsFromUniform();
    /// Destructor
    ~NumWorkgroupsFromUniform() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has no work where the inputs hold a Config and no builtin attribute of `src` stands for
    /// num_workgroups.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads only which builtin values the entry points use.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_NUM_WORKGROUPS_FROM_UNIFORM_H_
