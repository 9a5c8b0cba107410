/*
 * Implements an attribute node that keeps its offset as an unevaluated expression. Clone() copies
 * that expression through the context first, since the new node must point at the copy and not at
 * a node of the program being cloned.
 */
#include "vesk/ast/struct_member_offset_attribute.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::StructMemberOffsetAttribute);

namespace vesk::ast {

StructMemberOffsetAttribute::StructMemberOffsetAttribute(ProgramID pid,
                                                         NodeID nid,
                                                         const Source& src,
                                                         const Expression* e)
    : Base(pid, nid, src), expr(e) {}

StructMemberOffsetAttribute::~StructMemberOffsetAttribute() = default;

const StructMemberOffsetAttribute* StructMemberOffsetAttribute::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->Create<StructMemberOffsetAttribute>(source, expr_copy);
}

std::string StructMemberOffsetAttribute::Name() const {
    // The bare word, without the @ that precedes an attribute in source text.
    return "offset";
}

}  // namespace vesk::ast
