#ifndef SRC_VESK_RESOLVER_RESOLVED_IDENTIFIER_H_
#define SRC_VESK_RESOLVER_RESOLVED_IDENTIFIER_H_

#include <string>
#include <utility>
#include <variant>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/function.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/builtin/texel_format.h"

// Forward declarations
namespace vesk::ast {
class Node;
}  // namespace vesk::ast
namespace vesk::diag {
class List;
}  // namespace vesk::diag

namespace vesk::resolver {

/// An identifier that names nothing: no declaration in scope and no builtin of
/// that spelling.
struct UnresolvedIdentifier {
    /// The identifier's text
    std::string name;
};

/// ResolvedIdentifier says what one identifier names: a declaration, a builtin
/// function, type, value or enumerant, or nothing.
class ResolvedIdentifier {
  public:
    /// Constructor
    /// @param value what the identifier names
    ResolvedIdentifier(const ast::Node* value) : value_(value) {}  // NOLINT(runtime/explicit)
    /// Constructor
    /// @param value the builtin function
    ResolvedIdentifier(builtin::Function value) : value_(value) {}  // NOLINT(runtime/explicit)
    /// Constructor
    /// @param value the access mode
    ResolvedIdentifier(builtin::Access value) : value_(value) {}  // NOLINT(runtime/explicit)
    /// Constructor
    /// @param value the address space
    ResolvedIdentifier(builtin::AddressSpace value) : value_(value) {}  // NOLINT
    /// Constructor
    /// @param value the builtin type
    ResolvedIdentifier(builtin::Builtin value) : value_(value) {}  // NOLINT(runtime/explicit)
    /// Constructor
    /// @param value the builtin value
    ResolvedIdentifier(builtin::BuiltinValue value) : value_(value) {}  // NOLINT
    /// Constructor
    /// @param value the interpolation sampling
    ResolvedIdentifier(builtin::InterpolationSampling value) : value_(value) {}  // NOLINT
    /// Constructor
    /// @param value the interpolation type
    ResolvedIdentifier(builtin::InterpolationType value) : value_(value) {}  // NOLINT
    /// Constructor
    /// @param value the texel format
    ResolvedIdentifier(builtin::TexelFormat value) : value_(value) {}  // NOLINT
    /// Constructor
    /// @param value the unresolved name, moved in
    ResolvedIdentifier(UnresolvedIdentifier value)  // NOLINT(runtime/explicit)
        : value_(std::move(value)) {}

    /// @returns the declaration node, or null when something else is held
    const ast::Node* Node() const { return Get<const ast::Node*>(nullptr); }

    /// @returns the builtin function, or builtin::Function::kNone
    builtin::Function BuiltinFunction() const { return Get(builtin::Function::kNone); }

    /// @returns the builtin type, or builtin::Builtin::kUndefined
    builtin::Builtin Builtin() const { return Get(builtin::Builtin::kUndefined); }

    /// @returns the builtin value, or builtin::BuiltinValue::kUndefined
    builtin::BuiltinValue BuiltinValue() const { return Get(builtin::BuiltinValue::kUndefined); }

    /// @returns the access mode, or builtin::Access::kUndefined
    builtin::Access Access() const { return Get(builtin::Access::kUndefined); }

    /// @returns the address space, or builtin::AddressSpace::kUndefined
    builtin::AddressSpace AddressSpace() const { return Get(builtin::AddressSpace::kUndefined); }

    /// @returns the interpolation type, or builtin::InterpolationType::kUndefined
    builtin::InterpolationType InterpolationType() const {
        return Get(builtin::InterpolationType::kUndefined);
    }

    /// @returns the interpolation sampling, or builtin::InterpolationSampling::kUndefined
    builtin::InterpolationSampling InterpolationSampling() const {
        return Get(builtin::InterpolationSampling::kUndefined);
    }

    /// @returns the texel format, or builtin::TexelFormat::kUndefined
    builtin::TexelFormat TexelFormat() const { return Get(builtin::TexelFormat::kUndefined); }

    /// @returns the unresolved identifier, or null when something else is held
    const UnresolvedIdentifier* Unresolved() const {
        return std::get_if<UnresolvedIdentifier>(&value_);
    }

    /// @param diagnostics the list that receives internal errors
    /// @returns a description of what is held, such as "var 'x'" or
    /// "builtin function 'min'"
    std::string String(diag::List& diagnostics) const;

  private:
    template <typename T>
    T Get(T fallback) const {
        if (auto* value = std::get_if<T>(&value_)) {
            return *value;
        }
        return fallback;
    }

    std::variant<UnresolvedIdentifier,
                 const ast::Node*,
                 builtin::Function,
                 builtin::Access,
                 builtin::AddressSpace,
                 builtin::Builtin,
                 builtin::BuiltinValue,
                 builtin::InterpolationSampling,
                 builtin::InterpolationType,
                 builtin::TexelFormat>
        value_;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_RESOLVED_IDENTIFIER_H_
