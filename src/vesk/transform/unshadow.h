#ifndef SRC_VESK_TRANSFORM_UNSHADOW_H_
#define SRC_VESK_TRANSFORM_UNSHADOW_H_

#include <optional>

#include "vesk/transform/transform.h"

// Forward declarations
namespace vesk::sem {
class LocalVariable;
class Parameter;
}  // namespace vesk::sem

namespace vesk::transform {

/// Unshadow gives every function parameter and every function-scope `var`, `let` and `const`
/// that hides a name of an enclosing scope a fresh name, and renames its uses to match. Names
/// are made while the program is cloned, in the order the clone reaches the declarations.
class Unshadow final : public vesk::utils::Castable<Unshadow, Transform> {
  public:
    /// Constructor
    Unshadow();
    /// Destructor
    ~Unshadow() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where a variable or a parameter of `src` shadows another.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads the declarations and their names, which any step may change but the expansion of plain
    /// compound assignments (ExpandPlainAssignments): every aspect but kCompoundAssignments.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;

    /// @returns true when the transform renames `var`: it hides a name of an enclosing scope
    static bool Renames(const sem::LocalVariable* var);
    /// @returns true when the transform renames `param`: it is declared in the program and
    /// hides a name of an enclosing scope
    static bool Renames(const sem::Parameter* param);

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_UNSHADOW_H_
