// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_WGSL_GENERATOR_IMPL_H_
#define SRC_VESK_WRITER_WGSL_GENERATOR_IMPL_H_

#include <cstdint>

#include "vesk/ast/binary_op.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/utils/vector.h"
#include "vesk/writer/text_generator.h"

namespace vesk::ast {
class Attribute;
class BinaryExpression;
class BitcastExpression;
class BlockStatement;
class BreakIfStatement;
class CallExpression;
class CaseStatement;
class CompoundAssignmentStatement;
class ConstAssert;
class Enable;
class Expression;
class ForLoopStatement;
class Function;
class Identifier;
class IdentifierExpression;
class IfStatement;
class IncrementDecrementStatement;
class IndexAccessorExpression;
class LiteralExpression;
class LoopStatement;
class MemberAccessorExpression;
class ReturnStatement;
class AssignmentStatement;
class Statement;
class Struct;
class SwitchStatement;
class TypeDecl;
class UnaryOpExpression;
class Variable;
class WhileStatement;
struct DiagnosticControl;
}  // namespace vesk::ast

namespace vesk::writer::wgsl {

/// Writes a program as WGSL text into its main buffer. The syntax tree is printed unchanged,
/// with every operation in its own parentheses. Expressions are printed with an explicit work
/// stack, so that trees of any depth can be written.
class GeneratorImpl : public TextGenerator {
  public:
    /// Constructor
    /// @param program the program to write
    explicit GeneratorImpl(const Program* program);
    /// Destructor
    ~GeneratorImpl();

    /// Writes the whole module. Problems are added to Diagnostics().
    void Generate();

    /// Writes an enable directive as a line.
    void EmitEnable(const ast::Enable* enable);
    /// Writes an alias or a structure.
    void EmitTypeDecl(const ast::TypeDecl* decl);
    /// Writes a structure with its resolved layout: offsets as comments, padding as members.
    void EmitStructType(const ast::Struct* str);
    /// Writes a function.
    void EmitFunction(const ast::Function* func);

    /// Writes an expression.
    void EmitExpression(utils::TextStream& out, const ast::Expression* expr);
    /// Writes an index accessor.
    void EmitIndexAccessor(utils::TextStream& out, const ast::IndexAccessorExpression* expr);
    /// Writes a member accessor.
    void EmitMemberAccessor(utils::TextStream& out, const ast::MemberAccessorExpression* expr);
    /// Writes a call.
    void EmitCall(utils::TextStream& out, const ast::CallExpression* expr);
    /// Writes a bitcast.
    void EmitBitcast(utils::TextStream& out, const ast::BitcastExpression* expr);
    /// Writes a binary operation in parentheses.
    void EmitBinary(utils::TextStream& out, const ast::BinaryExpression* expr);
    /// Writes a unary operation with its operand in parentheses.
    void EmitUnaryOp(utils::TextStream& out, const ast::UnaryOpExpression* expr);
    /// Writes a literal.
    void EmitLiteral(utils::TextStream& out, const ast::LiteralExpression* lit);
    /// Writes an identifier, with its template arguments.
    void EmitIdentifier(utils::TextStream& out, const ast::Identifier* ident);
    /// Writes the identifier of an identifier expression.
    void EmitIdentifier(utils::TextStream& out, const ast::IdentifierExpression* expr);
    /// Writes the text of a binary operator.
    void EmitBinaryOp(utils::TextStream& out, ast::BinaryOp op);
    /// Writes a texel format's name.
    void EmitImageFormat(utils::TextStream& out, builtin::TexelFormat fmt);

    /// Writes attributes separated by single spaces.
    void EmitAttributes(utils::TextStream& out, utils::VectorRef<const ast::Attribute*> attrs);
    /// Writes "diagnostic(severity, rule)".
    void EmitDiagnosticControl(utils::TextStream& out, const ast::DiagnosticControl& control);
    /// Writes a variable declaration with its final ";", without starting a line.
    void EmitVariable(utils::TextStream& out, const ast::Variable* var);

    /// Writes a statement as lines.
    void EmitStatement(const ast::Statement* stmt);
    /// Writes statements at the current indent.
    void EmitStatements(utils::VectorRef<const ast::Statement*> stmts);
    /// Writes statements two spaces further in.
    void EmitStatementsWithIndent(utils::VectorRef<const ast::Statement*> stmts);
    /// Writes the block's attributes followed by " ", when it has any, then "{".
    void EmitBlockHeader(utils::TextStream& out, const ast::BlockStatement* block);
    /// Writes a nested block.
    void EmitBlock(const ast::BlockStatement* block);
    /// Writes an if statement and its else-if chain.
    void EmitIf(const ast::IfStatement* stmt);
    /// Writes a loop statement.
    void EmitLoop(const ast::LoopStatement* stmt);
    /// Writes a for loop.
    void EmitForLoop(const ast::ForLoopStatement* stmt);
    /// Writes a while loop.
    void EmitWhile(const ast::WhileStatement* stmt);
    /// Writes a switch statement.
    void EmitSwitch(const ast::SwitchStatement* stmt);
    /// Writes one case of a switch.
    void EmitCase(const ast::CaseStatement* stmt);
    /// Writes an assignment.
    void EmitAssign(const ast::AssignmentStatement* stmt);
    /// Writes a compound assignment.
    void EmitCompoundAssign(const ast::CompoundAssignmentStatement* stmt);
    /// Writes an increment or decrement.
    void EmitIncrementDecrement(const ast::IncrementDecrementStatement* stmt);
    /// Writes "break;".
    void EmitBreak();
    /// Writes a break-if statement.
    void EmitBreakIf(const ast::BreakIfStatement* stmt);
    /// Writes "continue;".
    void EmitContinue();
    /// Writes "discard;".
    void EmitDiscard();
    /// Writes a return statement.
    void EmitReturn(const ast::ReturnStatement* stmt);
    /// Writes a const assertion.
    void EmitConstAssert(const ast::ConstAssert* stmt);

    /// The deepest nesting of compound statements that is printed; deeper statements are
    /// reported as an error instead of being printed.
    static constexpr uint32_t kMaxStatementDepth = 256;

  private:
    class ExpressionWriter;

    /// How the text of one structure member departs from the plain layout rules.
    struct MemberLayout {
        /// The size of the padding member written before the member; 0 for none
        uint64_t padding = 0;
        /// The size written on the member in place of its own; 0 when it keeps its size
        uint64_t enlarged_size = 0;
    };
    /// @returns per member of `str`, in order, what its text needs to keep the resolved layout
    utils::Vector<MemberLayout, 8> StructLayout(const ast::Struct* str) const;

    /// The current nesting of compound statements
    uint32_t statement_depth_ = 0;
};

}  // namespace vesk::writer::wgsl

#endif  // SRC_VESK_WRITER_WGSL_GENERATOR_IMPL_H_
