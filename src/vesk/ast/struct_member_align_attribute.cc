/*
 * Implements an attribute node whose value is an expression rather than a number, so the
 * constructor only stores the pointer and evaluates nothing. Clone() must therefore copy the
 * expression into the destination program before it creates the new attribute.
 */
#include "vesk/ast/struct_member_align_attribute.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::StructMemberAlignAttribute);

namespace vesk::ast {

StructMemberAlignAttribute::StructMemberAlignAttribute(ProgramID pid,
                                                       NodeID nid,
                                                       const Source& src,
                                                       const Expression* e)
    : Base(pid, nid, src), expr(e) {}

StructMemberAlignAttribute::~StructMemberAlignAttribute() = default;

const StructMemberAlignAttribute* StructMemberAlignAttribute::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* expr_copy = ctx.Clone(expr);
    // Create() is given only the source and the value; the program and node ids that lead the
    // constructor's parameters are supplied on the way.
    return ctx.dst->Create<StructMemberAlignAttribute>(source, expr_copy);
}

std::string StructMemberAlignAttribute::Name() const {
    return "align";
}

}  // namespace vesk::ast
