// Copyright 2026 The vesk Authors

#include "vesk/ir/module.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/ir/ir_test_support.h"

namespace vesk::ir {
namespace {

using ::testing::ElementsAre;

// Checks how Module names values and what a move keeps, working on the builder's own
// `b.ir_module`. The naming tests make fresh values, pass them to SetName() and compare the names
// given; several then check that the two name maps are still inverses. One runs a long
// pseudo-random sequence against a simple reference model. The move test fills two modules through
// BuildEverything(), moves one into the other and compares object addresses. Internal errors are
// collected in Ices(), so a test can expect none or a particular one.
class IrModuleTest : public IrTest {
  protected:
    /// @returns a new value to name
    Value* NewValue() { return Const(0); }

    /// @returns the name text of `value` in the module
    std::string Name(const Value* value) { return b.ir_module.NameOf(value).Name(); }

    /// Checks that the two name maps mirror each other.
    void ExpectMirroredMaps() {
        Module& m = b.ir_module;
        // The loop below walks only `value_to_name`, so a stale symbol left behind in
        // `name_to_value` would show up only in this count.
        EXPECT_EQ(m.value_to_name.Count(), m.name_to_value.Count());
        for (auto& entry : m.value_to_name) {
            auto value = m.name_to_value.Get(entry.value);
            ASSERT_TRUE(value.has_value()) << entry.value.Name();
            EXPECT_EQ(*value, entry.key) << entry.value.Name();
        }
    }
};

TEST_F(IrModuleTest, NewModule) {
    Module m;
    EXPECT_FALSE(m.program_id.IsValid());
    EXPECT_FALSE(m.symbols.ProgramID().IsValid());
    EXPECT_EQ(m.root_block, nullptr);
    EXPECT_TRUE(m.functions.IsEmpty());
    EXPECT_TRUE(m.entry_points.IsEmpty());
    EXPECT_EQ(m.value_to_name.Count(), 0u);
    EXPECT_EQ(m.name_to_value.Count(), 0u);
    EXPECT_EQ(m.symbols.Count(), 0u);
}

TEST_F(IrModuleTest, SetNameMakesNamesUnique) {
    Value* a = NewValue();
    Value* c = NewValue();
    Value* d = NewValue();
    Symbol x = b.ir_module.SetName(a, "x");
    EXPECT_EQ(x.Name(), "x");
    EXPECT_EQ(x.ProgramID().Value(), 0u);
    EXPECT_EQ(b.ir_module.SetName(c, "x").Name(), "x_1");
    // Giving out `x_1` left a record of 1 for `x`, so this search starts at 2 rather than trying
    // `x_1` again.
    EXPECT_EQ(b.ir_module.SetName(d, "x").Name(), "x_2");
    EXPECT_EQ(b.ir_module.NameOf(a), x);
    EXPECT_EQ(Name(c), "x_1");
    EXPECT_EQ(Name(d), "x_2");
    ExpectMirroredMaps();
    EXPECT_TRUE(Ices().empty());
}

TEST_F(IrModuleTest, SuffixSkipsNamesHeldByOtherValues) {
    Value* a = NewValue();
    Value* c = NewValue();
    Value* d = NewValue();
    b.ir_module.SetName(a, "x");
    b.ir_module.SetName(c, "x_1");
    // No suffix is recorded for `x` yet, so the search tries `x_1`, finds it held by `c` and goes
    // on to `x_2`.
    EXPECT_EQ(b.ir_module.SetName(d, "x").Name(), "x_2");
    ExpectMirroredMaps();
}

TEST_F(IrModuleTest, RenamingFreesTheOldName) {
    Value* a = NewValue();
    Value* c = NewValue();
    Value* d = NewValue();
    Value* e = NewValue();
    b.ir_module.SetName(a, "x");
    b.ir_module.SetName(c, "x");  // x_1
    b.ir_module.SetName(d, "x");  // x_2

    EXPECT_EQ(b.ir_module.SetName(a, "y").Name(), "y");
    EXPECT_EQ(b.ir_module.SetName(e, "x").Name(), "x");
    EXPECT_EQ(b.ir_module.name_to_value.Get(b.ir_module.symbols.Get("x")), e);

    // The suffix numbering starts again at 1 on every call: freeing x_1 gives it out again.
    b.ir_module.SetName(c, "z");
    // Freeing `x_1` lowered the record for `x` from 2 to 0, so the search tries 1 first and
    // succeeds, although `x_2` is still held.
    EXPECT_EQ(b.ir_module.SetName(NewValue(), "x").Name(), "x_1");
    EXPECT_EQ(Name(a), "y");
    EXPECT_EQ(Name(d), "x_2");
    ExpectMirroredMaps();
}

// The names SetName() gives match those of a plain search for the first free suffix from 1,
// over sequences that free suffixed names again, rename values to names that look suffixed,
// and give many values the same name.
TEST_F(IrModuleTest, SuffixesMatchAPlainSearch) {
    // The reference: name -> value and value -> name, searched from suffix 1 on every call.
    std::map<std::string, size_t> taken;
    std::map<size_t, std::string> names;
    auto reference = [&](size_t value, const std::string& wanted) {
        // The value's own name is dropped before the search, as in SetName(); otherwise a value
        // named `x` again would get `x_1`.
        if (auto it = names.find(value); it != names.end()) {
            taken.erase(it->second);
            names.erase(it);
        }
        std::string name = wanted;
        for (uint64_t i = 1; taken.count(name); i++) {
            name = wanted + "_" + std::to_string(i);
        }
        taken[name] = value;
        names[value] = name;
        return name;
    };

    std::vector<Value*> values;
    for (int i = 0; i < 40; i++) {
        values.push_back(NewValue());
    }
    // `x` is listed twice, so it is drawn more often. `x_1` and `x_2` compete with the suffixes of
    // `x`, and `x_1_1` with those of `x_1`. Freeing `x_01` parses as suffix 1 and may lower the
    // record of `x`, which costs extra tries but changes no result.
    const char* const kWanted[] = {"x", "x", "x_1", "x_2", "y", "x_1_1", "x_01", "_3", "x_"};
    uint32_t state = 12345;
    auto next = [&state](uint32_t bound) {
        // A linear congruential step from a fixed seed, so a failing step can be reproduced.
        // Unsigned overflow wraps by definition; the result uses the upper 16 bits because the low
        // bits of such a generator repeat quickly.
        state = state * 1103515245u + 12345u;
        return (state >> 16) % bound;
    };
    for (int step = 0; step < 2000; step++) {
        const size_t value = next(static_cast<uint32_t>(values.size()));
        const std::string wanted = kWanted[next(std::size(kWanted))];
        ASSERT_EQ(b.ir_module.SetName(values[value], wanted).Name(), reference(value, wanted))
            << "step " << step << ": value " << value << " named " << wanted;
    }
    ExpectMirroredMaps();
}

TEST_F(IrModuleTest, NamingAValueTwiceKeepsOneEntry) {
    Value* a = NewValue();
    Symbol first = b.ir_module.SetName(a, "x");
    // SetName() frees the old `x` before it adds the new one, so the value does not collide with
    // itself and end up as `x_1`.
    Symbol second = b.ir_module.SetName(a, "x");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second.Name(), "x");
    EXPECT_EQ(b.ir_module.value_to_name.Count(), 1u);
    EXPECT_EQ(b.ir_module.name_to_value.Count(), 1u);
    ExpectMirroredMaps();
}

TEST_F(IrModuleTest, OnlyNamesGivenThroughSetNameAreTaken) {
    Symbol function_name = b.ir_module.symbols.Register("main");
    Value* a = NewValue();
    // Registering a symbol does not put it in `name_to_value`, the map that decides whether a name
    // is taken, so `main` gets no suffix.
    EXPECT_EQ(b.ir_module.SetName(a, "main"), function_name);
    EXPECT_EQ(Name(a), "main");
}

TEST_F(IrModuleTest, NameOfAnUnnamedValueIsInvalid) {
    Value* a = NewValue();
    EXPECT_FALSE(b.ir_module.NameOf(a).IsValid());
    EXPECT_FALSE(b.ir_module.NameOf(nullptr).IsValid());
    b.ir_module.SetName(NewValue(), "x");
    EXPECT_FALSE(b.ir_module.NameOf(a).IsValid());
}

TEST_F(IrModuleTest, EmptyNameIsReported) {
    b.ir_module.SetName(NewValue(), "");
    ASSERT_FALSE(Ices().empty());
    EXPECT_EQ(Ices()[0].system, diag::System::IR);
    // The message is the text of the asserted condition, so rewording the assertion in SetName()
    // breaks this line.
    EXPECT_EQ(Ices()[0].message, "VESK_ASSERT(IR, !name.empty())");
}

/// Fills the builder's module with objects of every class, with lists that outgrew their inline
/// storage, and returns the function.
Function* BuildEverything(Builder& b, const type::Type* ty_i32, const type::Type* ty_bool) {
    Module& m = b.ir_module;
    auto* one =
        b.CreateConstant(m.constant_values.Create<constant::Scalar<vesk::i32>>(ty_i32, i32(1)));

    Block* root = b.CreateRootBlockIfNeeded();
    auto* global =
        b.CreateVar(ty_i32, builtin::AddressSpace::kPrivate, builtin::Access::kReadWrite);
    global->initializer = one;
    root->instructions.Push(global);
    m.SetName(global, "g");

    Function* func = b.CreateFunction();
    func->name = m.symbols.Register("main");
    func->pipeline_stage = Function::PipelineStage::kCompute;
    func->workgroup_size = {{8, 1, 1}};
    func->return_attributes.Push(Function::ReturnAttribute::kLocation);
    func->return_attributes.Push(Function::ReturnAttribute::kInvariant);
    m.functions.Push(func);
    m.entry_points.Push(func);

    Block* block = func->start_target;
    utils::Vector<Value*, 5> five{one, one, one, one, one};
    for (size_t i = 0; i < 5; i++) {
        Binary* sum = b.Add(ty_i32, one, one);
        five[i] = sum;
        block->instructions.Push(sum);
    }
    const Instruction* all[] = {
        b.Negation(ty_i32, one),
        b.CreateStore(global, one),
        b.CreateBitcast(ty_i32, one),
        b.CreateDiscard(),
        b.CreateUserCall(ty_i32, m.symbols.Register("f"), five),
        b.CreateConvert(ty_i32, ty_bool, utils::Vector<Value*, 1>{b.Not(ty_bool, one)}),
        b.CreateConstruct(ty_i32, five),
        b.CreateBuiltin(ty_i32, builtin::Function::kMax, five),
    };
    for (auto* inst : all) {
        block->instructions.Push(inst);
    }
    for (int i = 0; i < 10; i++) {
        block->instructions.Push(b.Subtract(ty_i32, one, one));
    }

    If* if_node = b.CreateIf();
    if_node->condition = one;
    b.Branch(block, if_node);
    Loop* loop = b.CreateLoop();
    b.Branch(if_node->true_.target->As<Block>(), loop);
    Switch* s = b.CreateSwitch();
    // Five cases with five selectors each exceed the inline capacity of four that both vectors in
    // Switch have.
    for (int i = 0; i < 5; i++) {
        b.CreateCase(s, utils::Vector<Switch::CaseSelector, 5>{{one}, {one}, {one}, {one}, {one}});
    }
    b.Branch(if_node->false_.target->As<Block>(), s);
    for (int i = 0; i < 3; i++) {
        b.Branch(b.CreateBlock(), func->end_target, utils::Vector<Value*, 3>{one, one, one});
    }
    return func;
}

TEST_F(IrModuleTest, ModuleWithEveryClassMovesAndDies) {
    const type::Type* ty_i32 = I32();
    Function* func = BuildEverything(b, ty_i32, Bool());
    EXPECT_TRUE(Ices().empty());
    // BuildEverything() pushed 5 sums, 8 mixed instructions and 10 subtractions, 23 in all.
    EXPECT_GT(func->start_target->instructions.Length(), 16u);

    // Move construction keeps every object where it is.
    Module moved(std::move(b.ir_module));
    ASSERT_EQ(moved.functions.Length(), 1u);
    EXPECT_EQ(moved.functions[0], func);
    EXPECT_EQ(moved.entry_points[0], func);
    EXPECT_EQ(func->name.Name(), "main");
    EXPECT_EQ(moved.symbols.Get("main"), func->name);
    EXPECT_THAT(func->start_target->inbound_branches, ElementsAre(func));
    ASSERT_NE(moved.root_block, nullptr);
    const Value* global = moved.root_block->instructions[0];
    EXPECT_EQ(moved.NameOf(global).Name(), "g");
    // The move constructor copies this plain pointer, so it has to clear the source by hand;
    // otherwise two modules would refer to the same root block.
    EXPECT_EQ(b.ir_module.root_block, nullptr);

    // Move assignment destroys the target's own objects first.
    Builder other;
    // The target is filled with types from its own manager, so its objects do not depend on the
    // module moved in.
    BuildEverything(other, other.ir_module.types.Get<type::I32>(),
                    other.ir_module.types.Get<type::Bool>());
    other.ir_module = std::move(moved);
    EXPECT_EQ(other.ir_module.functions[0], func);
    EXPECT_EQ(other.ir_module.NameOf(global).Name(), "g");
    // Naming the value again goes through the moved maps and symbol table: the old `g` must be
    // found and freed, or the result would be `g_1`.
    EXPECT_EQ(other.ir_module.SetName(global, "g").Name(), "g");
    EXPECT_EQ(other.ir_module.functions[0]->workgroup_size->at(0), 8u);
    // The type manager moved along, so the lookup finds the existing type at its old address
    // instead of making a new one.
    EXPECT_EQ(other.ir_module.types.Get<type::I32>(), ty_i32);
    EXPECT_TRUE(Ices().empty());
}

}  // namespace
}  // namespace vesk::ir
