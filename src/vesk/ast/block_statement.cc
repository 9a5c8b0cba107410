/*
 * Builds and clones a block node, checking each statement and attribute as the node is made.
 */
#include "vesk/ast/block_statement.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::BlockStatement);

namespace vesk::ast {

BlockStatement::BlockStatement(ProgramID pid,
                               NodeID nid,
                               const Source& src,
                               utils::VectorRef<const Statement*> stmts,
                               utils::VectorRef<const Attribute*> attrs)
    : Base(pid, nid, src), statements(std::move(stmts)), attributes(std::move(attrs)) {
    // Walks the member, since stmts has already been moved from. An empty block is accepted: the
    // loop simply does not run.
    for (auto* stmt : statements) {
        VESK_NODE_ASSERT(stmt);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, stmt, program_id);
    }
    for (auto* attr : attributes) {
        VESK_NODE_ASSERT(attr);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id);
    }
}

// Runs only when HoldsResources() is true, and then frees the lists. A fifth statement is enough
// for that, and so is a single attribute, as attributes has no room inside the node.
BlockStatement::~BlockStatement() = default;

const BlockStatement* BlockStatement::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto statements_copy = ctx.Clone(statements);
    auto attributes_copy = ctx.Clone(attributes);
    return ctx.dst->Create<BlockStatement>(source, std::move(statements_copy),
                                           std::move(attributes_copy));
}

}  // namespace vesk::ast
