/*
 * Finds the insertion point from the semantic parent of the statement, since only a block has a
 * statement list that can receive new ones. It reads the source program and changes nothing in the
 * clone.
 */
#include "vesk/transform/utils/get_insertion_point.h"

#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/utils/ice.h"

namespace vesk::transform::utils {

InsertionPoint GetInsertionPoint(CloneContext& ctx, const ast::Statement* stmt) {
    if (stmt == nullptr) {
        return {};
    }
    const sem::Statement* sem_stmt = ctx.src->Sem().Get(stmt);
    if (sem_stmt == nullptr) {
        return {};
    }
    // Null for a function's body, which matches neither case below and ends in the internal error.
    const sem::CompoundStatement* parent = sem_stmt->Parent();
    if (auto* block = As<sem::BlockStatement>(parent)) {
        return {block, stmt};
    }
    if (parent != nullptr && IsExactly<sem::ForLoopStatement>(parent)) {
        auto* for_loop = static_cast<const sem::ForLoopStatement*>(parent);
        const ast::ForLoopStatement* decl = for_loop->Declaration();
        // Compared by identity, which tells the initializer from the continuing statement, as both
        // have the loop as parent.
        if (decl->initializer == stmt) {
            // New statements go in front of the whole loop.
            return {for_loop->Block(), decl};
        }
        // The continuing statement: there is no place in front of it.
        return {};
    }
    // Reported to the destination program, and the empty point is still returned, so callers have
    // to check for null.
    VESK_INTERNAL_ERROR(Transform, ctx.dst->Diagnostics())
        << "expected parent of statement to be either a block or for loop";
    return {};
}

}  // namespace vesk::transform::utils
