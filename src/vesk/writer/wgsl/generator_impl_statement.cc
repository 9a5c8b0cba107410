// Copyright 2026 The vesk Authors
//
// Statements and variable declarations of the WGSL generator.

#include <string>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/let.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/override.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/wgsl/generator_impl.h"

namespace vesk::writer::wgsl {

namespace {

/// Counts one level of statement nesting while it lives.
class DepthScope {
  public:
    // Raises the counter at once, so a caller compares it with its limit before creating the
    // scope, not after.
    explicit DepthScope(uint32_t& depth) : depth_(depth) { depth_++; }
    // Runs on each way out of the enclosing scope, so the next sibling statement starts from the
    // same depth as the one before it.
    ~DepthScope() { depth_--; }

  private:
    // A reference, not a copy: the counter belongs to the caller and has to outlive the scope.
    uint32_t& depth_;
};

}  // namespace

// Picks the printer by the node's exact class and writes the statement to the current buffer.
// Nested bodies come back here through EmitStatements, so statement_depth_ follows the recursion.
// A statement that cannot be printed adds a writer error and gives no text, and the caller goes on
// with the next one, so one run can report several problems.
void GeneratorImpl::EmitStatement(const ast::Statement* stmt) {
    if (stmt == nullptr) {
        diagnostics_.AddError(diag::System::Writer, "unknown statement type: <null>");
        return;
    }
    // The test comes before the increment: statements at depths 0 to kMaxStatementDepth - 1 are
    // printed, and one nested deeper is dropped with all it contains. This bounds the native stack
    // used by the recursion.
    if (statement_depth_ >= kMaxStatementDepth) {
        diagnostics_.AddError(diag::System::Writer, "statements nested too deeply to print");
        return;
    }
    DepthScope depth(statement_depth_);

    // IsExactly does not accept a derived class, which is what makes the static_cast below it
    // match the node. A new statement class needs a branch of its own here, or it ends in the
    // final else.
    if (IsExactly<ast::AssignmentStatement>(stmt)) {
        EmitAssign(static_cast<const ast::AssignmentStatement*>(stmt));
    } else if (IsExactly<ast::BlockStatement>(stmt)) {
        EmitBlock(static_cast<const ast::BlockStatement*>(stmt));
    } else if (IsExactly<ast::BreakStatement>(stmt)) {
        EmitBreak();
    } else if (IsExactly<ast::BreakIfStatement>(stmt)) {
        EmitBreakIf(static_cast<const ast::BreakIfStatement*>(stmt));
    } else if (IsExactly<ast::CallStatement>(stmt)) {
        // A call is printed by the expression code, which adds no semicolon, so the line is opened
        // and ended here.
        auto out = Line();
        EmitCall(out, static_cast<const ast::CallStatement*>(stmt)->expr);
        out << ";";
    } else if (IsExactly<ast::CompoundAssignmentStatement>(stmt)) {
        EmitCompoundAssign(static_cast<const ast::CompoundAssignmentStatement*>(stmt));
    } else if (IsExactly<ast::ContinueStatement>(stmt)) {
        EmitContinue();
    } else if (IsExactly<ast::DiscardStatement>(stmt)) {
        EmitDiscard();
    } else if (IsExactly<ast::IfStatement>(stmt)) {
        EmitIf(static_cast<const ast::IfStatement*>(stmt));
    } else if (IsExactly<ast::IncrementDecrementStatement>(stmt)) {
        EmitIncrementDecrement(static_cast<const ast::IncrementDecrementStatement*>(stmt));
    } else if (IsExactly<ast::LoopStatement>(stmt)) {
        EmitLoop(static_cast<const ast::LoopStatement*>(stmt));
    } else if (IsExactly<ast::ForLoopStatement>(stmt)) {
        EmitForLoop(static_cast<const ast::ForLoopStatement*>(stmt));
    } else if (IsExactly<ast::WhileStatement>(stmt)) {
        EmitWhile(static_cast<const ast::WhileStatement*>(stmt));
    } else if (IsExactly<ast::ReturnStatement>(stmt)) {
        EmitReturn(static_cast<const ast::ReturnStatement*>(stmt));
    } else if (IsExactly<ast::ConstAssert>(stmt)) {
        EmitConstAssert(static_cast<const ast::ConstAssert*>(stmt));
    } else if (IsExactly<ast::SwitchStatement>(stmt)) {
        EmitSwitch(static_cast<const ast::SwitchStatement*>(stmt));
    } else if (IsExactly<ast::VariableDeclStatement>(stmt)) {
        // EmitVariable writes into a stream it is given and adds the semicolon itself, so this
        // branch just supplies the line.
        auto out = Line();
        EmitVariable(out, static_cast<const ast::VariableDeclStatement*>(stmt)->variable);
    } else {
        // Also reached by nodes that are statements by class but have no place in a statement
        // list, such as a CaseStatement outside its switch.
        diagnostics_.AddError(diag::System::Writer,
                              std::string("unknown statement type: ") + stmt->TypeInfo().name);
    }
}

void GeneratorImpl::EmitStatements(utils::VectorRef<const ast::Statement*> stmts) {
    for (const ast::Statement* stmt : stmts) {
        EmitStatement(stmt);
    }
}

// The indent lasts as long as the local object, so the closing brace that callers write afterwards
// is back at the level of the header.
void GeneratorImpl::EmitStatementsWithIndent(utils::VectorRef<const ast::Statement*> stmts) {
    ScopedIndent indent(this);
    EmitStatements(stmts);
}

// Continues a line the caller has begun, for example after "if (a) ", and leaves the closing brace
// to the caller. A null block gives a plain "{", which pairs with the empty list that StatementsOf
// returns for it.
void GeneratorImpl::EmitBlockHeader(utils::TextStream& out, const ast::BlockStatement* block) {
    if (block && !block->attributes.IsEmpty()) {
        EmitAttributes(out, block->attributes);
        out << " ";
    }
    out << "{";
}

namespace {

/// Writes `attrs` followed by " " when there are any.
template <typename GEN>
void EmitAttributesAndSpace(GEN& gen,
                            utils::TextStream& out,
                            utils::VectorRef<const ast::Attribute*> attrs) {
    if (!attrs.IsEmpty()) {
        gen.EmitAttributes(out, attrs);
        out << " ";
    }
}

/// @returns the statements of `block`, or none for a missing block
utils::VectorRef<const ast::Statement*> StatementsOf(const ast::BlockStatement* block) {
    if (block == nullptr) {
        return utils::Empty;
    }
    return block->statements;
}

}  // namespace

// The header stream sits in a scope of its own so that its line is finished before the statements
// of the body start theirs. The other printers with a body use the same pattern.
void GeneratorImpl::EmitBlock(const ast::BlockStatement* block) {
    {
        auto out = Line();
        EmitBlockHeader(out, block);
    }
    EmitStatementsWithIndent(block->statements);
    Line() << "}";
}

// Prints the if, then each else branch as a continuation of the same chain. Every branch header
// begins with the "}" that closes the branch before it, so a single brace at the end closes
// whichever branch came last.
void GeneratorImpl::EmitIf(const ast::IfStatement* stmt) {
    {
        auto out = Line();
        EmitAttributesAndSpace(*this, out, stmt->attributes);
        out << "if (";
        EmitExpression(out, stmt->condition);
        out << ") ";
        EmitBlockHeader(out, stmt->body);
    }
    EmitStatementsWithIndent(StatementsOf(stmt->body));

    // The else-if chain is walked in a loop: the nested if statements print as one chain.
    const ast::Statement* e = stmt->else_statement;
    // Staying in this loop means a long else-if chain uses neither native stack nor statement
    // depth per link; only the bodies recurse.
    while (e) {
        // The attributes of the nested if are left out, since WGSL has no place for them between
        // "else" and "if"; those of its body are written by EmitBlockHeader.
        if (IsExactly<ast::IfStatement>(e)) {
            auto* elseif = static_cast<const ast::IfStatement*>(e);
            {
                auto out = Line();
                out << "} else if (";
                EmitExpression(out, elseif->condition);
                out << ") ";
                EmitBlockHeader(out, elseif->body);
            }
            EmitStatementsWithIndent(StatementsOf(elseif->body));
            e = elseif->else_statement;
        } else if (auto* block = e->As<ast::BlockStatement>()) {
            {
                auto out = Line();
                out << "} else ";
                EmitBlockHeader(out, block);
            }
            // A plain else block ends the chain, as nothing can follow it.
            EmitStatementsWithIndent(block->statements);
            break;
        } else {
            // The error takes the place of the branch, and leaving the loop still reaches the
            // closing brace, so the text before it stays balanced.
            diagnostics_.AddError(diag::System::Writer,
                                  std::string("unknown statement type: ") + e->TypeInfo().name);
            break;
        }
    }
    Line() << "}";
}

// Attributes can stand in two places: those of the statement before "switch", those of the body
// between the condition and the brace.
void GeneratorImpl::EmitSwitch(const ast::SwitchStatement* stmt) {
    {
        auto out = Line();
        EmitAttributesAndSpace(*this, out, stmt->attributes);
        out << "switch(";
        EmitExpression(out, stmt->condition);
        out << ") ";
        EmitAttributesAndSpace(*this, out, stmt->body_attributes);
        out << "{";
    }
    {
        // Cases are printed directly by EmitCase and not through EmitStatement, which does not
        // know them; they sit one level inside the switch.
        ScopedIndent indent(this);
        for (const ast::CaseStatement* c : stmt->body) {
            EmitCase(c);
        }
    }
    Line() << "}";
}

// Prints one clause with all its selectors on a single line, for example "case 1i, 2i: {",
// followed by the body.
void GeneratorImpl::EmitCase(const ast::CaseStatement* stmt) {
    {
        auto out = Line();
        // A default selector standing alone uses the short form. Mixed with others it stays in the
        // list in its original position, so selectors 1 and default give "case 1, default: ".
        if (stmt->selectors.Length() == 1 && stmt->selectors[0]->IsDefault()) {
            out << "default: ";
        } else {
            out << "case ";
            bool first = true;
            for (const ast::CaseSelector* selector : stmt->selectors) {
                if (!first) {
                    out << ", ";
                }
                first = false;
                // A default selector is written as a keyword, as it has no expression to print.
                if (selector->IsDefault()) {
                    out << "default";
                } else {
                    EmitExpression(out, selector->expr);
                }
            }
            out << ": ";
        }
        EmitBlockHeader(out, stmt->body);
    }
    EmitStatementsWithIndent(StatementsOf(stmt->body));
    Line() << "}";
}

void GeneratorImpl::EmitLoop(const ast::LoopStatement* stmt) {
    {
        auto out = Line();
        EmitAttributesAndSpace(*this, out, stmt->attributes);
        out << "loop ";
        EmitBlockHeader(out, stmt->body);
    }
    {
        // The continuing block belongs inside the braces of the loop, after the body statements,
        // so both share this indent.
        ScopedIndent indent(this);
        EmitStatements(StatementsOf(stmt->body));
        // A missing and an empty continuing block print the same way, as nothing: "loop { break;
        // continuing { } }" comes back as a loop holding just the break.
        if (stmt->continuing && !stmt->continuing->Empty()) {
            // Writes an empty line to set the continuing block apart from the body.
            Line();
            {
                auto out = Line();
                out << "continuing ";
                EmitBlockHeader(out, stmt->continuing);
            }
            EmitStatementsWithIndent(stmt->continuing->statements);
            Line() << "}";
        }
    }
    Line() << "}";
}

void GeneratorImpl::EmitWhile(const ast::WhileStatement* stmt) {
    {
        auto out = Line();
        EmitAttributesAndSpace(*this, out, stmt->attributes);
        out << "while(";
        EmitExpression(out, stmt->condition);
        out << ") ";
        EmitBlockHeader(out, stmt->body);
    }
    EmitStatementsWithIndent(StatementsOf(stmt->body));
    Line() << "}";
}

void GeneratorImpl::EmitForLoop(const ast::ForLoopStatement* stmt) {
    // The initializer and continuing statements are written into buffers of their own and then
    // spliced into the header line.
    auto statement_text = [&](const ast::Statement* part) -> std::string {
        // Both header parts are optional; with no condition either, the header becomes "for(; ; )
        // {".
        if (part == nullptr) {
            return "";
        }
        TextBuffer buffer;
        // Line() writes to the current buffer, so swapping it diverts the output of EmitStatement.
        // The old buffer has to be put back before anything else is printed, and the indent fix-up
        // below reads it as well.
        TextBuffer* previous = CurrentBuffer();
        SetCurrentBuffer(&buffer);
        EmitStatement(part);
        SetCurrentBuffer(previous);

        // Nothing was written, which happens when EmitStatement reported an error; the header then
        // has an empty part.
        if (buffer.lines.empty()) {
            return "";
        }
        // The usual case. The statement printer ended its line with ";", but the header adds its
        // own separators, so "var i : i32 = 0i;" is cut to "var i : i32 = 0i".
        if (buffer.lines.size() == 1) {
            std::string text = std::move(buffer.lines[0].content);
            if (!text.empty() && text.back() == ';') {
                text.pop_back();
            }
            return text;
        }
        // The first line continues the "for(" line and needs no indent. The later ones start lines
        // of their own and are moved to the level of the surrounding code.
        for (size_t i = 1; i < buffer.lines.size(); i++) {
            buffer.lines[i].indent += CurrentBuffer()->current_indent;
        }
        std::string text = buffer.String();
        // Drops the final line break so that the separator or ")" follows directly on the last
        // line.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    };
    // Both parts are produced before the header line is opened, in source order, so their
    // diagnostics come in that order too.
    const std::string init = statement_text(stmt->initializer);
    const std::string cont = statement_text(stmt->continuing);

    {
        auto out = Line();
        EmitAttributesAndSpace(*this, out, stmt->attributes);
        out << "for(" << init << "; ";
        if (stmt->condition) {
            EmitExpression(out, stmt->condition);
        }
        out << "; " << cont << ") ";
        EmitBlockHeader(out, stmt->body);
    }
    EmitStatementsWithIndent(StatementsOf(stmt->body));
    Line() << "}";
}

void GeneratorImpl::EmitAssign(const ast::AssignmentStatement* stmt) {
    auto out = Line();
    EmitExpression(out, stmt->lhs);
    out << " = ";
    EmitExpression(out, stmt->rhs);
    out << ";";
}

void GeneratorImpl::EmitCompoundAssign(const ast::CompoundAssignmentStatement* stmt) {
    auto out = Line();
    EmitExpression(out, stmt->lhs);
    out << " ";
    // Writes the bare operator; the "=" that follows completes it, so "<<" becomes "<<= ".
    EmitBinaryOp(out, stmt->op);
    out << "= ";
    EmitExpression(out, stmt->rhs);
    out << ";";
}

void GeneratorImpl::EmitIncrementDecrement(const ast::IncrementDecrementStatement* stmt) {
    auto out = Line();
    EmitExpression(out, stmt->lhs);
    out << (stmt->increment ? "++" : "--") << ";";
}

void GeneratorImpl::EmitBreak() {
    Line() << "break;";
}

// Adds no parentheses itself: those in "break if (s < 0i);" come from the binary expression.
void GeneratorImpl::EmitBreakIf(const ast::BreakIfStatement* stmt) {
    auto out = Line();
    out << "break if ";
    EmitExpression(out, stmt->condition);
    out << ";";
}

void GeneratorImpl::EmitContinue() {
    Line() << "continue;";
}

void GeneratorImpl::EmitDiscard() {
    Line() << "discard;";
}

// Without a value the result is "return;", with no space before the semicolon.
void GeneratorImpl::EmitReturn(const ast::ReturnStatement* stmt) {
    auto out = Line();
    out << "return";
    if (stmt->value) {
        out << " ";
        EmitExpression(out, stmt->value);
    }
    out << ";";
}

void GeneratorImpl::EmitConstAssert(const ast::ConstAssert* stmt) {
    auto out = Line();
    out << "const_assert ";
    EmitExpression(out, stmt->condition);
    out << ";";
}

// Writes a whole declaration, semicolon included, into the caller's stream: attributes, keyword,
// name, then the optional type and initializer. For example "@group(0) @binding(1) var<storage,
// read_write> buf : array<u32>;".
void GeneratorImpl::EmitVariable(utils::TextStream& out, const ast::Variable* var) {
    if (!var->attributes.IsEmpty()) {
        EmitAttributes(out, var->attributes);
        out << " ";
    }
    if (IsExactly<ast::Var>(var)) {
        auto* v = static_cast<const ast::Var*>(var);
        out << "var";
        // The angle brackets appear just when something was declared explicitly, so a
        // function-local "var s" stays without them.
        if (v->declared_address_space || v->declared_access) {
            out << "<";
            EmitExpression(out, v->declared_address_space);
            if (v->declared_access) {
                out << ", ";
                EmitExpression(out, v->declared_access);
            }
            out << ">";
        }
    } else if (IsExactly<ast::Let>(var)) {
        out << "let";
    } else if (IsExactly<ast::Override>(var)) {
        out << "override";
    } else if (IsExactly<ast::Const>(var)) {
        out << "const";
    } else {
        VESK_INTERNAL_ERROR(Writer, diagnostics_)
            << "unhandled variable type " << var->TypeInfo().name;
    }
    out << " " << var->name->symbol.NameView();
    // An inferred type is not spelled out: "let x = 1" keeps its short form.
    if (var->type) {
        out << " : ";
        EmitExpression(out, var->type.expr);
    }
    if (var->initializer) {
        out << " = ";
        EmitExpression(out, var->initializer);
    }
    out << ";";
}

}  // namespace vesk::writer::wgsl
