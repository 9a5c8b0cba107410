#ifndef SRC_VESK_TRANSFORM_STD140_H_
#define SRC_VESK_TRANSFORM_STD140_H_

#include <optional>
#include <string>

#include "vesk/transform/transform.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::transform {

/// Std140 makes sure that no uniform data is read through a matrix whose column stride is not
/// 16 bytes. In the types that uniform variables see, each such matrix becomes one vector per
/// column: a structure member of that type is split into one member per column (in a fork of
/// the structure named `<name>_std140`), and such a matrix anywhere else becomes a generated
/// structure of columns (`mat2x2_f32` with `col0`, `col1`, ...). The uniform variables are
/// retyped, and every read of them is rebuilt against the new types and converted back, so the
/// rest of the program keeps its types. Every new form has exactly the offsets, strides and size
/// of its source type.
class Std140 final : public vesk::utils::Castable<Std140, Transform> {
  public:
    /// Constructor
    Std140();
    /// Destructor
    ~Std140() override;

    /// @copydoc Transform::Apply
    /// Declines where HasWork() answers kNone.
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where some uniform data holds a matrix whose columns need splitting: a member
    /// of a structure used as uniform data, or a uniform variable's own type, once arrays are
    /// stripped.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads the types of the uniform data. The clamps of indices and buffer views, the entry
    /// points' interface and builtin values (never uniform data) and the loops leave them as they
    /// are; a structure that wraps a buffer's store type holds the same data (a structure inside
    /// stays used as uniform data, and a bare matrix, or array of matrices, becomes a member of a
    /// structure used so). So the answer reads other aspects only.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;

    /// Describes the access chain that the transform builds for `expr`, an expression of `src`,
    /// after the uniform variables of `src` were retyped: the accesses from the root outwards
    /// ("RootVariable", a constant index in decimal, "RuntimeIndex <slot>", "Swizzle <indices>"),
    /// then " | runtime" and the run-time index expressions in slot order (the names of
    /// identifiers, "<expr>" for others, each after a space), then " | matrix " and
    /// the position of the access that yields the split matrix, or "-" when there is none.
    /// @param src a valid program
    /// @param expr an expression of `src`
    /// @returns the description, or nothing when `expr` reads no retyped uniform variable
    static std::optional<std::string> DescribeAccessChain(const Program* src,
                                                          const ast::Expression* expr);

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_STD140_H_
