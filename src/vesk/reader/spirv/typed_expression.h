// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_TYPED_EXPRESSION_H_
#define SRC_VESK_READER_SPIRV_TYPED_EXPRESSION_H_

namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::reader::spirv {

class Type;

/// The result of translating an expression: a syntax-tree expression together with the reader
/// type kept for it. A null expression means that nothing was made (a failure, or nothing to
/// emit).
struct TypedExpression {
    /// Constructor: neither type nor expression
    TypedExpression() = default;

    /// Constructor
    /// @param type_in the reader type
    /// @param expr_in the expression
    TypedExpression(const Type* type_in, const ast::Expression* expr_in)
        : type(type_in), expr(expr_in) {}

    /// Copy constructor
    TypedExpression(const TypedExpression&) = default;

    /// Copy assignment
    /// @returns this value
    TypedExpression& operator=(const TypedExpression&) = default;

    /// @returns true when an expression was made
    explicit operator bool() const { return expr != nullptr; }

    /// The reader type
    const Type* type = nullptr;
    /// The expression
    const ast::Expression* expr = nullptr;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_TYPED_EXPRESSION_H_
