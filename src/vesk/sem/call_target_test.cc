/*
 * Tests signatures, call targets, calls and builtin classification, along with the text of
 * parameter usages. The hash helpers at the top recompute a signature hash independently of the
 * library, so a change to the hashing scheme shows up as a failure. Failed assertions are
 * collected as text in Ices(), which the tests expect to be empty until they break a precondition
 * on purpose.
 */
#include "vesk/sem/call_target.h"

#include <cstring>

#include "vesk/ast/call_expression.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/test_support.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/variable.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/u32.h"

namespace vesk::sem {
namespace {

// FNV-1a over raw bytes: the byte is XORed in before the multiplication. Integers are hashed from
// their memory image, so their width matters: a 4-byte and an 8-byte 2 give different results.
uint64_t Fnv(const void* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; i++) {
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    }
    return h;
}

// Folds k into the running hash h. The arguments are not interchangeable: Mix(0, 4) ends in hex
// 1a, whereas Mix(4, 0) ends in 13, so the nesting of calls in the tests must follow the order in
// which the library combines values.
uint64_t Mix(uint64_t h, uint64_t k) {
    return h ^ (k + (0x9e3779b97f4a7c16ull ^ (h >> 2)));
}

// Widens the address to 64 bits so that eight bytes are hashed whatever the pointer size, then
// folds the result with itself shifted right by four.
uint64_t PointerHash(const void* p) {
    const uint64_t address = reinterpret_cast<uintptr_t>(p);
    const uint64_t f = Fnv(&address, 8);
    return f ^ (f >> 4);
}

class SemCallTargetTest : public SemTest {
  protected:
    // Leaves the declaration null and the address space and access undefined, since signature
    // comparison and hashing read just the type and usage.
    Parameter* Param(const type::Type* ty, ParameterUsage usage, uint32_t index = 0) {
        return create<Parameter>(nullptr, index, ty, builtin::AddressSpace::kUndefined,
                                 builtin::Access::kUndefined, usage);
    }
    // Signature equality compares type pointers, so these tests rely on repeated calls returning
    // the same object.
    const type::Type* F32() { return Types().Get<type::F32>(); }
    const type::Type* I32() { return Types().Get<type::I32>(); }
};

TEST_F(SemCallTargetTest, SignatureEqualityAndHash) {
    using Params = utils::Vector<const Parameter*, 2>;
    auto* a = Param(F32(), ParameterUsage::kX);
    auto* b = Param(I32(), ParameterUsage::kY);
    CallTargetSignature s1(F32(), Params{a, b});
    // Other parameter objects with the same types and usages.
    CallTargetSignature s2(
        F32(), Params{Param(F32(), ParameterUsage::kX, 5), Param(I32(), ParameterUsage::kY, 7)});
    // The indices 5 and 7 differ from the 0 used in s1, which shows that a parameter's index takes
    // no part in equality or in the hash.
    EXPECT_TRUE(s1 == s2);
    EXPECT_EQ(s1.HashCode(), s2.HashCode());

    const uint64_t count = 2;
    uint64_t h = Fnv(&count, 8);
    // Usages are hashed as 4-byte integers. These literals stand in for kX and kY, so renumbering
    // ParameterUsage breaks the expected hash.
    const int32_t ux = 14, uy = 17;
    // Per parameter, the type goes in first and the usage second, on top of the hashed parameter
    // count.
    h = Mix(Mix(h, PointerHash(F32())), Fnv(&ux, 4));
    h = Mix(Mix(h, PointerHash(I32())), Fnv(&uy, 4));
    // Mirrors the final HashOf(hash, return_type): starting from 102931, it mixes in the hash of
    // the accumulated value and then the return type, whose pointer is hashed by address.
    const uint64_t expected = Mix(Mix(102931, Fnv(&h, 8)), PointerHash(F32()));
    EXPECT_EQ(s1.HashCode(), expected);

    // Usage, type, count and return type all matter.
    EXPECT_FALSE(s1 == CallTargetSignature(F32(), Params{a, Param(I32(), ParameterUsage::kZ)}));
    EXPECT_FALSE(s1 == CallTargetSignature(F32(), Params{a, Param(F32(), ParameterUsage::kY)}));
    // The first parameter matches, so the length check alone tells these two apart.
    EXPECT_FALSE(s1 == CallTargetSignature(F32(), Params{a}));
    EXPECT_FALSE(s1 == CallTargetSignature(I32(), Params{a, b}));

    // Without parameters the loops in operator== and HashCode do not run, leaving the count of
    // zero and the return type to decide the result.
    CallTargetSignature e1(F32(), Params{});
    CallTargetSignature e2(F32(), Params{});
    EXPECT_TRUE(e1 == e2);
    const uint64_t zero = 0;
    const uint64_t h0 = Fnv(&zero, 8);
    EXPECT_EQ(e1.HashCode(), Mix(Mix(102931, Fnv(&h0, 8)), PointerHash(F32())));
}

TEST_F(SemCallTargetTest, IndexOf) {
    // The duplicate kCoords at positions 1 and 2 shows that the search stops at the first match,
    // while the absent kSampler covers both the -1 and the null result.
    CallTargetSignature sig(
        F32(), utils::Vector<const Parameter*, 3>{Param(F32(), ParameterUsage::kTexture),
                                                  Param(F32(), ParameterUsage::kCoords),
                                                  Param(F32(), ParameterUsage::kCoords)});
    EXPECT_EQ(sig.IndexOf(ParameterUsage::kTexture), 0);
    EXPECT_EQ(sig.IndexOf(ParameterUsage::kCoords), 1);
    EXPECT_EQ(sig.IndexOf(ParameterUsage::kSampler), -1);
    EXPECT_EQ(sig.Parameter(ParameterUsage::kSampler), nullptr);
    EXPECT_EQ(sig.Parameter(ParameterUsage::kCoords), sig.parameters[1]);
}

TEST_F(SemCallTargetTest, TargetsTakeTheirParameters) {
    auto* p = Param(I32(), ParameterUsage::kNone);
    auto* ctor = create<ValueConstructor>(F32(), utils::Vector<const Parameter*, 1>{p},
                                          EvaluationStage::kConstant);
    EXPECT_EQ(p->Owner(), ctor);
    // No must_use argument was passed to the constructor node, so this value comes from
    // ValueConstructor itself; the conversion below behaves alike.
    EXPECT_TRUE(ctor->MustUse());
    EXPECT_EQ(ctor->ReturnType(), F32());
    EXPECT_EQ(ctor->Stage(), EvaluationStage::kConstant);

    auto* src = Param(I32(), ParameterUsage::kNone);
    auto* conv = create<ValueConversion>(F32(), src, EvaluationStage::kRuntime);
    EXPECT_EQ(src->Owner(), conv);
    EXPECT_TRUE(conv->MustUse());
    ASSERT_EQ(conv->Parameters().Length(), 1u);
    EXPECT_EQ(conv->Source(), I32());
    EXPECT_EQ(conv->Target(), F32());
    // Confirms that nothing has failed so far, so the single entry expected below can come just
    // from the null return type.
    EXPECT_TRUE(Ices().empty());

    create<ValueConstructor>(nullptr, utils::Vector<const Parameter*, 1>{},
                             EvaluationStage::kRuntime);
    ASSERT_EQ(Ices().size(), 1u);
    // The recorded text is the asserted condition as written in the source, so rewording that
    // assertion means updating this string.
    EXPECT_EQ(Ices()[0], "VESK_ASSERT(Semantic, return_type)");

    // A parameter always has the runtime stage.
    EXPECT_EQ(p->Stage(), EvaluationStage::kRuntime);
    EXPECT_EQ(p->Initializer(), nullptr);
    EXPECT_EQ(p->ConstantValue(), nullptr);
}

TEST_F(SemCallTargetTest, CallStageCheck) {
    auto* target =
        create<Builtin>(builtin::Function::kAbs, F32(), utils::Vector<const Parameter*, 1>{},
                        EvaluationStage::kRuntime, PipelineStageSet{}, false, false);
    auto* call_expr = Call(Source{}, Ident("abs"));
    // A kNotEvaluated call is accepted even though the target has the runtime stage, through the
    // second half of the asserted condition.
    auto* ok =
        create<sem::Call>(call_expr, target, EvaluationStage::kNotEvaluated,
                          utils::Vector<const ValueExpression*, 1>{}, nullptr, nullptr, false);
    EXPECT_TRUE(Ices().empty());
    EXPECT_EQ(ok->Type(), F32());
    EXPECT_EQ(ok->Target(), target);
    EXPECT_EQ(ok->Declaration(), call_expr);
    EXPECT_EQ(ok->RootIdentifier(), nullptr);

    auto* arg = create<ValueExpression>(Expr("x"), F32(), EvaluationStage::kRuntime, nullptr,
                                        nullptr, false);
    // Equal stages satisfy the check, and a non-empty argument list shows that the arguments are
    // kept.
    auto* rt =
        create<sem::Call>(call_expr, target, EvaluationStage::kRuntime,
                          utils::Vector<const ValueExpression*, 1>{arg}, nullptr, nullptr, true);
    EXPECT_TRUE(Ices().empty());
    ASSERT_EQ(rt->Arguments().Length(), 1u);
    EXPECT_EQ(rt->Arguments()[0], arg);

    // kOverride comes before the target's kRuntime and is not kNotEvaluated, so both halves of the
    // condition fail.
    create<sem::Call>(call_expr, target, EvaluationStage::kOverride,
                      utils::Vector<const ValueExpression*, 1>{}, nullptr, nullptr, false);
    ASSERT_EQ(Ices().size(), 1u);
    EXPECT_EQ(Ices()[0],
              "VESK_ASSERT(Semantic, (target->Stage() <= stage) || (stage == "
              "sem::EvaluationStage::kNotEvaluated))");
}

TEST_F(SemCallTargetTest, BuiltinClassification) {
    using F = builtin::Function;
    // The flags follow the order of the expectations in the loop below. Since the rows are
    // positional, a new flag must be added at the same place in every row.
    struct Case {
        F f;
        bool coarse, fine, derivative, texture, image_query, pack, unpack, barrier, atomic, dp4a,
            side_effects;
    };
    // Includes both bounds of the texture and atomic ranges, where an off-by-one in the predicates
    // would show. kAtomicLoad and kAtomicStore differ just in the side-effect column.
    const Case cases[] = {
        {F::kAbs, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {F::kDpdx, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {F::kDpdyCoarse, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {F::kFwidthFine, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {F::kTextureDimensions, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0},
        {F::kTextureNumSamples, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0},
        {F::kTextureSample, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {F::kTextureStore, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1},
        {F::kTextureLoad, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {F::kPack4X8Unorm, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        {F::kUnpack2X16Float, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
        {F::kWorkgroupBarrier, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
        {F::kWorkgroupUniformLoad, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {F::kAtomicLoad, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {F::kAtomicStore, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1},
        {F::kAtomicCompareExchangeWeak, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1},
        {F::kDot4U8Packed, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    };
    for (auto& c : cases) {
        // Deprecated and must-use are both true and a single stage is given, so the accessors
        // checked at the end of the loop have distinct values to return.
        auto* b = create<Builtin>(c.f, F32(), utils::Vector<const Parameter*, 1>{},
                                  EvaluationStage::kRuntime,
                                  PipelineStageSet{ast::PipelineStage::kFragment}, true, true);
        // Adds the builtin's name to failure messages, as the expectations are shared by all rows.
        SCOPED_TRACE(b->str());
        EXPECT_EQ(b->IsCoarseDerivative(), c.coarse);
        EXPECT_EQ(b->IsFineDerivative(), c.fine);
        EXPECT_EQ(b->IsDerivative(), c.derivative);
        EXPECT_EQ(b->IsTexture(), c.texture);
        EXPECT_EQ(b->IsImageQuery(), c.image_query);
        EXPECT_EQ(b->IsDataPacking(), c.pack);
        EXPECT_EQ(b->IsDataUnpacking(), c.unpack);
        EXPECT_EQ(b->IsBarrier(), c.barrier);
        EXPECT_EQ(b->IsAtomic(), c.atomic);
        EXPECT_EQ(b->IsDP4a(), c.dp4a);
        EXPECT_EQ(b->HasSideEffects(), c.side_effects);
        EXPECT_EQ(b->RequiredExtension(), c.dp4a ? builtin::Extension::kQuorvaneExperimentalDp4A
                                                 : builtin::Extension::kUndefined);
        EXPECT_TRUE(b->SupportedStages().Contains(ast::PipelineStage::kFragment));
        EXPECT_FALSE(b->SupportedStages().Contains(ast::PipelineStage::kCompute));
        EXPECT_TRUE(b->IsDeprecated());
        EXPECT_TRUE(b->MustUse());
    }
    int textures = 0, atomics = 0;
    // Sweeps the values 0 to 113 and adds each true result as 1. The totals pin the size of both
    // ranges, so an enumerant inserted between the bounds is noticed even if it has no row above.
    for (int32_t i = 0; i <= 113; i++) {
        textures += IsTextureBuiltin(static_cast<F>(i));
        atomics += IsAtomicBuiltin(static_cast<F>(i));
    }
    EXPECT_EQ(textures, 15);
    EXPECT_EQ(atomics, 11);
}

TEST_F(SemCallTargetTest, ParameterUsageText) {
    EXPECT_STREQ(str(ParameterUsage::kNone), "none");
    EXPECT_STREQ(str(ParameterUsage::kArrayIndex), "array_index");
    EXPECT_STREQ(str(ParameterUsage::kDepthRef), "depth_ref");
    EXPECT_STREQ(str(ParameterUsage::kZyw), "zyw");
    // Neither 22 nor -2 may match an enumerator here; a new usage given one of these values would
    // need another number in the test.
    EXPECT_STREQ(str(static_cast<ParameterUsage>(22)), "<unknown>");
    EXPECT_STREQ(str(static_cast<ParameterUsage>(-2)), "<unknown>");
}

}  // namespace
}  // namespace vesk::sem
