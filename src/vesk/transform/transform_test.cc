/*
 * Tests how Transform writes a type as an AST type expression and how it removes a statement while
 * a program is cloned. For types, WriteTypeFor converts into a fresh program, prints it and
 * returns the bare type text; a parameterised table feeds it types built by hand, and a fixture
 * test feeds it types found by name in parsed source. For statements, Remove wraps a picker
 * function in a small transform, which runs on parsed source so that the printed result can be
 * compared. Internal errors are read back through `ices.Take()`, after the step that may report
 * them.
 */
#include "vesk/transform/transform.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/alias.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/module.h"
#include "vesk/ast/variable.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/transform/test_support.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/atomic.h"
#include "vesk/type/bool.h"
#include "vesk/type/depth_multisampled_texture.h"
#include "vesk/type/depth_texture.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/sampler.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/type/void.h"

namespace vesk::transform {
namespace {

using AS = builtin::AddressSpace;
using Access = builtin::Access;
using Dim = type::TextureDimension;

/// Makes the type expression of `ty`, a type of `src`, and writes it; "<none>" for no type.
std::string WriteTypeFor(const Program& src, const type::Type* ty) {
    ProgramBuilder dst;
    CloneContext ctx(&dst, &src);
    ast::Type expr = Transform::CreateASTTypeFor(ctx, ty);
    // The expression is empty for void and for a type the conversion does not handle, so there is
    // nothing to declare.
    if (!expr) {
        return "<none>";
    }
    // The printer writes whole declarations, so the expression is hung on an alias; the fixed text
    // around it is cut off again below.
    dst.AST().AddTypeDecl(dst.create<ast::Alias>(Source{}, dst.Ident("T"), expr));
    // The expression may refer to names that `dst` does not declare, such as S, A or n in the test
    // of named types. Resolving would fail on them, so the program is printed unresolved.
    dst.SetResolveOnBuild(false);
    Program out(std::move(dst));
    const std::string text = test::TransformTestBase::Str(out);
    const std::string prefix = "alias T = ";
    const std::string suffix = ";\n";
    // The size test runs first, so the subtractions here and below cannot wrap around. For `alias
    // T = bool;` and its newline the text has 16 characters; taking off 10 for the prefix and 2
    // for the suffix leaves the 4 of `bool`.
    if (text.size() < prefix.size() + suffix.size() || text.compare(0, prefix.size(), prefix) ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix)) {
        // The marker makes a comparison with a real type fail and puts the whole printed program
        // in the message.
        return "<unexpected> " + text;
    }
    return text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
}

/// One row of the type table: a source type and the text of its type expression.
struct TypeCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    // Builds the type in the manager it is given, so that the type belongs to the program the
    // conversion reads from.
    std::function<const type::Type*(type::Manager&)> make;
    const char* expected;
    /// The internal error the conversion reports, or null
    const char* ice = nullptr;
};

// GoogleTest picks up this overload and prints a failing row by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const TypeCase& c) {
    return out << c.name;
}

class TransformCreateASTTypeForTest : public testing::TestWithParam<TypeCase>,
                                      public test::TransformTestBase {};

TEST_P(TransformCreateASTTypeForTest, Writes) {
    const TypeCase& c = GetParam();
    ProgramBuilder b;
    // `ty` is still used after the builder has been moved into `src`, so it has to come from the
    // builder's own manager.
    const type::Type* ty = c.make(b.Types());
    b.SetResolveOnBuild(false);
    Program src(std::move(b));

    // The conversion has to run before the errors are taken, because it is what reports them.
    EXPECT_EQ(WriteTypeFor(src, ty), c.expected);
    // The whole list is compared, so a row without `ice` fails on an unexpected error, and a row
    // with one fails if it is reported twice.
    std::vector<std::string> expected_ices;
    if (c.ice) {
        expected_ices.push_back(c.ice);
    }
    EXPECT_EQ(ices.Take(), expected_ices);
}

const type::Type* F32(type::Manager& t) {
    return t.Get<type::F32>();
}

// Four f32 elements placed `stride` bytes apart, so the size is 16 bytes for a stride of 4 and 64
// for a stride of 16. The table expects a @stride attribute only for 16, which differs from the 4
// bytes an f32 takes up.
const type::Type* Array4(type::Manager& t, uint32_t stride) {
    return t.Get<type::Array>(F32(t), t.Get<type::ConstantArrayCount>(4u), 4u, 4u * stride, stride,
                              4u);
}

INSTANTIATE_TEST_SUITE_P(
    Types,
    TransformCreateASTTypeForTest,
    testing::Values(
        TypeCase{"Void", [](type::Manager& t) { return t.Get<type::Void>(); }, "<none>"},
        TypeCase{"Bool", [](type::Manager& t) { return t.Get<type::Bool>(); }, "bool"},
        TypeCase{"U32", [](type::Manager& t) { return t.Get<type::U32>(); }, "u32"},
        TypeCase{"F16", [](type::Manager& t) { return t.Get<type::F16>(); }, "f16"},
        TypeCase{"RefF32",
                 [](type::Manager& t) {
                     // WGSL has no syntax for a reference type, so the store type is written and
                     // the address space and access are dropped.
                     return t.Get<type::Reference>(F32(t), AS::kFunction, Access::kReadWrite);
                 },
                 "f32"},
        TypeCase{"PtrPrivate",
                 [](type::Manager& t) {
                     // The access is left out of the text: WGSL lets it be written only for the
                     // storage address space.
                     return t.Get<type::Pointer>(F32(t), AS::kPrivate, Access::kReadWrite);
                 },
                 "ptr<private, f32>"},
        TypeCase{"PtrStorage",
                 [](type::Manager& t) {
                     // Storage pointers default to read access, so read_write has to be spelled
                     // out or the type would change.
                     return t.Get<type::Pointer>(t.Get<type::I32>(), AS::kStorage,
                                                 Access::kReadWrite);
                 },
                 "ptr<storage, i32, read_write>"},
        TypeCase{"ArrayImplicitStride", [](type::Manager& t) { return Array4(t, 4u); },
                 "array<f32, 4u>"},
        TypeCase{"ArrayStride16", [](type::Manager& t) { return Array4(t, 16u); },
                 "@stride(16) array<f32, 4u>"},
        TypeCase{"RuntimeArray",
                 [](type::Manager& t) {
                     // The missing element count is what marks the array as runtime-sized in the
                     // text. The size given here, 4 bytes, is that of one element.
                     return t.Get<type::Array>(F32(t), t.Get<type::RuntimeArrayCount>(), 4u, 4u, 4u,
                                               4u);
                 },
                 "array<f32>"},
        TypeCase{"Vec2F16",
                 [](type::Manager& t) { return t.Get<type::Vector>(t.Get<type::F16>(), 2u); },
                 "vec2<f16>"},
        TypeCase{"PackedVec3",
                 [](type::Manager& t) { return t.Get<type::Vector>(F32(t), 3u, true); },
                 "__packed_vec3<f32>"},
        TypeCase{"PackedVec4",
                 [](type::Manager& t) { return t.Get<type::Vector>(F32(t), 4u, true); },
                 "__packed_vec3<f32>", "VESK_ASSERT(Transform, v->Width() == 3u)"},
        TypeCase{"Mat2x3",
                 [](type::Manager& t) {
                     // The arguments are the column type and the number of columns, so two columns
                     // of three rows give mat2x3, not mat3x2.
                     return t.Get<type::Matrix>(t.Get<type::Vector>(F32(t), 3u), 2u);
                 },
                 "mat2x3<f32>"},
        TypeCase{"AtomicU32",
                 [](type::Manager& t) { return t.Get<type::Atomic>(t.Get<type::U32>()); },
                 "atomic<u32>"},
        TypeCase{"Sampler",
                 [](type::Manager& t) { return t.Get<type::Sampler>(type::SamplerKind::kSampler); },
                 "sampler"},
        TypeCase{"ComparisonSampler",
                 [](type::Manager& t) {
                     return t.Get<type::Sampler>(type::SamplerKind::kComparisonSampler);
                 },
                 "sampler_comparison"},
        TypeCase{"DepthTexture2d",
                 [](type::Manager& t) { return t.Get<type::DepthTexture>(Dim::k2d); },
                 "texture_depth_2d"},
        TypeCase{"DepthMultisampled2d",
                 [](type::Manager& t) { return t.Get<type::DepthMultisampledTexture>(Dim::k2d); },
                 "texture_depth_multisampled_2d"},
        TypeCase{"SampledCube",
                 [](type::Manager& t) { return t.Get<type::SampledTexture>(Dim::kCube, F32(t)); },
                 "texture_cube<f32>"},
        TypeCase{"Multisampled2d",
                 [](type::Manager& t) {
                     return t.Get<type::MultisampledTexture>(Dim::k2d, t.Get<type::I32>());
                 },
                 "texture_multisampled_2d<i32>"},
        TypeCase{"Storage2d",
                 [](type::Manager& t) {
                     auto fmt = builtin::TexelFormat::kRgba8Unorm;
                     // The subtype is derived from the format so that the two agree. It does not
                     // show in the text, which holds only the format and the access.
                     return t.Get<type::StorageTexture>(Dim::k2d, fmt, Access::kWrite,
                                                        type::StorageTexture::SubtypeFor(fmt, t));
                 },
                 "texture_storage_2d<rgba8unorm, write>"},
        TypeCase{"External", [](type::Manager& t) { return t.Get<type::ExternalTexture>(); },
                 "texture_external"},
        TypeCase{"AbstractInt", [](type::Manager& t) { return t.Get<type::AbstractInt>(); },
                 "<none>", "VESK_UNREACHABLE Unhandled type: vesk::type::AbstractInt"}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

class TransformTest : public testing::Test, public test::TransformTestBase {
  protected:
    /// @returns the type of the module-scope variable `name` of `src`
    static const type::Type* GlobalType(const Program& src, const std::string& name) {
        for (const ast::Variable* var : src.AST().GlobalVariables()) {
            if (var->name->symbol.Name() == name) {
                return src.TypeOf(var);
            }
        }
        return nullptr;
    }
};

// Covers types whose text depends on names in the source: a structure, an array sized by an
// override, and arrays sized by an expression on an override, once with an alias and once without.
TEST_F(TransformTest, CreateASTTypeForNamedTypes) {
    Program src = Parse(R"(struct S {
  a : i32,
}

override n : i32 = 4i;

alias A = array<f32, (n * 2i)>;

var<workgroup> s : S;

var<workgroup> named : array<f32, n>;

var<workgroup> aliased : A;

var<workgroup> unaliased : array<f32, (n * 3i)>;
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);

    EXPECT_EQ(WriteTypeFor(src, GlobalType(src, "s")), "S");
    EXPECT_EQ(WriteTypeFor(src, GlobalType(src, "named")), "array<f32, n>");
    // Two arrays sized by an unnamed override expression are different types in WGSL even when
    // spelled alike. Writing the expression out again would make a new type, so the alias has to
    // be used.
    EXPECT_EQ(WriteTypeFor(src, GlobalType(src, "aliased")), "A");
    EXPECT_EQ(WriteTypeFor(src, GlobalType(src, "unaliased")), "array<f32, (n * 3i)>");
    EXPECT_TRUE(ices.Take().empty());
}

/// @returns the statements of the body of the function `name` of `src`
const decltype(ast::BlockStatement::statements)& Body(const Program& src, const std::string& name) {
    for (const ast::Function* func : src.AST().Functions()) {
        if (func->name->symbol.Name() == name) {
            return func->body->statements;
        }
    }
    // Static because the function returns a reference, which must stay valid after the return.
    static const decltype(ast::BlockStatement::statements) none;
    ADD_FAILURE() << "no function " << name;
    return none;
}

/// @returns a transform that removes the statement `pick` selects from the source program
test::FnTransform::Fn Remove(std::function<const ast::Statement*(const Program&)> pick) {
    // `pick` is copied into the lambda, which runs after Remove has returned. It is called on the
    // transform's own input, since the statement must be a node of the source program and not of
    // the clone.
    return [pick](const Program* src, const DataMap&, DataMap&) -> std::optional<Program> {
        ProgramBuilder b;
        CloneContext ctx(&b, src);
        // This only registers the removal; Clone() then leaves the statement out as it copies, so
        // it has to come first.
        Transform::RemoveStatement(ctx, pick(*src));
        ctx.Clone();
        return Program(std::move(b));
    };
}

TEST_F(TransformTest, RemoveStatementFromBlock) {
    Program src = Parse(R"(fn g() {
  var s : i32;
  s = 1i;
  s = 2i;
}
)");
    // Index 0 is the declaration of `s`, so index 1 is `s = 1i`.
    auto remove = Remove([](const Program& p) { return Body(p, "g")[1]; });
    DataMap in, out;
    std::optional<Program> result = test::FnTransform(remove).Apply(&src, in, out);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->IsValid()) << Errors(*result);
    EXPECT_EQ(Str(*result), R"(fn g() {
  var s : i32;
  s = 2i;
}
)");
}

TEST_F(TransformTest, RemoveStatementForLoopInitializer) {
    Program src = Parse(R"(fn g() {
  var i : i32;
  for(i = 0i; (i < 4i); i++) {
  }
}
)");
    // The initializer is held by the loop itself and not by a statement list, so removing it must
    // empty that slot and keep the semicolon, giving `for(; ...`.
    auto remove = Remove(
        [](const Program& p) { return Body(p, "g")[1]->As<ast::ForLoopStatement>()->initializer; });
    DataMap in, out;
    std::optional<Program> result = test::FnTransform(remove).Apply(&src, in, out);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->IsValid()) << Errors(*result);
    EXPECT_EQ(Str(*result), R"(fn g() {
  var i : i32;
  for(; (i < 4i); i++) {
  }
}
)");
}

TEST_F(TransformTest, RemoveStatementElseBlockIsAnInternalError) {
    // Kept in the printer's own layout, because the output is compared with this same text.
    const std::string wgsl = R"(fn g(c : bool) {
  var s : i32;
  if (c) {
    s = 1i;
  } else {
    s = 2i;
  }
}
)";
    Program src = Parse(wgsl);
    // An else block hangs directly on its if statement, a parent from which RemoveStatement cannot
    // take it. The error names the semantic type of that parent.
    auto remove = Remove(
        [](const Program& p) { return Body(p, "g")[1]->As<ast::IfStatement>()->else_statement; });
    DataMap in, out;
    std::optional<Program> result = test::FnTransform(remove).Apply(&src, in, out);
    EXPECT_EQ(ices.Take(),
              std::vector<std::string>{"unable to remove statement from parent of type "
                                       "vesk::sem::IfStatement"});
    // Nothing was registered: the clone is unchanged.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(Str(*result), wgsl);
}

}  // namespace
}  // namespace vesk::transform
