#ifndef SRC_VESK_AST_BINARY_OP_H_
#define SRC_VESK_AST_BINARY_OP_H_

#include <cstdint>

namespace vesk::ast {

/// The operator of a binary expression or a compound assignment. The comment of each enumerator
/// is the WGSL token of the operator.
enum class BinaryOp : uint32_t {
    kNone = 0,          // no operator; never valid in a node
    kAnd,               // &
    kOr,                // |
    kXor,               // ^
    kLogicalAnd,        // &&
    kLogicalOr,         // ||
    kEqual,             // ==
    kNotEqual,          // !=
    kLessThan,          // <
    kGreaterThan,       // >
    kLessThanEqual,     // <=
    kGreaterThanEqual,  // >=
    kShiftLeft,         // <<
    kShiftRight,        // >>
    kAdd,               // +
    kSubtract,          // -
    kMultiply,          // *
    kDivide,            // /
    kModulo,            // %
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_BINARY_OP_H_
