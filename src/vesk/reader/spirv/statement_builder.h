// Copyright 2026 The vesk Authors
//
// The function emitter's statement stack. Structured statements (if, switch, loop, flow guards)
// are opened at one block and closed at a later one, so their bodies are gathered in frames of
// a stack. A compound statement whose parts are still being gathered stands in its enclosing
// frame as a StatementBuilder placeholder, which is replaced by the real statement when that
// frame is finalized:
//
//     auto* if_builder = builder_of_top_frame(...);       // placeholder among its siblings
//     push frame(end = merge, handler: if_builder->body = Block(list));
//     ... statements of the body go to the new top frame ...
//     at the merge block: top.Finalize(); pop          // handler fills the placeholder
//     later: parent.Finalize()                          // the placeholder becomes the real if

#ifndef SRC_VESK_READER_SPIRV_STATEMENT_BUILDER_H_
#define SRC_VESK_READER_SPIRV_STATEMENT_BUILDER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "vesk/ast/statement.h"
#include "vesk/utils/vector.h"

namespace vesk {
class ProgramBuilder;
}  // namespace vesk
namespace vesk::ast {
class BlockStatement;
class CaseStatement;
class Expression;
}  // namespace vesk::ast

namespace vesk::reader::spirv {

struct Construct;

/// The statements of one body, in emission order
using StatementList = utils::Vector<const ast::Statement*, 8>;

/// Called once with the finished statement list of a frame; may be empty
using CompletionHandler = std::function<void(const StatementList&)>;

/// A placeholder for a compound statement whose parts are still being gathered. It is never
/// part of a finished program: Build() makes the real statement, which replaces the placeholder.
class StatementBuilder : public utils::Castable<StatementBuilder, ast::Statement> {
  public:
    /// Constructor: an invalid program id, node id 0 and no source
    StatementBuilder();
    /// Destructor
    ~StatementBuilder() override;

    /// @returns null: placeholders are replaced before any program is cloned
    const ast::Statement* Clone(CloneContext& ctx) const override;

    /// @param builder the builder that makes the statement
    /// @returns the real statement
    virtual const ast::Statement* Build(ProgramBuilder* builder) const = 0;
};

/// Placeholder of an `if` statement.
class IfStatementBuilder final : public utils::Castable<IfStatementBuilder, StatementBuilder> {
  public:
    /// Constructor
    /// @param c the condition
    explicit IfStatementBuilder(const ast::Expression* c);
    /// Destructor
    ~IfStatementBuilder() override;

    /// @param builder the builder that makes the statement
    /// @returns the if statement
    const ast::Statement* Build(ProgramBuilder* builder) const override;

    /// The condition
    const ast::Expression* const cond;
    /// The body, set when the then clause is finished
    const ast::BlockStatement* body = nullptr;
    /// The else statement, or null
    const ast::Statement* else_stmt = nullptr;
    /// Whether the statement is left out when its body is empty and it has no else
    bool omit_when_empty = false;
};

/// Placeholder of a `switch` statement. Cases are added from the last one to the first.
class SwitchStatementBuilder final
    : public utils::Castable<SwitchStatementBuilder, StatementBuilder> {
  public:
    /// Constructor
    /// @param cond the selector expression
    explicit SwitchStatementBuilder(const ast::Expression* cond);
    /// Destructor
    ~SwitchStatementBuilder() override;

    /// @param builder the builder that makes the statement
    /// @returns the switch statement, its cases in the reverse of the order they were added
    const ast::Statement* Build(ProgramBuilder* builder) const override;

    /// The selector expression
    const ast::Expression* const condition;
    /// The cases, last case first
    utils::Vector<const ast::CaseStatement*, 4> cases;
};

/// Placeholder of a `loop` statement.
class LoopStatementBuilder final : public utils::Castable<LoopStatementBuilder, StatementBuilder> {
  public:
    /// Constructor
    /// @param returning the loops built before this one that hold a `return`, shared by the
    /// loops of one function; this loop is added when it holds one. May be null.
    explicit LoopStatementBuilder(std::unordered_set<const ast::Statement*>* returning = nullptr);
    /// Destructor
    ~LoopStatementBuilder() override;

    /// A loop must have an exit in WGSL. A SPIR-V loop whose merge block nothing reaches has
    /// none, no `break` of its own nor `return`: its body then begins with
    /// `if (false) { break; }`, an exit that is never taken.
    /// @param builder the builder that makes the statement
    /// @returns the loop statement
    const ast::Statement* Build(ProgramBuilder* builder) const override;

    /// The loops that hold a `return`, or null
    std::unordered_set<const ast::Statement*>* const returning_loops;

    /// The body, set when the loop body is finished
    const ast::BlockStatement* body = nullptr;
    /// The continuing block, or null
    const ast::BlockStatement* continuing = nullptr;
};

/// The part a frame plays when a kill ends the invocation in a block inside it or after it
enum class KillRole : uint8_t {
    /// The statements that follow are skipped
    kPlain,
    /// A loop body, which `break` leaves
    kLoopBody,
    /// A continuing block, which only its `break if` leaves
    kContinuing,
    /// An else clause, reached only when it is taken
    kElseClause,
    /// A case clause, reached only when it is taken; `break` leaves its switch
    kCaseClause,
    /// The frame of a switch, which gathers no statements of its own, only its cases
    kSwitch,
};

/// One entry of the statement stack: the statements gathered for one body.
class StatementFrame {
  public:
    /// Constructor
    /// @param construct the construct whose statements the frame gathers
    /// @param end_id the block at which the frame is finished; 0 for the bottom frame
    /// @param handler called once with the finished list; may be empty
    StatementFrame(const Construct* construct, uint32_t end_id, CompletionHandler handler);
    /// Move constructor
    StatementFrame(StatementFrame&&);
    /// Destructor: destroys the builders the frame owns
    ~StatementFrame();

    StatementFrame(const StatementFrame&) = delete;
    StatementFrame& operator=(const StatementFrame&) = delete;
    StatementFrame& operator=(StatementFrame&&) = delete;

    /// Appends a statement. The frame must not be finalized.
    /// @param statement the statement
    void Add(const ast::Statement* statement);

    /// Takes ownership of a placeholder and appends it to the list.
    /// @param builder the placeholder
    void AddBuilder(std::unique_ptr<StatementBuilder> builder);

    /// Replaces every placeholder of the list by its statement, then runs the handler with the
    /// list. A frame is finalized once.
    /// @param builder the builder that makes the statements
    void Finalize(ProgramBuilder* builder);

    /// @returns the construct
    const Construct* GetConstruct() const { return construct_; }
    /// Sets the construct
    /// @param construct the construct
    void SetConstruct(const Construct* construct) { construct_ = construct; }
    /// @returns the end block id
    uint32_t GetEndId() const { return end_id_; }
    /// @returns the statements gathered so far
    const StatementList& GetStatements() const { return statements_; }
    /// @returns true once finalized
    bool IsFinalized() const { return finalized_; }

    /// @returns the frame's part in ending a killed invocation
    KillRole GetKillRole() const { return kill_role_; }
    /// @returns for a clause, the position of its first block in the block order
    uint32_t GetClauseBeginPos() const { return clause_begin_pos_; }
    /// Sets the frame's part in ending a killed invocation
    /// @param role the part
    /// @param clause_begin_pos for a clause, the position of its first block
    void SetKillRole(KillRole role, uint32_t clause_begin_pos) {
        kill_role_ = role;
        clause_begin_pos_ = clause_begin_pos;
    }
    /// @returns whether a kill inside a statement of the frame is still to be answered in the
    /// frame, once it is on top of the stack again
    bool IsKillExitPending() const { return kill_exit_pending_; }
    /// @param pending whether a kill is still to be answered in the frame
    void SetKillExitPending(bool pending) { kill_exit_pending_ = pending; }

  private:
    const Construct* construct_;
    uint32_t end_id_;
    CompletionHandler completion_handler_;
    StatementList statements_;
    std::vector<std::unique_ptr<StatementBuilder>> builders_;
    bool finalized_ = false;
    KillRole kill_role_ = KillRole::kPlain;
    uint32_t clause_begin_pos_ = 0;
    bool kill_exit_pending_ = false;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_STATEMENT_BUILDER_H_
