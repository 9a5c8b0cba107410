#ifndef SRC_VESK_TRANSFORM_SIMPLIFY_POINTERS_H_
#define SRC_VESK_TRANSFORM_SIMPLIFY_POINTERS_H_

#include <optional>

#include "vesk/transform/transform.h"

// Forward declarations
namespace vesk::ast {
class UnaryOpExpression;
class VariableDeclStatement;
}  // namespace vesk::ast

namespace vesk::transform {

/// SimplifyPointers removes every function-scope `let` of pointer type, writing its initializer
/// at each use, and folds chains of address-of and indirection operators. Non-literal indices in
/// a pointer `let`'s initializer are evaluated once, where the `let` stood, into `let`s named
/// after the pointer with the suffix "_save".
class SimplifyPointers final : public vesk::utils::Castable<SimplifyPointers, Transform> {
  public:
    /// Constructor
    SimplifyPointers();
    /// Destructor
    ~SimplifyPointers() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where `src` has a pointer `let` or a `*&` or `&*` pair to fold.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads arrayLength() calls and address-of expressions, and no index clamp, entry-point
    /// interface or builtin value.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;

    /// @param src the program
    /// @param decl a declaration statement of `src`
    /// @returns true when `decl` declares a `let` of pointer type, which the transform removes
    static bool IsPointerLet(const Program& src, const ast::VariableDeclStatement* decl);

    /// @param unary a unary operation
    /// @returns true when `unary` is an address-of applied directly to an indirection, or the
    /// other way round: a pair the transform folds
    static bool IsFoldablePair(const ast::UnaryOpExpression* unary);

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_SIMPLIFY_POINTERS_H_
