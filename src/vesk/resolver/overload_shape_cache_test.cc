// Copyright 2026 The vesk Authors

#include "vesk/resolver/overload_shape_cache.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/intrinsic_table.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call_target.h"
#include "vesk/sem/variable.h"
#include "vesk/type/abstract_float.h"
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

namespace vesk::resolver {
namespace {

using Stage = sem::EvaluationStage;

/// The types that the lookups below are made of, in one program.
struct Types {
    // Members are initialised in the order of their declaration, not of this list. Vectors use the
    // scalar members, and matrices and the reference use vector members, so the declarations below
    // have to keep scalars first, then vectors, then the rest.
    explicit Types(type::Manager& t)
        : ai(t.Get<type::AbstractInt>()),
          af(t.Get<type::AbstractFloat>()),
          boolean(t.Get<type::Bool>()),
          i32(t.Get<type::I32>()),
          u32(t.Get<type::U32>()),
          f32(t.Get<type::F32>()),
          f16(t.Get<type::F16>()),
          vec2u(t.Get<type::Vector>(u32, 2u)),
          vec2b(t.Get<type::Vector>(boolean, 2u)),
          vec2f(t.Get<type::Vector>(f32, 2u)),
          vec3f(t.Get<type::Vector>(f32, 3u)),
          vec3i(t.Get<type::Vector>(i32, 3u)),
          vec3b(t.Get<type::Vector>(boolean, 3u)),
          vec3ai(t.Get<type::Vector>(ai, 3u)),
          vec4f(t.Get<type::Vector>(f32, 4u)),
          vec4h(t.Get<type::Vector>(f16, 4u)),
          mat2x4f(t.Get<type::Matrix>(vec4f, 2u)),
          mat3x3f(t.Get<type::Matrix>(vec3f, 3u)),
          mat4x4f(t.Get<type::Matrix>(vec4f, 4u)),
          sampler(t.Get<type::Sampler>(type::SamplerKind::kSampler)),
          comparison_sampler(t.Get<type::Sampler>(type::SamplerKind::kComparisonSampler)),
          texture_2d_f32(t.Get<type::SampledTexture>(type::TextureDimension::k2d, f32)),
          texture_depth_2d(t.Get<type::DepthTexture>(type::TextureDimension::k2d)),
          texture_storage_2d(t.Get<type::StorageTexture>(
              type::TextureDimension::k2d,
              builtin::TexelFormat::kRgba8Unorm,
              builtin::Access::kWrite,
              type::StorageTexture::SubtypeFor(builtin::TexelFormat::kRgba8Unorm, t))),
          ref_vec3f(t.Get<type::Reference>(vec3f,
                                           builtin::AddressSpace::kFunction,
                                           builtin::Access::kReadWrite)) {}

    const type::Type* ai;
    const type::Type* af;
    const type::Type* boolean;
    const type::Type* i32;
    const type::Type* u32;
    const type::Type* f32;
    const type::Type* f16;
    const type::Vector* vec2u;
    const type::Vector* vec2b;
    const type::Vector* vec2f;
    const type::Vector* vec3f;
    const type::Vector* vec3i;
    const type::Vector* vec3b;
    const type::Vector* vec3ai;
    const type::Vector* vec4f;
    const type::Vector* vec4h;
    const type::Matrix* mat2x4f;
    const type::Matrix* mat3x3f;
    const type::Matrix* mat4x4f;
    const type::Type* sampler;
    const type::Type* comparison_sampler;
    const type::Type* texture_2d_f32;
    const type::Type* texture_depth_2d;
    const type::Type* texture_storage_2d;
    const type::Type* ref_vec3f;
};

// Accepts null because the results of the lookups may hold no type, such as the target of a lookup
// that matched nothing.
std::string Name(const type::Type* ty) {
    return ty ? ty->FriendlyName() : "<null>";
}

// Turns a call target into text, so that results from different programs can be compared even
// though their type objects differ. Each parameter is written as type and usage number, then the
// return type, then " const" when there is a constant evaluation function.
std::string Describe(const sem::CallTarget* target, ConstEvalFunction fn) {
    if (target == nullptr) {
        return "<no match>";
    }
    std::string out = "(";
    for (const sem::Parameter* param : target->Parameters()) {
        out += Name(param->Type()) + ":" + std::to_string(static_cast<int>(param->Usage())) + " ";
    }
    return out + ") -> " + Name(target->ReturnType()) + (fn ? " const" : "");
}

/// Resolves builtin calls, operators, constructors and conversions in a fresh program and
/// describes each chosen overload. Every type also has to be the program's own object.
std::vector<std::string> ResolveInFreshProgram() {
    ProgramBuilder b;
    // The table and the types come from the same builder; types of another program would break the
    // identity that own() checks.
    auto table = MakeIntrinsicTable(b);
    Types t(b.Types());
    std::vector<std::string> out;
    auto own = [&](const type::Type* ty) {
        // The program's manager makes each type once, so asking again gives the same object.
        if (auto* vec = ty ? ty->As<type::Vector>() : nullptr) {
            // Asks the manager for an equal vector and expects the same object back. A vector left
            // over from the program that first kept the match would read the same in the text but
            // fail here. Null and other types pass unchecked.
            EXPECT_EQ(ty, b.Types().Get<type::Vector>(vec->type(), vec->Width(), vec->Packed()));
        }
    };
    auto builtin = [&](builtin::Function fn, utils::Vector<const type::Type*, 3> args,
                       Stage stage) {
        auto r = table->Lookup(fn, args, stage, Source{});
        if (r.builtin) {
            // Only the return type is checked for identity here; the parameters are compared
            // through their text alone.
            own(r.builtin->ReturnType());
        }
        out.push_back(std::string(builtin::ToString(fn)) + Describe(r.builtin, r.const_eval_fn));
    };
    auto binary = [&](ast::BinaryOp op, const type::Type* lhs, const type::Type* rhs, Stage stage) {
        auto r = table->Lookup(op, lhs, rhs, stage, Source{}, false);
        // Both parameter types are checked as well as the result, since FindOperator() fills each
        // of them separately, from an operand or from its shape.
        own(r.result_type);
        own(r.lhs_type);
        own(r.rhs_type);
        out.push_back(Name(r.lhs_type) + " op" + std::to_string(static_cast<int>(op)) + " " +
                      Name(r.rhs_type) + " -> " + Name(r.result_type) +
                      (r.const_eval_fn ? " const" : ""));
    };
    auto unary = [&](ast::UnaryOp op, const type::Type* arg) {
        auto r = table->Lookup(op, arg, Stage::kRuntime, Source{});
        out.push_back("op" + std::to_string(static_cast<int>(op)) + " " + Name(r.parameter_type) +
                      " -> " + Name(r.result_type));
    };
    auto ctor = [&](CtorConvIntrinsic kind, const type::Type* tmpl,
                    utils::Vector<const type::Type*, 4> args, Stage stage) {
        auto r = table->Lookup(kind, tmpl, args, stage, Source{});
        if (r.target) {
            own(r.target->ReturnType());
        }
        out.push_back(std::string(str(kind)) + Describe(r.target, r.const_eval_fn));
    };

    // The calls are spread over different kinds of answers: concrete and abstract arguments,
    // conversions between them, both stages, and results whose type is not among the arguments.
    builtin(builtin::Function::kMax, {t.i32, t.i32}, Stage::kRuntime);
    builtin(builtin::Function::kMax, {t.ai, t.ai}, Stage::kConstant);
    // Mixes an abstract and a concrete argument, so the parameter types cannot all be equal to the
    // argument types.
    builtin(builtin::Function::kMax, {t.ai, t.f32}, Stage::kConstant);
    builtin(builtin::Function::kClamp, {t.vec3f, t.vec3f, t.vec3f}, Stage::kRuntime);
    // Has the same value types as the call before it, but passes two of them as references.
    builtin(builtin::Function::kClamp, {t.ref_vec3f, t.vec3f, t.ref_vec3f}, Stage::kRuntime);
    builtin(builtin::Function::kSmoothstep, {t.af, t.af, t.f32}, Stage::kRuntime);
    builtin(builtin::Function::kLength, {t.vec3ai}, Stage::kConstant);
    builtin(builtin::Function::kDot, {t.vec4h, t.vec4h}, Stage::kRuntime);
    builtin(builtin::Function::kSelect, {t.vec2u, t.vec2u, t.vec2b}, Stage::kRuntime);
    builtin(builtin::Function::kDeterminant, {t.mat3x3f}, Stage::kRuntime);
    builtin(builtin::Function::kTranspose, {t.mat2x4f}, Stage::kRuntime);
    builtin(builtin::Function::kAll, {t.vec3b}, Stage::kRuntime);
    builtin(builtin::Function::kPack4X8Snorm, {t.vec4f}, Stage::kRuntime);
    // Takes no arguments, so it covers a query with an empty type list.
    builtin(builtin::Function::kStorageBarrier, {}, Stage::kRuntime);
    // A texture and a sampler cannot be made from their shapes, so an answer from the cache has to
    // take both from this call's arguments.
    builtin(builtin::Function::kTextureSample, {t.texture_2d_f32, t.sampler, t.vec2f},
            Stage::kRuntime);
    builtin(builtin::Function::kTextureLoad, {t.texture_2d_f32, t.vec2u, t.ai}, Stage::kRuntime);
    builtin(builtin::Function::kTextureSampleCompare,
            {t.texture_depth_2d, t.comparison_sampler, t.vec2f, t.f32}, Stage::kRuntime);
    // The result is not a texture and equals no argument, so a cached answer has to make it from
    // its shape while the texture parameter comes from the query.
    builtin(builtin::Function::kTextureDimensions, {t.texture_storage_2d}, Stage::kRuntime);
    builtin(builtin::Function::kTextureStore, {t.texture_storage_2d, t.vec2u, t.vec4f},
            Stage::kRuntime);
    binary(ast::BinaryOp::kMultiply, t.mat4x4f, t.vec4f, Stage::kRuntime);
    binary(ast::BinaryOp::kAdd, t.vec3i, t.i32, Stage::kRuntime);
    binary(ast::BinaryOp::kMultiply, t.af, t.ai, Stage::kConstant);
    // This and the next lookup have the same operator and operands and differ only in stage. They
    // would get each other's answer if the stage were left out of the comparison.
    binary(ast::BinaryOp::kLessThan, t.vec2u, t.vec2u, Stage::kRuntime);
    binary(ast::BinaryOp::kLessThan, t.vec2u, t.vec2u, Stage::kConstant);
    binary(ast::BinaryOp::kMultiply, t.f32, t.mat2x4f, Stage::kRuntime);
    binary(ast::BinaryOp::kMultiply, t.vec4f, t.mat2x4f, Stage::kRuntime);
    // The scalar comes first here and the vector first in the earlier addition, so the order of
    // the operands is covered too.
    binary(ast::BinaryOp::kAdd, t.ai, t.vec3ai, Stage::kConstant);
    binary(ast::BinaryOp::kShiftLeft, t.i32, t.u32, Stage::kRuntime);
    // Unary operators pass no second operand, the case that FindOperator() handles with a null
    // `rhs`.
    unary(ast::UnaryOp::kNegation, t.vec3f);
    unary(ast::UnaryOp::kNot, t.boolean);
    unary(ast::UnaryOp::kComplement, t.vec2u);
    unary(ast::UnaryOp::kNegation, t.ai);
    // The template type is given here and null in the next lookup, which covers both a bound
    // template type and the shape kept for an unbound one.
    ctor(CtorConvIntrinsic::kVec3, t.f32, {t.f32}, Stage::kRuntime);
    ctor(CtorConvIntrinsic::kVec3, nullptr, {t.ai, t.ai, t.ai}, Stage::kConstant);
    ctor(CtorConvIntrinsic::kVec3, t.f32, {t.vec3ai}, Stage::kConstant);
    ctor(CtorConvIntrinsic::kMat2x2, t.f32, {t.vec2f, t.vec2f}, Stage::kRuntime);
    // The result is packed while the argument is not, so the two vectors differ only in bit 12 of
    // their shapes.
    ctor(CtorConvIntrinsic::kPackedVec3, t.f32, {t.vec3f}, Stage::kRuntime);
    ctor(CtorConvIntrinsic::kVec4, nullptr, {t.vec2f, t.vec2f}, Stage::kRuntime);
    ctor(CtorConvIntrinsic::kVec3, t.u32, {t.ref_vec3f}, Stage::kRuntime);
    ctor(CtorConvIntrinsic::kMat2x2, nullptr, {t.af, t.af, t.af, t.af}, Stage::kConstant);
    // The callers only compare texts, and two runs that both failed to match would compare equal.
    // Requiring no errors rules that out.
    EXPECT_FALSE(b.Diagnostics().ContainsErrors()) << b.Diagnostics().Str();
    return out;
}

/// Cached matches must be the overloads that scoring chooses: a thread that has resolved the
/// lookups before answers them from the cache exactly as a thread that never has.
TEST(OverloadShapeCacheTest, CachedMatchesAreTheScoredOnes) {
    std::vector<std::string> cold;
    size_t cold_count = 0;
    std::thread fresh([&] {
        // Without the matches of earlier threads, every lookup of this thread is scored.
        OverloadShapeCache::ForThisThread().SetShared(false);
        EXPECT_EQ(OverloadShapeCache::ForThisThread().Count(), 0u);
        // This is the reference result: the thread is new, so its own cache is empty, and with
        // sharing off it cannot adopt matches either.
        cold = ResolveInFreshProgram();
        cold_count = OverloadShapeCache::ForThisThread().Count();
    });
    fresh.join();
    // Makes sure that the cache kept something; otherwise the comparisons below would hold without
    // any cached match. Operators do not add to this count, as they are kept in a separate table.
    EXPECT_GT(cold_count, 10u);

    // Runs on the test's own thread with sharing on. It may already find matches of earlier tests,
    // so only the second run is expected to leave the count unchanged.
    std::vector<std::string> first = ResolveInFreshProgram();
    // Taken between the two runs: a lookup in the second that missed and was then kept would raise
    // the count.
    const size_t warm_count = OverloadShapeCache::ForThisThread().Count();
    std::vector<std::string> second = ResolveInFreshProgram();
    // The second program found every match in the cache.
    EXPECT_EQ(OverloadShapeCache::ForThisThread().Count(), warm_count);
    EXPECT_EQ(first, cold);
    EXPECT_EQ(second, cold);
}

/// A new thread takes the matches that earlier threads kept, and answers as scoring does.
TEST(OverloadShapeCacheTest, NewThreadsTakeTheSharedMatches) {
    std::vector<std::string> scored;
    // Scores everything without sharing. Joining at once means `scored` is complete before the
    // next threads read it.
    std::thread([&] {
        OverloadShapeCache::ForThisThread().SetShared(false);
        scored = ResolveInFreshProgram();
    }).join();
    // This thread shares, so whatever the shared matches still lack is scored here and added to
    // them. The next thread starts with an empty cache of its own and can adopt what this one
    // kept.
    std::thread([&] { EXPECT_EQ(ResolveInFreshProgram(), scored); }).join();
    std::thread([&] { EXPECT_EQ(ResolveInFreshProgram(), scored); }).join();
}

/// A sharing cache finds what another sharing cache kept, on any thread, with the types of its
/// own program; a cache that does not share neither gives nor takes.
TEST(OverloadShapeCacheTest, SharingCachesFindEachOthersMatches) {
    // The overload record exists only here, so no real lookup ever meets these keys.
    static const OverloadRecord kOverload{};
    // Two programs with separate type managers, so that a type taken from the wrong one shows up
    // as a different pointer.
    ProgramBuilder a;
    ProgramBuilder b;
    // Builds a vector of the given width and an f32. The width is the only thing that tells the
    // queries of this test apart: width 3 gives the shapes 0x34 and 0x4, width 2 gives 0x24 and
    // 0x4.
    auto query_of = [](type::Manager& t, uint32_t width) {
        OverloadQuery query;
        query.overloads = &kOverload;
        query.num_overloads = 1;
        query.types.Push(t.Get<type::Vector>(t.Get<type::F32>(), width));
        query.types.Push(t.Get<type::F32>());
        return query;
    };
    // The return type and both parameters are types of the query, so the same function gives the
    // expected match for either program.
    auto match_of = [](const OverloadQuery& query) {
        OverloadMatch match{&kOverload, query.types[0], {}};
        match.parameters.Push(MatchedParameter{query.types[0], sem::ParameterUsage::kX});
        match.parameters.Push(MatchedParameter{query.types[1], sem::ParameterUsage::kY});
        return match;
    };
    // Width 3 goes to the sharing cache and width 2 to the one that does not share, so each key
    // shows which cache it came from.
    const OverloadQuery kept_a = query_of(a.Types(), 3u);
    const OverloadQuery alone_a = query_of(a.Types(), 2u);
    OverloadShapeCache giver(/* shared */ true);
    OverloadShapeCache loner(/* shared */ false);
    // The dereference relies on both types having a shape, which vectors of f32 and f32 itself do.
    giver.Add(*OverloadShapeCache::KeyOf(kept_a), match_of(kept_a));
    loner.Add(*OverloadShapeCache::KeyOf(alone_a), match_of(alone_a));

    std::thread([&] {
        const OverloadQuery kept_b = query_of(b.Types(), 3u);
        const OverloadQuery alone_b = query_of(b.Types(), 2u);
        OverloadShapeCache taker(/* shared */ true);
        OverloadMatch found;
        // The new cache is empty, so the match can only come from the shared ones through Adopt().
        // ASSERT_TRUE leaves just this lambda on failure, and the thread is still joined.
        ASSERT_TRUE(taker.Find(*OverloadShapeCache::KeyOf(kept_b), kept_b.types, b.Types(), found));
        // Finding a shared match also copies it into the cache that asked, which raises its count
        // from 0 to 1.
        EXPECT_EQ(taker.Count(), 1u);
        // Compares against a match built from the types of `b`, so leftover types of `a` would
        // fail.
        EXPECT_EQ(found, match_of(kept_b));
        // Width 2 was added only to the cache that does not share, so a sharing cache has to miss
        // it.
        EXPECT_FALSE(
            taker.Find(*OverloadShapeCache::KeyOf(alone_b), alone_b.types, b.Types(), found));
        // The opposite direction: the key is among the shared matches, but a cache that does not
        // share never looks there.
        OverloadShapeCache other_loner(/* shared */ false);
        EXPECT_FALSE(
            other_loner.Find(*OverloadShapeCache::KeyOf(kept_b), kept_b.types, b.Types(), found));
    }).join();
}

TEST(OverloadShapeCacheTest, OnlyShapedTypesAreKept) {
    ProgramBuilder b;
    type::Manager& t = b.Types();
    const type::Type* f32 = t.Get<type::F32>();
    const type::Type* u32 = t.Get<type::U32>();
    const type::Type* shapeless[] = {
        t.Get<type::Array>(f32, t.Get<type::ConstantArrayCount>(4u), 4u, 16u, 4u, 4u),
        t.Get<type::Pointer>(f32, builtin::AddressSpace::kFunction, builtin::Access::kReadWrite),
        t.Get<type::Atomic>(u32),
    };
    // The f32 in front is accepted first, so this also checks that one type without a shape
    // discards a key already partly filled.
    for (const type::Type* ty : shapeless) {
        OverloadQuery query;
        query.types.Push(f32);
        query.types.Push(ty);
        EXPECT_FALSE(OverloadShapeCache::KeyOf(query).has_value()) << ty->FriendlyName();
    }

    // A match with a parameter without shape is not kept.
    OverloadShapeCache cache;
    OverloadQuery query;
    query.types.Push(f32);
    auto key = OverloadShapeCache::KeyOf(query);
    ASSERT_TRUE(key.has_value());
    static const OverloadRecord kOverload{};
    // The overload and the return type would be accepted, so the pointer parameter alone is the
    // reason for refusing the match.
    OverloadMatch match{&kOverload, f32, {}};
    match.parameters.Push(MatchedParameter{shapeless[1], sem::ParameterUsage::kNone});
    cache.Add(std::move(*key), match);
    EXPECT_EQ(cache.Count(), 0u);
}

/// Every shape comes back as the same type of another program: widths, columns, element kinds
/// and the packed flag all survive.
TEST(OverloadShapeCacheTest, ShapesRoundTrip) {
    ProgramBuilder a;
    ProgramBuilder b;
    // Lists the same types in the same order for either program, so entry i of one list
    // corresponds to entry i of the other.
    auto make = [](type::Manager& t) {
        const type::Type* f16 = t.Get<type::F16>();
        const type::Type* ai = t.Get<type::AbstractInt>();
        return std::vector<const type::Type*>{
            t.Get<type::Bool>(),
            t.Get<type::AbstractFloat>(),
            t.Get<type::Vector>(ai, 2u),
            t.Get<type::Vector>(t.Get<type::F32>(), 3u, true),
            t.Get<type::Vector>(t.Get<type::F32>(), 3u),
            t.Get<type::Vector>(t.Get<type::U32>(), 4u),
            t.Get<type::Matrix>(t.Get<type::Vector>(f16, 4u), 2u),
            t.Get<type::Matrix>(t.Get<type::Vector>(t.Get<type::AbstractFloat>(), 2u), 3u),
            t.Get<type::Void>(),
        };
    };
    // The matches are added with the types of `a` and looked up for `b`, so a correct answer has
    // to equal the entry of `in_b`, not the one of `in_a`.
    const std::vector<const type::Type*> in_a = make(a.Types());
    const std::vector<const type::Type*> in_b = make(b.Types());
    static const OverloadRecord kOverload{};
    for (size_t i = 0; i < in_a.size(); i++) {
        // A new cache for each type, so an answer cannot come from the entry of an earlier one. It
        // does not share, so nothing reaches other tests.
        OverloadShapeCache cache;
        OverloadQuery query;
        query.overloads = &kOverload;
        query.types.Push(in_a[i]);
        auto key = OverloadShapeCache::KeyOf(query);
        ASSERT_TRUE(key.has_value()) << in_a[i]->FriendlyName();
        OverloadMatch match{&kOverload, in_a[i], {}};
        match.parameters.Push(MatchedParameter{in_a[i], sem::ParameterUsage::kValue});
        // Copied because the next line moves the key into the cache, while the lookup still needs
        // one.
        auto lookup = *key;
        cache.Add(std::move(*key), match);
        OverloadMatch found;
        // Passing no query types forces each type to be rebuilt from its shape. The two-column
        // matrix of f16 vec4, for example, has shape 0x245: element 5, width 4, two columns.
        ASSERT_TRUE(cache.Find(lookup, utils::Empty, b.Types(), found)) << in_a[i]->FriendlyName();
        EXPECT_EQ(found.overload, &kOverload);
        // Compares pointers, so the rebuilt type has to be the object that the manager of `b`
        // already holds.
        EXPECT_EQ(found.return_type, in_b[i]) << in_a[i]->FriendlyName();
        ASSERT_EQ(found.parameters.Length(), 1u);
        EXPECT_EQ(found.parameters[0].type, in_b[i]);
        EXPECT_EQ(found.parameters[0].usage, sem::ParameterUsage::kValue);
    }
}

/// A program's remembered types give, for every shape, the type the manager holds for it, however
/// the shapes share and replace the remembered slots; the lookups of the matches go through it.
TEST(OverloadShapeCacheTest, ShapeTypesGiveEachShapesType) {
    ProgramBuilder b;
    type::Manager& t = b.Types();
    std::vector<const type::Type*> all{t.Get<type::Void>()};
    const std::vector<const type::Type*> elements{
        t.Get<type::Bool>(),         t.Get<type::I32>(), t.Get<type::U32>(),
        t.Get<type::F32>(),          t.Get<type::F16>(), t.Get<type::AbstractInt>(),
        t.Get<type::AbstractFloat>()};
    // Each element adds itself, three widths with and without the packed flag, and nine matrices:
    // 1 + 6 + 9 = 16 types. Seven elements and void make 113.
    for (const type::Type* el : elements) {
        all.push_back(el);
        for (uint32_t width = 2; width <= 4; width++) {
            all.push_back(t.Get<type::Vector>(el, width));
            all.push_back(t.Get<type::Vector>(el, width, true));
            for (uint32_t columns = 2; columns <= 4; columns++) {
                all.push_back(t.Get<type::Matrix>(t.Get<type::Vector>(el, width), columns));
            }
        }
    }
    static const OverloadRecord kOverload{};
    std::vector<uint32_t> shapes;
    for (const type::Type* ty : all) {
        OverloadQuery query;
        query.overloads = &kOverload;
        query.types.Push(ty);
        auto key = OverloadShapeCache::KeyOf(query);
        ASSERT_TRUE(key.has_value()) << ty->FriendlyName();
        // The key of a query with a single type is used to get at that type's shape.
        shapes.push_back(key->shapes[0]);
    }
    // Kept across the three rounds, since a new one for each round would start with empty slots.
    // With 113 shapes and 16 slots, some slot has to serve at least eight shapes.
    OverloadShapeTypes remembered(t);
    // Forwards, backwards and forwards again: every slot is filled, replaced and hit.
    for (int round = 0; round < 3; round++) {
        for (size_t n = 0; n < all.size(); n++) {
            // Round 1 turns the order around, so entry 112 is asked for twice in a row where
            // rounds 0 and 1 meet, and entry 0 where rounds 1 and 2 meet. Those repeats find their
            // slot still filled; other requests replace one another.
            const size_t i = round == 1 ? all.size() - 1 - n : n;
            EXPECT_EQ(remembered.Get(shapes[i]), all[i]) << all[i]->FriendlyName();
        }
    }
}

/// Samplers and textures that differ in any property have different shapes, and a match holding
/// one takes it from the query of the program that asks.
TEST(OverloadShapeCacheTest, SamplersAndTexturesAreToldApart) {
    auto make = [](type::Manager& t) {
        using Dim = type::TextureDimension;
        // The subtype follows from the format, so the storage textures below vary only in
        // dimension, format and access.
        auto storage = [&](Dim dim, builtin::TexelFormat format, builtin::Access access) {
            return t.Get<type::StorageTexture>(dim, format, access,
                                               type::StorageTexture::SubtypeFor(format, t));
        };
        return std::vector<const type::Type*>{
            t.Get<type::Sampler>(type::SamplerKind::kSampler),
            t.Get<type::Sampler>(type::SamplerKind::kComparisonSampler),
            t.Get<type::SampledTexture>(Dim::k2d, t.Get<type::F32>()),
            t.Get<type::SampledTexture>(Dim::k2d, t.Get<type::U32>()),
            t.Get<type::SampledTexture>(Dim::kCube, t.Get<type::F32>()),
            t.Get<type::MultisampledTexture>(Dim::k2d, t.Get<type::F32>()),
            t.Get<type::DepthTexture>(Dim::k2d),
            t.Get<type::DepthTexture>(Dim::k2dArray),
            t.Get<type::DepthMultisampledTexture>(Dim::k2d),
            storage(Dim::k2d, builtin::TexelFormat::kRgba8Unorm, builtin::Access::kWrite),
            storage(Dim::k2d, builtin::TexelFormat::kRgba8Unorm, builtin::Access::kRead),
            storage(Dim::k2d, builtin::TexelFormat::kR32Float, builtin::Access::kWrite),
            storage(Dim::k3d, builtin::TexelFormat::kRgba8Unorm, builtin::Access::kWrite),
            t.Get<type::ExternalTexture>(),
        };
    };
    ProgramBuilder a;
    ProgramBuilder b;
    const std::vector<const type::Type*> in_a = make(a.Types());
    const std::vector<const type::Type*> in_b = make(b.Types());
    static const OverloadRecord kOverload{};
    // One cache holds all the entries, so a key that fitted two of them could bring back the wrong
    // texture.
    OverloadShapeCache cache;
    std::vector<OverloadShapeCache::Key> keys;
    for (size_t i = 0; i < in_a.size(); i++) {
        OverloadQuery query;
        query.overloads = &kOverload;
        query.types.Push(in_a[i]);
        auto key = OverloadShapeCache::KeyOf(query);
        ASSERT_TRUE(key.has_value()) << in_a[i]->FriendlyName();
        // Compares each new key with all earlier ones, which covers every pair: 14 types give 91
        // comparisons.
        for (size_t j = 0; j < keys.size(); j++) {
            EXPECT_FALSE(keys[j] == *key)
                << in_a[i]->FriendlyName() << " and " << in_a[j]->FriendlyName();
        }
        keys.push_back(*key);
        // Void is not in the query, so the return type is made from its shape while the parameter
        // has to come from the query. Each match thus covers both sources.
        OverloadMatch match{&kOverload, a.Types().Get<type::Void>(), {}};
        match.parameters.Push(MatchedParameter{in_a[i], sem::ParameterUsage::kTexture});
        cache.Add(std::move(*key), match);
    }
    for (size_t i = 0; i < in_b.size(); i++) {
        utils::Vector<const type::Type*, 1> query_types{in_b[i]};
        OverloadMatch found;
        // The key was made from the types of `a`, but the query types belong to `b`. The shapes
        // agree, so index 0 of the key picks the texture or sampler of `b`.
        ASSERT_TRUE(cache.Find(keys[i], query_types, b.Types(), found)) << in_b[i]->FriendlyName();
        ASSERT_EQ(found.parameters.Length(), 1u);
        EXPECT_EQ(found.parameters[0].type, in_b[i]);
        EXPECT_EQ(found.return_type, b.Types().Get<type::Void>());
        // Without the query's types the texture cannot be made.
        OverloadMatch unmade;
        // Index 0 is not below the length 0 of the empty list, so Find() asks for the type by
        // shape, gets null for a sampler or texture kind, and returns false.
        EXPECT_FALSE(cache.Find(keys[i], utils::Empty, b.Types(), unmade));
    }
}

}  // namespace
}  // namespace vesk::resolver
