#include "vesk/transform/remove_unreachable_statements.h"

#include <utility>

#include "vesk/ast/statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"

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
    for (const ast::Node* node : src->ASTNodes().Objects()) {
        auto* stmt = src->Sem().Get<sem::Statement>(node);
        if (stmt == nullptr || stmt->IsReachable()) {
            continue;
        }
        if (auto* decl = stmt->Declaration()->As<ast::Statement>()) {
            RemoveStatement(ctx, decl);
            removed = true;
        }
    }
    if (!removed) {
        return std::nullopt;
    }
    ctx.Clone();
    return Program(std::move(b));
}

}  // namespace vesk::transform
