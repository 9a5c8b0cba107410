// Copyright 2026 The vesk Authors

#include "vesk/resolver/identifier_bindings.h"

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program_builder.h"

namespace vesk::resolver {
namespace {

TEST(IdentifierBindingsTest, FirstBindingStaysAndEntriesKeepTheirOrder) {
    ProgramBuilder b;
    const ast::Identifier* a = b.Ident("a");
    const ast::Identifier* unbound = b.Ident("unbound");
    const ast::Identifier* c = b.Ident("c");
    const ast::Identifier* d = b.Ident("d");

    IdentifierBindings bindings;
    EXPECT_TRUE(bindings.Add(d, ResolvedIdentifier(builtin::Function::kMax)));
    EXPECT_TRUE(bindings.Add(a, ResolvedIdentifier(static_cast<const ast::Node*>(c))));
    EXPECT_TRUE(bindings.Add(c, ResolvedIdentifier(UnresolvedIdentifier{"c"})));
    EXPECT_FALSE(bindings.Add(a, ResolvedIdentifier(builtin::Function::kMin)));

    EXPECT_EQ(bindings.Count(), 3u);
    ASSERT_NE(bindings.Find(a), nullptr);
    EXPECT_EQ(bindings.Find(a)->Node(), c);
    EXPECT_EQ(bindings.Find(d)->BuiltinFunction(), builtin::Function::kMax);
    ASSERT_NE(bindings.Find(c)->Unresolved(), nullptr);
    EXPECT_EQ(bindings.Find(c)->Unresolved()->name, "c");
    EXPECT_EQ(bindings.Find(unbound), nullptr);

    std::vector<const ast::Identifier*> order;
    for (const auto& entry : bindings) {
        order.push_back(entry.key);
    }
    EXPECT_EQ(order, (std::vector<const ast::Identifier*>{d, a, c}));

    // A value keeps its address while more are made, and one value serves many identifiers.
    const ResolvedIdentifier* shared = bindings.NewValue(builtin::Function::kAbs);
    EXPECT_TRUE(bindings.Add(unbound, shared));
    for (int i = 0; i < 1000; i++) {
        bindings.NewValue(UnresolvedIdentifier{"filler"});
    }
    EXPECT_EQ(bindings.Find(a)->Node(), c);
    EXPECT_EQ(bindings.Find(unbound), shared);
    EXPECT_EQ(shared->BuiltinFunction(), builtin::Function::kAbs);

    // An identifier whose node id lies past every bound one is simply not bound.
    const ast::Identifier* later = b.Ident("later");
    EXPECT_EQ(bindings.Find(later), nullptr);
}

TEST(IdentifierBindingsTest, BindingsOfEarlierBindingsAreNotSeen) {
    // The bindings of one thread share their index, which is not cleared in between: the slots
    // that earlier bindings of the same identifiers left must not be believed.
    ProgramBuilder b;
    const ast::Identifier* a = b.Ident("a");
    const ast::Identifier* c = b.Ident("c");
    const ast::Identifier* d = b.Ident("d");
    {
        IdentifierBindings earlier;
        EXPECT_TRUE(earlier.Add(a, ResolvedIdentifier(builtin::Function::kMin)));
        EXPECT_TRUE(earlier.Add(c, ResolvedIdentifier(builtin::Function::kMax)));
        EXPECT_TRUE(earlier.Add(d, ResolvedIdentifier(builtin::Function::kAbs)));
    }
    IdentifierBindings bindings;
    EXPECT_EQ(bindings.Find(a), nullptr);
    EXPECT_TRUE(bindings.Add(c, ResolvedIdentifier(builtin::Function::kClamp)));
    EXPECT_EQ(bindings.Count(), 1u);
    EXPECT_EQ(bindings.Find(a), nullptr);
    EXPECT_EQ(bindings.Find(d), nullptr);
    ASSERT_NE(bindings.Find(c), nullptr);
    EXPECT_EQ(bindings.Find(c)->BuiltinFunction(), builtin::Function::kClamp);
    EXPECT_TRUE(bindings.Add(d, ResolvedIdentifier(builtin::Function::kCeil)));
    EXPECT_EQ(bindings.Find(d)->BuiltinFunction(), builtin::Function::kCeil);
    EXPECT_EQ(bindings.Find(a), nullptr);
}

TEST(IdentifierBindingsTest, AThreadsFirstBindingsGrowTheirIndex) {
    // A new thread has no index left by earlier bindings, and nothing is reserved: each Add()
    // past the index grows it.
    ProgramBuilder b;
    std::vector<const ast::Identifier*> idents;
    for (int i = 0; i < 1000; i++) {
        idents.push_back(b.Ident("i" + std::to_string(i)));
    }
    std::thread([&] {
        IdentifierBindings bindings;
        for (size_t i = idents.size(); i > 0; i -= 2) {
            EXPECT_TRUE(bindings.Add(idents[i - 1], ResolvedIdentifier(builtin::Function::kAbs)));
        }
        for (size_t i = 0; i < idents.size(); i++) {
            EXPECT_EQ(bindings.Find(idents[i]) != nullptr, i % 2 == 1) << i;
        }
        EXPECT_EQ(bindings.Count(), idents.size() / 2);
    }).join();
}

}  // namespace
}  // namespace vesk::resolver
