// Copyright 2026 The vesk Authors

#include "vesk/ir/builder.h"

#include <utility>

#include "vesk/constant/scalar.h"
#include "vesk/utils/ice.h"

namespace vesk::ir {

// Allocates flow nodes, constants and instructions in ir_module and links the flow nodes into a
// graph. An edge has two halves: a target held by the source node, and an entry in the target's
// inbound_branches. Branch writes both halves for a block, while the structured nodes record
// themselves as inbound only on the blocks that control enters directly from them. Instructions
// come back detached, with no block knowing of them. The operator helpers fix a kind and go
// through CreateBinary or CreateUnary, and Not is expressed as a comparison.
Builder::Builder() = default;

// A root block already present in the module is kept, so CreateRootBlockIfNeeded returns it
// instead of making another.
Builder::Builder(Module&& module) : ir_module(std::move(module)) {}

// The raw pointers handed out by the Create methods refer to objects in ir_module's allocators, so
// they must not be used after the module is destroyed.
Builder::~Builder() = default;

Block* Builder::CreateRootBlockIfNeeded() {
    if (!ir_module.root_block) {
        Block* block = CreateBlock();
        // The root block is closed from the start. The edge is set directly, not through
        // Branch, so the terminator records no inbound branch.
        block->branch.target = CreateRootTerminator();
        // Stored so that later calls return this same block and module-scope instructions collect
        // in one place.
        ir_module.root_block = block;
    }
    return ir_module.root_block;
}

Block* Builder::CreateBlock() {
    return ir_module.flow_nodes.Create<Block>();
}

RootTerminator* Builder::CreateRootTerminator() {
    return ir_module.flow_nodes.Create<RootTerminator>();
}

FunctionTerminator* Builder::CreateFunctionTerminator() {
    return ir_module.flow_nodes.Create<FunctionTerminator>();
}

Function* Builder::CreateFunction() {
    Function* func = ir_module.flow_nodes.Create<Function>();
    func->start_target = CreateBlock();
    func->end_target = CreateFunctionTerminator();
    // The function is the root of the inbound graph: a walk backwards from a reachable block ends
    // at this entry. Nothing is recorded on end_target, which gains an inbound entry for each
    // block that is later branched to it.
    func->start_target->inbound_branches.Push(func);
    return func;
}

If* Builder::CreateIf() {
    If* if_node = ir_module.flow_nodes.Create<If>();
    if_node->true_.target = CreateBlock();
    if_node->false_.target = CreateBlock();
    // If both arms return, for example, nobody branches here, inbound_branches stays empty and the
    // merge block counts as unreachable.
    if_node->merge.target = CreateBlock();
    // The merge block is reached only through branches.
    if_node->true_.target->inbound_branches.Push(if_node);
    if_node->false_.target->inbound_branches.Push(if_node);
    return if_node;
}

Loop* Builder::CreateLoop() {
    Loop* loop = ir_module.flow_nodes.Create<Loop>();
    loop->start.target = CreateBlock();
    loop->continuing.target = CreateBlock();
    loop->merge.target = CreateBlock();
    // The continuing and merge blocks are reached only through branches.
    loop->start.target->inbound_branches.Push(loop);
    return loop;
}

Switch* Builder::CreateSwitch() {
    Switch* s = ir_module.flow_nodes.Create<Switch>();
    s->merge.target = CreateBlock();
    return s;
}

// Cases keep the order of the calls. The switch is dereferenced without a check, so it must not be
// null.
Block* Builder::CreateCase(Switch* s, utils::VectorRef<Switch::CaseSelector> selectors) {
    Switch::Case c;
    c.selectors = std::move(selectors);
    // Kept in a local because c is moved into the switch before the block is used again.
    Block* block = CreateBlock();
    c.start.target = block;
    s->cases.Push(std::move(c));
    block->inbound_branches.Push(s);
    return block;
}

// Call this once per block. A second call would replace the target and arguments but leave `from`
// listed as inbound on the old target, and reachability would then follow an edge that no longer
// exists.
void Builder::Branch(Block* from, FlowNode* to, utils::VectorRef<Value*> args) {
    VESK_ASSERT(IR, from);
    VESK_ASSERT(IR, to);
    if (!from || !to) {
        // Reported above; when the reporter returns, the graph stays as it was.
        return;
    }
    from->branch.target = to;
    from->branch.args = std::move(args);
    to->inbound_branches.Push(from);
}

// There is no lookup of earlier constants: two calls with one value give two distinct objects, so
// equality cannot be judged by comparing Constant pointers.
Constant* Builder::CreateConstant(const constant::Value* value) {
    return ir_module.constants.Create<Constant>(value);
}

// The result type is taken as given and never derived from the operands. A LessThan of two i32
// values, for instance, must be passed bool, not i32.
Binary* Builder::CreateBinary(Binary::Kind kind, const type::Type* type, Value* lhs, Value* rhs) {
    return ir_module.instructions.Create<Binary>(kind, type, lhs, rhs);
}

Binary* Builder::And(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kAnd, type, lhs, rhs);
}

Binary* Builder::Or(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kOr, type, lhs, rhs);
}

Binary* Builder::Xor(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kXor, type, lhs, rhs);
}

Binary* Builder::Equal(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kEqual, type, lhs, rhs);
}

Binary* Builder::NotEqual(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kNotEqual, type, lhs, rhs);
}

Binary* Builder::LessThan(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kLessThan, type, lhs, rhs);
}

Binary* Builder::GreaterThan(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kGreaterThan, type, lhs, rhs);
}

Binary* Builder::LessThanEqual(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kLessThanEqual, type, lhs, rhs);
}

Binary* Builder::GreaterThanEqual(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kGreaterThanEqual, type, lhs, rhs);
}

Binary* Builder::ShiftLeft(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kShiftLeft, type, lhs, rhs);
}

Binary* Builder::ShiftRight(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kShiftRight, type, lhs, rhs);
}

Binary* Builder::Add(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kAdd, type, lhs, rhs);
}

Binary* Builder::Subtract(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kSubtract, type, lhs, rhs);
}

Binary* Builder::Multiply(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kMultiply, type, lhs, rhs);
}

Binary* Builder::Divide(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kDivide, type, lhs, rhs);
}

Binary* Builder::Modulo(const type::Type* type, Value* lhs, Value* rhs) {
    return CreateBinary(Binary::Kind::kModulo, type, lhs, rhs);
}

// As with CreateBinary, `type` describes the result, which for AddressOf and Indirection differs
// from the type of the operand.
Unary* Builder::CreateUnary(Unary::Kind kind, const type::Type* type, Value* val) {
    return ir_module.instructions.Create<Unary>(kind, type, val);
}

Unary* Builder::AddressOf(const type::Type* type, Value* val) {
    return CreateUnary(Unary::Kind::kAddressOf, type, val);
}

Unary* Builder::Complement(const type::Type* type, Value* val) {
    return CreateUnary(Unary::Kind::kComplement, type, val);
}

Unary* Builder::Indirection(const type::Type* type, Value* val) {
    return CreateUnary(Unary::Kind::kIndirection, type, val);
}

Unary* Builder::Negation(const type::Type* type, Value* val) {
    return CreateUnary(Unary::Kind::kNegation, type, val);
}

Binary* Builder::Not(const type::Type* type, Value* val) {
    // A new false constant on every call; nothing is cached.
    auto* false_value = ir_module.constant_values.Create<constant::Scalar<bool>>(type, false);
    // With val true, true == false gives false; with val false, false == false gives true. The
    // result is a Binary, so code that looks for logical negation among the unary instructions
    // will not find it.
    return Equal(type, val, CreateConstant(false_value));
}

ir::Bitcast* Builder::CreateBitcast(const type::Type* type, Value* val) {
    return ir_module.instructions.Create<ir::Bitcast>(type, val);
}

ir::Discard* Builder::CreateDiscard() {
    return ir_module.instructions.Create<ir::Discard>();
}

// The symbol should belong to this module's symbol table; a name from a source program has to be
// registered there first.
ir::UserCall* Builder::CreateUserCall(const type::Type* type,
                                      Symbol name,
                                      utils::VectorRef<Value*> args) {
    return ir_module.instructions.Create<ir::UserCall>(type, name, std::move(args));
}

// The target type comes first. Both types have the same C++ type, so swapped arguments still
// compile.
ir::Convert* Builder::CreateConvert(const type::Type* to_type,
                                    const type::Type* from_type,
                                    utils::VectorRef<Value*> args) {
    return ir_module.instructions.Create<ir::Convert>(to_type, from_type, std::move(args));
}

ir::Construct* Builder::CreateConstruct(const type::Type* type, utils::VectorRef<Value*> args) {
    return ir_module.instructions.Create<ir::Construct>(type, std::move(args));
}

ir::Builtin* Builder::CreateBuiltin(const type::Type* type,
                                    builtin::Function func,
                                    utils::VectorRef<Value*> args) {
    return ir_module.instructions.Create<ir::Builtin>(type, func, std::move(args));
}

// Destination first, the reverse of Branch, which takes its source first. Both are Value pointers,
// so the compiler does not notice a swap.
ir::Store* Builder::CreateStore(Value* to, Value* from) {
    return ir_module.instructions.Create<ir::Store>(to, from);
}

// An initializer is attached afterwards by assigning the variable's initializer field.
ir::Var* Builder::CreateVar(const type::Type* type,
                            builtin::AddressSpace address_space,
                            builtin::Access access) {
    return ir_module.instructions.Create<ir::Var>(type, address_space, access);
}

}  // namespace vesk::ir
