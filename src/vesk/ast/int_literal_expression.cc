/*
 * Implements the integer literal node, which keeps the number and its suffix as separate plain
 * values, along with the stream operator that prints a suffix.
 */
#include "vesk/ast/int_literal_expression.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/utils/string_stream.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::IntLiteralExpression);

namespace vesk::ast {

IntLiteralExpression::IntLiteralExpression(ProgramID pid,
                                           NodeID nid,
                                           const Source& src,
                                           int64_t val,
                                           Suffix suf)
    : Base(pid, nid, src), value(val), suffix(suf) {}

IntLiteralExpression::~IntLiteralExpression() = default;

const IntLiteralExpression* IntLiteralExpression::Clone(CloneContext& ctx) const {
    // There are no child nodes to copy first, so value and suffix go straight into the new node.
    return ctx.dst->Create<IntLiteralExpression>(source, value, suffix);
}

// Prints the suffix alone: for the literal `3u` it writes "u", and the caller has to write the 3.
utils::StringStream& operator<<(utils::StringStream& out, IntLiteralExpression::Suffix suffix) {
    switch (suffix) {
        case IntLiteralExpression::Suffix::kI:
            return out << "i";
        case IntLiteralExpression::Suffix::kU:
            return out << "u";
        default:
            return out;
    }
}

}  // namespace vesk::ast
