/*
 * Builds and clones `while` loops. The constructor checks the condition, the body and each
 * attribute, while Clone() copies them in that same order before creating the new loop.
 */
#include "vesk/ast/while_statement.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::WhileStatement);

namespace vesk::ast {

WhileStatement::WhileStatement(ProgramID pid,
                               NodeID nid,
                               const Source& src,
                               const Expression* cond,
                               const BlockStatement* b,
                               utils::VectorRef<const Attribute*> attrs)
    : Base(pid, nid, src), condition(cond), body(b), attributes(std::move(attrs)) {
    // Condition and body are both required, and the checks below tie them to the program that owns
    // the loop.
    VESK_NODE_ASSERT(cond);
    VESK_NODE_ASSERT(body);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, condition, program_id);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, body, program_id);
    // An empty attribute list is valid, but a null entry in it is reported.
    for (auto* attr : attributes) {
        VESK_NODE_ASSERT(attr);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id);
    }
}

WhileStatement::~WhileStatement() = default;

const WhileStatement* WhileStatement::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* condition_copy = ctx.Clone(condition);
    // Separate statements fix the order of the node ids: condition, body, attributes, then the
    // loop. As arguments of one call, the clones could run in any order.
    auto* body_copy = ctx.Clone(body);
    auto attributes_copy = ctx.Clone(attributes);
    // The attribute list is a local copy that is not used again, so it can be moved into the new
    // node.
    return ctx.dst->Create<WhileStatement>(source, condition_copy, body_copy,
                                           std::move(attributes_copy));
}

}  // namespace vesk::ast
