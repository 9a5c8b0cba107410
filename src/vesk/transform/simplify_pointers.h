#ifndef SRC_VESK_TRANSFORM_SIMPLIFY_POINTERS_H_
#define SRC_VESK_TRANSFORM_SIMPLIFY_POINTERS_H_

#include <optional>

#include "vesk/transform/transform.h"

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

    /// @param src the program
    /// @returns true when `src` has no pointer `let` and no `*&` or `&*` pair to fold: then
    /// Apply() declines
    static bool Declines(const Program* src);

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_SIMPLIFY_POINTERS_H_
