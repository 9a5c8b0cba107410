// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/statement_builder.h"

#include <utility>
#include <vector>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/program_builder.h"
#include "vesk/utils/ice.h"

// Gathers the statements of structured control flow and turns them into AST statements once their
// parts are known. A frame collects finished statements and the placeholders it owns; when it is
// finalized, each placeholder builds its real statement and the completed list goes to the frame's
// handler. Handlers fill the fields that Build() of an enclosing placeholder reads, so inner
// frames must be finalized before outer ones. Loop placeholders also share a set of built loops
// that return, which lets an outer loop learn about a nested return without searching the nested
// loop again.
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::StatementBuilder);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::IfStatementBuilder);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::SwitchStatementBuilder);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::LoopStatementBuilder);

namespace vesk::reader::spirv {

StatementBuilder::StatementBuilder() : Base(ProgramID(), ast::NodeID{0}, Source{}) {}

StatementBuilder::~StatementBuilder() = default;

const ast::Statement* StatementBuilder::Clone(CloneContext&) const {
    return nullptr;
}

IfStatementBuilder::IfStatementBuilder(const ast::Expression* c) : cond(c) {}

IfStatementBuilder::~IfStatementBuilder() = default;

const ast::Statement* IfStatementBuilder::Build(ProgramBuilder* builder) const {
    // A body that was never set counts as empty. The null result makes Finalize() drop the
    // placeholder from its list; without the flag an empty `if` is still built.
    if (omit_when_empty && else_stmt == nullptr && (body == nullptr || body->Empty())) {
        return nullptr;
    }
    return builder->create<ast::IfStatement>(Source{}, cond, body, else_stmt, utils::Empty);
}

SwitchStatementBuilder::SwitchStatementBuilder(const ast::Expression* cond) : condition(cond) {}

SwitchStatementBuilder::~SwitchStatementBuilder() = default;

const ast::Statement* SwitchStatementBuilder::Build(ProgramBuilder* builder) const {
    // The cases were added last to first; the statement lists them in block order.
    utils::Vector<const ast::CaseStatement*, 4> reversed;
    // The index is unsigned, so `i` stays one above the element read: three cases give i = 3, 2, 1
    // and read 2, 1, 0, and an empty list never enters the loop.
    for (size_t i = cases.Length(); i > 0; i--) {
        reversed.Push(cases[i - 1]);
    }
    return builder->create<ast::SwitchStatement>(Source{}, condition, std::move(reversed),
                                                 utils::Empty, utils::Empty);
}

LoopStatementBuilder::LoopStatementBuilder(std::unordered_set<const ast::Statement*>* returning)
    : returning_loops(returning) {}

LoopStatementBuilder::~LoopStatementBuilder() = default;

const ast::Statement* LoopStatementBuilder::Build(ProgramBuilder* builder) const {
    // Look for the loop's exits: a `break` or `break if` of its own (not one of a switch or a
    // loop inside it), or a `return` anywhere in it. A loop built before, inside this one, is
    // not entered again: the set tells whether it returns. So every statement is looked at
    // once, by the loop nearest around it.
    bool breaks = false;
    bool returns = false;
    // A statement to look at, and whether a `break` in it leaves a switch or a loop inside
    std::vector<std::pair<const ast::Statement*, bool>> pending;
    // The continuing block is searched as well, because a `break if` there is an exit too. Either
    // block may be null.
    for (const ast::BlockStatement* block : {body, continuing}) {
        if (block != nullptr) {
            pending.emplace_back(block, false);
        }
    }
    // The blocks must hold real statements by now: a placeholder matches none of the branches
    // below, so an exit inside it would go unseen. The order of the visits does not matter, since
    // they only ever turn the two flags on.
    while (!pending.empty()) {
        const auto [stmt, inner] = pending.back();
        pending.pop_back();
        if (stmt->Is<ast::ReturnStatement>()) {
            returns = true;
        } else if (stmt->IsAnyOf<ast::BreakStatement, ast::BreakIfStatement>()) {
            breaks = breaks || !inner;
        } else if (const auto* block = stmt->As<ast::BlockStatement>()) {
            for (const ast::Statement* s : block->statements) {
                pending.emplace_back(s, inner);
            }
        } else if (const auto* if_stmt = stmt->As<ast::IfStatement>()) {
            // An `if` is not something `break` can leave, so both branches keep the flag of the
            // code around them.
            pending.emplace_back(if_stmt->body, inner);
            if (if_stmt->else_statement != nullptr) {
                pending.emplace_back(if_stmt->else_statement, inner);
            }
        } else if (const auto* switch_stmt = stmt->As<ast::SwitchStatement>()) {
            for (const ast::CaseStatement* c : switch_stmt->body) {
                // The flag stays true for everything nested in the clause, so a `break` in an `if`
                // in a case is not taken for an exit of the loop, while a `return` there still is.
                pending.emplace_back(c->body, true);
            }
        } else if (stmt->Is<ast::LoopStatement>()) {
            // This relies on the nested loop having been built with the same set. With a null set,
            // a return in a nested loop is not noticed.
            returns = returns || (returning_loops != nullptr && returning_loops->count(stmt) != 0);
        }
    }
    const ast::BlockStatement* loop_body = body;
    if (!breaks && !returns) {
        utils::Vector<const ast::Statement*, 8> statements;
        // The never-taken exit goes into a new block ahead of the old statements, so the gathered
        // body is left unchanged. A null body yields a block with the exit alone.
        statements.Push(builder->create<ast::IfStatement>(
            Source{}, builder->create<ast::BoolLiteralExpression>(Source{}, false),
            builder->create<ast::BlockStatement>(
                Source{},
                utils::Vector<const ast::Statement*, 1>{
                    builder->create<ast::BreakStatement>(Source{})},
                utils::Empty),
            nullptr, utils::Empty));
        if (body != nullptr) {
            for (const ast::Statement* s : body->statements) {
                statements.Push(s);
            }
        }
        loop_body =
            builder->create<ast::BlockStatement>(Source{}, std::move(statements), utils::Empty);
    }
    const ast::Statement* loop =
        builder->create<ast::LoopStatement>(Source{}, loop_body, continuing, utils::Empty);
    // The key is the built loop, the same pointer that the search of an enclosing loop meets. A
    // loop that returns only through a nested one is added too, which carries the fact outward
    // through any depth.
    if (returns && returning_loops != nullptr) {
        returning_loops->insert(loop);
    }
    return loop;
}

StatementFrame::StatementFrame(const Construct* construct,
                               uint32_t end_id,
                               CompletionHandler handler)
    : construct_(construct), end_id_(end_id), completion_handler_(std::move(handler)) {}

// The list holds plain pointers to the placeholders, so the owning vector must move along with it.
// The placeholders themselves stay at the same addresses.
StatementFrame::StatementFrame(StatementFrame&& other)
    : construct_(other.construct_),
      end_id_(other.end_id_),
      completion_handler_(std::move(other.completion_handler_)),
      statements_(std::move(other.statements_)),
      builders_(std::move(other.builders_)),
      finalized_(other.finalized_),
      kill_role_(other.kill_role_),
      clause_begin_pos_(other.clause_begin_pos_),
      kill_exit_pending_(other.kill_exit_pending_) {}

StatementFrame::~StatementFrame() = default;

void StatementFrame::Add(const ast::Statement* statement) {
    VESK_ASSERT(Reader, !finalized_);
    statements_.Push(statement);
}

void StatementFrame::AddBuilder(std::unique_ptr<StatementBuilder> builder) {
    // The pointer is taken before ownership moves, as `builder` is null afterwards.
    Add(builder.get());
    builders_.push_back(std::move(builder));
}

void StatementFrame::Finalize(ProgramBuilder* builder) {
    VESK_ASSERT(Reader, !finalized_);
    size_t kept = 0;
    // The list is compacted in place; `kept` never passes `i`, so no unread entry is overwritten.
    // For [a, p, b] where p builds null, the result is [a, b] and `kept` ends at 2.
    for (size_t i = 0; i < statements_.Length(); i++) {
        const ast::Statement* statement = statements_[i];
        if (auto* sb = statement->As<StatementBuilder>()) {
            statement = sb->Build(builder);
        }
        if (statement != nullptr) {
            statements_[kept++] = statement;
        }
    }
    statements_.Resize(kept);
    if (completion_handler_) {
        // The handler sees the frame's own list by reference and has to copy what it needs beyond
        // the frame's life.
        completion_handler_(statements_);
    }
    finalized_ = true;
}

}  // namespace vesk::reader::spirv
