// Copyright 2026 The vesk Authors

#include "vesk/cmd/writer_options.h"

#include <optional>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "vesk/ast/module.h"
#include "vesk/ast/var.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/variable.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/reference.h"
#include "vesk/type/sampler.h"
#include "vesk/type/u32.h"

namespace vesk::cmd {
namespace {

using BindingPoints = writer::ExternalTextureOptions::BindingPoints;

/// Builds programs of module-scope variables with their semantic nodes set by hand, as the
/// resolver would leave them.
class ExternalTextureBindingsTest : public testing::Test {
  protected:
    /// Declares a module-scope `var` whose store type is `store`, at `bp` when given.
    void Global(const type::Type* store,
                std::optional<BindingPoint> bp,
                builtin::AddressSpace space = builtin::AddressSpace::kHandle) {
        // The declaration carries an empty syntax type; the type and binding point that the
        // generator reads come from the semantic node added below.
        auto* decl = b.Var(Source{}, b.Symbols().New("v"), ast::Type{});
        b.AST().AddGlobalVariable(decl);
        // The store type is wrapped in a reference, so the generator has to unwrap it to recognize
        // an external texture.
        auto* ref = b.Types().Get<type::Reference>(store, space, builtin::Access::kRead);
        b.Sem().Add(decl,
                    b.create<sem::GlobalVariable>(decl, ref, sem::EvaluationStage::kRuntime, space,
                                                  builtin::Access::kRead, nullptr, bp));
    }
    void External(uint32_t group, uint32_t binding) {
        Global(b.Types().Get<type::ExternalTexture>(), BindingPoint{group, binding});
    }
    // A sampler only occupies a binding: it raises the group's highest number but gets no pair.
    void Sampler(uint32_t group, uint32_t binding) {
        Global(b.Types().Get<type::Sampler>(type::SamplerKind::kSampler),
               BindingPoint{group, binding});
    }
    void Buffer(uint32_t group, uint32_t binding) {
        Global(b.Types().Get<type::U32>(), BindingPoint{group, binding},
               builtin::AddressSpace::kUniform);
    }

    // Moves the builder into the program, so a test declares its variables first and calls this
    // once.
    utils::Result<writer::ExternalTextureOptions::BindingsMap, std::string> Generate() {
        // The semantic nodes were added by hand, so building must not run the resolver.
        b.SetResolveOnBuild(false);
        program_ = std::make_unique<Program>(std::move(b));
        EXPECT_TRUE(program_->IsValid());
        return GenerateExternalTextureBindings(program_.get());
    }

    ProgramBuilder b;
    // Kept in the fixture so that the program outlives the call to Generate().
    std::unique_ptr<Program> program_;
};

// Without an external texture the outcome is a successful empty map, not an error. The private
// variable also covers the path without a binding point.
TEST_F(ExternalTextureBindingsTest, NoExternalTextures) {
    Sampler(0, 0);
    Buffer(0, 1);
    Global(b.Types().Get<type::U32>(), std::nullopt, builtin::AddressSpace::kPrivate);
    auto result = Generate();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result.Get().empty());
}

// Group 0 has 2 as its highest binding, so its textures get 3 and 4, then 5 and 6, in declaration
// order. Each group counts on its own.
TEST_F(ExternalTextureBindingsTest, PairsFollowTheHighestBindingOfTheGroup) {
    Sampler(0, 0);
    External(0, 1);
    External(0, 2);
    External(1, 0);
    Buffer(1, 7);  // declared after the texture, still counted
    External(2, 5);
    // Group 3 holds no external texture, so it has no entry in the expected map.
    Buffer(3, 100);
    Global(b.Types().Get<type::U32>(), std::nullopt, builtin::AddressSpace::kWorkgroup);
    auto result = Generate();
    ASSERT_TRUE(result);
    writer::ExternalTextureOptions::BindingsMap expected{
        {{0, 1}, BindingPoints{{0, 3}, {0, 4}}},
        {{0, 2}, BindingPoints{{0, 5}, {0, 6}}},
        {{1, 0}, BindingPoints{{1, 8}, {1, 9}}},
        {{2, 5}, BindingPoints{{2, 6}, {2, 7}}},
    };
    EXPECT_EQ(result.Get(), expected);
}

// The next free number is 4294967294, and the second of the pair is 4294967295, the largest 32-bit
// value, so the pair just fits.
TEST_F(ExternalTextureBindingsTest, LastPairBelow2To32) {
    External(0, 4294967293u);
    auto result = Generate();
    ASSERT_TRUE(result);
    writer::ExternalTextureOptions::BindingsMap expected{
        {{0, 4294967293u}, BindingPoints{{0, 4294967294u}, {0, 4294967295u}}},
    };
    EXPECT_EQ(result.Get(), expected);
}

// Only 4294967295 is left in the group, which is one number short of a pair.
TEST_F(ExternalTextureBindingsTest, NoFreeBindingNumbers) {
    External(0, 4294967294u);
    auto result = Generate();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Failure(),
              "no free binding numbers in group 0 for the external texture at @group(0) "
              "@binding(4294967294)");
}

TEST_F(ExternalTextureBindingsTest, NoWrapAroundPastTheLastBinding) {
    // A resource at the last binding of group 3 leaves no room there.
    External(3, 0);
    // Makes the next free number 2^32. Held in 32 bits it would wrap to 0, and the pair 0 and 1
    // would wrongly pass the check.
    Buffer(3, 4294967295u);
    auto result = Generate();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Failure(),
              "no free binding numbers in group 3 for the external texture at @group(3) "
              "@binding(0)");
}

// One failing texture makes the whole call fail, although the first one had already been given its
// pair.
TEST_F(ExternalTextureBindingsTest, SecondPairWouldWrap) {
    // The first pair takes 4294967293 and 4294967294; the second would need 2^32.
    External(5, 4294967291u);
    // The highest binding of the group, from which counting starts. The error names this texture
    // because it is served second.
    External(5, 4294967292u);
    auto result = Generate();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Failure(),
              "no free binding numbers in group 5 for the external texture at @group(5) "
              "@binding(4294967292)");
}

}  // namespace
}  // namespace vesk::cmd
