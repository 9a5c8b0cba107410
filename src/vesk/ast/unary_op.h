#ifndef SRC_VESK_AST_UNARY_OP_H_
#define SRC_VESK_AST_UNARY_OP_H_

#include <cstdint>

// Forward declarations
namespace vesk::utils {
class StringStream;
}  // namespace vesk::utils

namespace vesk::ast {

/// The operator of a unary expression.
enum class UnaryOp : uint32_t {
    kAddressOf = 0,  // &e
    kComplement,     // ~e
    kIndirection,    // *e
    kNegation,       // -e
    kNot,            // !e
};

/// Writes the name of the operator ("address-of", "complement", "indirection", "negation", "not")
/// into the stream; writes nothing for any other value.
/// @param out the stream to write to
/// @param op the operator
/// @returns out so calls can be chained
utils::StringStream& operator<<(utils::StringStream& out, UnaryOp op);

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_UNARY_OP_H_
