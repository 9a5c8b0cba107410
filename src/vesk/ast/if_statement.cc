/*
 * Implements the `if` node: a condition, a body, an optional else part and a list of attributes.
 * The constructor checks which children are present and that they belong to this program; Clone
 * copies the children in field order and passes the copies to the same constructor.
 */
#include "vesk/ast/if_statement.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::IfStatement);

namespace vesk::ast {

IfStatement::IfStatement(ProgramID pid,
                         NodeID nid,
                         const Source& src,
                         const Expression* cond,
                         const BlockStatement* b,
                         const Statement* else_stmt,
                         utils::VectorRef<const Attribute*> attrs)
    : Base(pid, nid, src),
      condition(cond),
      body(b),
      else_statement(else_stmt),
      attributes(std::move(attrs)) {
    VESK_NODE_ASSERT(condition);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, condition, program_id);
    VESK_NODE_ASSERT(body);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, body, program_id);
    if (else_statement) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, else_statement, program_id);
        // An `else if` is a nested node: for `if (a) {} else if (b) {} else {}` the outer
        // else_statement is the inner IfStatement, whose own else_statement is the last block. The
        // inner parentheses stop the preprocessor from splitting the macro argument at the
        // template comma.
        VESK_NODE_ASSERT((else_statement->IsAnyOf<IfStatement, BlockStatement>()));
    }
    for (auto* attr : attributes) {
        VESK_NODE_ASSERT(attr);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id);
    }
}

IfStatement::~IfStatement() = default;

const IfStatement* IfStatement::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* condition_copy = ctx.Clone(condition);
    auto* body_copy = ctx.Clone(body);
    auto* else_statement_copy = ctx.Clone(else_statement);
    auto attributes_copy = ctx.Clone(attributes);
    return ctx.dst->Create<IfStatement>(source, condition_copy, body_copy, else_statement_copy,
                                        std::move(attributes_copy));
}

}  // namespace vesk::ast
