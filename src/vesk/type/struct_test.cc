/*
 * Exercises structure types: their layout text, member lookup, recorded usages, cloning and member
 * ownership. The fixture holds a symbol table and a type manager, and Make turns plain rows into
 * member nodes and then into a structure. Offsets, alignments and sizes are stated by hand in the
 * tests, so the expected text can be checked against the rows. The usage set is also tested by
 * itself, and the clone test adds a second symbol table and manager joined to the first by a clone
 * context.
 */
#include "vesk/type/struct.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program_id.h"
#include "vesk/symbol_table.h"
#include "vesk/type/array.h"
#include "vesk/type/atomic.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/reference.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"

namespace vesk::type {
namespace {

class TypeStructTest : public testing::Test {
  protected:
    struct MemberDesc {
        const char* name;
        const Type* type;
        uint32_t offset;
        uint32_t align;
        uint32_t size;
    };

    // Takes the position of a row in `descs` as the member index, so the order of the rows is the
    // order of the members. Nothing here checks that the offsets and sizes fit together; the
    // caller must supply a consistent layout.
    const Struct* Make(const char* name,
                       std::vector<MemberDesc> descs,
                       uint32_t align,
                       uint32_t size) {
        utils::Vector<const StructMember*, 4> members;
        uint32_t index = 0;
        for (auto& d : descs) {
            StructMemberAttributes attrs;
            // This must come before the call below increments `index`, so that location and member
            // index agree: the second row gets 1 for both.
            attrs.location = index;
            members.Push(ty.Create<StructMember>(symbols.Register(d.name), d.type, index++,
                                                 d.offset, d.align, d.size, attrs));
        }
        // `size` is passed twice, as the full size and as the size without padding, so
        // SizeNoPadding() of a structure made here equals its size.
        return ty.Get<Struct>(symbols.Register(name), members, align, size, size);
    }

    SymbolTable symbols{ProgramID::New()};
    Manager ty;
};

TEST_F(TypeStructTest, LayoutWithPadding) {
    // Member a ends at 0 + 4 = 4 and b starts at 16, which leaves 12 bytes of field padding.
    // Member b ends at 16 + 12 = 28, which leaves 32 - 28 = 4 bytes at the end. Both gaps must
    // show up as rows of their own, with an alignment of 1.
    auto* s = Make(
        "S", {{"a", ty.Get<F32>(), 0, 4, 4}, {"b", ty.Get<Vector>(ty.Get<F32>(), 3u), 16, 16, 12}},
        16, 32);
    EXPECT_EQ(s->Layout(),
              "/*            align(16) size(32) */ struct S {\n"
              "/* offset( 0) align( 4) size( 4) */   a : f32;\n"
              "/* offset( 4) align( 1) size(12) */   // -- implicit field alignment padding --;\n"
              "/* offset(16) align(16) size(12) */   b : vec3<f32>;\n"
              "/* offset(28) align( 1) size( 4) */   // -- implicit struct size padding --;\n"
              "/*                               */ };");
}

TEST_F(TypeStructTest, LayoutWithoutPadding) {
    // Offsets start at 0, so the offset column is one digit wide; a reference member is listed
    // by its store type.
    auto* ref =
        ty.Get<Reference>(ty.Get<U32>(), builtin::AddressSpace::kStorage, builtin::Access::kRead);
    // Member x ends at 4, where y starts, and y ends at 8, the size of the structure, so neither
    // kind of padding row may appear.
    auto* s = Make("Tight", {{"x", ty.Get<I32>(), 0, 4, 4}, {"y", ref, 4, 4, 4}}, 4, 8);
    EXPECT_EQ(s->Layout(),
              "/*           align(4) size(8) */ struct Tight {\n"
              "/* offset(0) align(4) size(4) */   x : i32;\n"
              "/* offset(4) align(4) size(4) */   y : u32;\n"
              "/*                            */ };");
}

TEST_F(TypeStructTest, LayoutOfEmptyStructure) {
    // Without members the result is an empty string, not a header and a closing line around
    // nothing.
    EXPECT_EQ(Make("E", {}, 1, 0)->Layout(), "");
}

TEST_F(TypeStructTest, LayoutOfZeroSizedMember) {
    // The end of the only member is 0, which still takes one digit.
    auto* s = Make("Z", {{"z", ty.Get<F32>(), 0, 1, 0}}, 1, 0);
    // The member keeps its row although it takes no bytes, and as 0 + 0 equals the structure size,
    // no padding row follows.
    EXPECT_EQ(s->Layout(),
              "/*           align(1) size(0) */ struct Z {\n"
              "/* offset(0) align(1) size(0) */   z : f32;\n"
              "/*                            */ };");
}

TEST_F(TypeStructTest, FindMember) {
    // Two members share the name "a" and differ in type, which makes it visible which one a lookup
    // picks: the first, at index 0, not the one at index 2.
    auto* s = Make("S",
                   {{"a", ty.Get<F32>(), 0, 4, 4},
                    {"b", ty.Get<I32>(), 4, 4, 4},
                    {"a", ty.Get<U32>(), 8, 4, 4}},
                   4, 12);
    auto* a = s->FindMember(symbols.Register("a"));
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Index(), 0u);
    EXPECT_EQ(s->FindMember(symbols.Register("b")), s->Members()[1]);
    // Registering "c" gives a valid symbol that no member carries, so the lookup has to report
    // null.
    EXPECT_EQ(s->FindMember(symbols.Register("c")), nullptr);
}

TEST_F(TypeStructTest, Usages) {
    auto* s = Make("S", {{"a", ty.Get<F32>(), 0, 4, 4}}, 4, 4);
    EXPECT_TRUE(s->AddressSpaceUsage().empty());
    s->AddUsage(builtin::AddressSpace::kUniform);
    // The repeated call is deliberate: the set must still have size 1 below.
    s->AddUsage(builtin::AddressSpace::kUniform);
    s->AddUsage(PipelineStageUsage::kFragmentInput);
    EXPECT_EQ(s->AddressSpaceUsage().size(), 1u);
    EXPECT_TRUE(s->UsedAs(builtin::AddressSpace::kUniform));
    EXPECT_FALSE(s->UsedAs(builtin::AddressSpace::kStorage));
    EXPECT_EQ(s->PipelineStageUses().count(PipelineStageUsage::kFragmentInput), 1u);
}

// Every value of both enumerations is kept apart from the others, the lowest and highest
// included, and a value added twice counts once.
TEST(UsageSetTest, HoldsEachValueOnce) {
    UsageSet<builtin::AddressSpace> spaces;
    const builtin::AddressSpace all_spaces[] = {
        builtin::AddressSpace::kUndefined,    builtin::AddressSpace::kIn,
        builtin::AddressSpace::kOut,          builtin::AddressSpace::kFunction,
        builtin::AddressSpace::kHandle,       builtin::AddressSpace::kPrivate,
        builtin::AddressSpace::kPushConstant, builtin::AddressSpace::kStorage,
        builtin::AddressSpace::kUniform,      builtin::AddressSpace::kWorkgroup,
    };
    size_t added = 0;
    for (builtin::AddressSpace space : all_spaces) {
        // Tested before the insertion: if two values shared a place in the set, the later one
        // would already be reported as present here.
        EXPECT_EQ(spaces.count(space), 0u);
        spaces.insert(space);
        spaces.insert(space);
        added++;
        EXPECT_EQ(spaces.count(space), 1u);
        EXPECT_EQ(spaces.size(), added);
        EXPECT_FALSE(spaces.empty());
    }

    UsageSet<PipelineStageUsage> uses;
    EXPECT_TRUE(uses.empty());
    uses.insert(PipelineStageUsage::kComputeOutput);
    uses.insert(PipelineStageUsage::kVertexInput);
    EXPECT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses.count(PipelineStageUsage::kVertexInput), 1u);
    EXPECT_EQ(uses.count(PipelineStageUsage::kComputeOutput), 1u);
    // A value that was not inserted must stay absent beside the two that were.
    EXPECT_EQ(uses.count(PipelineStageUsage::kFragmentInput), 0u);
}

TEST_F(TypeStructTest, Clone) {
    auto* f32 = ty.Get<F32>();
    auto* s = Make("S", {{"a", f32, 0, 4, 4}, {"b", ty.Get<Vector>(f32, 3u), 16, 16, 12}}, 16, 32);
    // The usage and the concrete types are put on the source before it is cloned, so that the
    // empty sets checked on the clone show that neither is carried over.
    s->AddUsage(builtin::AddressSpace::kStorage);
    auto* other = Make("Other", {{"x", ty.Get<I32>(), 0, 4, 4}}, 4, 4);
    s->SetConcreteTypes(utils::Vector<const Struct*, 1>{other});

    SymbolTable dst_symbols(ProgramID::New());
    Manager dst;
    TypeCloneContext ctx;
    // Names belong to a symbol table, so the context needs both: the source table to read a name
    // and the destination table to register it. The new nodes are made in `dst`.
    ctx.src.st = &symbols;
    ctx.dst.st = &dst_symbols;
    ctx.dst.ty = &dst;

    auto* clone = s->Clone(ctx);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, s);
    EXPECT_EQ(clone->Name(), dst_symbols.Get("S"));
    EXPECT_EQ(clone->Layout(), s->Layout());
    EXPECT_EQ(clone->SizeNoPadding(), 32u);
    EXPECT_TRUE(clone->AddressSpaceUsage().empty());
    EXPECT_TRUE(clone->ConcreteTypes().IsEmpty());
    ASSERT_EQ(clone->Members().Length(), 2u);
    auto* b = clone->Members()[1];
    EXPECT_EQ(b->Name(), dst_symbols.Get("b"));
    // The manager hands out one node per distinct type, so pointer equality with a node from `dst`
    // shows that the member type was cloned too, not shared with the source.
    EXPECT_EQ(b->Type(), dst.Get<Vector>(dst.Get<F32>(), 3u));
    EXPECT_EQ(b->Index(), 1u);
    EXPECT_EQ(b->Offset(), 16u);
    EXPECT_EQ(b->Attributes().location, 1u);
    EXPECT_EQ(b->Owner(), clone);

    // A second clone finds the structure of that name already in the destination.
    EXPECT_EQ(s->Clone(ctx), clone);
}

TEST_F(TypeStructTest, MemberOwnerIsSetByCreator) {
    auto* member = ty.Create<StructMember>(symbols.Register("a"), ty.Get<F32>(), 0u, 0u, 4u, 4u,
                                           StructMemberAttributes{});
    auto* s = ty.Get<Struct>(symbols.Register("S"), utils::Vector<const StructMember*, 1>{member},
                             4u, 4u, 4u);
    // Building a structure does not claim its members. The member is made first, when there is no
    // structure to point to, so whoever creates both must call SetOwner() afterwards.
    EXPECT_EQ(member->Owner(), nullptr);
    member->SetOwner(s);
    EXPECT_EQ(member->Owner(), s);
}

}  // namespace
}  // namespace vesk::type
