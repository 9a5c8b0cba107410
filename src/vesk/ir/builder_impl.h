// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_BUILDER_IMPL_H_
#define SRC_VESK_IR_BUILDER_IMPL_H_

#include <optional>
#include <string_view>

#include "vesk/ast/binary_op.h"
#include "vesk/constant/clone_context.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/ir/builder.h"
#include "vesk/symbol.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/result.h"
#include "vesk/utils/scope_stack.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk {
class Program;
class Source;
}  // namespace vesk
namespace vesk::ast {
class AssignmentStatement;
class Attribute;
class BinaryExpression;
class BitcastExpression;
class BlockStatement;
class BreakIfStatement;
class CallExpression;
class CompoundAssignmentStatement;
class Expression;
class ForLoopStatement;
class Function;
class IdentifierExpression;
class IfStatement;
class LiteralExpression;
class LoopStatement;
class ReturnStatement;
class Statement;
class SwitchStatement;
class UnaryOpExpression;
class Variable;
class WhileStatement;
}  // namespace vesk::ast

namespace vesk::ir {

/// @returns the IR operation of a binary operator of the program, for binary expressions and
/// compound assignments alike; nothing for kNone and for the logical operators, which are lowered
/// to control flow
std::optional<Binary::Kind> BinaryKindOf(ast::BinaryOp op);

/// BuilderImpl lowers one resolved, valid program into an IR module. Construct it on the
/// program, call Build() once, then take the module out of the result or read `diagnostics`.
///
/// The lowering recurses along the nesting of statements and expressions only; the resolver's
/// nesting limits bound that depth. Every other walk (connectivity of flow nodes, statement lists)
/// is iterative.
class BuilderImpl {
  public:
    /// Constructor
    /// @param program the program to lower; must outlive this object
    explicit BuilderImpl(const Program* program);
    ~BuilderImpl();

    BuilderImpl(const BuilderImpl&) = delete;
    BuilderImpl& operator=(const BuilderImpl&) = delete;

    /// Lowers every module-scope declaration in dependency order.
    /// @returns the module when nothing was reported, else a failure
    utils::Result<Module> Build();

    /// Lowers a function declaration into a new IR function.
    /// @param func the function declaration
    void EmitFunction(const ast::Function* func);

    /// Lowers a variable declaration into the current block.
    /// @param var the variable declaration
    void EmitVariable(const ast::Variable* var);

    /// Lowers attributes. No lowering path calls this: attributes of overrides and structure
    /// members never reach the IR.
    /// @param attrs the attributes
    void EmitAttributes(utils::VectorRef<const ast::Attribute*> attrs);

    /// Lowers one attribute (see EmitAttributes).
    /// @param attr the attribute
    void EmitAttribute(const ast::Attribute* attr);

    /// Closes the current block with a branch to `node` and clears the current block.
    /// @param node the target
    /// @param args the values carried into the target
    void BranchTo(FlowNode* node, utils::VectorRef<Value*> args = utils::Empty);

    /// Branches the current block to `node` when there is a current block and it is still open.
    /// @param node the target
    void BranchToIfNeeded(FlowNode* node);

    /// @param exclude_switch true to pass over switch nodes
    /// @returns the innermost loop (or, unless `exclude_switch`, switch) on the flow stack, or null
    FlowNode* FindEnclosingControl(bool exclude_switch);

    /// @param node the flow node
    /// @returns true when a chain of inbound branches leads from a function to `node`. A node met
    /// twice in one query is not followed again, so cycles end the search; nodes found connected
    /// are remembered, as edges are never removed.
    bool IsConnected(const FlowNode* node);

    /// @param sym a symbol of the program
    /// @returns the module's symbol of the same name
    Symbol CloneSymbol(Symbol sym);

    /// Adds an error of system IR.
    /// @param source the source of the node concerned
    /// @param message the message
    void AddError(const Source& source, std::string_view message);

    /// Lowers a block statement in a scope of its own.
    /// @param block the block
    void EmitBlock(const ast::BlockStatement* block);

    /// Lowers statements in order, stopping once the current block is gone or closed.
    /// @param stmts the statements
    void EmitStatements(utils::VectorRef<const ast::Statement*> stmts);

    /// Lowers one statement.
    /// @param stmt the statement
    void EmitStatement(const ast::Statement* stmt);

    /// Lowers an expression.
    /// @param expr the expression
    /// @returns the value of the expression, or a failure that has been reported
    utils::Result<Value*> EmitExpression(const ast::Expression* expr);

    /// Lowers a call expression.
    /// @param expr the call
    /// @returns the value of the call, or a failure that has been reported
    utils::Result<Value*> EmitCall(const ast::CallExpression* expr);

    /// The errors and internal errors of the lowering; Build() succeeds when it is empty
    diag::List diagnostics;

  private:
    void EmitAssignment(const ast::AssignmentStatement* stmt);
    void EmitCompoundAssignment(const ast::CompoundAssignmentStatement* stmt);
    void EmitIf(const ast::IfStatement* stmt);
    void EmitLoop(const ast::LoopStatement* stmt);
    void EmitWhile(const ast::WhileStatement* stmt);
    void EmitForLoop(const ast::ForLoopStatement* stmt);
    void EmitSwitch(const ast::SwitchStatement* stmt);
    void EmitReturn(const ast::ReturnStatement* stmt);
    void EmitBreak();
    void EmitContinue();
    void EmitBreakIf(const ast::BreakIfStatement* stmt);
    void EmitDiscard();

    utils::Result<Value*> EmitIdentifier(const ast::IdentifierExpression* expr);
    utils::Result<Value*> EmitBinary(const ast::BinaryExpression* expr);
    utils::Result<Value*> EmitShortCircuit(const ast::BinaryExpression* expr);
    utils::Result<Value*> EmitUnary(const ast::UnaryOpExpression* expr);
    utils::Result<Value*> EmitBitcast(const ast::BitcastExpression* expr);
    utils::Result<Value*> EmitLiteral(const ast::LiteralExpression* lit);

    /// Clones a type of the program into the module. A type that holds an array sized by an
    /// override-expression cannot be carried over (its count refers to the program): it is
    /// refused with an error at `source`.
    /// @param ty the type, or null
    /// @param source the source of the node whose type is cloned
    /// @returns the type cloned into the module (null for null), or a failure that has been
    /// reported
    utils::Result<const type::Type*> CloneType(const type::Type* ty, const Source& source);
    /// @returns the constant value cloned into the module, or null for null
    const constant::Value* CloneConstant(const constant::Value* value);
    /// @returns the semantic type of `expr` cloned into the module (null without one), or a
    /// failure that has been reported (see CloneType)
    utils::Result<const type::Type*> SemTypeOf(const ast::Expression* expr);
    /// Appends `inst` to the current block.
    void Append(const Instruction* inst);

    /// The flow nodes enclosing the code being lowered, innermost last
    utils::Vector<FlowNode*, 8> flow_stack;
    /// The builder that owns the module under construction
    Builder builder;
    /// The block receiving instructions; null in unreachable code and between declarations
    Block* current_flow_block = nullptr;
    /// The program being lowered
    const Program* program = nullptr;
    /// The function being lowered
    Function* current_function = nullptr;
    /// The IR value of each declared name
    utils::ScopeStack<Symbol, Value*> value_scopes;
    /// Clones types and constant values from the program into the module
    constant::ConstantCloneContext clone_context;
    /// The flow nodes known to be connected to their function
    utils::Hashset<const FlowNode*, 64> connected;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_BUILDER_IMPL_H_
