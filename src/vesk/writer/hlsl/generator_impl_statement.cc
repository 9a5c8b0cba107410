// Copyright 2026 The vesk Authors
//
// Statements and control flow of the HLSL generator. A WGSL `continue` runs the loop's
// continuing code first while HLSL's jumps straight to the next iteration, so the innermost
// loop's continuing code is kept in `emit_continuing_` and written again before every
// `continue`. HLSL loop conditions cannot be preceded by statements, so a loop whose condition
// or continuing statement needs helper lines becomes a `while (true)` loop.

#include <string>
#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/const.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/let.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/program.h"
#include "vesk/sem/switch_statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/hlsl/generator_impl.h"

namespace vesk::writer::hlsl {
namespace {

/// Installs a continuing callback for the extent of a loop and puts the previous one back.
class ScopedContinuing {
  public:
    // Moving the old callback into `saved_` first matters: `slot` is overwritten in the body, and
    // with nested loops it still holds the outer loop's callback. `slot` must outlive this object,
    // because only a reference to it is kept.
    ScopedContinuing(std::function<bool()>& slot, std::function<bool()> callback)
        : slot_(slot), saved_(std::move(slot)) {
        slot_ = std::move(callback);
    }
    // Runs on every way out of the scope, early `return false` included, so code after an inner
    // loop finds the outer loop's callback again, or an empty one at the top level.
    ~ScopedContinuing() { slot_ = std::move(saved_); }
    // A copy would write `saved_` back a second time, after it had already been moved from.
    ScopedContinuing(const ScopedContinuing&) = delete;
    ScopedContinuing& operator=(const ScopedContinuing&) = delete;

  private:
    std::function<bool()>& slot_;
    std::function<bool()> saved_;
};

/// Points the generator's current buffer at another buffer while it lives.
class ScopedBuffer {
  public:
    // The old buffer is read in the initializer list, before the body replaces it. Neither buffer
    // is owned here; `buffer` has to stay alive as long as the redirect does.
    ScopedBuffer(TextGenerator* gen, TextBuffer* buffer) : gen_(gen), saved_(gen->CurrentBuffer()) {
        gen_->SetCurrentBuffer(buffer);
    }
    // Redirects nest correctly as long as they end in reverse order of their creation, which
    // scoping them to blocks guarantees.
    ~ScopedBuffer() { gen_->SetCurrentBuffer(saved_); }
    ScopedBuffer(const ScopedBuffer&) = delete;
    ScopedBuffer& operator=(const ScopedBuffer&) = delete;

  private:
    TextGenerator* gen_;
    TextBuffer* saved_;
};

}  // namespace

bool GeneratorImpl::EmitStatementsWithIndent(const ast::BlockStatement* block) {
    ScopedIndent indent(this);
    return EmitStatements(block);
}

// Stops at the first statement that fails. Lines written up to then stay in the buffer, so after a
// `false` result the text is incomplete.
bool GeneratorImpl::EmitStatements(const ast::BlockStatement* block) {
    for (const ast::Statement* stmt : block->statements) {
        if (!EmitStatement(stmt)) {
            return false;
        }
    }
    return true;
}

// Tries the statement kinds one after another and hands the larger ones to their own methods. A
// `false` result travels up through all the callers.
bool GeneratorImpl::EmitStatement(const ast::Statement* stmt) {
    if (auto* a = stmt->As<ast::AssignmentStatement>()) {
        return EmitAssign(a);
    }
    if (auto* b = stmt->As<ast::BlockStatement>()) {
        return EmitBlock(b);
    }
    if (stmt->Is<ast::BreakStatement>()) {
        TextLine("break;");
        return true;
    }
    if (auto* b = stmt->As<ast::BreakIfStatement>()) {
        // `out` adds its line when it is destroyed, not when text is streamed into it. Helper
        // lines that the condition needs are therefore written to the buffer first and end up
        // above the `if`.
        auto out = Line();
        out << "if (";
        if (!EmitExpression(out, b->condition)) {
            return false;
        }
        out << ") { break; }";
        return true;
    }
    if (auto* c = stmt->As<ast::CallStatement>()) {
        auto out = Line();
        if (!EmitCall(out, c->expr)) {
            return false;
        }
        out << ";";
        return true;
    }
    if (auto* c = stmt->As<ast::ContinueStatement>()) {
        return EmitContinue(c);
    }
    if (stmt->Is<ast::DiscardStatement>()) {
        TextLine("discard;");
        return true;
    }
    if (auto* i = stmt->As<ast::IfStatement>()) {
        return EmitIf(i);
    }
    if (auto* l = stmt->As<ast::LoopStatement>()) {
        return EmitLoop(l);
    }
    if (auto* f = stmt->As<ast::ForLoopStatement>()) {
        return EmitForLoop(f);
    }
    if (auto* w = stmt->As<ast::WhileStatement>()) {
        return EmitWhile(w);
    }
    if (auto* r = stmt->As<ast::ReturnStatement>()) {
        return EmitReturn(r);
    }
    if (auto* s = stmt->As<ast::SwitchStatement>()) {
        return EmitSwitch(s);
    }
    // A declaration is told apart by its variable's kind. `var` and `let` produce lines, while
    // `const` produces none.
    if (auto* decl = stmt->As<ast::VariableDeclStatement>()) {
        const ast::Variable* var = decl->variable;
        if (auto* v = var->As<ast::Var>()) {
            return EmitVar(v);
        }
        if (auto* l = var->As<ast::Let>()) {
            return EmitLet(l);
        }
        if (var->Is<ast::Const>()) {
            return true;  // every use is written as the value
        }
        VESK_INTERNAL_ERROR(Writer, diagnostics_)
            << "unknown variable type: " << var->TypeInfo().name;
        return false;
    }
    // Leaves no text behind: `const_assert c > 1;` simply disappears from the HLSL.
    if (stmt->Is<ast::ConstAssert>()) {
        return true;
    }
    // Reached only when no branch above matched. The error carries the statement's source
    // position.
    diagnostics_.AddError(diag::System::Writer,
                          std::string("unknown statement type: ") + stmt->TypeInfo().name,
                          stmt->source);
    return false;
}

bool GeneratorImpl::EmitBlock(const ast::BlockStatement* stmt) {
    TextLine("{");
    if (!EmitStatementsWithIndent(stmt)) {
        return false;
    }
    TextLine("}");
    return true;
}

bool GeneratorImpl::EmitReturn(const ast::ReturnStatement* stmt) {
    if (stmt->value == nullptr) {
        TextLine("return;");
        return true;
    }
    // `return a && b;` shows why the line stays open during the expression: the lines that compute
    // `vesk_tmp` are added first, then `return (vesk_tmp);`.
    auto out = Line();
    out << "return ";
    if (!EmitExpression(out, stmt->value)) {
        return false;
    }
    out << ";";
    return true;
}

bool GeneratorImpl::EmitIf(const ast::IfStatement* stmt) {
    // An else-if chain nests one "} else {" level per branch. The chain is followed in a loop,
    // so its length does not turn into depth of the native stack.
    size_t nested = 0;
    // Closes the `else` blocks opened for else-if branches, innermost first. The failure paths
    // call it too, because otherwise the buffer's indent would stay too deep for whatever is
    // written next.
    auto close_nested = [&] {
        for (; nested > 0; nested--) {
            current_buffer_->DecrementIndent();
            TextLine("}");
        }
    };
    for (const ast::IfStatement* cur = stmt; cur != nullptr;) {
        {
            // The inner braces end `out` before the body is written; without them the `if (...) {`
            // line would land after its own body.
            auto out = Line();
            out << "if (";
            if (!EmitExpression(out, cur->condition)) {
                close_nested();
                return false;
            }
            out << ") {";
        }
        if (!EmitStatementsWithIndent(cur->body)) {
            close_nested();
            return false;
        }
        const ast::Statement* else_stmt = cur->else_statement;
        // Clearing `cur` makes the loop end after this branch, unless the else-if case below sets
        // it again.
        cur = nullptr;
        if (auto* block = else_stmt ? else_stmt->As<ast::BlockStatement>() : nullptr) {
            TextLine("} else {");
            if (!EmitStatementsWithIndent(block)) {
                close_nested();
                return false;
            }
        } else if (auto* else_if = else_stmt ? else_stmt->As<ast::IfStatement>() : nullptr) {
            // An else-if becomes an `if` inside a plain `else` block rather than `} else if (`.
            // Helper lines of its condition then have a place to go, and run only when the earlier
            // conditions were false.
            TextLine("} else {");
            current_buffer_->IncrementIndent();
            nested++;
            cur = else_if;
            // Skips the `}` at the end of the loop body, since this `else` block has to stay open
            // around the next branch. `close_nested` writes its brace later.
            continue;
        } else if (else_stmt != nullptr) {
            TextLine("} else {");
            bool ok = false;
            {
                ScopedIndent indent(this);
                ok = EmitStatement(else_stmt);
            }
            if (!ok) {
                close_nested();
                return false;
            }
        }
        // Closes the `if` or `else` block of the last branch. For a chain of `if` and two
        // else-ifs, `nested` is 2 here, so this brace and two from `close_nested` make three in
        // all.
        TextLine("}");
    }
    close_nested();
    return true;
}

bool GeneratorImpl::EmitSwitch(const ast::SwitchStatement* stmt) {
    // With a single clause that contains `default`, every value runs the same body, so the
    // selectors no longer matter. `case 7, default` takes this path as well.
    if (stmt->body.Length() == 1 && stmt->body[0]->ContainsDefault()) {
        return EmitDefaultOnlySwitch(stmt);
    }
    {
        // As in `EmitIf`, the block ends `out` so that the header is in the buffer before the
        // first case.
        auto out = Line();
        out << "switch(";
        if (!EmitExpression(out, stmt->condition)) {
            return false;
        }
        out << ") {";
    }
    {
        ScopedIndent indent(this);
        for (size_t i = 0; i < stmt->body.Length(); i++) {
            if (!EmitCase(stmt, i)) {
                return false;
            }
        }
    }
    TextLine("}");
    return true;
}

// `do { ... } while (false);` runs the body exactly once and still gives a `break` in it something
// to leave.
bool GeneratorImpl::EmitDefaultOnlySwitch(const ast::SwitchStatement* stmt) {
    VESK_ASSERT(Writer, stmt->body.Length() == 1 && stmt->body[0]->ContainsDefault());
    auto* cond = program_->Sem().GetVal(stmt->condition);
    // The condition's value is not needed, so it is written as a statement of its own only if
    // evaluating it has an effect. For a plain `x` no line appears.
    if (cond != nullptr && cond->HasSideEffects()) {
        auto out = Line();
        if (!EmitExpression(out, stmt->condition)) {
            return false;
        }
        out << ";";
    }
    TextLine("do {");
    if (!stmt->body.IsEmpty() && !EmitStatementsWithIndent(stmt->body[0]->body)) {
        return false;
    }
    TextLine("} while (false);");
    return true;
}

bool GeneratorImpl::EmitCase(const ast::SwitchStatement* s, size_t case_idx) {
    const ast::CaseStatement* stmt = s->body[case_idx];
    auto* sem = program_->Sem().Get<sem::CaseStatement>(stmt);
    if (sem == nullptr) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_) << "case clause without semantic node";
        return false;
    }
    const auto& selectors = sem->Selectors();
    // Each selector gets its own label line, and only the last one opens the block: `case 1, 2`
    // becomes `case 1:` followed by `case 2: {`. The stacked labels share one body.
    for (size_t i = 0; i < selectors.size(); i++) {
        auto out = Line();
        if (selectors[i]->IsDefault()) {
            out << "default";
        } else {
            out << "case ";
            if (!EmitConstant(out, selectors[i]->Value(), false)) {
                return false;
            }
        }
        out << ":";
        if (i + 1 == selectors.size()) {
            out << " {";
        }
    }
    // The result is held back so that the closing brace is written after a failure too.
    bool ok = false;
    {
        ScopedIndent indent(this);
        ok = EmitStatements(stmt->body);
        if (ok) {
            // WGSL cases never fall through.
            const auto& body = stmt->body->statements;
            // Only the last statement is looked at, to avoid writing `break;` twice. An empty body
            // needs one as well, and a body that ends in something else, such as an assignment,
            // gets it appended.
            if (body.IsEmpty() || !body.Back()->Is<ast::BreakStatement>()) {
                TextLine("break;");
            }
        }
    }
    TextLine("}");
    return ok;
}

// Must be called while a loop has its callback installed; with an empty `emit_continuing_` it
// fails. The callback goes first, since nothing after `continue;` would run.
bool GeneratorImpl::EmitContinue(const ast::ContinueStatement*) {
    if (!emit_continuing_ || !emit_continuing_()) {
        return false;
    }
    TextLine("continue;");
    return true;
}

bool GeneratorImpl::EmitLoop(const ast::LoopStatement* stmt) {
    // The callback runs once for each `continue` in the body and once more after the body.
    // `EmitBlock` puts every copy in its own braces, so variables declared in the continuing code
    // do not clash between copies. An absent or empty block writes nothing.
    ScopedContinuing continuing(emit_continuing_, [this, stmt] {
        if (stmt->continuing != nullptr && !stmt->continuing->Empty()) {
            return EmitBlock(stmt->continuing);
        }
        return true;
    });
    TextLine("while (true) {");
    bool ok = false;
    {
        ScopedIndent indent(this);
        // The second call covers iterations that reach the end of the body without a `continue`.
        ok = EmitStatements(stmt->body) && emit_continuing_();
    }
    if (!ok) {
        return false;
    }
    TextLine("}");
    return true;
}

bool GeneratorImpl::EmitForLoop(const ast::ForLoopStatement* stmt) {
    // The extra scope keeps the initializer's variables local to the loop.
    TextLine("{");
    bool ok = false;
    {
        ScopedIndent indent(this);
        // The work sits in a lambda so that its early returns leave only this part. The indent is
        // then restored and the outer brace closed on failure too.
        ok = [&] {
            TextBuffer init_buf;
            if (stmt->initializer != nullptr) {
                ScopedBuffer redirect(this, &init_buf);
                if (!EmitStatement(stmt->initializer)) {
                    return false;
                }
            }
            // Helper lines of the condition go to `cond_pre`, the expression itself to `cond_buf`.
            // The form of the loop can be chosen only after all three parts have been written
            // aside and their lines counted.
            TextBuffer cond_pre;
            utils::TextStream cond_buf;
            if (stmt->condition != nullptr) {
                ScopedBuffer redirect(this, &cond_pre);
                if (!EmitExpression(cond_buf, stmt->condition)) {
                    return false;
                }
            }
            TextBuffer cont_buf;
            if (stmt->continuing != nullptr) {
                ScopedBuffer redirect(this, &cont_buf);
                if (!EmitStatement(stmt->continuing)) {
                    return false;
                }
            }

            // A `for` header has room for one expression as condition and one statement as
            // continuing part. `i < n || b` puts lines into `cond_pre` and so forces the long
            // form, while `i = i + 1` is a single line and fits.
            const bool emit_as_loop = !cond_pre.lines.empty() || cont_buf.lines.size() > 1;
            // The initializer moves in front of the loop if it takes several lines, as `var b = x
            // && y` does, or if there will be no header to hold it. Clearing the buffer makes the
            // header below start with an empty clause instead of repeating it.
            if (init_buf.lines.size() > 1 || (stmt->initializer != nullptr && emit_as_loop)) {
                current_buffer_->Append(init_buf);
                init_buf.lines.clear();
            }

            if (emit_as_loop) {
                // `cont_buf` is captured by reference and appended again for each `continue`. It
                // is declared before `continuing`, so it outlives the callback.
                ScopedContinuing continuing(emit_continuing_, [this, &cont_buf] {
                    current_buffer_->Append(cont_buf);
                    return true;
                });
                TextLine("while (true) {");
                bool body_ok = false;
                {
                    ScopedIndent body_indent(this);
                    // The helper lines go inside the loop because the condition has to be computed
                    // afresh in every iteration. A loop without a condition gets no exit test
                    // here.
                    if (stmt->condition != nullptr) {
                        current_buffer_->Append(cond_pre);
                        Line() << "if (!(" << cond_buf.str() << ")) { break; }";
                    }
                    body_ok = EmitStatements(stmt->body) && emit_continuing_();
                }
                TextLine("}");
                return body_ok;
            }

            {
                auto out = Line();
                out << "for(";
                if (!init_buf.lines.empty()) {
                    // The buffered line already ends in a semicolon, as in `int i = 0;`, so only a
                    // space is added.
                    out << init_buf.lines[0].content << " ";
                } else {
                    out << "; ";
                }
                out << cond_buf.str() << "; ";
                if (!cont_buf.lines.empty()) {
                    std::string cont = cont_buf.lines[0].content;
                    // The last clause of the header takes no semicolon: `i = (i + 1);` becomes `i
                    // = (i + 1)`.
                    if (!cont.empty() && cont.back() == ';') {
                        cont.pop_back();
                    }
                    out << cont;
                }
                out << ") {";
            }
            {
                // HLSL's own `continue` runs the header's last clause, so nothing has to be
                // written before it. The callback must still be set, or `EmitContinue` would fail
                // or write an outer loop's continuing code.
                ScopedContinuing continuing(emit_continuing_, [] { return true; });
                if (!EmitStatementsWithIndent(stmt->body)) {
                    return false;
                }
            }
            TextLine("}");
            return true;
        }();
    }
    TextLine("}");
    return ok;
}

bool GeneratorImpl::EmitWhile(const ast::WhileStatement* stmt) {
    TextBuffer cond_pre;
    utils::TextStream cond_buf;
    {
        ScopedBuffer redirect(this, &cond_pre);
        if (!EmitExpression(cond_buf, stmt->condition)) {
            return false;
        }
    }
    // A `while` has no continuing code, but an enclosing loop may have some. This empty callback
    // keeps a `continue` in the body from writing it.
    ScopedContinuing continuing(emit_continuing_, [] { return true; });
    if (cond_pre.lines.empty()) {
        Line() << "while(" << cond_buf.str() << ") {";
        if (!EmitStatementsWithIndent(stmt->body)) {
            return false;
        }
        TextLine("}");
        return true;
    }
    TextLine("while (true) {");
    bool ok = false;
    {
        ScopedIndent indent(this);
        // At the top of the body, these lines are reached again after a `continue` too, so the
        // condition is recomputed before each iteration.
        current_buffer_->Append(cond_pre);
        Line() << "if (!(" << cond_buf.str() << ")) { break; }";
        ok = EmitStatements(stmt->body);
    }
    TextLine("}");
    return ok;
}

}  // namespace vesk::writer::hlsl
