// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_BUILDER_H_
#define SRC_VESK_IR_BUILDER_H_

#include "vesk/ir/binary.h"
#include "vesk/ir/bitcast.h"
#include "vesk/ir/block.h"
#include "vesk/ir/builtin.h"
#include "vesk/ir/constant.h"
#include "vesk/ir/construct.h"
#include "vesk/ir/convert.h"
#include "vesk/ir/discard.h"
#include "vesk/ir/function.h"
#include "vesk/ir/function_terminator.h"
#include "vesk/ir/if.h"
#include "vesk/ir/loop.h"
#include "vesk/ir/module.h"
#include "vesk/ir/root_terminator.h"
#include "vesk/ir/store.h"
#include "vesk/ir/switch.h"
#include "vesk/ir/unary.h"
#include "vesk/ir/user_call.h"
#include "vesk/ir/var.h"

namespace vesk::ir {

/// Builder creates the objects of an IR module in the module's allocators and wires the
/// structural edges of the flow graph. It appends nothing to any block: the caller does.
class Builder {
  public:
    /// Constructs a builder of an empty module.
    Builder();
    /// Constructs a builder that continues `module`.
    /// @param module the module taken over
    explicit Builder(Module&& module);
    /// Destroys the module, unless it was moved out.
    ~Builder();

    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    /// @returns the module's root block, first making it (closed towards a new root terminator)
    /// when there is none yet
    Block* CreateRootBlockIfNeeded();

    /// @returns a new open block
    Block* CreateBlock();

    /// @returns a new root terminator
    RootTerminator* CreateRootTerminator();

    /// @returns a new function terminator
    FunctionTerminator* CreateFunctionTerminator();

    /// @returns a new function with a new start block (whose first inbound branch is the
    /// function) and a new terminator. The function is not added to the module's lists.
    Function* CreateFunction();

    /// @returns a new if with new true, false and merge blocks; the if is the inbound branch of
    /// the true and false blocks
    If* CreateIf();

    /// @returns a new loop with new start, continuing and merge blocks; the loop is the inbound
    /// branch of the start block
    Loop* CreateLoop();

    /// @returns a new switch with a new merge block and no cases
    Switch* CreateSwitch();

    /// Appends a case with the given selectors and a new start block to `s`.
    /// @param s the switch
    /// @param selectors the case's selectors; a null value marks the default
    /// @returns the case's start block, whose inbound branch is the switch
    Block* CreateCase(Switch* s, utils::VectorRef<Switch::CaseSelector> selectors);

    /// Closes `from` with a branch to `to` carrying `args`, and records `from` as an inbound
    /// branch of `to`. Does not check that `from` was open. A null `from` or `to` is an internal
    /// error; nothing changes then.
    /// @param from the block closed
    /// @param to the target
    /// @param args the values carried into the target
    void Branch(Block* from, FlowNode* to, utils::VectorRef<Value*> args = utils::Empty);

    /// @param value the constant value
    /// @returns a new IR constant wrapping `value`
    Constant* CreateConstant(const constant::Value* value);

    /// @param kind the operation
    /// @param type the result type
    /// @param lhs the left operand
    /// @param rhs the right operand
    /// @returns a new binary instruction
    Binary* CreateBinary(Binary::Kind kind, const type::Type* type, Value* lhs, Value* rhs);

    /// @returns a new binary instruction of kind kAnd
    Binary* And(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kOr
    Binary* Or(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kXor
    Binary* Xor(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kEqual
    Binary* Equal(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kNotEqual
    Binary* NotEqual(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kLessThan
    Binary* LessThan(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kGreaterThan
    Binary* GreaterThan(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kLessThanEqual
    Binary* LessThanEqual(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kGreaterThanEqual
    Binary* GreaterThanEqual(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kShiftLeft
    Binary* ShiftLeft(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kShiftRight
    Binary* ShiftRight(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kAdd
    Binary* Add(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kSubtract
    Binary* Subtract(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kMultiply
    Binary* Multiply(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kDivide
    Binary* Divide(const type::Type* type, Value* lhs, Value* rhs);
    /// @returns a new binary instruction of kind kModulo
    Binary* Modulo(const type::Type* type, Value* lhs, Value* rhs);

    /// @param kind the operation
    /// @param type the result type
    /// @param val the operand
    /// @returns a new unary instruction
    Unary* CreateUnary(Unary::Kind kind, const type::Type* type, Value* val);

    /// @returns a new unary instruction of kind kAddressOf
    Unary* AddressOf(const type::Type* type, Value* val);
    /// @returns a new unary instruction of kind kComplement
    Unary* Complement(const type::Type* type, Value* val);
    /// @returns a new unary instruction of kind kIndirection
    Unary* Indirection(const type::Type* type, Value* val);
    /// @returns a new unary instruction of kind kNegation
    Unary* Negation(const type::Type* type, Value* val);

    /// Logical negation: compares `val` with a new false constant of `type`.
    /// @param type the result type, also the type of the false constant
    /// @param val the operand
    /// @returns a new binary instruction of kind kEqual
    Binary* Not(const type::Type* type, Value* val);

    /// @param type the result type
    /// @param val the value reinterpreted
    /// @returns a new bitcast
    ir::Bitcast* CreateBitcast(const type::Type* type, Value* val);

    /// @returns a new discard
    ir::Discard* CreateDiscard();

    /// @param type the result type
    /// @param name the called function's name
    /// @param args the arguments
    /// @returns a new call of a function of the module
    ir::UserCall* CreateUserCall(const type::Type* type,
                                 Symbol name,
                                 utils::VectorRef<Value*> args);

    /// @param to_type the type converted to
    /// @param from_type the type converted from
    /// @param args the arguments
    /// @returns a new conversion
    ir::Convert* CreateConvert(const type::Type* to_type,
                               const type::Type* from_type,
                               utils::VectorRef<Value*> args);

    /// @param type the result type
    /// @param args the arguments
    /// @returns a new value construction
    ir::Construct* CreateConstruct(const type::Type* type, utils::VectorRef<Value*> args);

    /// @param type the result type
    /// @param func the builtin called
    /// @param args the arguments
    /// @returns a new builtin call
    ir::Builtin* CreateBuiltin(const type::Type* type,
                               builtin::Function func,
                               utils::VectorRef<Value*> args);

    /// @param to the pointer stored through
    /// @param from the value stored
    /// @returns a new store
    ir::Store* CreateStore(Value* to, Value* from);

    /// @param type the variable's type
    /// @param address_space the address space
    /// @param access the access mode
    /// @returns a new variable without initializer
    ir::Var* CreateVar(const type::Type* type,
                       builtin::AddressSpace address_space,
                       builtin::Access access);

    /// The module under construction
    Module ir_module;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_BUILDER_H_
