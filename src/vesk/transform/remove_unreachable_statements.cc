/*
 * Drops the statements that semantic analysis has marked as unreachable. Apply() gathers them
 * first, then registers their removal on a clone context and clones the program without them.
 * HasWork() puts the same question to the statements without building anything, so its answer
 * agrees with whether Apply() returns a program.
 */
#include "vesk/transform/remove_unreachable_statements.h"

#include <utility>

#include "vesk/ast/statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/transform/node_walk.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::RemoveUnreachableStatements);

namespace vesk::transform {

RemoveUnreachableStatements::RemoveUnreachableStatements() = default;

RemoveUnreachableStatements::~RemoveUnreachableStatements() = default;

bool RemoveUnreachableStatements::IsUnreachable(const Program& src, const ast::Statement* stmt) {
    // The inline lookup of the table: the scans ask this of every statement.
    auto* sem_stmt = src.Sem().Get<sem::Statement>(stmt);
    // A statement with no semantic node counts as reachable and is kept.
    return sem_stmt != nullptr && !sem_stmt->IsReachable();
}

std::optional<Program> RemoveUnreachableStatements::Apply(const Program* src,
                                                          const DataMap& inputs,
                                                          DataMap&) const {
    // Found before a builder is made: most programs have no unreachable statement.
    // SurveyCleanups() asks IsUnreachable() of the same statements.
    utils::Vector<const ast::Statement*, 8> unreachable;
    ForEachNode<ast::Statement>(*src, [&](const ast::Statement* decl) {
        if (IsUnreachable(*src, decl)) {
            unreachable.Push(decl);
        }
    });
    // The empty optional tells the caller that there is no new program.
    if (unreachable.IsEmpty()) {
        return std::nullopt;
    }
    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    // Removals must be registered before Clone(), which applies them as it copies the source.
    for (const ast::Statement* decl : unreachable) {
        RemoveStatement(ctx, decl);
    }
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

Transform::Work RemoveUnreachableStatements::HasWork(const Program* src, const DataMap&) const {
    return AnyNode<ast::Statement>(
               *src, [src](const ast::Statement* stmt) { return IsUnreachable(*src, stmt); })
               ? Work::kSome
               : Work::kNone;
}

Aspects RemoveUnreachableStatements::HasWorkReads() const {
    // Compound assignments are left out because the answer rests on reachability alone, which the
    // form of an assignment does not alter.
    return kAllAspects & ~kCompoundAssignments;
}

}  // namespace vesk::transform
