#ifndef SRC_VESK_TRANSFORM_DECOMPOSE_STRIDED_ARRAY_H_
#define SRC_VESK_TRANSFORM_DECOMPOSE_STRIDED_ARRAY_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// DecomposeStridedArray removes the stride attributes of array types. An array whose stride
/// differs from its natural one gets its elements wrapped in a structure `strided_arr` with one
/// member `el` sized to the stride; index accesses and constructors of such arrays go through
/// the wrapper.
class DecomposeStridedArray final : public vesk::utils::Castable<DecomposeStridedArray, Transform> {
  public:
    /// Constructor
    DecomposeStridedArray();
    /// Destructor
    ~DecomposeStridedArray() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_DECOMPOSE_STRIDED_ARRAY_H_
