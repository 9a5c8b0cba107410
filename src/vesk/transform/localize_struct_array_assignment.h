#ifndef SRC_VESK_TRANSFORM_LOCALIZE_STRUCT_ARRAY_ASSIGNMENT_H_
#define SRC_VESK_TRANSFORM_LOCALIZE_STRUCT_ARRAY_ASSIGNMENT_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// LocalizeStructArrayAssignment rewrites each assignment that writes through a non-constant
/// index into an array member of a structure in function or private memory. Every indexed member
/// of the left-hand side is copied into a local `var` through a pointer `let`, the assignment
/// writes into the copy, and the copies are written back afterwards, outermost first. When the
/// right-hand side or an index of the left-hand side has side effects, the indices and the
/// right-hand side are first evaluated into `let`s, so their stores to the array are kept.
class LocalizeStructArrayAssignment final
    : public vesk::utils::Castable<LocalizeStructArrayAssignment, Transform> {
  public:
    /// Constructor
    LocalizeStructArrayAssignment();
    /// Destructor
    ~LocalizeStructArrayAssignment() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when no assignment qualifies
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where an assignment of `src` qualifies.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads the assignments and the types and memory of what they write, which any step may change
    /// but the expansion of plain compound assignments (ExpandPlainAssignments): every aspect but
    /// kCompoundAssignments.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_LOCALIZE_STRUCT_ARRAY_ASSIGNMENT_H_
