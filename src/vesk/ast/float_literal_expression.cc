/*
 * Implements a literal node that keeps its number and its suffix apart, copies both unchanged when
 * cloned, and can print the suffix by itself.
 */
#include "vesk/ast/float_literal_expression.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/utils/string_stream.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::FloatLiteralExpression);

namespace vesk::ast {

FloatLiteralExpression::FloatLiteralExpression(ProgramID pid,
                                               NodeID nid,
                                               const Source& src,
                                               double val,
                                               Suffix suf)
    : Base(pid, nid, src), value(val), suffix(suf) {}

FloatLiteralExpression::~FloatLiteralExpression() = default;

const FloatLiteralExpression* FloatLiteralExpression::Clone(CloneContext& ctx) const {
    return ctx.dst->Create<FloatLiteralExpression>(source, value, suffix);
}

utils::StringStream& operator<<(utils::StringStream& out, FloatLiteralExpression::Suffix suffix) {
    switch (suffix) {
        case FloatLiteralExpression::Suffix::kF:
            return out << "f";
        case FloatLiteralExpression::Suffix::kH:
            return out << "h";
        // kNone ends up here: nothing is written, yet the stream is still returned so that
        // chaining goes on. Streaming a suffix and then ";" gives "h;" for kH and ";" for kNone.
        default:
            return out;
    }
}

}  // namespace vesk::ast
