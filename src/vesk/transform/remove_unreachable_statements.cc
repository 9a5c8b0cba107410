#include "vesk/transform/remove_unreachable_statements.h"

#include <utility>

#include "vesk/ast/statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/transform/node_walk.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::RemoveUnreachableStatements);

namespace vesk::transform {

RemoveUnreachableStatements::RemoveUnreachableStatements() = default;

RemoveUnreachableStatements::~RemoveUnreachableStatements() = default;

std::optional<Program> RemoveUnreachableStatements::Apply(const Program* src,
                                                          const DataMap&,
                                                          DataMap&) const {
    ProgramBuilder b;
    CloneContext ctx{&b, src, true};

    bool removed = false;
    ForEachNode<ast::Statement>(*src, [&](const ast::Statement* decl) {
        auto* stmt = src->Sem().Get(decl);
        if (stmt != nullptr && !stmt->IsReachable()) {
            RemoveStatement(ctx, decl);
            removed = true;
        }
    });
    if (!removed) {
        return std::nullopt;
    }
    ctx.Clone();
    return Program(std::move(b));
}

}  // namespace vesk::transform
