#ifndef SRC_VESK_TRANSFORM_VECTORIZE_MATRIX_CONVERSIONS_H_
#define SRC_VESK_TRANSFORM_VECTORIZE_MATRIX_CONVERSIONS_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// VectorizeMatrixConversions rewrites every matrix conversion into the matrix constructor of
/// per-column vector conversions. A source without side effects is repeated per column; one with
/// side effects is evaluated once, through a generated helper "convert_matCxR_S_D".
class VectorizeMatrixConversions final
    : public vesk::utils::Castable<VectorizeMatrixConversions, Transform> {
  public:
    /// Constructor
    VectorizeMatrixConversions();
    /// Destructor
    ~VectorizeMatrixConversions() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when there is no matrix conversion
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where `src` converts a floating-point matrix to another matrix type.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads the matrix conversions, which any step may change but the expansion of plain compound
    /// assignments (ExpandPlainAssignments), the vectorization of matrix initializers given
    /// scalars, whose first argument is never a matrix, and the removal of phonies, which removes
    /// statements and keeps calls as they are (it makes no conversion, so an answer of no work
    /// stands): every aspect but kCompoundAssignments, kMatrixInitializers and kPhonies.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_VECTORIZE_MATRIX_CONVERSIONS_H_
