/*
 * Writes the readable name of a unary operator to a text stream.
 */
#include "vesk/ast/unary_op.h"

#include "vesk/utils/string_stream.h"

namespace vesk::ast {

utils::StringStream& operator<<(utils::StringStream& out, UnaryOp op) {
    switch (op) {
        case UnaryOp::kAddressOf:
            return out << "address-of";
        case UnaryOp::kComplement:
            return out << "complement";
        case UnaryOp::kIndirection:
            return out << "indirection";
        case UnaryOp::kNegation:
            return out << "negation";
        case UnaryOp::kNot:
            return out << "not";
    }
    // Reached for values outside the enumeration. Without a default label, compilers can warn
    // about an enumerator that has no case.
    return out;
}

}  // namespace vesk::ast
