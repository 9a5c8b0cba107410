/*
 * Holds the expression that names a builtin value and clones it together with its attribute.
 */
#include "vesk/ast/builtin_attribute.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::BuiltinAttribute);

namespace vesk::ast {

BuiltinAttribute::BuiltinAttribute(ProgramID pid,
                                   NodeID nid,
                                   const Source& src,
                                   const Expression* b)
    : Base(pid, nid, src), builtin(b) {
    // Base has set program_id from pid. A child made for another program must be brought over with
    // CloneContext first, not linked in directly.
    VESK_ASSERT_PROGRAM_IDS_EQUAL(AST, b, program_id);
}

BuiltinAttribute::~BuiltinAttribute() = default;

const BuiltinAttribute* BuiltinAttribute::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* builtin_copy = ctx.Clone(builtin);
    return ctx.dst->Create<BuiltinAttribute>(source, builtin_copy);
}

std::string BuiltinAttribute::Name() const {
    // The bare word, without the @ that precedes it in source text.
    return "builtin";
}

}  // namespace vesk::ast
