/*
 * Builds and clones the node for `object.member`. The constructor checks the member name and hands
 * the object to the base class; Clone goes back through Create, so a copy passes the same checks.
 */
#include "vesk/ast/member_accessor_expression.h"

#include "vesk/ast/templated_identifier.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::MemberAccessorExpression);

namespace vesk::ast {

MemberAccessorExpression::MemberAccessorExpression(ProgramID pid,
                                                   NodeID nid,
                                                   const Source& src,
                                                   const Expression* obj,
                                                   const Identifier* mem)
    : Base(pid, nid, src, obj), member(mem) {
    VESK_NODE_ASSERT(member);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, member, program_id);
    // VESK_NODE_ASSERT reports and carries on, so a null member gets this far and must not be
    // dereferenced.
    if (member) {
        VESK_NODE_ASSERT(!member->Is<TemplatedIdentifier>());
    }
}

MemberAccessorExpression::~MemberAccessorExpression() = default;

const MemberAccessorExpression* MemberAccessorExpression::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* object_copy = ctx.Clone(object);
    // Cloned in a statement of its own because C++ leaves the evaluation order of call arguments
    // open, which would leave the order of the ids open too.
    auto* member_copy = ctx.Clone(member);
    return ctx.dst->Create<MemberAccessorExpression>(source, object_copy, member_copy);
}

}  // namespace vesk::ast
