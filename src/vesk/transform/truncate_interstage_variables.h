#ifndef SRC_VESK_TRANSFORM_TRUNCATE_INTERSTAGE_VARIABLES_H_
#define SRC_VESK_TRANSFORM_TRUNCATE_INTERSTAGE_VARIABLES_H_

#include <bitset>
#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// TruncateInterstageVariables cuts the outputs of every vertex entry point down to the locations
/// that the next pipeline stage reads; builtin outputs always remain. Each truncated output
/// structure gets a structure of the remaining members and a "truncate_shader_output" function
/// that builds it from the old structure, and the entry point's returns go through that
/// function. The entry points must return structures, as CanonicalizeEntryPointIO's struct
/// styles make them.
class TruncateInterstageVariables final
    : public vesk::utils::Castable<TruncateInterstageVariables, Transform> {
  public:
    /// The configuration of the transform.
    class Config final : public vesk::utils::Castable<Config, Data> {
      public:
        /// Constructor: no location is read by the next stage
        Config();
        /// Copy constructor
        Config(const Config&);
        /// Destructor
        ~Config() override;

        /// Bit N is set when the next stage reads the value at location N. An output at a
        /// location past the last bit always remains.
        std::bitset<16> consumed_locations;
    };

    /// Constructor
    TruncateInterstageVariables();
    /// Destructor
    ~TruncateInterstageVariables() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_TRUNCATE_INTERSTAGE_VARIABLES_H_
