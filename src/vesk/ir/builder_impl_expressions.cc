// Copyright 2026 The vesk Authors
//
// BuilderImpl: lowering of expressions into IR constants and instructions.

#include <optional>
#include <string>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ir/builder_impl.h"
#include "vesk/program.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/info.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/bool.h"
#include "vesk/utils/ice.h"

namespace vesk::ir {

// Dispatches on the exact class of the node once the constant case is out of the way. An
// expression `1 + 2` that resolution evaluated to 3 therefore becomes one constant 3, with no
// Binary appended and neither operand visited.
utils::Result<Value*> BuilderImpl::EmitExpression(const ast::Expression* expr) {
    // Whatever resolution evaluated is lowered as its constant value, sub-expressions and all.
    if (auto* sem = program->Sem().Get<sem::ValueExpression>(expr)) {
        // CloneConstant returns null for null, so this one test also covers expressions without a
        // constant value; those go on to the handlers below.
        if (const constant::Value* value = CloneConstant(sem->ConstantValue())) {
            return builder.CreateConstant(value);
        }
    }
    if (auto* e = AsExactly<ast::BinaryExpression>(expr)) {
        return EmitBinary(e);
    }
    if (auto* e = AsExactly<ast::BitcastExpression>(expr)) {
        return EmitBitcast(e);
    }
    if (auto* e = AsExactly<ast::CallExpression>(expr)) {
        return EmitCall(e);
    }
    if (auto* e = AsExactly<ast::IdentifierExpression>(expr)) {
        return EmitIdentifier(e);
    }
    // As instead of AsExactly, because the node classes of concrete literals derive from
    // LiteralExpression and an exact match would miss them.
    if (auto* e = expr->As<ast::LiteralExpression>()) {
        return EmitLiteral(e);
    }
    if (auto* e = AsExactly<ast::UnaryOpExpression>(expr)) {
        return EmitUnary(e);
    }
    AddError(expr->source, std::string("unknown expression type: ") + expr->TypeInfo().name);
    return utils::Failure;
}

utils::Result<Value*> BuilderImpl::EmitIdentifier(const ast::IdentifierExpression* expr) {
    Symbol sym = expr->identifier->symbol;
    // The symbol used as key is the program's own, not one cloned into the module. The result is
    // the very Value that was registered for the declaration, so each use of a name shares it and
    // nothing is appended here.
    if (Value* value = value_scopes.Get(sym)) {
        return value;
    }
    // Function parameters, and names of a loop body used in its continuing block, have no value.
    AddError(expr->source, "unresolved value for identifier '" + sym.Name() + "'");
    return utils::Failure;
}

// EmitExpression returns early for an expression whose constant it could clone, so a literal
// arrives here when that gave nothing. The lookup is repeated in two steps to report a missing
// semantic node and a missing constant as different errors.
utils::Result<Value*> BuilderImpl::EmitLiteral(const ast::LiteralExpression* lit) {
    auto* sem = program->Sem().Get<sem::ValueExpression>(lit);
    if (!sem) {
        AddError(lit->source, std::string("failed to get semantic information for node ") +
                                  lit->TypeInfo().name);
        return utils::Failure;
    }
    if (const constant::Value* value = CloneConstant(sem->ConstantValue())) {
        return builder.CreateConstant(value);
    }
    AddError(lit->source,
             std::string("failed to get constant value for node ") + lit->TypeInfo().name);
    return utils::Failure;
}

// Both operands are lowered before the instruction exists, left first, so their own instructions
// precede it. The right operand may also change the current block: in `x == (a && b)` the
// comparison is appended to the merge block of the `&&`, not to the block where `x` was lowered.
utils::Result<Value*> BuilderImpl::EmitBinary(const ast::BinaryExpression* expr) {
    if (expr->op == ast::BinaryOp::kLogicalAnd || expr->op == ast::BinaryOp::kLogicalOr) {
        return EmitShortCircuit(expr);
    }
    auto lhs = EmitExpression(expr->lhs);
    if (!lhs) {
        return utils::Failure;
    }
    auto rhs = EmitExpression(expr->rhs);
    if (!rhs) {
        return utils::Failure;
    }
    // The type is that of the whole expression, not of an operand: a comparison of two integers
    // yields bool.
    auto ty = SemTypeOf(expr);
    if (!ty) {
        return utils::Failure;
    }
    // The logical operators left through EmitShortCircuit above, so an empty result here means
    // kNone or an operator that has no mapping; both are internal errors, not errors of the
    // program.
    const std::optional<Binary::Kind> kind = BinaryKindOf(expr->op);
    if (!kind) {
        if (expr->op == ast::BinaryOp::kNone) {
            VESK_INTERNAL_ERROR(IR, diagnostics) << "missing binary operand type";
        } else {
            VESK_INTERNAL_ERROR(IR, diagnostics)
                << "short circuit op should have already been handled";
        }
        return utils::Failure;
    }
    Binary* inst = builder.CreateBinary(*kind, ty.Get(), lhs.Get(), rhs.Get());
    Append(inst);
    return inst;
}

// Turns `a && b` into a bool variable and an If. The variable first receives `a`; the block that
// lowers `b` overwrites it. With `a` false, `b` is not evaluated and the variable keeps false;
// with `a` true, it ends up holding `b`.
utils::Result<Value*> BuilderImpl::EmitShortCircuit(const ast::BinaryExpression* expr) {
    if (expr->op != ast::BinaryOp::kLogicalAnd && expr->op != ast::BinaryOp::kLogicalOr) {
        VESK_INTERNAL_ERROR(IR, diagnostics)
            << "invalid operation type for short-circut decomposition";
        return utils::Failure;
    }
    auto lhs = EmitExpression(expr->lhs);
    if (!lhs) {
        return utils::Failure;
    }

    // Created after the left operand has been lowered, since that operand may itself be a short
    // circuit that moved the current block. Both the variable and its first store must come before
    // the branch below, which closes this block.
    Var* result = builder.CreateVar(builder.ir_module.types.Get<type::Bool>(),
                                    builtin::AddressSpace::kFunction, builtin::Access::kReadWrite);
    Append(result);
    Append(builder.CreateStore(result, lhs.Get()));

    If* if_node = builder.CreateIf();
    if_node->condition = lhs.Get();
    // BranchTo clears the current block, so a new one has to be chosen before anything more is
    // appended.
    BranchTo(if_node);
    flow_stack.Push(if_node);

    // && evaluates the right operand when the left one holds, || when it does not.
    FlowNode* rhs_block =
        expr->op == ast::BinaryOp::kLogicalAnd ? if_node->true_.target : if_node->false_.target;
    current_flow_block = rhs_block->As<Block>();
    auto rhs = EmitExpression(expr->rhs);
    if (!rhs) {
        // Keeps pushes and pops of the flow stack balanced on the failure path; the error itself
        // was reported by the nested call.
        flow_stack.Pop();
        return utils::Failure;
    }
    Append(builder.CreateStore(result, rhs.Get()));
    // Leaves from the block where lowering of the right operand ended. For `a && (b && c)` that is
    // the merge block of the inner If, not the true block of this one.
    BranchTo(if_node->merge.target);

    flow_stack.Pop();
    // The branch just made leads into the merge block, so no IsConnected query is made as in
    // EmitIf. Whatever encloses this expression continues appending there.
    current_flow_block = if_node->merge.target->As<Block>();
    // The value handed out is the variable itself; no load is created for it.
    return result;
}

utils::Result<Value*> BuilderImpl::EmitUnary(const ast::UnaryOpExpression* expr) {
    auto val = EmitExpression(expr->expr);
    if (!val) {
        return utils::Failure;
    }
    // The type of the result, which can differ from the operand's: taking an address yields a
    // pointer type, and an indirection goes the other way.
    auto sem_type = SemTypeOf(expr);
    if (!sem_type) {
        return utils::Failure;
    }
    const type::Type* ty = sem_type.Get();
    // Stays null when the operator matches none of the cases, which is how the check after the
    // switch detects an unknown one.
    Instruction* inst = nullptr;
    switch (expr->op) {
        case ast::UnaryOp::kAddressOf:
            inst = builder.AddressOf(ty, val.Get());
            break;
        case ast::UnaryOp::kComplement:
            inst = builder.Complement(ty, val.Get());
            break;
        case ast::UnaryOp::kIndirection:
            inst = builder.Indirection(ty, val.Get());
            break;
        case ast::UnaryOp::kNegation:
            inst = builder.Negation(ty, val.Get());
            break;
        case ast::UnaryOp::kNot:
            inst = builder.Not(ty, val.Get());
            break;
    }
    if (!inst) {
        VESK_UNREACHABLE(IR, diagnostics) << "unknown unary operator";
        return utils::Failure;
    }
    Append(inst);
    return inst;
}

// The target type is the semantic type of the bitcast expression itself. It is cloned before the
// instruction is created, so a refused type leaves no Bitcast behind, though the operand's
// instructions are already in the block.
utils::Result<Value*> BuilderImpl::EmitBitcast(const ast::BitcastExpression* expr) {
    auto val = EmitExpression(expr->expr);
    if (!val) {
        return utils::Failure;
    }
    auto ty = SemTypeOf(expr);
    if (!ty) {
        return utils::Failure;
    }
    Bitcast* inst = builder.CreateBitcast(ty.Get(), val.Get());
    Append(inst);
    return inst;
}

utils::Result<Value*> BuilderImpl::EmitCall(const ast::CallExpression* expr) {
    // EmitStatement calls this method directly for call statements, bypassing the constant check
    // in EmitExpression, so the check is made here too. A call with a constant value yields that
    // constant and appends nothing. When the constant cannot be cloned, the call fails instead of
    // being lowered as a runtime call.
    if (auto* sem = program->Sem().Get<sem::ValueExpression>(expr)) {
        if (sem->ConstantValue()) {
            if (const constant::Value* value = CloneConstant(sem->ConstantValue())) {
                return builder.CreateConstant(value);
            }
            AddError(expr->source,
                     std::string("failed to get constant value for call ") + expr->TypeInfo().name);
            return utils::Failure;
        }
    }

    utils::Vector<Value*, 8> args;
    // Arguments are lowered left to right, so their instructions precede the call in that order.
    // The first failure stops the loop and adds a second error at the argument, on top of the one
    // reported by the nested lowering.
    for (const ast::Expression* arg : expr->args) {
        auto value = EmitExpression(arg);
        if (!value) {
            AddError(arg->source, "failed to convert arguments");
            return utils::Failure;
        }
        args.Push(value.Get());
    }

    auto* sem = AsExactly<sem::Call>(program->Sem().Get(expr));
    if (!sem) {
        AddError(expr->source, std::string("failed to get semantic information for call ") +
                                   expr->TypeInfo().name);
        return utils::Failure;
    }
    auto return_type = CloneType(sem->Target()->ReturnType(), expr->source);
    if (!return_type) {
        return utils::Failure;
    }
    const type::Type* ty = return_type.Get();

    Instruction* inst = nullptr;
    // The semantic target, not the spelling of the callee, decides the instruction: builtin,
    // constructor and conversion are told apart here, and anything else is taken as a call of a
    // user function.
    if (auto* b = AsExactly<sem::Builtin>(sem->Target())) {
        inst = builder.CreateBuiltin(ty, b->Type(), args);
    } else if (IsExactly<sem::ValueConstructor>(sem->Target())) {
        inst = builder.CreateConstruct(ty, args);
    } else if (auto* conv = AsExactly<sem::ValueConversion>(sem->Target())) {
        // Source type of the conversion, taken from its first parameter; it stays null when the
        // conversion has no parameters.
        const type::Type* from = nullptr;
        if (!conv->Parameters().IsEmpty()) {
            auto param_type = CloneType(conv->Parameters()[0]->Type(), expr->source);
            if (!param_type) {
                return utils::Failure;
            }
            from = param_type.Get();
        }
        inst = builder.CreateConvert(ty, from, args);
    } else {
        if (expr->target->identifier->Is<ast::TemplatedIdentifier>()) {
            VESK_UNIMPLEMENTED(IR, diagnostics) << "missing templated ident support";
            return utils::Failure;
        }
        // A user function is referred to by name, not by a pointer to its IR function. The symbol
        // belongs to the program and has to be translated into the module's own symbol first.
        inst = builder.CreateUserCall(ty, CloneSymbol(expr->target->identifier->symbol), args);
    }
    Append(inst);
    return inst;
}

}  // namespace vesk::ir
