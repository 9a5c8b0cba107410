/*
 * Builds and clones the node of a `for` loop, in which the body is required and the three header
 * parts may be null. The constructor stores its children first and checks them afterwards, and
 * Clone ends in that constructor too, so a copy goes through the same checks.
 */
#include "vesk/ast/for_loop_statement.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::ForLoopStatement);

namespace vesk::ast {

ForLoopStatement::ForLoopStatement(ProgramID pid,
                                   NodeID nid,
                                   const Source& src,
                                   const Statement* init,
                                   const Expression* cond,
                                   const Statement* cont,
                                   const BlockStatement* b,
                                   utils::VectorRef<const Attribute*> attrs)
    : Base(pid, nid, src),
      initializer(init),
      condition(cond),
      continuing(cont),
      body(b),
      attributes(std::move(attrs)) {
    VESK_NODE_ASSERT(body);
    // A null part passes the program ID checks, so `for (;;) {}` with its three null parts reports
    // nothing here; a child that belongs to another program is reported.
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, initializer, program_id);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, condition, program_id);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, continuing, program_id);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, body, program_id);
    for (auto* attr : attributes) {
        VESK_NODE_ASSERT(attr);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id);
    }
}

ForLoopStatement::~ForLoopStatement() = default;

const ForLoopStatement* ForLoopStatement::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* initializer_copy = ctx.Clone(initializer);
    // Each clone is its own statement because C++ leaves the evaluation order of call arguments
    // unspecified; inside the Create call, the node ids of the copies could differ between
    // compilers.
    auto* condition_copy = ctx.Clone(condition);
    auto* continuing_copy = ctx.Clone(continuing);
    auto* body_copy = ctx.Clone(body);
    auto attributes_copy = ctx.Clone(attributes);
    return ctx.dst->Create<ForLoopStatement>(source, initializer_copy, condition_copy,
                                             continuing_copy, body_copy,
                                             std::move(attributes_copy));
}

}  // namespace vesk::ast
