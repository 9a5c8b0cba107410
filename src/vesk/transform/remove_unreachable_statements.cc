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

std::optional<Program> RemoveUnreachableStatements::Apply(const Program* src,
                                                          const DataMap&,
                                                          DataMap&) const {
    // Found before a builder is made: most programs have no unreachable statement.
    utils::Vector<const ast::Statement*, 8> unreachable;
    ForEachNode<ast::Statement>(*src, [&](const ast::Statement* decl) {
        auto* stmt = src->Sem().Get(decl);
        if (stmt != nullptr && !stmt->IsReachable()) {
            unreachable.Push(decl);
        }
    });
    if (unreachable.IsEmpty()) {
        return std::nullopt;
    }
    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    for (const ast::Statement* decl : unreachable) {
        RemoveStatement(ctx, decl);
    }
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b));
}

}  // namespace vesk::transform
