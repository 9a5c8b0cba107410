/*
 * Wraps a variable declaration as a statement and clones both together.
 */
#include "vesk/ast/variable_decl_statement.h"

#include "vesk/ast/variable.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::VariableDeclStatement);

namespace vesk::ast {

VariableDeclStatement::VariableDeclStatement(ProgramID pid,
                                             NodeID nid,
                                             const Source& src,
                                             const Variable* var)
    : Base(pid, nid, src), variable(var) {
    // The variable is required, and it must come from the program that owns the statement.
    VESK_NODE_ASSERT(variable);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, variable, program_id);
}

VariableDeclStatement::~VariableDeclStatement() = default;

const VariableDeclStatement* VariableDeclStatement::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* variable_copy = ctx.Clone(variable);
    // The new statement lives in the destination builder and points to the cloned variable, so the
    // copy keeps no link to the source tree's declaration.
    return ctx.dst->Create<VariableDeclStatement>(source, variable_copy);
}

}  // namespace vesk::ast
