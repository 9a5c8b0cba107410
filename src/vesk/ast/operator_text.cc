/*
 * Turns binary and unary operators into their tokens with two overloaded switches that return
 * string literals, so a caller has nothing to free. The argument's type picks the table, which
 * matters because "&", "*" and "-" occur in both: kAnd and kAddressOf each give "&".
 */
#include "vesk/ast/operator_text.h"

namespace vesk::ast {

const char* ToString(BinaryOp op) {
    switch (op) {
        case BinaryOp::kAnd:
            return "&";
        case BinaryOp::kOr:
            return "|";
        case BinaryOp::kXor:
            return "^";
        case BinaryOp::kLogicalAnd:
            return "&&";
        case BinaryOp::kLogicalOr:
            return "||";
        case BinaryOp::kEqual:
            return "==";
        case BinaryOp::kNotEqual:
            return "!=";
        case BinaryOp::kLessThan:
            return "<";
        case BinaryOp::kGreaterThan:
            return ">";
        case BinaryOp::kLessThanEqual:
            return "<=";
        case BinaryOp::kGreaterThanEqual:
            return ">=";
        case BinaryOp::kShiftLeft:
            return "<<";
        case BinaryOp::kShiftRight:
            return ">>";
        case BinaryOp::kAdd:
            return "+";
        case BinaryOp::kSubtract:
            return "-";
        case BinaryOp::kMultiply:
            return "*";
        case BinaryOp::kDivide:
            return "/";
        case BinaryOp::kModulo:
            return "%";
        // kNone leaves the switch to share the null return below. Without a default label,
        // compilers that check enum switches can report an operator that has no case.
        case BinaryOp::kNone:
            break;
    }
    return nullptr;
}

const char* ToString(UnaryOp op) {
    switch (op) {
        case UnaryOp::kAddressOf:
            return "&";
        case UnaryOp::kComplement:
            return "~";
        case UnaryOp::kIndirection:
            return "*";
        case UnaryOp::kNegation:
            return "-";
        case UnaryOp::kNot:
            return "!";
    }
    // Reached by a value that matches no enumerator, such as static_cast<UnaryOp>(99).
    return nullptr;
}

}  // namespace vesk::ast
