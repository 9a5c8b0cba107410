#ifndef SRC_VESK_AST_OPERATOR_TEXT_H_
#define SRC_VESK_AST_OPERATOR_TEXT_H_

#include "vesk/ast/binary_op.h"
#include "vesk/ast/unary_op.h"

namespace vesk::ast {

/// @returns the WGSL token of the operator ("+", "<<", "&&", ...), or null for kNone and any
/// value outside the enumeration. The WGSL parser's messages, the WGSL and HLSL writers and the
/// resolver's overload messages all spell operators this way.
const char* ToString(BinaryOp op);

/// @returns the WGSL token of the operator ("&", "~", "*", "-", "!"), or null for any value outside
/// the enumeration. (The stream operator of unary_op.h writes the operator's name instead.)
const char* ToString(UnaryOp op);

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_OPERATOR_TEXT_H_
