#ifndef SRC_VESK_AST_TYPE_H_
#define SRC_VESK_AST_TYPE_H_

#include "vesk/ast/identifier_expression.h"

namespace vesk::ast {

/// Type names a type in the syntax tree: it holds the identifier expression (a plain or templated
/// identifier) that spells the type, or null when no type is written.
class Type {
  public:
    /// The expression naming the type, or null
    const IdentifierExpression* expr = nullptr;

    /// @returns the expression naming the type
    const IdentifierExpression* operator->() const { return expr; }

    /// @returns true if a type is written
    explicit operator bool() const { return expr != nullptr; }

    /// @returns true if both hold the same expression
    bool operator==(const Type& other) const { return expr == other.expr; }

    /// @returns true if the two hold different expressions
    bool operator!=(const Type& other) const { return expr != other.expr; }
};

}  // namespace vesk::ast

namespace vesk {

/// @param type a type name
/// @returns the program id of the expression that names the type, or the invalid id when no type
/// is written
inline ProgramID ProgramIDFor(const ast::Type& type) {
    return ProgramIDFor(type.expr);
}

}  // namespace vesk

#endif  // SRC_VESK_AST_TYPE_H_
