#ifndef SRC_VESK_TRANSFORM_DECOMPOSE_STRIDED_MATRIX_H_
#define SRC_VESK_TRANSFORM_DECOMPOSE_STRIDED_MATRIX_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// DecomposeStridedMatrix replaces each matrix member of a uniform or storage structure whose
/// column stride differs from the natural one by an array of column vectors carrying that
/// stride. Whole-matrix reads and writes of such a member go through generated conversion
/// functions; column accesses index the array directly.
class DecomposeStridedMatrix final
    : public vesk::utils::Castable<DecomposeStridedMatrix, Transform> {
  public:
    /// Constructor
    DecomposeStridedMatrix();
    /// Destructor
    ~DecomposeStridedMatrix() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_DECOMPOSE_STRIDED_MATRIX_H_
