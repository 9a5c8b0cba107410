#ifndef SRC_VESK_TRANSFORM_VECTORIZE_SCALAR_MATRIX_INITIALIZERS_H_
#define SRC_VESK_TRANSFORM_VECTORIZE_SCALAR_MATRIX_INITIALIZERS_H_

#include <memory>
#include <optional>
#include <vector>

#include "vesk/transform/edit_form.h"
#include "vesk/transform/transform.h"

namespace vesk::transform {

/// VectorizeScalarMatrixInitializers rewrites every matrix initializer given scalars into one given
/// column vectors
class VectorizeScalarMatrixInitializers final
    : public vesk::utils::Castable<VectorizeScalarMatrixInitializers, Transform> {
  public:
    /// VectorizeScalarMatrixInitializers as an edit transform, for a chain that fuses it with the
    /// steps after it (see Fused), on a program of which FitsAsCloned() holds: there every
    /// initializer it rewrites has one scalar per element, so it adds no helper function and
    /// makes no name. It makes the same program as VectorizeScalarMatrixInitializers: each
    /// initializer is replaced, when the clone reaches it, by one built of the clones of its
    /// arguments, made through the context, so that the edits of other steps inside them apply.
    /// - Edit() returns false when FitsAsCloned() does not hold.
    /// - Changes(): the matrix initializers given scalars (kMatrixInitializers).
    /// - FusesAfter(): first, or after the removal of phonies that calls no sink (which changes
    ///   kPhonies alone): it takes its names during the clone, where this takes none, and clones
    ///   the calls it keeps through the context; of a statement it removes, no initializer is
    ///   cloned, as none is left for this to rewrite.
    using AsCloned = EditForm<VectorizeScalarMatrixInitializers>;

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

    /// Gives AsCloned where FitsAsCloned() holds; none otherwise.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program* src,
                   const DataMap& inputs,
                   std::vector<const EditTransform*>& forms) const override;

    /// @param src the program
    /// @returns true when the transform has work on `src` and every matrix initializer it
    /// rewrites there has one scalar per element (none calls a "build_matCxR" helper)
    static bool FitsAsCloned(const Program* src);

  private:
    std::unique_ptr<const EditTransform> as_cloned_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_VECTORIZE_SCALAR_MATRIX_INITIALIZERS_H_
