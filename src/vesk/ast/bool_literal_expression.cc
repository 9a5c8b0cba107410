/*
 * Builds and clones a literal node that holds a plain bool.
 */
#include "vesk/ast/bool_literal_expression.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::BoolLiteralExpression);

namespace vesk::ast {

BoolLiteralExpression::BoolLiteralExpression(ProgramID pid, NodeID nid, const Source& src, bool val)
    : Base(pid, nid, src), value(val) {}

BoolLiteralExpression::~BoolLiteralExpression() = default;

const BoolLiteralExpression* BoolLiteralExpression::Clone(CloneContext& ctx) const {
    // A literal has no child nodes, so nothing has to be cloned ahead of Create.
    return ctx.dst->Create<BoolLiteralExpression>(source, value);
}

}  // namespace vesk::ast
