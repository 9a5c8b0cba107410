#include "vesk/ast/group_attribute.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::GroupAttribute);

namespace vesk::ast {

GroupAttribute::GroupAttribute(ProgramID pid, NodeID nid, const Source& src, const Expression* e)
    : Base(pid, nid, src), expr(e) {}

GroupAttribute::~GroupAttribute() = default;

const GroupAttribute* GroupAttribute::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->Create<GroupAttribute>(source, expr_copy);
}

std::string GroupAttribute::Name() const {
    return "group";
}

}  // namespace vesk::ast
