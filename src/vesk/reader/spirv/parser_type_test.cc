// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/parser_type.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/test_support.h"
#include "vesk/ast/type.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/parser_type_store.h"
#include "vesk/utils/string_stream.h"
#include "vesk/writer/wgsl/generator_impl.h"

namespace vesk::reader::spirv {
namespace {

using AS = builtin::AddressSpace;
using Acc = builtin::Access;
using Dim = type::TextureDimension;

/// Makes the reader type of one test case in the store; `b` supplies names.
using MakeType = const Type* (*)(ParserTypeStore& s, ProgramBuilder& b);

/// @returns the WGSL text of `ty` built in `b`, which also made the names `ty` refers to
std::string BuildText(const Type* ty, ProgramBuilder&& b) {
    // The nodes must be made before `b` is moved into the program. The printing below relies on
    // `built.expr` staying valid across that move.
    ast::Type built = ty->Build(b);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed build is
    // recorded here and the function goes on.
    EXPECT_TRUE(built) << "no type was built";
    // Names such as Float or S are used in the type but never declared, so the program is made
    // without resolving it. This has to be set before the builder is moved from.
    b.SetResolveOnBuild(false);
    Program program(std::move(b));
    writer::wgsl::GeneratorImpl gen(&program);
    utils::StringStream out;
    gen.EmitExpression(out, built.expr);
    EXPECT_TRUE(program.Diagnostics().IsEmpty());
    return out.str();
}

// One printing test: the type to make and the WGSL text expected for it. The name becomes part of
// the GoogleTest test name, so it must be unique within the suite and consist of letters and
// digits.
struct BuildCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. They receive
    // the store and builder that the test body creates, because neither exists yet when the table
    // is set up.
    MakeType make;
    const char* expected;
};

class SpirvReaderTypeBuildTest : public testing::TestWithParam<BuildCase> {};

// The store owns the type and must outlive the call to BuildText. The builder is given away in
// that call and is not used afterwards.
TEST_P(SpirvReaderTypeBuildTest, Prints) {
    ParserTypeStore store;
    ProgramBuilder b;
    const Type* ty = GetParam().make(store, b);
    EXPECT_EQ(BuildText(ty, std::move(b)), GetParam().expected);
}

// The empty first argument leaves out the instantiation prefix, and the lambda at the end supplies
// the suffix, so a test is called, for example, SpirvReaderTypeBuildTest.Prints/Vec4F32.
INSTANTIATE_TEST_SUITE_P(
    ,
    SpirvReaderTypeBuildTest,
    testing::Values(
        BuildCase{"Bool",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.Bool(); },
                  "bool"},
        BuildCase{"U32", [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.U32(); },
                  "u32"},
        BuildCase{"I32", [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.I32(); },
                  "i32"},
        BuildCase{
            "Vec4F32",
            [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.Vector(s.F32(), 4); },
            "vec4f"},
        BuildCase{
            "Vec3U32",
            [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.Vector(s.U32(), 3); },
            "vec3u"},
        BuildCase{
            "Vec2I32",
            [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.Vector(s.I32(), 2); },
            "vec2i"},
        BuildCase{"Vec2Bool",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // WGSL has no short name for vectors of bool, so the element is written as a
                      // template argument.
                      return s.Vector(s.Bool(), 2);
                  },
                  "vec2<bool>"},
        // The short name needs the element itself to be f32, not an alias of it.
        BuildCase{"Vec3OfAlias",
                  [](ParserTypeStore& s, ProgramBuilder& b) -> const Type* {
                      return s.Vector(s.Alias(b.Sym("Float"), s.F32()), 3);
                  },
                  "vec3<Float>"},
        BuildCase{"Mat2x4F32",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // Columns come first in both the request and the name: 2 columns of 4 rows
                      // print as mat2x4f.
                      return s.Matrix(s.F32(), 2, 4);
                  },
                  "mat2x4f"},
        BuildCase{"Mat3x2I32",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // The short matrix name is used for f32; an i32 element is written out in
                      // full. The element type is not checked on the way.
                      return s.Matrix(s.I32(), 3, 2);
                  },
                  "mat3x2<i32>"},
        BuildCase{"RuntimeArrayWithStride",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // Size 0 prints no element count. Elements of f32 would lie 4 bytes apart by
                      // themselves, so a stride of 8 has to be stated.
                      return s.Array(s.F32(), 0, 8);
                  },
                  "@stride(8) array<f32>"},
        // A stride the array has anyway is left out.
        BuildCase{"ImplicitScalarStride",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // An f32 has size 4 and alignment 4, which already gives a stride of 4.
                      return s.Array(s.F32(), 0, 4);
                  },
                  "array<f32>"},
        BuildCase{"ImplicitVec3Stride",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // A vec3u takes 12 bytes but is aligned to 16, so its array stride rounds up
                      // to 16, the value given.
                      return s.Array(s.Vector(s.U32(), 3), 2, 16);
                  },
                  "array<vec3u, 2u>"},
        BuildCase{"ImplicitMatrixStride",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // Each vec3f column is padded to 16 bytes, so three columns make 48, the
                      // value given.
                      return s.Array(s.Matrix(s.F32(), 3, 3), 2, 48);
                  },
                  "array<mat3x3f, 2u>"},
        BuildCase{"Mat2x3StrideIsNotImplicit",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // Two columns padded to 16 bytes make 32. The 24 asked for is 2 * 12,
                      // without padding, so it differs from the implicit stride and must be
                      // printed.
                      return s.Array(s.Matrix(s.F32(), 2, 3), 2, 24);
                  },
                  "@stride(24) array<mat2x3f, 2u>"},
        // Only plain element types are worked out: an alias keeps its stride.
        BuildCase{"AliasElementKeepsStride",
                  [](ParserTypeStore& s, ProgramBuilder& b) -> const Type* {
                      return s.Array(s.Alias(b.Sym("Float"), s.F32()), 0, 4);
                  },
                  "@stride(4) array<Float>"},
        BuildCase{"SizedArrayWithoutStride",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // Stride 0 means that none was given, so no attribute is made; it is not
                      // compared with the natural stride of 4.
                      return s.Array(s.F32(), 8, 0);
                  },
                  "array<f32, 8u>"},
        BuildCase{"SizedArrayWithStride",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // A vec2u has size and alignment 8, so its natural stride is 8 and the 16
                      // has to be stated.
                      return s.Array(s.Vector(s.U32(), 2), 3, 16);
                  },
                  "@stride(16) array<vec2u, 3u>"},
        BuildCase{"PointerToVoid",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // WGSL cannot express a pointer to void. Building it still yields an
                      // expression, a fixed name, whereas building void itself yields nothing (see
                      // VoidBuildsNoType).
                      return s.Pointer(s.Void(), AS::kFunction, Acc::kUndefined);
                  },
                  "invalid_spirv_ptr_type"},
        BuildCase{"ReferenceToF32",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // WGSL has no way to write a reference type, so building one gives the type
                      // it refers to; address space and access are dropped.
                      return s.Reference(s.F32(), AS::kPrivate, Acc::kReadWrite);
                  },
                  "f32"},
        BuildCase{"PrivatePointer",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // Undefined access leaves out the third template argument.
                      return s.Pointer(s.F32(), AS::kPrivate, Acc::kUndefined);
                  },
                  "ptr<private, f32>"},
        BuildCase{"PrivatePointerReadWrite",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // Any access that was set is printed, even read_write, which the private
                      // address space has anyway. This differs from strides, where the implicit
                      // value is left out.
                      return s.Pointer(s.F32(), AS::kPrivate, Acc::kReadWrite);
                  },
                  "ptr<private, f32, read_write>"},
        BuildCase{"PointerToPointerToReference",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // The reference vanishes inside the pointer as it does on its own, leaving
                      // i32. The outer pointer is requested without an access, and none is printed
                      // for it.
                      auto* ref = s.Reference(s.I32(), AS::kStorage, Acc::kRead);
                      return s.Pointer(s.Pointer(ref, AS::kStorage, Acc::kRead), AS::kFunction);
                  },
                  "ptr<function, ptr<storage, i32, read>>"},
        BuildCase{"Sampler",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      return s.Sampler(type::SamplerKind::kSampler);
                  },
                  "sampler"},
        BuildCase{"ComparisonSampler",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      return s.Sampler(type::SamplerKind::kComparisonSampler);
                  },
                  "sampler_comparison"},
        BuildCase{"DepthTextureCubeArray",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      return s.DepthTexture(Dim::kCubeArray);
                  },
                  "texture_depth_cube_array"},
        BuildCase{"DepthMultisampledTexture",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      return s.DepthMultisampledTexture(Dim::k2d);
                  },
                  "texture_depth_multisampled_2d"},
        BuildCase{"MultisampledTexture",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      return s.MultisampledTexture(Dim::k2d, s.I32());
                  },
                  "texture_multisampled_2d<i32>"},
        BuildCase{"SampledTexture2dArray",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      return s.SampledTexture(Dim::k2dArray, s.U32());
                  },
                  "texture_2d_array<u32>"},
        BuildCase{"StorageTexture",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      return s.StorageTexture(Dim::k2d, builtin::TexelFormat::kRgba32Float,
                                              Acc::kWrite);
                  },
                  "texture_storage_2d<rgba32float, write>"},
        BuildCase{"Alias",
                  [](ParserTypeStore& s, ProgramBuilder& b) -> const Type* {
                      // An alias builds to its name alone. The array behind it does not appear in
                      // the text.
                      return s.Alias(b.Sym("RTArr"), s.Array(s.F32(), 0, 4));
                  },
                  "RTArr"},
        BuildCase{"Struct",
                  [](ParserTypeStore& s, ProgramBuilder& b) -> const Type* {
                      // As with an alias, the name is the whole text; the members are not printed.
                      return s.Struct(b.Sym("S"), {s.F32(), s.Vector(s.I32(), 2)});
                  },
                  "S"}),
    [](const testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

// The result is an empty ast::Type that tests as false, so callers must check it before they
// follow it.
TEST(SpirvReaderTypeTest, VoidBuildsNoType) {
    ParserTypeStore store;
    ProgramBuilder b;
    EXPECT_FALSE(store.Void()->Build(b));
}

// The store shares one object per type, but Build does not cache its result: two calls give two
// expressions with their own node ids, while the symbol in them is the same.
TEST(SpirvReaderTypeTest, EachBuildMakesNewNodes) {
    ParserTypeStore store;
    ProgramBuilder b;
    const Type* vec = store.Vector(store.F32(), 4);
    ast::Type first = vec->Build(b);
    ast::Type second = vec->Build(b);
    // Fatal checks, because the lines below dereference both results.
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.expr, second.expr);
    EXPECT_NE(first->node_id, second->node_id);
    EXPECT_EQ(first->identifier->symbol, second->identifier->symbol);
}

TEST(SpirvReaderTypeTest, DeeplyNestedTypesBuildWithoutRecursion) {
    // A hostile module may nest types to any depth; building must not exhaust the stack.
    constexpr uint32_t kDepth = 100000;
    ParserTypeStore store;
    const Type* ty = store.F32();
    // Wraps from the inside out in a cycle of four. After i = 3 the type prints as
    // array<ptr<function, @stride(8) array<f32, 2u>>>. The last index, 99999, leaves a remainder
    // of 3, so the outermost layer is a runtime-sized array.
    for (uint32_t i = 0; i < kDepth; i++) {
        switch (i % 4) {
            case 0:
                // Stride 8 is printed at every such layer: around the innermost f32 it differs
                // from the natural 4, and further out the element is itself an array, whose stride
                // is not worked out.
                ty = store.Array(ty, 2, 8);
                break;
            case 1:
                ty = store.Pointer(ty, AS::kFunction);
                break;
            case 2:
                // A reference adds a level of nesting but no text, so a build that follows it by
                // recursion would still go deeper.
                ty = store.Reference(ty, AS::kFunction);
                break;
            default:
                ty = store.Array(ty, 0, 0);
                break;
        }
    }
    std::string expected;
    // The opening text is written from the outermost layer inwards, so the index runs down from
    // 99999 to 0. Testing before the decrement keeps the unsigned counter from wrapping inside the
    // body.
    for (uint32_t i = kDepth; i-- > 0;) {
        switch (i % 4) {
            case 0:
                expected += "@stride(8) array<";
                break;
            case 1:
                expected += "ptr<function, ";
                break;
            case 2:
                break;
            default:
                expected += "array<";
                break;
        }
    }
    expected += "f32";
    // The closing text runs the other way, from the innermost layer outwards, with the same
    // remainders. An element count follows its element type, so it belongs here and not in the
    // opening text.
    for (uint32_t i = 0; i < kDepth; i++) {
        switch (i % 4) {
            case 0:
                expected += ", 2u>";
                break;
            case 2:
                break;
            // Pointers (1) and runtime-sized arrays (3) both close with a single bracket.
            default:
                expected += ">";
                break;
        }
    }
    EXPECT_EQ(BuildText(ty, ProgramBuilder{}), expected);
}

TEST(SpirvReaderTypeTest, NodesAreMadeOuterLeadingNodesFirst) {
    // The stride attribute of an array is made before its element type, and the array's own
    // identifier after it.
    ParserTypeStore store;
    ProgramBuilder b;
    ast::Type built = store.Array(store.Vector(store.Bool(), 2), 3, 16)->Build(b);
    ASSERT_TRUE(built);
    // As gives null if the identifier has no template arguments, hence the fatal check before it
    // is used.
    auto* ident = built->identifier->As<ast::TemplatedIdentifier>();
    ASSERT_NE(ident, nullptr);
    ASSERT_EQ(ident->attributes.Length(), 1u);
    // The two arguments are the element type and the count 3; the stride is an attribute, not an
    // argument.
    ASSERT_EQ(ident->arguments.Length(), 2u);
    const ast::Node* stride = ident->attributes[0];
    const ast::Node* element = ident->arguments[0];
    // Node ids are taken to grow in order of creation, so a smaller id means an earlier node:
    // first the stride, then the element, then the array's own expression.
    EXPECT_LT(stride->node_id.value, element->node_id.value);
    EXPECT_LT(element->node_id.value, built->node_id.value);
}

// WGSL vectors have 2 to 4 elements. The store takes a width of 5 without complaint; it is Build
// that rejects it, with an empty result and one internal error in the builder's diagnostics.
TEST(SpirvReaderTypeTest, InvalidVectorWidthIsAnInternalError) {
    // Has to exist before the failing Build call, so that the message raised there can be taken
    // afterwards.
    ast::IceRecorder ices;
    ParserTypeStore store;
    ProgramBuilder b;
    EXPECT_FALSE(store.Vector(store.Bool(), 5)->Build(b));
    EXPECT_EQ(ices.Take(), std::vector<std::string>{"invalid vector width 5"});
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(b.Diagnostics().Count(), 1u);
    EXPECT_EQ(b.Diagnostics()[0].severity, diag::Severity::kInternalCompilerError);
}

// The names carry the full namespace. They are C strings, so they are compared by content and not
// by address.
TEST(SpirvReaderTypeTest, ClassNames) {
    ParserTypeStore store;
    EXPECT_STREQ(store.F32()->TypeInfo().name, "vesk::reader::spirv::F32");
    EXPECT_STREQ(store.Pointer(store.F32(), AS::kPrivate)->TypeInfo().name,
                 "vesk::reader::spirv::Pointer");
    // The base entry is the direct parent, so this also fixes that no other class lies between
    // DepthTexture and Texture.
    EXPECT_STREQ(store.DepthTexture(Dim::k2d)->TypeInfo().base->name,
                 "vesk::reader::spirv::Texture");
}

// The queries, for one type each: float scalar, float scalar or vector, float vector, integer
// scalar, integer scalar or vector, unsigned scalar or vector, signed scalar or vector, scalar,
// signed integer vector, unsigned integer vector.
struct QueryCase {
    const char* name;
    MakeType make;
    const char* flags;  // one '1' or '0' per query, in the order above
};

// Joins the answers into one string, so a failure shows at once which queries are off. For f32 it
// gives 1100000100: float scalar, float scalar or vector, and scalar.
std::string QueryFlags(const Type* ty) {
    std::string flags;
    // The braced list is evaluated from left to right, and this order gives each position its
    // meaning. Adding or moving a query changes the expected string of every case.
    for (bool q : {ty->IsFloatScalar(), ty->IsFloatScalarOrVector(), ty->IsFloatVector(),
                   ty->IsIntegerScalar(), ty->IsIntegerScalarOrVector(),
                   ty->IsUnsignedScalarOrVector(), ty->IsSignedScalarOrVector(), ty->IsScalar(),
                   ty->IsSignedIntegerVector(), ty->IsUnsignedIntegerVector()}) {
        flags += q ? '1' : '0';
    }
    return flags;
}

class SpirvReaderTypeQueryTest : public testing::TestWithParam<QueryCase> {};

// Nothing is built here; the builder is needed only for the names of aliases.
TEST_P(SpirvReaderTypeQueryTest, Flags) {
    ParserTypeStore store;
    ProgramBuilder names;
    EXPECT_EQ(QueryFlags(GetParam().make(store, names)), GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(
    ,
    SpirvReaderTypeQueryTest,
    testing::Values(
        QueryCase{"F32", [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.F32(); },
                  "1100000100"},
        QueryCase{"U32", [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.U32(); },
                  "0001110100"},
        QueryCase{"I32", [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.I32(); },
                  "0001101100"},
        QueryCase{"Bool",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.Bool(); },
                  "0000000100"},
        QueryCase{"Void",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.Void(); },
                  "0000000000"},
        QueryCase{
            "VecF32",
            [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.Vector(s.F32(), 3); },
            "0110000000"},
        QueryCase{
            "VecU32",
            [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.Vector(s.U32(), 2); },
            "0000110001"},
        QueryCase{
            "VecI32",
            [](ParserTypeStore& s, ProgramBuilder&) -> const Type* { return s.Vector(s.I32(), 4); },
            "0000101010"},
        QueryCase{"VecBool",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // Bool by itself counts as a scalar, but a vector of it answers no query,
                      // since the vector queries cover float and integer elements only.
                      return s.Vector(s.Bool(), 4);
                  },
                  "0000000000"},
        QueryCase{"VecOfAliasOfF32",
                  [](ParserTypeStore& s, ProgramBuilder& b) -> const Type* {
                      // The queries go by the class of the element itself. The alias hides the
                      // f32, so this is not a float vector either.
                      return s.Vector(s.Alias(b.Sym("A"), s.F32()), 4);
                  },
                  "0000000000"},
        QueryCase{"AliasOfF32",
                  [](ParserTypeStore& s, ProgramBuilder& b) -> const Type* {
                      // An alias answers no query, even for a scalar behind it. Callers that care
                      // about the inner type must unwrap first.
                      return s.Alias(b.Sym("A"), s.F32());
                  },
                  "0000000000"},
        QueryCase{"ReferenceToF32",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // References and pointers are not looked through: the answer concerns the
                      // reference and not the f32 it leads to.
                      return s.Reference(s.F32(), AS::kFunction);
                  },
                  "0000000000"},
        QueryCase{"PointerToI32",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      return s.Pointer(s.I32(), AS::kFunction);
                  },
                  "0000000000"},
        QueryCase{"MatrixF32",
                  [](ParserTypeStore& s, ProgramBuilder&) -> const Type* {
                      // A matrix is neither scalar nor vector here, although its elements are f32.
                      return s.Matrix(s.F32(), 2, 2);
                  },
                  "0000000000"}),
    [](const testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

// The chains built here are B to A to pointer to i32, and reference to reference to pointer to A
// to pointer to i32. Kinds alternate so that each unwrapper has a place where it must stop.
TEST(SpirvReaderTypeTest, Unwrap) {
    ParserTypeStore store;
    ProgramBuilder b;
    const Type* i32 = store.I32();
    const Type* ptr_i32 = store.Pointer(i32, AS::kFunction);
    const Type* alias_ptr = store.Alias(b.Sym("A"), ptr_i32);
    const Type* ptr_alias_ptr = store.Pointer(alias_ptr, AS::kPrivate);
    const Type* ref = store.Reference(ptr_alias_ptr, AS::kFunction);
    const Type* ref_ref = store.Reference(ref, AS::kFunction);
    const Type* alias_alias = store.Alias(b.Sym("B"), alias_ptr);

    // Pointer, alias and pointer come off in one call, so the two kinds may be mixed in any order.
    EXPECT_EQ(ptr_alias_ptr->UnwrapAliasAndPointer(), i32);
    EXPECT_EQ(alias_alias->UnwrapAliasAndPointer(), i32);
    // A reference at the front stops the walk at once, even though a pointer and an alias lie
    // beneath it.
    EXPECT_EQ(ref->UnwrapAliasAndPointer(), ref);
    EXPECT_EQ(i32->UnwrapAliasAndPointer(), i32);

    // Each single unwrapper strips its own kind, all of its layers, and stops at any other.
    EXPECT_EQ(ptr_alias_ptr->UnwrapPointer(), alias_ptr);
    EXPECT_EQ(ptr_i32->UnwrapPointer(), i32);
    EXPECT_EQ(alias_alias->UnwrapAlias(), ptr_i32);
    EXPECT_EQ(ptr_i32->UnwrapAlias(), ptr_i32);
    // Both references come off, and the pointer under them stays.
    EXPECT_EQ(ref_ref->UnwrapReference(), ptr_alias_ptr);
    EXPECT_EQ(ref_ref->UnwrapPointer(), ref_ref);
    EXPECT_EQ(ref_ref->UnwrapAlias(), ref_ref);
    EXPECT_EQ(i32->UnwrapReference(), i32);

    // A pointer whose pointee is missing unwraps to null rather than crashing.
    EXPECT_EQ(store.Pointer(nullptr, AS::kFunction)->UnwrapPointer(), nullptr);
}

TEST(SpirvReaderTypeTest, CopiesKeepTheFields) {
    ParserTypeStore store;
    ProgramBuilder b;
    const Struct* s = store.Struct(b.Sym("S"), {store.F32(), store.U32()});
    // The copy lives on the stack, outside the store. Its address differs from the stored
    // object's, so such copies have to be compared by their fields.
    Struct copy(*s);
    EXPECT_TRUE(copy.Is<Struct>());
    EXPECT_EQ(copy.name, s->name);
    // Copying the list copies pointers, so both lists name the same member types in the store.
    EXPECT_EQ(copy.members, s->members);

    StorageTexture tex(*store.StorageTexture(Dim::k3d, builtin::TexelFormat::kR32Uint, Acc::kRead));
    // The copy keeps its class information, including the base: a storage texture still counts as
    // a texture.
    EXPECT_TRUE(tex.Is<Texture>());
    EXPECT_EQ(tex.dimension, Dim::k3d);
    EXPECT_EQ(tex.format, builtin::TexelFormat::kR32Uint);
    EXPECT_EQ(tex.access, Acc::kRead);
}

}  // namespace
}  // namespace vesk::reader::spirv
