#ifndef SRC_VESK_SEM_ARRAY_COUNT_H_
#define SRC_VESK_SEM_ARRAY_COUNT_H_

#include <string>

#include "vesk/type/array_count.h"

// Forward declarations
namespace vesk::sem {
class GlobalVariable;
class ValueExpression;
}  // namespace vesk::sem

namespace vesk::sem {

/// NamedOverrideArrayCount is the count of an array sized by an override variable.
/// Example: `override N : i32; var<workgroup> arr : array<i32, N>;`
class NamedOverrideArrayCount final
    : public utils::Castable<NamedOverrideArrayCount, type::ArrayCount> {
  public:
    /// Constructor
    /// @param var the override variable
    explicit NamedOverrideArrayCount(const GlobalVariable* var);
    ~NamedOverrideArrayCount() override;

    /// @param other the other node
    /// @returns true if `other` is a NamedOverrideArrayCount of the same variable
    bool Equals(const type::UniqueNode& other) const override;

    /// @returns the declared name of the override variable
    std::string FriendlyName() const override;

    /// Override counts cannot be carried into another program: reports an internal error.
    /// @param ctx the clone context
    /// @returns null
    const type::ArrayCount* Clone(type::TypeCloneContext& ctx) const override;

    /// The override variable
    const GlobalVariable* const variable;
};

/// UnnamedOverrideArrayCount is the count of an array sized by an override-expression other than
/// the bare name of an override variable.
/// Example: `override N : i32; var<workgroup> arr : array<i32, N * 2>;`
class UnnamedOverrideArrayCount final
    : public utils::Castable<UnnamedOverrideArrayCount, type::ArrayCount> {
  public:
    /// Constructor
    /// @param e the override-expression
    explicit UnnamedOverrideArrayCount(const ValueExpression* e);
    ~UnnamedOverrideArrayCount() override;

    /// @param other the other node
    /// @returns true if `other` is an UnnamedOverrideArrayCount of the same expression
    bool Equals(const type::UniqueNode& other) const override;

    /// @returns "[unnamed override-expression]"
    std::string FriendlyName() const override;

    /// Override counts cannot be carried into another program: reports an internal error.
    /// @param ctx the clone context
    /// @returns null
    const type::ArrayCount* Clone(type::TypeCloneContext& ctx) const override;

    /// The override-expression
    const ValueExpression* const expr;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_ARRAY_COUNT_H_
