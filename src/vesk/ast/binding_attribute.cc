/*
 * Holds the number expression of a @binding attribute and copies the node, expression first, into
 * another program.
 */
#include "vesk/ast/binding_attribute.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::BindingAttribute);

namespace vesk::ast {

BindingAttribute::BindingAttribute(ProgramID pid,
                                   NodeID nid,
                                   const Source& src,
                                   const Expression* e)
    : Base(pid, nid, src), expr(e) {}

BindingAttribute::~BindingAttribute() = default;

const BindingAttribute* BindingAttribute::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* expr_copy = ctx.Clone(expr);
    // Create is given only the source and the copied expression. The builder supplies the program
    // id and node id, so the copy belongs to ctx.dst.
    return ctx.dst->Create<BindingAttribute>(source, expr_copy);
}

std::string BindingAttribute::Name() const {
    return "binding";
}

}  // namespace vesk::ast
