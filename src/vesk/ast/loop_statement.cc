/*
 * Implements the `loop` node: a body, an optional continuing block and a list of attributes. The
 * constructor checks the parts against this program, and Clone copies them in field order before
 * creating the new node.
 */
#include "vesk/ast/loop_statement.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/block_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::LoopStatement);

namespace vesk::ast {

LoopStatement::LoopStatement(ProgramID pid,
                             NodeID nid,
                             const Source& src,
                             const BlockStatement* b,
                             const BlockStatement* cont,
                             utils::VectorRef<const Attribute*> attrs)
    : Base(pid, nid, src), body(b), continuing(cont), attributes(std::move(attrs)) {
    VESK_NODE_ASSERT(body);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, body, program_id);
    // Unlike the body, continuing has no null assertion: a loop written without a continuing block
    // is valid, so code that reads the field must allow for null.
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, continuing, program_id);
    for (auto* attr : attributes) {
        VESK_NODE_ASSERT(attr);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id);
    }
}

LoopStatement::~LoopStatement() = default;

const LoopStatement* LoopStatement::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* body_copy = ctx.Clone(body);
    auto* continuing_copy = ctx.Clone(continuing);
    auto attributes_copy = ctx.Clone(attributes);
    // The copied attribute list is a local that is not used again, so it is moved into the new
    // node's constructor.
    return ctx.dst->Create<LoopStatement>(source, body_copy, continuing_copy,
                                          std::move(attributes_copy));
}

}  // namespace vesk::ast
