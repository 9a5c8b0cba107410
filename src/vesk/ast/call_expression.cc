/*
 * Builds and clones a call node: one target identifier plus a list of arguments that may be empty.
 */
#include "vesk/ast/call_expression.h"

#include <utility>

#include "vesk/ast/identifier_expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::CallExpression);

namespace vesk::ast {

CallExpression::CallExpression(ProgramID pid,
                               NodeID nid,
                               const Source& src,
                               const IdentifierExpression* target,
                               utils::VectorRef<const Expression*> arguments)
    : Base(pid, nid, src), target(target), args(std::move(arguments)) {
    // In this body target is the parameter, which hides the member of the same name; both hold the
    // same pointer.
    VESK_NODE_ASSERT(target);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, target, program_id);
    // Reads args, because arguments was moved from in the initializer list.
    for (auto* arg : args) {
        VESK_NODE_ASSERT(arg);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, arg, program_id);
    }
}

CallExpression::~CallExpression() = default;

const CallExpression* CallExpression::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto args_copy = ctx.Clone(args);
    // Cloned after the arguments, although Create takes it first, so the target's copy gets a
    // larger node id than the arguments' copies.
    auto* target_copy = ctx.Clone(target);
    return ctx.dst->Create<CallExpression>(source, target_copy, std::move(args_copy));
}

}  // namespace vesk::ast
