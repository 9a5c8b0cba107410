#include "vesk/transform/remove_continue_in_switch.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/switch_statement.h"
#include "vesk/sem/while_statement.h"
#include "vesk/transform/node_walk.h"
#include "vesk/transform/utils/get_insertion_point.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::RemoveContinueInSwitch);

namespace vesk::transform {
namespace {

/// The working state of one Apply() call.
struct ContinueInSwitchState {
    /// The source program
    const Program* const src;
    /// The destination
    ProgramBuilder b;
    /// The clone context
    CloneContext ctx{&b, src, /* premap_symbols */ true};
    /// The flag of each switch that holds a rewritten continue
    std::unordered_map<const ast::SwitchStatement*, Symbol> switch_flags;

    explicit ContinueInSwitchState(const Program* program) : src(program) {}

    /// @returns the nearest statement, from `stmt` up through its parents, that a `continue` or
    /// `break` may target: a switch or a loop body, for-loop or while-loop; null when none
    static const sem::Statement* EnclosingSwitchOrLoop(const sem::Statement* stmt) {
        for (const sem::Statement* s = stmt; s != nullptr; s = s->Parent()) {
            if (s->IsAnyOf<sem::SwitchStatement, sem::LoopBlockStatement, sem::ForLoopStatement,
                           sem::WhileStatement>()) {
                return s;
            }
        }
        return nullptr;
    }

    /// @returns the flag of `sw`, declared before it and tested after it on first use
    Symbol FlagForSwitch(const ast::SwitchStatement* sw) {
        auto found = switch_flags.find(sw);
        if (found != switch_flags.end()) {
            return found->second;
        }
        const Symbol name = b.Symbols().New("vesk_continue");
        auto* init = b.create<ast::BoolLiteralExpression>(Source{}, false);
        auto* decl = b.Decl(b.Var(Source{}, name, b.ty.bool_(), init));

        const utils::InsertionPoint ip = utils::GetInsertionPoint(ctx, sw);
        if (ip.block != nullptr) {
            const auto& list = ip.block->Declaration()->statements;
            ctx.InsertBefore(list, ip.before, decl);
            vesk::utils::Vector<const ast::Statement*, 1> body{
                b.create<ast::ContinueStatement>(Source{})};
            auto* if_continue = b.create<ast::IfStatement>(
                Source{}, b.Expr(name), b.Block(std::move(body)), nullptr, vesk::utils::Empty);
            ctx.InsertAfter(list, ip.before, if_continue);
        }
        switch_flags.emplace(sw, name);
        return name;
    }

    /// A continue statement that leaves a switch, and that switch
    using ContinueInSwitch = std::pair<const ast::ContinueStatement*, const ast::SwitchStatement*>;

    /// @returns the continue statements of `program` that leave a switch, in node order. Found
    /// before a state (with its builder) is made: most programs have none.
    static std::vector<ContinueInSwitch> Find(const Program& program) {
        std::vector<ContinueInSwitch> found;
        if (!HasAnyExactly<ast::ContinueStatement>(program)) {
            return found;
        }
        ForEachExactly<ast::ContinueStatement>(program, [&](const ast::ContinueStatement* cont) {
            const sem::Statement* target = EnclosingSwitchOrLoop(program.Sem().Get(cont));
            if (auto* sw = target ? target->Declaration()->As<ast::SwitchStatement>() : nullptr) {
                found.emplace_back(cont, sw);
            }
        });
        return found;
    }

    /// @returns the program with each of `continues` (from Find()) rewritten
    Program RewriteContinues(const std::vector<ContinueInSwitch>& continues,
                             const DataMap& inputs) {
        for (const auto& [cont, sw] : continues) {
            const Symbol flag = FlagForSwitch(sw);
            auto* brk = b.create<ast::BreakStatement>(Source{});
            auto* assign = b.create<ast::AssignmentStatement>(
                Source{}, b.Expr(flag), b.create<ast::BoolLiteralExpression>(Source{}, true));
            vesk::utils::Vector<const ast::Statement*, 2> stmts{assign, brk};
            ctx.Replace(cont, b.Block(std::move(stmts)));
        }
        ctx.Clone();
        return Transform::ResolveOutput(std::move(b), inputs);
    }
};

}  // namespace

RemoveContinueInSwitch::RemoveContinueInSwitch() = default;

RemoveContinueInSwitch::~RemoveContinueInSwitch() = default;

std::optional<Program> RemoveContinueInSwitch::Apply(const Program* src,
                                                     const DataMap& inputs,
                                                     DataMap&) const {
    const auto continues = ContinueInSwitchState::Find(*src);
    if (continues.empty()) {
        return std::nullopt;
    }
    ContinueInSwitchState state(src);
    return state.RewriteContinues(continues, inputs);
}

}  // namespace vesk::transform
