// Copyright 2026 The vesk Authors

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/ir/ir_test_support.h"

namespace vesk::ir {
namespace {

using ::testing::ElementsAre;

using IrInstructionTest = IrTest;

// Pairs the type record a class hands out with the full name that record must carry.
struct TypeRecordCase {
    const utils::TypeInfo* info;
    const char* name;
};

TEST(IrTypeRecordTest, EveryClassHasItsOwnRecordNamedAfterItsFullName) {
    const std::vector<TypeRecordCase> cases = {
        {&utils::TypeInfo::Of<Value>(), "vesk::ir::Value"},
        {&utils::TypeInfo::Of<Constant>(), "vesk::ir::Constant"},
        {&utils::TypeInfo::Of<Instruction>(), "vesk::ir::Instruction"},
        {&utils::TypeInfo::Of<Binary>(), "vesk::ir::Binary"},
        {&utils::TypeInfo::Of<Unary>(), "vesk::ir::Unary"},
        {&utils::TypeInfo::Of<Store>(), "vesk::ir::Store"},
        {&utils::TypeInfo::Of<Var>(), "vesk::ir::Var"},
        {&utils::TypeInfo::Of<Call>(), "vesk::ir::Call"},
        {&utils::TypeInfo::Of<Bitcast>(), "vesk::ir::Bitcast"},
        {&utils::TypeInfo::Of<Discard>(), "vesk::ir::Discard"},
        {&utils::TypeInfo::Of<UserCall>(), "vesk::ir::UserCall"},
        {&utils::TypeInfo::Of<Convert>(), "vesk::ir::Convert"},
        {&utils::TypeInfo::Of<Construct>(), "vesk::ir::Construct"},
        {&utils::TypeInfo::Of<ir::Builtin>(), "vesk::ir::Builtin"},
        {&utils::TypeInfo::Of<FlowNode>(), "vesk::ir::FlowNode"},
        {&utils::TypeInfo::Of<Block>(), "vesk::ir::Block"},
        {&utils::TypeInfo::Of<If>(), "vesk::ir::If"},
        {&utils::TypeInfo::Of<Loop>(), "vesk::ir::Loop"},
        {&utils::TypeInfo::Of<Switch>(), "vesk::ir::Switch"},
        {&utils::TypeInfo::Of<Function>(), "vesk::ir::Function"},
        {&utils::TypeInfo::Of<FunctionTerminator>(), "vesk::ir::FunctionTerminator"},
        {&utils::TypeInfo::Of<RootTerminator>(), "vesk::ir::RootTerminator"},
    };
    // Adding a row means raising this count too. The assertion ends the test at once if the two
    // disagree.
    ASSERT_EQ(cases.size(), 22u);
    for (size_t i = 0; i < cases.size(); i++) {
        // Compares the characters of the names, not their addresses.
        EXPECT_STREQ(cases[i].info->name, cases[i].name);
        // Compares each record only with the earlier ones, so every pair is checked once: 22
        // records give 231 comparisons. Two classes sharing one record would make their type
        // checks indistinguishable.
        for (size_t j = 0; j < i; j++) {
            EXPECT_NE(cases[i].info, cases[j].info) << cases[i].name << " vs " << cases[j].name;
        }
    }
}

TEST(IrTypeRecordTest, ClassHierarchy) {
    using utils::TypeInfo;
    // Folds four checks into one result: the class must be found as a Call, an Instruction and a
    // Value through its chain of bases, and must not be a FlowNode.
    auto is_call_and_instruction = [](const TypeInfo& info) {
        return info.Is<Call>() && info.Is<Instruction>() && info.Is<Value>() &&
               !info.Is<FlowNode>();
    };
    EXPECT_TRUE(is_call_and_instruction(TypeInfo::Of<Bitcast>()));
    EXPECT_TRUE(is_call_and_instruction(TypeInfo::Of<Discard>()));
    EXPECT_TRUE(is_call_and_instruction(TypeInfo::Of<UserCall>()));
    EXPECT_TRUE(is_call_and_instruction(TypeInfo::Of<Convert>()));
    EXPECT_TRUE(is_call_and_instruction(TypeInfo::Of<Construct>()));
    EXPECT_TRUE(is_call_and_instruction(TypeInfo::Of<ir::Builtin>()));

    // These are instructions without being calls, so code that tests for Call must not expect to
    // catch them. The streamed name tells which class failed, as the loop shares its expectations.
    for (const TypeInfo* info : {&TypeInfo::Of<Binary>(), &TypeInfo::Of<Unary>(),
                                 &TypeInfo::Of<Store>(), &TypeInfo::Of<Var>()}) {
        EXPECT_TRUE(info->Is<Instruction>()) << info->name;
        EXPECT_FALSE(info->Is<Call>()) << info->name;
    }
    // A constant can be an operand like an instruction's result, but it is not an instruction
    // itself.
    EXPECT_TRUE(TypeInfo::Of<Constant>().Is<Value>());
    EXPECT_FALSE(TypeInfo::Of<Constant>().Is<Instruction>());

    for (const TypeInfo* info :
         {&TypeInfo::Of<Block>(), &TypeInfo::Of<If>(), &TypeInfo::Of<Loop>(),
          &TypeInfo::Of<Switch>(), &TypeInfo::Of<Function>(), &TypeInfo::Of<FunctionTerminator>(),
          &TypeInfo::Of<RootTerminator>()}) {
        // Compares the base pointer directly, so FlowNode must be the immediate parent. A class
        // inserted between them would fail here even though Is<FlowNode>() would still hold.
        EXPECT_EQ(info->base, &TypeInfo::Of<FlowNode>()) << info->name;
        EXPECT_FALSE(info->Is<Value>()) << info->name;
    }
}

TEST_F(IrInstructionTest, Types) {
    auto* one = Const(1);
    EXPECT_EQ(one->Type(), I32());

    // The variable reports the very type passed in, F32, and its initializer stays null until
    // someone assigns it.
    auto* var = b.CreateVar(F32(), builtin::AddressSpace::kFunction, builtin::Access::kReadWrite);
    EXPECT_EQ(var->Type(), F32());
    EXPECT_EQ(var->initializer, nullptr);

    EXPECT_EQ(b.Add(I32(), one, one)->Type(), I32());
    EXPECT_EQ(b.Negation(I32(), one)->Type(), I32());
    // A store yields no result, so its type is null. Code that reads Type() on an arbitrary
    // instruction has to allow for that, and for the same answer from a discard below.
    EXPECT_EQ(b.CreateStore(var, one)->Type(), nullptr);
    // The result type comes from the caller and not from the operand: the constant is I32, yet the
    // bitcast reports F32.
    EXPECT_EQ(b.CreateBitcast(F32(), one)->Type(), F32());
    EXPECT_EQ(b.CreateConstruct(F32(), utils::Vector<Value*, 1>{one})->Type(), F32());
    EXPECT_EQ(
        b.CreateBuiltin(I32(), builtin::Function::kAbs, utils::Vector<Value*, 1>{one})->Type(),
        I32());

    // The result type is passed first and the source type second. Swapping them would still
    // compile, which is why both are checked.
    auto* convert = b.CreateConvert(F32(), I32(), utils::Vector<Value*, 1>{one});
    EXPECT_EQ(convert->Type(), F32());
    EXPECT_EQ(convert->from_type, I32());

    Symbol f = b.ir_module.symbols.Register("f");
    auto* call = b.CreateUserCall(Bool(), f, utils::Empty);
    EXPECT_EQ(call->Type(), Bool());
    EXPECT_EQ(call->name, f);
    EXPECT_TRUE(call->args.IsEmpty());

    auto* discard = b.CreateDiscard();
    EXPECT_EQ(discard->Type(), nullptr);
    EXPECT_EQ(discard->result_type, nullptr);
    EXPECT_TRUE(discard->args.IsEmpty());
}

// A value's usages hold the instructions that take it as an operand, in the order these were
// created and without repeats.
TEST_F(IrInstructionTest, UsagesListEachInstructionOnceInCreationOrder) {
    auto* x = Const(1);
    auto* y = Const(2);
    // Both operands are x, yet the sum appears in the list once.
    auto* sum = b.Add(I32(), x, x);
    EXPECT_THAT(x->usages.vector, ElementsAre(sum));

    auto* diff = b.Subtract(I32(), y, x);
    auto* neg = b.Negation(I32(), x);
    auto* cast = b.CreateBitcast(F32(), x);
    EXPECT_THAT(x->usages.vector, ElementsAre(sum, diff, neg, cast));
    EXPECT_THAT(y->usages.vector, ElementsAre(diff));

    auto* var = b.CreateVar(I32(), builtin::AddressSpace::kFunction, builtin::Access::kReadWrite);
    // A store counts as a usage of its target and of the value it stores, so it shows up in both
    // lists.
    auto* store = b.CreateStore(var, sum);
    EXPECT_THAT(var->usages.vector, ElementsAre(store));
    EXPECT_THAT(sum->usages.vector, ElementsAre(store));

    // Initializers, conditions and branch arguments are not usages.
    var->initializer = y;
    If* if_node = b.CreateIf();
    if_node->condition = y;
    Function* func = b.CreateFunction();
    // The list of y still holds only the subtraction after y has become an initializer, a
    // condition and a branch argument. A pass that replaces or removes a value by walking its
    // usages alone would therefore miss these three places.
    b.Branch(func->start_target, func->end_target, utils::Vector<Value*, 1>{y});
    EXPECT_THAT(y->usages.vector, ElementsAre(diff));
}

TEST_F(IrInstructionTest, CallWithFiveArgumentsKeepsThemInOrderAndUsesEach) {
    utils::Vector<Value*, 5> values{Const(1), Const(2), Const(3), Const(4), Const(5)};
    // The list is passed as an lvalue, so it keeps its elements and can be compared with the
    // call's own arguments below.
    auto* call = b.CreateBuiltin(I32(), builtin::Function::kMax, values);
    EXPECT_EQ(call->func, builtin::Function::kMax);
    ASSERT_EQ(call->args.Length(), 5u);
    // Five arguments do not fit the call's inline storage, so this case covers the heap path.
    EXPECT_TRUE(call->args.IsHeap());
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(call->args[i], values[i]);
        EXPECT_THAT(values[i]->usages.vector, ElementsAre(call));
    }

    // A call that takes the same value twice is listed once.
    auto* twice = b.CreateConstruct(I32(), utils::Vector<Value*, 2>{values[0], values[0]});
    EXPECT_EQ(twice->args.Length(), 2u);
    EXPECT_THAT(values[0]->usages.vector, ElementsAre(call, twice));
}

TEST_F(IrInstructionTest, MovedArgumentListIsTakenOver) {
    // Three elements exceed the inline capacity of 1, which forces heap storage. Only a heap
    // buffer can change owner by handing over its pointer; inline elements would end up at a new
    // address.
    utils::Vector<Value*, 1> values{Const(1), Const(2), Const(3)};
    ASSERT_TRUE(values.IsHeap());
    // Taken before the move, since the list no longer owns the buffer afterwards.
    Value* const* storage = values.begin();
    auto* call = b.CreateConstruct(I32(), std::move(values));
    EXPECT_EQ(call->args.begin(), storage);
    EXPECT_EQ(call->args.Length(), 3u);
}

TEST_F(IrInstructionTest, NullBinaryOperandIsReportedAndNotUsed) {
    auto* x = Const(1);
    auto* lhs_null = b.CreateBinary(Binary::Kind::kAdd, I32(), nullptr, x);
    // Stops the test if nothing was reported, because the next lines index the first entry.
    ASSERT_EQ(Ices().size(), 1u);
    EXPECT_EQ(Ices()[0].system, diag::System::IR);
    // The message contains the asserted expression as written, so renaming that operand in the
    // checked code changes this text.
    EXPECT_EQ(Ices()[0].message, "VESK_ASSERT(IR, lhs)");
    // A null operand is reported, but the instruction is still built, with the null kept in its
    // field and the other operand registered as usual.
    ASSERT_NE(lhs_null, nullptr);
    EXPECT_EQ(lhs_null->lhs, nullptr);
    EXPECT_EQ(lhs_null->rhs, x);
    EXPECT_THAT(x->usages.vector, ElementsAre(lhs_null));

    auto* rhs_null = b.Multiply(I32(), x, nullptr);
    auto* both_null = b.Equal(Bool(), nullptr, nullptr);
    // Reports accumulate over the test: the first comes from the addition, the second from the
    // multiplication and the last two from the comparison. Both operands are thus checked even
    // when the first is null.
    EXPECT_THAT(IceMessages(), ElementsAre("VESK_ASSERT(IR, lhs)", "VESK_ASSERT(IR, rhs)",
                                           "VESK_ASSERT(IR, lhs)", "VESK_ASSERT(IR, rhs)"));
    EXPECT_THAT(x->usages.vector, ElementsAre(lhs_null, rhs_null));
    EXPECT_EQ(both_null->kind, Binary::Kind::kEqual);
}

TEST_F(IrInstructionTest, NullUnaryAndStoreOperandsAreReportedAndNotUsed) {
    auto* x = Const(1);
    auto* unary = b.Complement(I32(), nullptr);
    EXPECT_EQ(unary->val_, nullptr);
    // Here x is the stored value and in the next line the target. Each store reports only its null
    // side and still enters itself in the usages of x.
    auto* store_to_null = b.CreateStore(nullptr, x);
    auto* store_from_null = b.CreateStore(x, nullptr);
    EXPECT_THAT(IceMessages(), ElementsAre("VESK_ASSERT(IR, val_)", "VESK_ASSERT(IR, to)",
                                           "VESK_ASSERT(IR, from)"));
    for (auto& ice : Ices()) {
        EXPECT_EQ(ice.system, diag::System::IR);
    }
    EXPECT_THAT(x->usages.vector, ElementsAre(store_to_null, store_from_null));
}

TEST_F(IrInstructionTest, NullCallArgumentIsKeptButNotDereferenced) {
    auto* x = Const(1);
    auto* call = b.CreateUserCall(I32(), b.ir_module.symbols.Register("f"),
                                  utils::Vector<Value*, 2>{nullptr, x});
    ASSERT_EQ(call->args.Length(), 2u);
    // The null keeps its slot, so x stays at index 1 and argument positions still match the call
    // as written.
    EXPECT_EQ(call->args[0], nullptr);
    EXPECT_THAT(x->usages.vector, ElementsAre(call));
}

}  // namespace
}  // namespace vesk::ir
