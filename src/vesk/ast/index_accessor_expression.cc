/*
 * Implements the `object[index]` node. The object is passed to the accessor base class, which
 * holds it, while this class adds the index; Clone copies both and builds the new node from the
 * copies.
 */
#include "vesk/ast/index_accessor_expression.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::IndexAccessorExpression);

namespace vesk::ast {

IndexAccessorExpression::IndexAccessorExpression(ProgramID pid,
                                                 NodeID nid,
                                                 const Source& src,
                                                 const Expression* obj,
                                                 const Expression* idx)
    : Base(pid, nid, src, obj), index(idx) {
    // Only the index is checked in this body, since the object has already gone to the base
    // constructor.
    VESK_NODE_ASSERT(idx);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, idx, program_id);
}

IndexAccessorExpression::~IndexAccessorExpression() = default;

const IndexAccessorExpression* IndexAccessorExpression::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* object_copy = ctx.Clone(object);
    // For `a[i]` the copy of `a` is requested before that of `i`.
    auto* index_copy = ctx.Clone(index);
    return ctx.dst->Create<IndexAccessorExpression>(source, object_copy, index_copy);
}

}  // namespace vesk::ast
