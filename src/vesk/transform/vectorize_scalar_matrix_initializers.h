#ifndef SRC_VESK_TRANSFORM_VECTORIZE_SCALAR_MATRIX_INITIALIZERS_H_
#define SRC_VESK_TRANSFORM_VECTORIZE_SCALAR_MATRIX_INITIALIZERS_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// VectorizeScalarMatrixInitializers rewrites every matrix initializer given scalars into one given
/// column vectors
class VectorizeScalarMatrixInitializers final
    : public vesk::utils::Castable<VectorizeScalarMatrixInitializers, Transform> {
  public:
    /// Constructor
    VectorizeScalarMatrixInitializers();
    /// Destructor
    ~VectorizeScalarMatrixInitializers() override;

    /// @copydoc Transform::Apply
    /// An initializer with one scalar per element gets one vector constructor per column in
    /// place; one with a single scalar calls a generated helper "build_matCxR" that fills every
    /// element with it.
    /// @returns nothing when there is no matrix initializer with a scalar first argument
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where a matrix initializer of `src` has a scalar first argument.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads no index clamp, entry-point interface or builtin value.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_VECTORIZE_SCALAR_MATRIX_INITIALIZERS_H_
