/*
 * Implements an attribute node that refers to its size by expression pointer, leaving the value
 * unevaluated. Clone() goes through the context for the expression, then builds the attribute
 * around the result.
 */
#include "vesk/ast/struct_member_size_attribute.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::StructMemberSizeAttribute);

namespace vesk::ast {

StructMemberSizeAttribute::StructMemberSizeAttribute(ProgramID pid,
                                                     NodeID nid,
                                                     const Source& src,
                                                     const Expression* e)
    : Base(pid, nid, src), expr(e) {}

StructMemberSizeAttribute::~StructMemberSizeAttribute() = default;

const StructMemberSizeAttribute* StructMemberSizeAttribute::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* expr_copy = ctx.Clone(expr);
    // Passing the original expr here instead would leave the new tree pointing into the old one.
    return ctx.dst->Create<StructMemberSizeAttribute>(source, expr_copy);
}

std::string StructMemberSizeAttribute::Name() const {
    return "size";
}

}  // namespace vesk::ast
