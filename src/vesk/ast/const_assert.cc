/*
 * Builds and copies the `const_assert` node. The constructor checks its condition, and Clone()
 * copies that condition before it creates the new node.
 */
#include "vesk/ast/const_assert.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::ConstAssert);

namespace vesk::ast {

ConstAssert::ConstAssert(ProgramID pid, NodeID nid, const Source& src, const Expression* cond)
    : Base(pid, nid, src), condition(cond) {
    VESK_NODE_ASSERT(cond);
    // The `_IF_VALID` form lets a null pointer pass, so a missing condition is reported once, by
    // the assert above.
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, cond, program_id);
}

ConstAssert::~ConstAssert() = default;

const ConstAssert* ConstAssert::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* condition_copy = ctx.Clone(condition);
    return ctx.dst->Create<ConstAssert>(source, condition_copy);
}

}  // namespace vesk::ast
