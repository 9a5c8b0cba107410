// Copyright 2026 The vesk Authors

#include "vesk/ir/builder.h"

#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "vesk/ir/ir_test_support.h"

namespace vesk::ir {
namespace {

using ::testing::ElementsAre;

using IrBuilderTest = IrTest;

/// @returns the number of objects of class T in `allocator`
template <typename T, typename ALLOCATOR>
size_t CountOf(const ALLOCATOR& allocator) {
    size_t n = 0;
    for (auto* object : allocator.Objects()) {
        // The template keyword is required because the type of object depends on ALLOCATOR;
        // without it the compiler would read the angle bracket as a less-than.
        n += object->template Is<T>() ? 1 : 0;
    }
    return n;
}

// A new If is already the inbound node of its two arms, while the merge block has no inbound node
// until an arm branches to it. The condition is left null for the caller to set.
TEST_F(IrBuilderTest, CreateIfWiresTheArmsAndLeavesTheMergeToBranches) {
    If* if_node = b.CreateIf();
    auto* t = if_node->true_.target->As<Block>();
    auto* f = if_node->false_.target->As<Block>();
    auto* merge = if_node->merge.target->As<Block>();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(merge, nullptr);
    EXPECT_NE(t, f);
    EXPECT_NE(f, merge);
    EXPECT_EQ(if_node->condition, nullptr);
    EXPECT_THAT(t->inbound_branches, ElementsAre(if_node));
    EXPECT_THAT(f->inbound_branches, ElementsAre(if_node));
    EXPECT_THAT(merge->inbound_branches, ElementsAre());
    // The merge edge is checked with the two arms because it is a Branch too and could carry
    // arguments.
    for (const Branch* edge : {&if_node->true_, &if_node->false_, &if_node->merge}) {
        EXPECT_TRUE(edge->args.IsEmpty());
    }

    // The false arm branches first on purpose. The merge block then lists f before t, which shows
    // that the inbound order follows the calls to Branch and not the order of the arms.
    b.Branch(f, merge);
    b.Branch(t, merge);
    EXPECT_THAT(merge->inbound_branches, ElementsAre(f, t));
    EXPECT_EQ(t->branch.target, merge);
    EXPECT_FALSE(t->IsUnbranched());
    // Being branched to leaves a block open: Branch sets the outgoing edge of its first argument
    // and adds to the inbound list of its second.
    EXPECT_TRUE(merge->IsUnbranched());
}

// Control enters a loop through its start block, so that block alone lists the Loop as inbound.
// The continuing and merge blocks are filled in by later branches, such as a continue or a break.
TEST_F(IrBuilderTest, CreateLoopGivesTheLoopToTheStartBlockOnly) {
    Loop* loop = b.CreateLoop();
    auto* start = loop->start.target->As<Block>();
    auto* continuing = loop->continuing.target->As<Block>();
    auto* merge = loop->merge.target->As<Block>();
    ASSERT_NE(start, nullptr);
    ASSERT_NE(continuing, nullptr);
    ASSERT_NE(merge, nullptr);
    EXPECT_THAT(start->inbound_branches, ElementsAre(loop));
    EXPECT_THAT(continuing->inbound_branches, ElementsAre());
    EXPECT_THAT(merge->inbound_branches, ElementsAre());

    // The back edge lands after the structural parent.
    b.Branch(continuing, start);
    EXPECT_THAT(start->inbound_branches, ElementsAre(loop, continuing));
}

// CreateFunction makes the Function, its start block and its end node, and links the function to
// the start block. Adding it to the module's functions and entry points is left to the caller, so
// both lists are still empty here.
TEST_F(IrBuilderTest, CreateFunctionStartsWithTheFunctionAndIsNotListed) {
    Function* func = b.CreateFunction();
    ASSERT_NE(func->start_target, nullptr);
    ASSERT_NE(func->end_target, nullptr);
    EXPECT_THAT(func->start_target->inbound_branches, ElementsAre(func));
    EXPECT_THAT(func->end_target->inbound_branches, ElementsAre());
    EXPECT_TRUE(func->start_target->IsUnbranched());
    // Name, stage, return type and the rest begin unset; a caller that reads them before filling
    // them in gets an invalid symbol, a null or an empty optional.
    EXPECT_FALSE(func->name.IsValid());
    EXPECT_EQ(func->pipeline_stage, Function::PipelineStage::kUndefined);
    EXPECT_FALSE(func->workgroup_size.has_value());
    EXPECT_EQ(func->return_type, nullptr);
    EXPECT_TRUE(func->return_attributes.IsEmpty());
    EXPECT_FALSE(func->return_location.has_value());
    EXPECT_TRUE(b.ir_module.functions.IsEmpty());
    EXPECT_TRUE(b.ir_module.entry_points.IsEmpty());

    // A return of a value carries it to the function's end.
    auto* one = Const(1);
    // The value is kept in the arguments of the branch that leaves the start block. The end node
    // gains just an inbound entry, so a reader finds the returned value by way of
    // inbound_branches.
    b.Branch(func->start_target, func->end_target, utils::Vector<Value*, 1>{one});
    EXPECT_THAT(func->start_target->branch.args, ElementsAre(one));
    EXPECT_THAT(func->end_target->inbound_branches, ElementsAre(func->start_target));
}

// The cases keep the order of the calls even when the default, a selector with a null value,
// stands in the middle.
TEST_F(IrBuilderTest, CreateCaseAppendsCasesInCallOrder) {
    Switch* s = b.CreateSwitch();
    ASSERT_NE(s->merge.target, nullptr);
    EXPECT_THAT(s->merge.target->inbound_branches, ElementsAre());
    EXPECT_TRUE(s->cases.IsEmpty());
    EXPECT_EQ(s->condition, nullptr);

    Constant* one = Const(1);
    Constant* two = Const(2);
    Constant* three = Const(3);
    // The inner braces each build one CaseSelector, so this case has two selectors, while the
    // default below is a single selector holding nullptr.
    Block* first = b.CreateCase(s, utils::Vector<Switch::CaseSelector, 2>{{one}, {two}});
    Block* second = b.CreateCase(s, utils::Vector<Switch::CaseSelector, 1>{{nullptr}});
    Block* third = b.CreateCase(s, utils::Vector<Switch::CaseSelector, 1>{{three}});

    ASSERT_EQ(s->cases.Length(), 3u);
    EXPECT_EQ(s->cases[0].start.target, first);
    EXPECT_EQ(s->cases[1].start.target, second);
    EXPECT_EQ(s->cases[2].start.target, third);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    for (Block* block : {first, second, third}) {
        // The inbound list is per case and not per selector: the first case has selectors 1 and 2
        // but lists the switch once.
        EXPECT_THAT(block->inbound_branches, ElementsAre(s));
        EXPECT_TRUE(block->IsUnbranched());
    }

    ASSERT_EQ(s->cases[0].selectors.Length(), 2u);
    EXPECT_EQ(s->cases[0].selectors[0].val, one);
    EXPECT_EQ(s->cases[0].selectors[1].val, two);
    ASSERT_EQ(s->cases[1].selectors.Length(), 1u);
    EXPECT_EQ(s->cases[1].selectors[0].val, nullptr);  // the default
    EXPECT_EQ(s->cases[2].selectors[0].val, three);
}

// The second call must return the block made by the first. The two counts also rule out a spare
// Block or RootTerminator left behind in the allocator.
TEST_F(IrBuilderTest, RootBlockIsMadeOnceAndClosed) {
    EXPECT_EQ(b.ir_module.root_block, nullptr);
    Block* root = b.CreateRootBlockIfNeeded();
    EXPECT_EQ(b.CreateRootBlockIfNeeded(), root);
    EXPECT_EQ(b.ir_module.root_block, root);
    EXPECT_EQ(CountOf<RootTerminator>(b.ir_module.flow_nodes), 1u);
    EXPECT_EQ(CountOf<Block>(b.ir_module.flow_nodes), 1u);

    EXPECT_FALSE(root->IsUnbranched());
    auto* terminator = root->branch.target->As<RootTerminator>();
    ASSERT_NE(terminator, nullptr);
    // The root block's branch is set without being recorded at its target, so the terminator has
    // no inbound nodes. Code that walks inbound_branches back from the terminator will not arrive
    // at the root block.
    EXPECT_THAT(terminator->inbound_branches, ElementsAre());
    EXPECT_THAT(root->inbound_branches, ElementsAre());
    EXPECT_TRUE(root->branch.args.IsEmpty());
}

// FlowNode answers false by default, so a node without an outgoing branch of its own, such as a
// terminator, does not count as open. Code looking for unfinished blocks can therefore ask any
// node.
TEST_F(IrBuilderTest, OnlyAnOpenBlockIsUnbranched) {
    EXPECT_TRUE(b.CreateBlock()->IsUnbranched());
    const FlowNode* others[] = {b.CreateIf(),
                                b.CreateLoop(),
                                b.CreateSwitch(),
                                b.CreateFunction(),
                                b.CreateFunctionTerminator(),
                                b.CreateRootTerminator()};
    for (const FlowNode* node : others) {
        EXPECT_FALSE(node->IsUnbranched()) << node->TypeInfo().name;
    }

    Block* block = b.CreateBlock();
    Block* target = b.CreateBlock();
    b.Branch(block, target);
    EXPECT_FALSE(block->IsUnbranched());
    EXPECT_TRUE(target->IsUnbranched());
}

// Branch does not require its source to be open. A second call overwrites the target and the
// arguments, and raises no internal error.
TEST_F(IrBuilderTest, BranchReplacesTheArgumentsWithoutCheckingTheBlockWasOpen) {
    Block* from = b.CreateBlock();
    Block* first = b.CreateBlock();
    Block* second = b.CreateBlock();
    auto* one = Const(1);
    auto* two = Const(2);
    b.Branch(from, first, utils::Vector<Value*, 2>{one, two});
    EXPECT_THAT(from->branch.args, ElementsAre(one, two));

    // The default argument list is empty, so the values one and two of the first branch are gone
    // and not carried over to the second target.
    b.Branch(from, second);
    EXPECT_EQ(from->branch.target, second);
    EXPECT_TRUE(from->branch.args.IsEmpty());
    // The earlier target keeps its inbound entry after the source has moved on, so from is listed
    // by both first and second.
    EXPECT_THAT(first->inbound_branches, ElementsAre(from));
    EXPECT_THAT(second->inbound_branches, ElementsAre(from));
    EXPECT_TRUE(Ices().empty());
}

// A null at either end is reported as an internal error, and the call then returns without
// touching the block that was given.
TEST_F(IrBuilderTest, BranchWithNullEndsIsReportedAndChangesNothing) {
    Function* func = b.CreateFunction();
    Block* block = func->start_target;

    b.Branch(nullptr, block);
    ASSERT_EQ(Ices().size(), 1u);
    EXPECT_EQ(Ices()[0].system, diag::System::IR);
    EXPECT_EQ(Ices()[0].message, "VESK_ASSERT(IR, from)");
    EXPECT_THAT(block->inbound_branches, ElementsAre(func));

    // The reported branch drops its argument as well: the constant does not reach the block's
    // branch, and the block can still be branched later.
    b.Branch(block, nullptr, utils::Vector<Value*, 1>{Const(1)});
    EXPECT_TRUE(block->IsUnbranched());
    EXPECT_TRUE(block->branch.args.IsEmpty());

    b.Branch(nullptr, nullptr);
    // The messages add up over the three calls: one for the null source, one for the null target,
    // then two for the last call, which checks both ends before it gives up.
    EXPECT_THAT(IceMessages(), ElementsAre("VESK_ASSERT(IR, from)", "VESK_ASSERT(IR, to)",
                                           "VESK_ASSERT(IR, from)", "VESK_ASSERT(IR, to)"));
}

// There is no negation kind for bool; Not builds the comparison x == false. Code that looks for a
// logical not has to match a kEqual whose right side is a false constant.
TEST_F(IrBuilderTest, NotComparesWithANewFalseConstantOfTheResultType) {
    auto* x = Const(1);
    Binary* not_x = b.Not(Bool(), x);
    EXPECT_EQ(not_x->kind, Binary::Kind::kEqual);
    EXPECT_EQ(not_x->result_type, Bool());
    EXPECT_EQ(not_x->lhs, x);
    auto* rhs = not_x->rhs->As<Constant>();
    ASSERT_NE(rhs, nullptr);
    auto* value = rhs->value->As<constant::Scalar<bool>>();
    ASSERT_NE(value, nullptr);
    EXPECT_FALSE(value->ValueOf());
    EXPECT_EQ(rhs->Type(), Bool());
    // Both operands record the new instruction, the constant made inside Not included.
    EXPECT_THAT(x->usages.vector, ElementsAre(not_x));
    EXPECT_THAT(rhs->usages.vector, ElementsAre(not_x));

    // Nothing is cached: a second call makes a second constant; the constant is typed with the
    // result type, whatever it is.
    Binary* again = b.Not(I32(), x);
    EXPECT_NE(again->rhs, not_x->rhs);
    EXPECT_EQ(again->rhs->Type(), I32());
    EXPECT_EQ(b.ir_module.constant_values.Count(), 3u);  // the 1 and the two falses
}

// Instructions, constants and flow nodes are counted apart, so making one sort of object must
// leave the other counts alone.
TEST_F(IrBuilderTest, ObjectsLiveInTheirOwnAllocators) {
    auto* x = Const(1);
    auto* var = b.CreateVar(I32(), builtin::AddressSpace::kPrivate, builtin::Access::kReadWrite);
    EXPECT_EQ(var->address_space, builtin::AddressSpace::kPrivate);
    EXPECT_EQ(var->access, builtin::Access::kReadWrite);
    b.Add(I32(), x, x);
    b.Negation(I32(), x);
    b.CreateStore(var, x);
    b.CreateBitcast(F32(), x);
    b.CreateDiscard();
    b.CreateUserCall(I32(), b.ir_module.symbols.Register("f"), utils::Empty);
    b.CreateConvert(F32(), I32(), utils::Vector<Value*, 1>{x});
    b.CreateConstruct(I32(), utils::Vector<Value*, 1>{x});
    b.CreateBuiltin(I32(), builtin::Function::kAbs, utils::Vector<Value*, 1>{x});
    // The ten are the var, add, negation, store, bitcast, discard, user call, convert, construct
    // and builtin call. The operand x is a constant and is counted below.
    EXPECT_EQ(b.ir_module.instructions.Count(), 10u);
    EXPECT_EQ(b.ir_module.constants.Count(), 1u);
    EXPECT_EQ(b.ir_module.flow_nodes.Count(), 0u);

    b.CreateIf();        // 4
    b.CreateLoop();      // 4
    b.CreateSwitch();    // 2
    b.CreateFunction();  // 3
    // An If or a Loop comes with three blocks, a Switch with its merge block, and a Function with
    // its start block and end node: 4 + 4 + 2 + 3 = 13.
    EXPECT_EQ(b.ir_module.flow_nodes.Count(), 13u);
    EXPECT_EQ(b.ir_module.instructions.Count(), 10u);
}

using BinaryOp = Binary* (Builder::*)(const type::Type*, Value*, Value*);

// One row of the operator table. The number is written out beside the enumerator so that
// reordering the enum fails the test even though the names still match.
struct BinaryOpCase {
    const char* name;
    BinaryOp op;
    Binary::Kind kind;
    uint32_t value;
};

TEST_F(IrBuilderTest, NamedBinaryOperators) {
    const BinaryOpCase cases[] = {
        {"Add", &Builder::Add, Binary::Kind::kAdd, 0},
        {"Subtract", &Builder::Subtract, Binary::Kind::kSubtract, 1},
        {"Multiply", &Builder::Multiply, Binary::Kind::kMultiply, 2},
        {"Divide", &Builder::Divide, Binary::Kind::kDivide, 3},
        {"Modulo", &Builder::Modulo, Binary::Kind::kModulo, 4},
        {"And", &Builder::And, Binary::Kind::kAnd, 5},
        {"Or", &Builder::Or, Binary::Kind::kOr, 6},
        {"Xor", &Builder::Xor, Binary::Kind::kXor, 7},
        {"Equal", &Builder::Equal, Binary::Kind::kEqual, 8},
        {"NotEqual", &Builder::NotEqual, Binary::Kind::kNotEqual, 9},
        {"LessThan", &Builder::LessThan, Binary::Kind::kLessThan, 10},
        {"GreaterThan", &Builder::GreaterThan, Binary::Kind::kGreaterThan, 11},
        {"LessThanEqual", &Builder::LessThanEqual, Binary::Kind::kLessThanEqual, 12},
        {"GreaterThanEqual", &Builder::GreaterThanEqual, Binary::Kind::kGreaterThanEqual, 13},
        {"ShiftLeft", &Builder::ShiftLeft, Binary::Kind::kShiftLeft, 14},
        {"ShiftRight", &Builder::ShiftRight, Binary::Kind::kShiftRight, 15},
    };
    auto* x = Const(1);
    auto* y = Const(2);
    for (auto& c : cases) {
        // The parentheses are needed because a call binds tighter than the pointer-to-member
        // operator.
        Binary* inst = (b.*c.op)(I32(), x, y);
        EXPECT_EQ(inst->kind, c.kind) << c.name;
        EXPECT_EQ(static_cast<uint32_t>(inst->kind), c.value) << c.name;
        EXPECT_EQ(inst->result_type, I32()) << c.name;
        EXPECT_EQ(inst->lhs, x) << c.name;
        EXPECT_EQ(inst->rhs, y) << c.name;
    }
    // Each of the 16 rows used x once as its left operand, so x has 16 usages, one for each
    // instruction.
    EXPECT_EQ(x->usages.Length(), 16u);
}

using UnaryOp = Unary* (Builder::*)(const type::Type*, Value*);

// The unary counterpart of BinaryOpCase, with the enum's number pinned in the same way.
struct UnaryOpCase {
    const char* name;
    UnaryOp op;
    Unary::Kind kind;
    uint32_t value;
};

TEST_F(IrBuilderTest, NamedUnaryOperators) {
    const UnaryOpCase cases[] = {
        {"AddressOf", &Builder::AddressOf, Unary::Kind::kAddressOf, 0},
        {"Complement", &Builder::Complement, Unary::Kind::kComplement, 1},
        {"Indirection", &Builder::Indirection, Unary::Kind::kIndirection, 2},
        {"Negation", &Builder::Negation, Unary::Kind::kNegation, 3},
    };
    auto* x = Const(1);
    for (auto& c : cases) {
        Unary* inst = (b.*c.op)(F32(), x);
        EXPECT_EQ(inst->kind, c.kind) << c.name;
        EXPECT_EQ(static_cast<uint32_t>(inst->kind), c.value) << c.name;
        EXPECT_EQ(inst->result_type, F32()) << c.name;
        EXPECT_EQ(inst->val_, x) << c.name;
    }
}

// A symbol registered before the move must still be found by name and compare equal afterwards,
// since IR made earlier may refer to it.
TEST_F(IrBuilderTest, BuilderTakesOverAModule) {
    Module module;
    Symbol name = module.symbols.Register("x");
    Builder other(std::move(module));
    EXPECT_EQ(other.ir_module.symbols.Get("x"), name);
    Block* root = other.CreateRootBlockIfNeeded();
    EXPECT_EQ(other.ir_module.root_block, root);
}

}  // namespace
}  // namespace vesk::ir
