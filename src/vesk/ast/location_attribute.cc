/*
 * Implements the `@location` attribute node, whose argument is kept as an expression.
 */
#include "vesk/ast/location_attribute.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::LocationAttribute);

namespace vesk::ast {

LocationAttribute::LocationAttribute(ProgramID pid,
                                     NodeID nid,
                                     const Source& src,
                                     const Expression* e)
    : Base(pid, nid, src), expr(e) {}

LocationAttribute::~LocationAttribute() = default;

// The argument is copied as an expression tree and is not evaluated here, so the clone holds the
// same form as the original, whether a plain number or a longer expression.
const LocationAttribute* LocationAttribute::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->Create<LocationAttribute>(source, expr_copy);
}

std::string LocationAttribute::Name() const {
    return "location";
}

}  // namespace vesk::ast
