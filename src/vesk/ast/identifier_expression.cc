/*
 * Implements the expression node that wraps a single Identifier. The constructor checks the
 * identifier before the node can be used, and Clone copies that child into the destination
 * program, then creates a new node around the copy.
 */
#include "vesk/ast/identifier_expression.h"

#include "vesk/ast/identifier.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::IdentifierExpression);

namespace vesk::ast {

IdentifierExpression::IdentifierExpression(ProgramID pid,
                                           NodeID nid,
                                           const Source& src,
                                           const Identifier* ident)
    : Base(pid, nid, src), identifier(ident) {
    // An identifier is mandatory, so null is rejected here, ahead of the program id comparison
    // that uses the pointer.
    VESK_NODE_ASSERT(identifier != nullptr);
    VESK_ASSERT_PROGRAM_IDS_EQUAL(AST, identifier, program_id);
}

IdentifierExpression::~IdentifierExpression() = default;

const IdentifierExpression* IdentifierExpression::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* identifier_copy = ctx.Clone(identifier);
    return ctx.dst->Create<IdentifierExpression>(source, identifier_copy);
}

}  // namespace vesk::ast
