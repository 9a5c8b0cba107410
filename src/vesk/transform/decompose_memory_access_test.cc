#include "vesk/transform/decompose_memory_access.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/var.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/test_helper.h"
#include "vesk/type/type.h"

namespace vesk::transform {
namespace {

using Intrinsic = DecomposeMemoryAccess::Intrinsic;
using Op = Intrinsic::Op;
using DataType = Intrinsic::DataType;

class DecomposeMemoryAccessTest : public ::testing::Test, public test::TransformTestBase {};

struct NameCase {
    Op op;
    DataType type;
    builtin::AddressSpace space;
    const char* name;
};

TEST_F(DecomposeMemoryAccessTest, InternalNamesAndAtomicity) {
    const NameCase cases[] = {
        {Op::kAtomicCompareExchangeWeak, DataType::kI32, builtin::AddressSpace::kStorage,
         "intrinsic_atomic_compare_exchange_weak_storage_i32"},
        {Op::kStore, DataType::kVec4F16, builtin::AddressSpace::kStorage,
         "intrinsic_store_storage_vec4_f16"},
        {Op::kLoad, DataType::kVec3F32, builtin::AddressSpace::kUniform,
         "intrinsic_load_uniform_vec3_f32"},
        {Op::kAtomicAdd, DataType::kU32, builtin::AddressSpace::kStorage,
         "intrinsic_atomic_add_storage_u32"},
        {Op::kAtomicExchange, DataType::kVec2I32, builtin::AddressSpace::kStorage,
         "intrinsic_atomic_exchange_storage_vec2_i32"},
    };
    ProgramBuilder b;
    for (const NameCase& c : cases) {
        auto* attr = b.create<Intrinsic>(c.op, c.type, c.space, b.Expr("buf"));
        EXPECT_EQ(attr->InternalName(), c.name);
        EXPECT_EQ(attr->IsAtomic(), c.op != Op::kLoad && c.op != Op::kStore) << c.name;
        EXPECT_EQ(attr->Buffer()->identifier->symbol.Name(), "buf");
    }
}

TEST_F(DecomposeMemoryAccessTest, DataTypeFor) {
    Program src = Parse(R"(
enable f16;
var<private> u : u32;
var<private> f : f32;
var<private> i : i32;
var<private> h : f16;
var<private> v2u : vec2<u32>;
var<private> v3h : vec3<f16>;
var<private> v4i : vec4<i32>;
var<private> v3f : vec3<f32>;
var<private> b : bool;
var<private> v2b : vec2<bool>;
var<private> m : mat2x2<f32>;
var<private> a : array<f32, 2>;
struct S { x : f32 }
var<private> s : S;
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    auto type_of = [&](const char* name) -> const type::Type* {
        for (auto* var : src.AST().GlobalVariables()) {
            if (var->name->symbol.Name() == name) {
                return src.Sem().Get(var)->Type()->UnwrapRef();
            }
        }
        return nullptr;
    };
    const std::pair<const char*, std::optional<DataType>> cases[] = {
        {"u", DataType::kU32},       {"f", DataType::kF32},       {"i", DataType::kI32},
        {"h", DataType::kF16},       {"v2u", DataType::kVec2U32}, {"v3h", DataType::kVec3F16},
        {"v4i", DataType::kVec4I32}, {"v3f", DataType::kVec3F32}, {"b", std::nullopt},
        {"v2b", std::nullopt},       {"m", std::nullopt},         {"a", std::nullopt},
        {"s", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        const type::Type* ty = type_of(name);
        ASSERT_NE(ty, nullptr) << name;
        EXPECT_EQ(DataTypeFor(ty), expected) << name;
    }
}

// A later clone keeps the helper's intrinsic, pointing at the buffer of the new program.
TEST_F(DecomposeMemoryAccessTest, CloneKeepsIntrinsic) {
    Program src = Parse("@group(0) @binding(0) var<storage, read_write> sb : array<f32>;");
    ASSERT_TRUE(src.IsValid()) << Errors(src);

    ProgramBuilder b;
    CloneContext ctx{&b, &src, /* premap_symbols */ true};
    const Symbol buffer = ctx.Clone(src.AST().GlobalVariables()[0]->name->symbol);
    utils::Vector<const ast::Parameter*, 1> params{
        b.create<ast::Parameter>(Source{}, b.Ident("offset"), b.ty.u32(), utils::Empty)};
    b.AST().AddFunction(b.create<ast::Function>(
        Source{}, b.Ident("sb_load"), std::move(params), b.ty.f32(), nullptr,
        utils::Vector<const ast::Attribute*, 2>{
            b.create<Intrinsic>(Op::kLoad, DataType::kF32, builtin::AddressSpace::kStorage,
                                b.Expr(buffer)),
            b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionHasNoBody)},
        utils::Empty));
    ctx.Clone();
    Program first(std::move(b));
    ASSERT_TRUE(first.IsValid()) << Errors(first);
    EXPECT_NE(Str(first).find("@internal(intrinsic_load_storage_f32) "
                              "@internal(disable_validation__function_has_no_body)\n"
                              "fn sb_load(offset : u32) -> f32\n"),
              std::string::npos)
        << Str(first);

    ProgramBuilder b2;
    CloneContext ctx2{&b2, &first, /* premap_symbols */ true};
    ctx2.Clone();
    Program second(std::move(b2));
    ASSERT_TRUE(second.IsValid()) << Errors(second);
    const auto intrinsics = Find<Intrinsic>(second);
    ASSERT_EQ(intrinsics.size(), 1u);
    const Intrinsic* attr = intrinsics[0];
    EXPECT_EQ(attr->op, Op::kLoad);
    EXPECT_EQ(attr->type, DataType::kF32);
    EXPECT_EQ(attr->address_space, builtin::AddressSpace::kStorage);
    EXPECT_EQ(attr->program_id, second.ID());
    EXPECT_EQ(attr->Buffer()->program_id, second.ID());
    EXPECT_EQ(attr->Buffer()->identifier->symbol.Name(), "sb");
    EXPECT_EQ(Find<Intrinsic>(first)[0]->Buffer()->program_id, first.ID());
}

TEST_F(DecomposeMemoryAccessTest, UnbuiltRewriteIsReported) {
    Program src = Parse("fn f() {}");
    DataMap in, out;
    std::optional<Program> result = DecomposeMemoryAccess().Apply(&src, in, out);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->IsValid());
    EXPECT_FALSE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::transform
