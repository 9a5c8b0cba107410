#ifndef SRC_VESK_TRANSFORM_PROMOTE_INITIALIZERS_TO_LET_H_
#define SRC_VESK_TRANSFORM_PROMOTE_INITIALIZERS_TO_LET_H_

#include <optional>
#include <vector>

#include "vesk/transform/edit_form.h"
#include "vesk/transform/transform.h"

namespace vesk::transform {

/// PromoteInitializersToLet moves array and structure value constructors used inside function
/// bodies into `let` declarations before their statements, and refers to them by name. A
/// constructor that is the whole initializer of a variable declaration stays. Constant array or
/// structure expressions whose value comes from a constructor (directly or through `const`
/// declarations) are moved once per outermost constant expression.
///
/// It names and declares the moved constructors in the order in which a clone of the program
/// makes them (function by function in declaration order, each expression after its operands),
/// which the tree alone decides: two programs of the same tree get the same names, whatever the
/// order in which their nodes were made.
class PromoteInitializersToLet final
    : public vesk::utils::Castable<PromoteInitializersToLet, Transform> {
  public:
    /// Constructor
    PromoteInitializersToLet();
    /// Destructor
    ~PromoteInitializersToLet() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when nothing has to be moved
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Gives NamedLast.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program* src,
                   const DataMap& inputs,
                   std::vector<const EditTransform*>& forms) const override;

    /// The transform as an edit on a clone context that it may share with the steps before it,
    /// last on it: its names come after every other name of the clone (FormPlace::kLast).
    /// Last on the context, it names the `let`s with reserved symbols (see
    /// SymbolTable::Reserve()), named once the clone has made every other name, so that they are
    /// those the transform gives the program that the steps before it make. It fuses after the
    /// steps that make no constructor it would move and leave the statements of the ones it moves
    /// in their blocks: the clamps of indices, the expansion of plain compound assignments,
    /// BuiltinPolyfill's rewrites (whose helpers construct no array or structure, and are named
    /// as its edits are registered, whatever the order of the clone), the buffer accesses
    /// where no structure is loaded from a buffer (which a load helper builds with a constructor),
    /// the lengths of runtime-sized arrays (see CalculateArrayLength::Changes()) where no
    /// expression it moves shares a statement with an arrayLength() call (whose length, named as
    /// the clone reaches the call, would be reached with the `let`, ahead of the calls before the
    /// expression), and the entry points' structures and wrappers in the structure style. A
    /// wrapper builds each structure its entry point takes with a constructor: built as the clone
    /// reaches it (CanonicalizeEntryPointIO::Build::kAsCloned), it declares the constructor in the
    /// `let` whose place this reserved for the parameter, in the order of the tree, as this would;
    /// otherwise this does not fuse. It fuses only where each expression it moves is in a
    /// statement of a block that no loop or else-if owns.
    using NamedLast = EditForm<PromoteInitializersToLet, FormPlace::kLast>;

  private:
    const NamedLast named_last_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_PROMOTE_INITIALIZERS_TO_LET_H_
