#ifndef SRC_VESK_TRANSFORM_REMOVE_UNREACHABLE_STATEMENTS_H_
#define SRC_VESK_TRANSFORM_REMOVE_UNREACHABLE_STATEMENTS_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// RemoveUnreachableStatements deletes every statement that the resolver found unreachable.
class RemoveUnreachableStatements final
    : public vesk::utils::Castable<RemoveUnreachableStatements, Transform> {
  public:
    /// Constructor
    RemoveUnreachableStatements();
    /// Destructor
    ~RemoveUnreachableStatements() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where a statement of `src` is unreachable.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads which statements are reachable, which any step may change but the expansion of plain
    /// compound assignments (ExpandPlainAssignments): every aspect but kCompoundAssignments.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;

    /// @param src the program
    /// @param stmt a statement of `src`
    /// @returns true when the resolver found `stmt` unreachable: the transform deletes it
    static bool IsUnreachable(const Program& src, const ast::Statement* stmt);
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_REMOVE_UNREACHABLE_STATEMENTS_H_
