/*
 * Implements the return statement node, where a null value means a plain `return;`. Both
 * constructors can produce that state, so Clone uses the one with a value in either case.
 */
#include "vesk/ast/return_statement.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::ReturnStatement);

namespace vesk::ast {

ReturnStatement::ReturnStatement(ProgramID pid, NodeID nid, const Source& src)
    : Base(pid, nid, src), value(nullptr) {}

ReturnStatement::ReturnStatement(ProgramID pid,
                                 NodeID nid,
                                 const Source& src,
                                 const Expression* val)
    : Base(pid, nid, src), value(val) {
    // Reports a value that belongs to another program than this node. Null has to pass, since
    // Clone hands over null for a plain return.
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, value, program_id);
}

ReturnStatement::~ReturnStatement() = default;

const ReturnStatement* ReturnStatement::Clone(CloneContext& ctx) const {
    // The value first, so that it takes a smaller node id than this node.
    auto* value_copy = ctx.Clone(value);
    return ctx.dst->Create<ReturnStatement>(source, value_copy);
}

}  // namespace vesk::ast
