#include "vesk/ast/id_attribute.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::IdAttribute);

namespace vesk::ast {

IdAttribute::IdAttribute(ProgramID pid, NodeID nid, const Source& src, const Expression* e)
    : Base(pid, nid, src), expr(e) {}

IdAttribute::~IdAttribute() = default;

const IdAttribute* IdAttribute::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->Create<IdAttribute>(source, expr_copy);
}

std::string IdAttribute::Name() const {
    return "id";
}

}  // namespace vesk::ast
