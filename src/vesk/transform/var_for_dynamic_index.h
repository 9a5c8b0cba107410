#ifndef SRC_VESK_TRANSFORM_VAR_FOR_DYNAMIC_INDEX_H_
#define SRC_VESK_TRANSFORM_VAR_FOR_DYNAMIC_INDEX_H_

#include <memory>
#include <optional>
#include <vector>

#include "vesk/transform/edit_form.h"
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
/// it, dynamic indices only ever apply to memory references. The copies are named in the order
/// of their statements, as a clone of the program makes them (a statement's expressions before
/// its blocks, one statement before the next), and those of one statement in the order of their
/// nodes: a program and its clone get the same names.
class VarForDynamicIndex final : public vesk::utils::Castable<VarForDynamicIndex, Transform> {
  public:
    /// VarForDynamicIndex as an edit transform, for a chain that fuses it with the steps before it
    /// (see FusedSpan), on a program of which CopiesAsCloned() holds; on any other program it
    /// declines, and VarForDynamicIndex must run instead. It makes the program that
    /// VarForDynamicIndex makes.
    ///
    /// Its edits are insertions of the declarations into statement lists and replacements of the
    /// copied objects, built when the clone reaches them, with each copy's initializer cloned
    /// through the context (so the edits of other steps inside apply); it clones nothing itself.
    /// Its names are made as the clone builds the declarations: in the order of their statements,
    /// as VarForDynamicIndex names the copies.
    /// - Edit() returns false when the program has no copy to make, or when CopiesAsCloned() does
    ///   not hold.
    /// - Changes(): as VarForDynamicIndex::Changes().
    /// - FusesAfter(): after the aspects that its answer does not read (see HasWorkReads()): each
    ///   of them leaves the copies where they are, and keeps every statement a copy goes in front
    ///   of in its block (the loop statements in any form keep their bodies' statements, and
    ///   CopiesAsCloned() declines a copy in a loop's header). After clamps, only where no copied
    ///   object is itself an indexing: a clamp replaces the clamped accessor, which the copy then
    ///   replaces too.
    using AsCloned = EditForm<VarForDynamicIndex>;

    /// Constructor
    VarForDynamicIndex();
    /// Destructor
    ~VarForDynamicIndex() override;

    /// @copydoc Transform::Apply
    /// Declines where HasWork() answers kNone.
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where some value is copied: see CopiedObject().
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads which indices are constants and which indexed objects are array or matrix values.
    /// A clamp of an index is a constant exactly when the index is (the bounds of an array or
    /// matrix value are constants); the entry points' interface values and builtin values, in
    /// any form, are scalars, vectors and structures of them, or memory views; buffers, wrapped
    /// or not, are memory views; and the loop statements hold the same indexings in any form.
    /// So the answer reads other aspects only.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;

    /// Changes other aspects only: it declares variables and replaces values by them.
    /// @copydoc Transform::Changes
    Aspects Changes(const Program* src, const DataMap& inputs) const override;

    /// Gives AsCloned where CopiesAsCloned() holds.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program* src,
                   const DataMap& inputs,
                   std::vector<const EditTransform*>& forms) const override;

    /// @param src the program
    /// @param access an index expression of `src`
    /// @returns the object of `access` when the transform copies it into a `var`: an array or
    /// matrix value indexed with an index that is not a constant; null otherwise
    static const sem::ValueExpression* CopiedObject(const Program* src,
                                                    const ast::IndexAccessorExpression* access);

    /// @param src the program
    /// @returns true when each copy of `src` can be declared as the clone reaches it: each goes
    /// in front of a statement of a block (not in a loop's header or an `else if` condition,
    /// where VarForDynamicIndex rewrites the statement itself), and no two in front of the same
    /// one; and the source has no name "var_for_index", so that the names of the copies do not
    /// depend on the names the steps before make
    static bool CopiesAsCloned(const Program* src);

  private:
    std::unique_ptr<const EditTransform> as_cloned_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_VAR_FOR_DYNAMIC_INDEX_H_
