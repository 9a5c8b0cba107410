/*
 * Builds and copies the attribute node, which holds up to three size expressions that Clone
 * duplicates through the clone context before creating the new node in the destination program.
 */
#include "vesk/ast/workgroup_attribute.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::WorkgroupAttribute);

namespace vesk::ast {

WorkgroupAttribute::WorkgroupAttribute(ProgramID pid,
                                       NodeID nid,
                                       const Source& src,
                                       const Expression* x,
                                       const Expression* y,
                                       const Expression* z)
    : Base(pid, nid, src), x(x), y(y), z(z) {}

WorkgroupAttribute::~WorkgroupAttribute() = default;

const WorkgroupAttribute* WorkgroupAttribute::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* x_copy = ctx.Clone(x);
    auto* y_copy = ctx.Clone(y);
    auto* z_copy = ctx.Clone(z);
    // The ids that the constructor takes are not passed here, because the destination builder
    // supplies them.
    return ctx.dst->Create<WorkgroupAttribute>(source, x_copy, y_copy, z_copy);
}

std::string WorkgroupAttribute::Name() const {
    return "workgroup_size";
}

}  // namespace vesk::ast
