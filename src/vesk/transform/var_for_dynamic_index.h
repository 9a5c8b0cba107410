#ifndef SRC_VESK_TRANSFORM_VAR_FOR_DYNAMIC_INDEX_H_
#define SRC_VESK_TRANSFORM_VAR_FOR_DYNAMIC_INDEX_H_

#include <optional>

#include "vesk/transform/transform.h"

// Forward declarations
namespace vesk::ast {
class IndexAccessorExpression;
}  // namespace vesk::ast
namespace vesk::sem {
class ValueExpression;
}  // namespace vesk::sem

namespace vesk::transform {

/// VarForDynamicIndex copies every array or matrix value that is indexed with an index that is
/// not a compile-time constant into a function-scope `var` named "var_for_index" (or a free
/// variant of it) declared right before the statement, and indexes that variable instead. After
/// it, dynamic indices only ever apply to memory references.
class VarForDynamicIndex final : public Transform {
  public:
    /// Constructor
    VarForDynamicIndex();
    /// Destructor
    ~VarForDynamicIndex() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when the program has no index expression at all
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// @param src the program
    /// @param access an index expression of `src`
    /// @returns the object of `access` when the transform copies it into a `var`: an array or
    /// matrix value indexed with an index that is not a constant; null otherwise
    static const sem::ValueExpression* CopiedObject(const Program* src,
                                                    const ast::IndexAccessorExpression* access);
};

/// EarlyVarForDynamicIndex makes VarForDynamicIndex's copies in the SPIR-V writer's fused step
/// (see EarlyForLoopToLoop), ahead of DemoteToHelper and Std140, when that gives the program
/// VarForDynamicIndex gives after them; otherwise it declines and VarForDynamicIndex, later in the
/// chain, makes them. It acts when:
/// - EarlyForLoopToLoop::LowersAheadOfHoists() holds: DemoteToHelper and Std140 then do nothing,
///   and no copy goes ahead of a loop header;
/// - each copy goes in front of a statement of a block, the statements differ, and none is a
///   `for` or `while` statement or the condition of an `else if`: each declaration is then an
///   insertion into the block's statement list, as VarForDynamicIndex makes it;
/// - the source has no name "var_for_index", so that no name another step derives from the
///   source's names competes with the copies' names.
/// The names of the copies are made as their declarations are built, during the clone, in the
/// order of their statements: the order in which VarForDynamicIndex, walking the clone's nodes
/// in the order they were made, finds the indexings (the expressions of a statement are cloned
/// before its blocks, and one statement before the next).
///
/// Its edits are insertions into statement lists and replacements of the copied objects, built
/// when the clone reaches them; it clones nothing itself.
class EarlyVarForDynamicIndex final
    : public vesk::utils::Castable<EarlyVarForDynamicIndex, EditTransform> {
  public:
    /// Constructor
    EarlyVarForDynamicIndex();
    /// Destructor
    ~EarlyVarForDynamicIndex() override;

    /// Fuses after changes of the entry points' interface and builtin values, the buffers'
    /// wrappers and the loops that EarlyForLoopToLoop lowers, and after the clamps of indices and
    /// buffer views where no object it copies is itself an indexing: none of them adds an
    /// indexing of an array or matrix value (a sample mask is indexed by a constant) or turns a
    /// memory view into a value or back, the wrappers being buffers too; the clamps replace only
    /// index accessors, which it replaces only as copied objects. Its edits are list insertions
    /// and replacements built during the clone, with the copies' initializers cloned through the
    /// context, so that the edits of the others inside apply, and its names are made during the
    /// clone, in the order VarForDynamicIndex would find the indexings.
    /// @copydoc EditTransform::FusesAfter
    bool FusesAfter(Aspects earlier, const Program* src, const DataMap& inputs) const override;

    /// @copydoc EditTransform::Edit
    /// @returns false when the program has no copy to make, or when the copies are left to
    /// VarForDynamicIndex
    bool Edit(CloneContext& ctx,
              const DataMap& inputs,
              DataMap& outputs,
              Sharing sharing) const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_VAR_FOR_DYNAMIC_INDEX_H_
