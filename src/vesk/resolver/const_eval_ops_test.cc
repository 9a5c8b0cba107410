// Copyright 2026 The vesk Authors

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/constant/composite.h"
#include "vesk/constant/scalar.h"
#include "vesk/constant/splat.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/const_eval.h"
#include "vesk/resolver/const_eval_elementwise.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/matrix.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

namespace vesk::resolver {
namespace {

using namespace vesk::number_suffixes;  // NOLINT

// Formats a value through the same stream class for numbers of each kind, so expected diagnostics
// can hold values such as 1e300 or 3e38 without spelling out their printed digits.
template <typename T>
std::string Str(T v) {
    utils::StringStream s;
    s << v;
    return s.str();
}

// The reporter lambda installed in SetUp captures nothing, so it cannot reach the fixture and
// stores its messages in this function-local static instead. The list outlives each test.
std::vector<std::string>& Ices() {
    static std::vector<std::string> ices;
    return ices;
}

/// A fixture with a builder, one evaluator with and one without runtime semantics, and helpers
/// that make constants and read results.
class ConstEvalOpsTest : public testing::Test {
  public:
    void SetUp() override {
        // Without this, reports from an earlier test in the same process would still be listed and
        // would upset tests that check the count or index into it.
        Ices().clear();
        SetIceReporter([](const diag::List& list) {
            // The list may hold earlier diagnostics: the report is the last one.
            if (list.Count() > 0) {
                Ices().push_back(list[list.Count() - 1].message);
            }
        });
    }
    // The reporter is global, so it is reset here; otherwise it would go on collecting reports
    // after the test has ended.
    void TearDown() override { SetIceReporter(nullptr); }

    // Maps the C++ number kind to its type node. The helpers below compare types by pointer, which
    // relies on the type manager returning the same node for equal arguments.
    template <typename T>
    const type::Type* Ty() {
        return b.Types().Get<typename ElementKindTraits<T>::TypeClass>();
    }
    template <typename T>
    const type::Vector* VecTy(uint32_t n) {
        return b.Types().Get<type::Vector>(Ty<T>(), n);
    }
    // Takes the column count first, although the matrix is built from its column vector:
    // MatTy<f32>(2, 3) is two columns of vec3<f32>.
    template <typename T>
    const type::Matrix* MatTy(uint32_t columns, uint32_t rows) {
        return b.Types().Get<type::Matrix>(VecTy<T>(rows), columns);
    }

    // Creates the scalar node directly in the builder rather than through an evaluator, so making
    // an operand involves neither `eval` nor `rt`.
    template <typename T>
    const constant::Value* Val(T v) {
        return b.ConstantNodes().Create<constant::Scalar<T>>(Ty<T>(), v);
    }
    template <typename T>
    const constant::Value* Vec(std::vector<T> vs) {
        utils::Vector<const constant::Value*, 4> els;
        // The loop copies each element, which also works for std::vector<bool>, whose elements are
        // proxies and not real bool objects.
        for (T v : vs) {
            els.Push(Val(v));
        }
        return CreateComposite(b, VecTy<T>(static_cast<uint32_t>(vs.size())), els);
    }
    /// A matrix from its columns.
    template <typename T>
    const constant::Value* Mat(std::vector<std::vector<T>> columns) {
        utils::Vector<const constant::Value*, 4> cols;
        for (auto& c : columns) {
            cols.Push(Vec<T>(c));
        }
        // The row count is read from the first column, so the list must not be empty, and the
        // columns must have equal lengths, which is not checked here.
        return CreateComposite(b,
                               MatTy<T>(static_cast<uint32_t>(columns.size()),
                                        static_cast<uint32_t>(columns[0].size())),
                               cols);
    }

    /// @returns the diagnostics as "error: text", "warning: text" or "note: text"
    std::vector<std::string> Diags() {
        // Returns everything recorded in the builder so far, in order and from both evaluators. A
        // test that wants only the latest messages has to reset b.Diagnostics() first.
        std::vector<std::string> out;
        for (auto& d : b.Diagnostics()) {
            switch (d.severity) {
                case diag::Severity::kError:
                    out.push_back("error: " + d.message);
                    break;
                case diag::Severity::kWarning:
                    out.push_back("warning: " + d.message);
                    break;
                case diag::Severity::kNote:
                    out.push_back("note: " + d.message);
                    break;
                // Any remaining severity gets its own prefix, so an internal error in the list
                // cannot be mistaken for an expected error or warning.
                default:
                    out.push_back("ice: " + d.message);
                    break;
            }
        }
        return out;
    }

    /// Expects a scalar of kind T and value `v` (bit-exact for floats, sign of zero included).
    template <typename T>
    void ExpectScalar(const constant::Value* c, T v) {
        // A failing ASSERT leaves only this helper, not the calling test. It still protects the
        // dereferences below from a null constant.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Type(), Ty<T>());
        auto* s = c->As<constant::Scalar<T>>();
        ASSERT_NE(s, nullptr);
        // A bool scalar stores a plain bool, while the number kinds wrap theirs and need a second
        // `.value`. The branches must be `if constexpr`, since the wrong one would not compile for
        // bool.
        if constexpr (std::is_same_v<T, bool>) {
            EXPECT_EQ(s->value, v);
        } else if constexpr (IsFloatingPoint<T>) {
            EXPECT_EQ(s->value.value, v.value);
            // 0.0 == -0.0 holds, so the comparison above cannot tell the zeros apart. The sign bit
            // can, which matters for results such as the negation of 0.0.
            EXPECT_EQ(std::signbit(s->value.value), std::signbit(v.value));
        } else {
            EXPECT_EQ(s->value.value, v.value);
        }
    }
    // Unwraps a successful result and passes it on. Success with a null value is possible, and the
    // null check in the other overload catches it.
    template <typename T>
    void ExpectScalar(const ConstEval::Result& r, T v) {
        ASSERT_TRUE(r);
        ExpectScalar(r.Get(), v);
    }

    /// Expects a vector of kind T with the given elements.
    template <typename T>
    void ExpectVec(const ConstEval::Result& r, std::initializer_list<T> list) {
        // The const matters for bool: indexing a const std::vector<bool> yields a real bool,
        // whereas a non-const one yields a proxy, and the ExpectScalar call below would deduce the
        // wrong T.
        const std::vector<T> vs(list);
        ASSERT_TRUE(r);
        ASSERT_NE(r.Get(), nullptr);
        EXPECT_EQ(r.Get()->Type(), VecTy<T>(static_cast<uint32_t>(vs.size())));
        for (size_t i = 0; i < vs.size(); i++) {
            // Reading through Index works for a Splat as well as for a Composite, so callers need
            // not know whether equal elements were collapsed.
            ExpectScalar(r.Get()->Index(i), vs[i]);
        }
    }

    // Declared before the evaluators because both are given its address; members are also
    // destroyed in reverse order, so the builder outlives them. Both report into its single
    // diagnostics list.
    ProgramBuilder b;
    // Without runtime semantics a failing operation gives an error and a failed result.
    ConstEval eval{&b, false};
    // With runtime semantics the same failure becomes a warning, and evaluation goes on with a
    // replacement value, such as the left operand for a division by zero.
    ConstEval rt{&b, true};
};

////////////////////////////////////////////////////////////////////////////////////////////////
// Walkers and dispatch
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalOpsTest, BinaryWalkerPairsScalarsWithEveryElement) {
    // vec3<i32>(1, 2, 3) + 1 and 1 + vec3<i32>(1, 2, 3) both give (2, 3, 4).
    ExpectVec(eval.AddValues({}, VecTy<i32>(3), Vec<i32>({1_i, 2_i, 3_i}), Val(1_i)),
              {2_i, 3_i, 4_i});
    ExpectVec(eval.AddValues({}, VecTy<i32>(3), Val(1_i), Vec<i32>({1_i, 2_i, 3_i})),
              {2_i, 3_i, 4_i});
    // Equal elements collapse into a Splat.
    auto r = eval.MulValues({}, VecTy<f32>(2), Vec<f32>({1_f, 1_f}), Val(2_f));
    ASSERT_TRUE(r);
    auto* splat = r.Get()->As<constant::Splat>();
    // (1, 1) * 2 gives (2, 2), so the result is expected to hold one element and a count instead
    // of two separate elements.
    ASSERT_NE(splat, nullptr);
    EXPECT_EQ(splat->count, 2u);
    ExpectScalar(splat->element, 2_f);
    // A scalar meets every element of every column of a matrix.
    auto m = eval.MulValues({}, MatTy<f32>(2, 3), Val(2_f),
                            Mat<f32>({{1_f, 2_f, 3_f}, {4_f, 5_f, 6_f}}));
    ASSERT_TRUE(m);
    EXPECT_EQ(m.Get()->Type(), MatTy<f32>(2, 3));
    for (uint32_t c = 0; c < 2; c++) {
        EXPECT_EQ(m.Get()->Index(c)->Type(), VecTy<f32>(3));
        for (uint32_t r = 0; r < 3; r++) {
            // The elements run from 1 to 6 column by column, so the source value is c * 3 + r + 1.
            // For column 1, row 2 that is 6, doubled to 12.
            ExpectScalar(m.Get()->Index(c)->Index(r),
                         f32(2.0f * static_cast<float>(c * 3 + r + 1)));
        }
    }
    EXPECT_TRUE(Diags().empty());
}

// The callback records each left operand before adding, so `seen` shows how far the walk came: 1 +
// 1 succeeds, INT64_MAX + 1 overflows, and the 3 after it is not visited.
TEST_F(ConstEvalOpsTest, WalkerStopsAtFirstFailure) {
    std::vector<int64_t> seen;
    auto fn = [&](const constant::Value* l, const constant::Value* r) -> ConstEval::Result {
        seen.push_back(l->ValueAs<AInt>().value);
        return eval.AddValues({}, l->Type(), l, r);
    };
    auto v = Vec<AInt>({1_a, AInt(INT64_MAX), 3_a});
    // Calls the walker directly with a custom function, because the value operations offer no way
    // to watch which pairs are visited.
    auto r = ApplyBinary(b, VecTy<AInt>(3), fn, v, Val(1_a));
    EXPECT_FALSE(r);
    EXPECT_EQ(seen, (std::vector<int64_t>{1, INT64_MAX}));
    EXPECT_EQ(Diags(),
              (std::vector<std::string>{"error: '9223372036854775807 + 1' cannot be represented as "
                                        "'abstract-int'"}));
}

TEST_F(ConstEvalOpsTest, NaryWalkerRunningIndexAndResultTypes) {
    // Over a mat2x3 the element function sees the running index (column + row) and the lower
    // levels are typed with the element types of the result type.
    std::vector<size_t> indices;
    auto fn = [&](const constant::Value* e, size_t index) -> ConstEval::Result {
        indices.push_back(index);
        // Turning f32 elements into u32 makes the result type differ from the argument type, so
        // the checks below show that each level takes its type from the result.
        return eval.MakeScalar({}, Ty<u32>(), u32(static_cast<uint32_t>(e->ValueAs<f32>().value)));
    };
    auto m = Mat<f32>({{1_f, 2_f, 3_f}, {4_f, 5_f, 6_f}});
    auto r = ApplyElementwise(b, MatTy<u32>(2, 3), fn, 10, m);
    ASSERT_TRUE(r);
    // The walk starts at 10 and adds column and row: column 0 gives 10, 11, 12 and column 1 gives
    // 11, 12, 13. The index is not a flat counter, so values repeat.
    EXPECT_EQ(indices, (std::vector<size_t>{10, 11, 12, 11, 12, 13}));
    EXPECT_EQ(r.Get()->Type(), MatTy<u32>(2, 3));
    EXPECT_EQ(r.Get()->Index(1)->Type(), VecTy<u32>(3));
    ExpectScalar(r.Get()->Index(1)->Index(2), 6_u);
    // A scalar argument is handed to the function directly.
    auto s = ApplyElementwise(b, Ty<u32>(), fn, 7, Val(9_f));
    ExpectScalar(s, 9_u);
    // With no levels to descend, the start index reaches the function unchanged.
    EXPECT_EQ(indices.back(), 7u);
}

TEST_F(ConstEvalOpsTest, WalkerNullsAndWideLevels) {
    // This function takes no index parameter, unlike the one in the previous test;
    // ApplyElementwise accepts both forms.
    auto identity = [&](const constant::Value* e) -> ConstEval::Result { return e; };
    // A null element makes the composite null; the walk goes on and does not fail.
    auto* arr_ty = b.Types().Get<type::Array>(
        Ty<i32>(), b.Types().Get<type::ConstantArrayCount>(3u), 4u, 12u, 4u, 4u);
    // Built directly as a Composite with two values for an array type of three elements, which
    // leaves the last element null.
    auto* partial = b.ConstantNodes().Create<constant::Composite>(
        arr_ty, utils::Vector<const constant::Value*, 2>{Val(1_i), Val(2_i)}, false, false);
    auto r = ApplyElementwise(b, arr_ty, identity, 0, partial);
    ASSERT_TRUE(r);
    // A successful result with a null value is different from a failed one, so both properties are
    // checked.
    EXPECT_EQ(r.Get(), nullptr);
    // More than 8 elements at one level.
    auto* wide_ty = b.Types().Get<type::Array>(
        Ty<i32>(), b.Types().Get<type::ConstantArrayCount>(20u), 4u, 80u, 4u, 4u);
    utils::Vector<const constant::Value*, 20> els;
    for (int32_t i = 0; i < 20; i++) {
        els.Push(Val(i32(i)));
    }
    auto* wide = CreateComposite(b, wide_ty, els);
    auto neg = ApplyElementwise(
        b, wide_ty,
        [&](const constant::Value* e) {
            return eval.EvalNegationOperator(e->Type(), utils::Vector{e}, {});
        },
        0, wide);
    // The elements are 0 to 19, so the last one negates to -19. The count is asserted first
    // because index 19 is read next.
    ASSERT_TRUE(neg);
    ASSERT_EQ(neg.Get()->NumElements(), 20u);
    ExpectScalar(neg.Get()->Index(19), i32(-19));
    EXPECT_TRUE(Diags().empty());
}

TEST_F(ConstEvalOpsTest, WalkerIsIterativeOnDeepNesting) {
    // 2000 nested one-element arrays: no recursion depth problem.
    constexpr int kDepth = 2000;
    const type::Type* ty = Ty<i32>();
    const constant::Value* v = Val(5_i);
    // Each pass wraps both the type and the value once more, so they stay in step and the
    // innermost value remains the i32 5.
    for (int i = 0; i < kDepth; i++) {
        ty = b.Types().Get<type::Array>(ty, b.Types().Get<type::ConstantArrayCount>(1u), 4u, 4u, 4u,
                                        4u);
        v = b.ConstantNodes().Create<constant::Splat>(ty, v, 1u);
    }
    auto r = ApplyElementwise(
        b, ty,
        [&](const constant::Value* e) {
            return eval.EvalNegationOperator(e->Type(), utils::Vector{e}, {});
        },
        0, v);
    // Checked before the ASSERT below, which would end the test, so that an unexpected failure
    // also shows its diagnostics.
    EXPECT_EQ(Diags(), std::vector<std::string>{});
    ASSERT_TRUE(r);
    const constant::Value* el = r.Get();
    // Steps down one level at a time with a loop, as the walker does, and stops at the first null
    // level rather than dereferencing it.
    for (int i = 0; i < kDepth; i++) {
        ASSERT_NE(el, nullptr);
        el = el->Index(0);
    }
    ExpectScalar(el, i32(-5));
}

TEST_F(ConstEvalOpsTest, DispatchOfUnhandledKindIsInternalErrorAndFailure) {
    // Each of the three calls uses an operand kind its operator does not handle: an integer for
    // `!`, a float for `~`, and an i32 instead of a u32 as the shift amount.
    EXPECT_FALSE(eval.EvalNotOperator(Ty<i32>(), utils::Vector{Val(1_i)}, {}));
    EXPECT_FALSE(eval.EvalComplementOperator(Ty<f32>(), utils::Vector{Val(1_f)}, {}));
    EXPECT_FALSE(eval.EvalShiftLeftOperator(Ty<i32>(), utils::Vector{Val(1_i), Val(1_i)}, {}));
    // An element function that leaves its result unset: an internal error, then a failure.
    auto unset = [](const constant::Value*) { return ConstEval::Result{}; };
    // A default-made Result holds std::monostate, neither a value nor a failure. Using it trips
    // the assertion whose text is compared below, and the walk then reports failure.
    EXPECT_FALSE(ApplyElementwise(b, Ty<i32>(), unset, 0, Val(1_i)));
    // One report for each of the four calls above, in call order. This is an ASSERT because
    // entries 2 and 3 are read next.
    ASSERT_EQ(Ices().size(), 4u);
    EXPECT_EQ(Ices()[2], "Element type of rhs of ShiftLeft must be a u32");
    EXPECT_EQ(Ices()[3], "VESK_ASSERT(Utils, !std::holds_alternative<std::monostate>(value))");
}

TEST_F(ConstEvalOpsTest, ValueAs) {
    // Conversions between i32 and u32 keep the 32 bits: -1 becomes 2^32 - 1, and the next line
    // goes back the same way.
    EXPECT_EQ(Val(-1_i)->ValueAs<u32>().value, 4294967295u);
    EXPECT_EQ(Val(4294967295_u)->ValueAs<i32>().value, -1);
    // Widening a u32 to 64 bits keeps its value; it is not sign-extended to -1.
    EXPECT_EQ(Val(4294967295_u)->ValueAs<AInt>().value, 4294967295);
    // A float converts to an integer by truncation toward zero, so -2.75 gives -2 and not the
    // floor, -3.
    EXPECT_EQ(Val(-2.75_fa)->ValueAs<AInt>().value, -2);
    EXPECT_EQ(Val(-2.75_fa)->ValueAs<i32>().value, -2);
    // 1e300 is far beyond 64 bits and clamps to the largest value, whereas a plain C++ cast of it
    // would be undefined behaviour.
    EXPECT_EQ(Val(AFloat(1e300))->ValueAs<AInt>().value, INT64_MAX);
    EXPECT_EQ(Val(0.1_fa)->ValueAs<f32>().value, 0.1f);
    // An f16 keeps its value in a float that has been rounded to half precision, so the expected
    // value is 0.1f after the same rounding.
    EXPECT_EQ(Val(0.1_fa)->ValueAs<f16>().value, f16::Quantize(0.1f));
    EXPECT_TRUE(Val(true)->ValueAs<bool>());
    EXPECT_EQ(Val(true)->ValueAs<i32>().value, 1);
    EXPECT_EQ(Vec<i32>({1_i, 2_i})->ValueAs<i32>().value, 0);  // composites read as 0
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Checked arithmetic: property test against wider reference arithmetic
////////////////////////////////////////////////////////////////////////////////////////////////

using Int128 = __int128;

enum class Op { kAdd, kSub, kMul, kDiv, kMod };

// Sweeps pairs of boundary values through the operations and compares them with a reference in 128
// bits. No sum, difference or product of two 64-bit integers can overflow there, since the largest
// product is 2^126.
class ConstEvalOpsPropertyTest : public ConstEvalOpsTest {
  protected:
    /// Checks `a op b` of kind T through the value operation, with and without runtime
    /// semantics, against the reference result computed in 128 bits.
    template <typename T>
    void Check(Op op, int64_t a, int64_t b_) {
        using S = typename T::type;
        const char* op_text = "";
        Int128 ref = 0;
        bool fails = false;
        // Widened before any arithmetic, so the reference itself cannot overflow. The second
        // parameter is called b_ because `b` is the builder.
        const Int128 x = a;
        const Int128 y = b_;
        switch (op) {
            case Op::kAdd:
                op_text = "+";
                ref = x + y;
                break;
            case Op::kSub:
                op_text = "-";
                ref = x - y;
                break;
            case Op::kMul:
                op_text = "*";
                ref = x * y;
                break;
            case Op::kDiv:
            case Op::kMod:
                op_text = op == Op::kDiv ? "/" : "%";
                // Besides zero divisors, the smallest signed value divided by -1 fails: for i32
                // the quotient 2147483648 is one too large. The remainder is treated as failing
                // for the same operands, although it would be 0. Catching y == 0 here also keeps
                // the reference from dividing by zero.
                if (y == 0 ||
                    (std::is_signed_v<S> && x == std::numeric_limits<S>::min() && y == -1)) {
                    fails = true;
                } else {
                    ref = op == Op::kDiv ? x / y : x % y;  // truncating, as C++ does
                }
                break;
        }
        // Only AInt fails on overflow. For i32, 2147483647 + 1 is reduced to -2147483648, and for
        // u32, 0 - 1 becomes 4294967295, both without a diagnostic.
        if constexpr (std::is_same_v<T, AInt>) {
            fails = fails || ref < INT64_MIN || ref > INT64_MAX;
        }
        // The expected value: i32 and u32 reduced mod 2^32.
        const S expected = static_cast<S>(static_cast<uint64_t>(static_cast<uint64_t>(ref)));
        const T ta(static_cast<S>(a));
        const T tb(static_cast<S>(b_));
        // Both evaluators are expected to use this same text; only the severity in front of it
        // differs.
        const std::string message = "'" + Str(ta) + " " + op_text + " " + Str(tb) +
                                    "' cannot be represented as '" + Ty<T>()->FriendlyName() + "'";
        // A failed division yields its left operand and any other failed operation yields 0, so
        // with runtime semantics 7 / 0 gives 7 and 7 % 0 gives 0.
        const S replacement = op == Op::kDiv ? ta.value : S(0);

        for (ConstEval* e : {&eval, &rt}) {
            // The evaluators share one diagnostics list, so it is emptied before each run;
            // otherwise the second would also see the messages of the first.
            b.Diagnostics() = diag::List{};
            ConstEval::Result r;
            auto* va = Val(ta);
            auto* vb = Val(tb);
            switch (op) {
                case Op::kAdd:
                    r = e->AddValues({}, Ty<T>(), va, vb);
                    break;
                case Op::kSub:
                    r = e->SubValues({}, Ty<T>(), va, vb);
                    break;
                case Op::kMul:
                    r = e->MulValues({}, Ty<T>(), va, vb);
                    break;
                case Op::kDiv:
                    r = e->DivValues({}, Ty<T>(), va, vb);
                    break;
                case Op::kMod:
                    r = e->ModValues({}, Ty<T>(), va, vb);
                    break;
            }
            // Adds the operation to the failure output, since thousands of combinations pass
            // through the same expectations below.
            SCOPED_TRACE(message);
            if (!fails) {
                ExpectScalar(r, T(expected));
                EXPECT_TRUE(Diags().empty());
            } else if (e == &eval) {
                EXPECT_FALSE(r);
                EXPECT_EQ(Diags(), std::vector<std::string>{"error: " + message});
            } else {
                ExpectScalar(r, T(replacement));
                EXPECT_EQ(Diags(), std::vector<std::string>{"warning: " + message});
            }
        }
    }

    /// Checks `a << n` and `a >> n` of kind T against the reference.
    template <typename T>
    void CheckShift(int64_t a, uint32_t n) {
        using S = typename T::type;
        // AInt shifts work on 64 bits, the other kinds on 32.
        constexpr uint32_t kWidth = std::is_same_v<T, AInt> ? 64 : 32;
        const T ta(static_cast<S>(a));
        const Int128 x = ta.value;
        for (bool left : {true, false}) {
            std::string message;
            Int128 ref = 0;
            // For 32-bit kinds the amount is checked before the value, in both directions, so even
            // 0 << 32 is an error. AInt has no such limit on the amount.
            if (kWidth == 32 && n >= 32) {
                message = std::string(left ? "shift left" : "shift right") +
                          " value must be less than the bit width of the lhs, which is 32";
            } else if (left) {
                if (n >= 64) {
                    // An AInt 0 may be shifted left by any amount and stays 0. Any other value has
                    // no bits left within 64 and is an error.
                    if (x != 0) {
                        message = "'" + Str(ta) + " << " + std::to_string(n) +
                                  "' cannot be represented as 'abstract-int'";
                    }
                } else {
                    // Multiplies by a power of two instead of shifting, which stays well defined
                    // for negative x. With n at most 63, the magnitude is at most 2^126 and fits
                    // in 128 bits.
                    ref = x * (Int128(1) << n);
                    // A u32 product is never negative, so it needs only the upper bound.
                    const bool fits = std::is_signed_v<S> ? ref >= std::numeric_limits<S>::min() &&
                                                                ref <= std::numeric_limits<S>::max()
                                                          : ref <= std::numeric_limits<S>::max();
                    if (!fits) {
                        // Signed kinds report a sign change, as for the i32 1 << 31 = 2147483648,
                        // which is above the maximum. A u32 names the operands instead: 2147483648
                        // << 1 is 2^32. By contrast, -1 << 31 is exactly -2147483648 and fits.
                        message = std::is_signed_v<S>
                                      ? "shift left operation results in sign change"
                                      : "'" + Str(ta) + " << " + std::to_string(n) +
                                            "' cannot be represented as 'u32'";
                    }
                }
            } else if (n < 64) {
                const Int128 p = Int128(1) << n;
                // Rounds toward negative infinity, as copying the sign bit does: for x = -1 and n
                // = 1, p is 2 and the result is -((1 + 1) / 2) = -1, where plain division would
                // give 0. For AInt amounts of 64 and more this branch is skipped, and 0 is
                // expected even for negative values.
                ref = x >= 0 ? x / p : -((-x + p - 1) / p);  // floor: arithmetic shift
            }
            // Emptied for each direction, so the right shift is not judged by the messages of the
            // left shift.
            b.Diagnostics() = diag::List{};
            auto args = utils::Vector{Val(ta), Val(u32(n))};
            auto r = left ? eval.EvalShiftLeftOperator(Ty<T>(), args, {})
                          : eval.EvalShiftRightOperator(Ty<T>(), args, {});
            SCOPED_TRACE(Str(ta) + (left ? " << " : " >> ") + std::to_string(n));
            if (message.empty()) {
                ExpectScalar(r, T(static_cast<S>(ref)));
                EXPECT_TRUE(Diags().empty());
            } else {
                EXPECT_FALSE(r);
                EXPECT_EQ(Diags(), std::vector<std::string>{"error: " + message});
            }
        }
    }

    // Runs the arithmetic on every ordered pair, including a value with itself, and the shifts on
    // every value. Adding one value therefore adds a whole row and a whole column of pairs.
    template <typename T>
    void CheckAll(const std::vector<int64_t>& values) {
        for (int64_t a : values) {
            for (int64_t b_ : values) {
                for (Op op : {Op::kAdd, Op::kSub, Op::kMul, Op::kDiv, Op::kMod}) {
                    Check<T>(op, a, b_);
                }
            }
            // The amounts lie on both sides of the two widths, 32 and 64, and reach to the largest
            // u32. 2147483648 would be negative if it were read as a signed number.
            for (uint32_t n :
                 {0u, 1u, 30u, 31u, 32u, 33u, 62u, 63u, 64u, 65u, 2147483648u, 4294967295u}) {
                CheckShift<T>(a, n);
            }
        }
    }
};

TEST_F(ConstEvalOpsPropertyTest, I32) {
    // The list contains both special cases of division, a zero divisor and -2147483648 with -1. It
    // also makes products wrap: 65536 * 65536 is 2^32, which reduces to 0.
    CheckAll<i32>(
        {-2147483648, -2147483647, -65536, -2, -1, 0, 1, 2, 65535, 65536, 2147483646, 2147483647});
}

TEST_F(ConstEvalOpsPropertyTest, U32) {
    // Values are passed as int64_t, so numbers above 2147483647 arrive intact and are narrowed to
    // u32 only inside Check.
    CheckAll<u32>({0, 1, 2, 65535, 65536, 2147483647, 2147483648, 4294967294, 4294967295});
}

TEST_F(ConstEvalOpsPropertyTest, AInt) {
    // Some pairs land right at the limit: -2^32 * 2^31 is exactly INT64_MIN and must pass, while
    // 2^31 * 2^32 is 2^63, one above INT64_MAX, and must fail.
    CheckAll<AInt>({INT64_MIN, INT64_MIN + 1, -(int64_t{1} << 32), -(int64_t{1} << 31) - 1, -1, 0,
                    1, int64_t{1} << 31, int64_t{1} << 32, int64_t{1} << 62, INT64_MAX - 1,
                    INT64_MAX});
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Checked arithmetic: scalar kernel
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalOpsTest, IntegerArithmetic) {
    EXPECT_FALSE(eval.Add({}, AInt(INT64_MAX), 1_a));
    // The product is 2^64, whose low 64 bits are all zero, so the overflow cannot be seen from the
    // wrapped result alone.
    EXPECT_FALSE(eval.Mul({}, 4294967296_a, 4294967296_a));
    // A result equal to the smallest value is still in range and must not be taken for an
    // overflow.
    EXPECT_EQ(eval.Mul({}, AInt(INT64_MIN), 1_a).Get().value, INT64_MIN);
    EXPECT_EQ(eval.Add({}, 2147483647_i, 1_i).Get().value, -2147483648);
    EXPECT_EQ(eval.Sub({}, 0_u, 1_u).Get().value, 4294967295u);
    // Only the two AInt overflows are reported; the wrapping i32 and u32 results above leave no
    // message.
    EXPECT_EQ(Diags(),
              (std::vector<std::string>{"error: '9223372036854775807 + 1' cannot be represented as "
                                        "'abstract-int'",
                                        "error: '4294967296 * 4294967296' cannot be represented as "
                                        "'abstract-int'"}));
}

TEST_F(ConstEvalOpsTest, DivisionAndRemainder) {
    EXPECT_FALSE(eval.Div({}, i32(INT32_MIN), i32(-1)));
    // The quotient 2147483648 does not fit, so the left operand is kept. Here that equals what
    // wrapping would give; 7 / 0 = 7 on the next line tells the two rules apart.
    EXPECT_EQ(rt.Div({}, i32(INT32_MIN), i32(-1)).Get().value, INT32_MIN);
    EXPECT_EQ(rt.Div({}, 7_i, 0_i).Get().value, 7);
    EXPECT_EQ(rt.Div({}, 7_a, 0_a).Get().value, 7);
    EXPECT_EQ(rt.Mod({}, 5_u, 0_u).Get().value, 0u);
    // The remainder takes the sign of the left operand: -7 is -3 * 2 - 1, and 7 is -3 * -2 + 1.
    EXPECT_EQ(eval.Mod({}, AInt(-7), 2_a).Get().value, -1);
    EXPECT_EQ(eval.Mod({}, 7_a, AInt(-2)).Get().value, 1);
    // The quotient is truncated toward zero, so -3.5 becomes -3 and not -4. This agrees with the
    // remainder of -1 above.
    EXPECT_EQ(eval.Div({}, AInt(-7), 2_a).Get().value, -3);
    EXPECT_EQ(Diags(), (std::vector<std::string>{
                           "error: '-2147483648 / -1' cannot be represented as 'i32'",
                           "warning: '-2147483648 / -1' cannot be represented as 'i32'",
                           "warning: '7 / 0' cannot be represented as 'i32'",
                           "warning: '7 / 0' cannot be represented as 'abstract-int'",
                           "warning: '5 % 0' cannot be represented as 'u32'"}));
}

TEST_F(ConstEvalOpsTest, FloatRemainderAndDivision) {
    // Floats follow the same sign rule as integers: -7.5 is -3 * 2 - 1.5, so the result is -1.5
    // and not 0.5.
    EXPECT_EQ(eval.Mod({}, AFloat(-7.5), 2.0_fa).Get().value, -1.5);
    EXPECT_EQ(eval.Mod({}, 7.5_fa, AFloat(-2.0)).Get().value, 1.5);
    EXPECT_EQ(eval.Mod({}, f32(-7.5f), 2_f).Get().value, -1.5f);
    EXPECT_EQ(eval.Mod({}, 7.5_h, f16(-2.0f)).Get().value, 1.5f);
    // Both zeros are rejected; a non-finite quotient fails.
    EXPECT_FALSE(eval.Div({}, 1.0_fa, AFloat(-0.0)));
    EXPECT_FALSE(eval.Div({}, 1_f, 0_f));
    // The divisor is not zero here, but the quotient of 1e600 exceeds the range of a double and
    // becomes infinite.
    EXPECT_FALSE(eval.Div({}, AFloat(1e300), AFloat(1e-300)));
    EXPECT_FALSE(eval.Add({}, f32(3e38f), f32(3e38f)));
    // 70000 is above 65504, the largest finite f16, so the sum fails although a float could hold
    // it. The next line shows that 65504 itself is accepted.
    EXPECT_FALSE(eval.Add({}, 60000_h, 10000_h));
    EXPECT_EQ(eval.Add({}, 65504_h, 0_h).Get().value, 65504.0f);
    EXPECT_EQ(Diags(), (std::vector<std::string>{
                           "error: '1.0 / -0.0' cannot be represented as 'abstract-float'",
                           "error: '1.0 / 0.0' cannot be represented as 'f32'",
                           "error: '" + Str(AFloat(1e300)) + " / " + Str(AFloat(1e-300)) +
                               "' cannot be represented as 'abstract-float'",
                           "error: '" + Str(f32(3e38f)) + " + " + Str(f32(3e38f)) +
                               "' cannot be represented as 'f32'",
                           "error: '60000.0 + 10000.0' cannot be represented as 'f16'"}));
}

TEST_F(ConstEvalOpsTest, SqrtDotAndDeterminant) {
    // IEEE defines the square root of -0.0 as -0.0, so negative zero counts as a valid argument
    // and its sign is kept.
    auto s = eval.Sqrt({}, AFloat(-0.0));
    ASSERT_TRUE(s);
    EXPECT_TRUE(std::signbit(s.Get().value));
    EXPECT_FALSE(eval.Sqrt({}, f32(-1.0f)));
    EXPECT_EQ(rt.Sqrt({}, f16(-1.0f)).Get().value, 0.0f);
    EXPECT_EQ(eval.Sqrt({}, 2.25_h).Get().value, 1.5f);
    // Dot2 of AInt (2^62, 2^62) . (2, 2): one error, the second product is never formed.
    const AInt big(int64_t{1} << 62);
    EXPECT_FALSE(eval.Dot2({}, big, big, 2_a, 2_a));
    // With runtime semantics each overflowing product of 2^63 is replaced by 0 and the sum
    // continues, giving 0 + 0 and two warnings where the strict evaluator stops after one error.
    EXPECT_EQ(rt.Dot2({}, big, big, 2_a, 2_a).Get().value, 0);
    // Each u32 product is 2^32 and wraps to 0, so the sum is 0 and nothing is reported.
    EXPECT_EQ(eval.Dot2({}, 65536_u, 65536_u, 65536_u, 65536_u).Get().value, 0u);
    // 1 * 4 - 2 * 3 = -2.
    EXPECT_EQ(eval.Det2({}, 1_f, 2_f, 3_f, 4_f).Get().value, -2.0f);
    // The arguments are given column by column: (2, 0, 0), (0, 3, 0), (1, 1, 4). The matrix is
    // triangular, so the determinant is the product of its diagonal, 2 * 3 * 4 = 24.
    EXPECT_EQ(eval.Det3({}, 2_fa, 0_fa, 0_fa, 0_fa, 3_fa, 0_fa, 1_fa, 1_fa, 4_fa).Get().value,
              24.0);
    // Columns (1,2,3,4), (0,1,0,0), (0,0,1,0), (0,0,0,2): determinant 2.
    EXPECT_EQ(eval.Det4({}, 1_f, 2_f, 3_f, 4_f, 0_f, 1_f, 0_f, 0_f, 0_f, 0_f, 1_f, 0_f, 0_f, 0_f,
                        0_f, 2_f)
                  .Get()
                  .value,
              2.0f);
    EXPECT_EQ(Diags(), (std::vector<std::string>{
                           "error: sqrt must be called with a value >= 0",
                           "warning: sqrt must be called with a value >= 0",
                           "error: '4611686018427387904 * 2' cannot be represented as "
                           "'abstract-int'",
                           "warning: '4611686018427387904 * 2' cannot be represented as "
                           "'abstract-int'",
                           "warning: '4611686018427387904 * 2' cannot be represented as "
                           "'abstract-int'"}));
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Arithmetic operators
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalOpsTest, VectorRemainderByZero) {
    auto v = Vec<AInt>({1_a, 2_a, 3_a});
    // The scalar 0 is paired with each element, and the first pair already fails, so only the
    // message for 1 % 0 appears.
    EXPECT_FALSE(eval.EvalRemainderOperator(VecTy<AInt>(3), utils::Vector{v, Val(0_a)}, {}));
    EXPECT_EQ(Diags(),
              (std::vector<std::string>{"error: '1 % 0' cannot be represented as 'abstract-int'"}));
    b.Diagnostics() = diag::List{};
    auto r = rt.EvalRemainderOperator(VecTy<AInt>(3), utils::Vector{v, Val(0_a)}, {});
    ASSERT_TRUE(r);
    auto* splat = r.Get()->As<constant::Splat>();
    // Each failed remainder is replaced by 0, so all three elements are equal and collapse into
    // one.
    ASSERT_NE(splat, nullptr);
    EXPECT_EQ(splat->count, 3u);
    ExpectScalar(splat->element, 0_a);
    EXPECT_EQ(Diags(), (std::vector<std::string>{
                           "warning: '1 % 0' cannot be represented as 'abstract-int'",
                           "warning: '2 % 0' cannot be represented as 'abstract-int'",
                           "warning: '3 % 0' cannot be represented as 'abstract-int'"}));
    // The three messages are warnings and must not raise the error count.
    EXPECT_EQ(b.Diagnostics().ErrorCount(), 0u);
}

TEST_F(ConstEvalOpsTest, VectorDivisionByZeroAndMixedOperands) {
    Source src{Source::Range{{3, 5}, {3, 9}}};
    auto args = utils::Vector{Vec<f32>({1_f, 2_f}), Vec<f32>({0_f, 1_f})};
    EXPECT_FALSE(eval.EvalDivideOperator(VecTy<f32>(2), args, src));
    ASSERT_EQ(b.Diagnostics().Count(), 1u);
    // The diagnostic has to carry the source range passed to the operator; most other tests here
    // pass an empty source and cannot show this.
    EXPECT_EQ(b.Diagnostics()[0].source.range, src.range);
    EXPECT_EQ(b.Diagnostics()[0].system, diag::System::Resolver);
    // Only the failing element is replaced: 1 / 0 keeps its left operand 1, while 2 / 1 is
    // computed normally.
    ExpectVec(rt.EvalDivideOperator(VecTy<f32>(2), args, src), {1_f, 2_f});
    EXPECT_EQ(Diags(),
              (std::vector<std::string>{"error: '1.0 / 0.0' cannot be represented as 'f32'",
                                        "warning: '1.0 / 0.0' cannot be represented as 'f32'"}));
    // The scalar is the left operand, so the order must be kept: 1 - 2 and 1 - 3 wrap to 2^32 - 1
    // and 2^32 - 2. Swapped operands would give 1 and 2.
    ExpectVec(
        eval.EvalSubtractOperator(VecTy<u32>(2), utils::Vector{Val(1_u), Vec<u32>({2_u, 3_u})}, {}),
        {4294967295_u, 4294967294_u});
    ExpectVec(
        eval.EvalAddOperator(
            VecTy<i32>(2), utils::Vector{Vec<i32>({2147483647_i, 1_i}), Vec<i32>({1_i, 1_i})}, {}),
        {i32(INT32_MIN), 2_i});
    // Still just the two division messages: the wrapping operations above add none.
    EXPECT_EQ(b.Diagnostics().Count(), 2u);
}

TEST_F(ConstEvalOpsTest, MatrixProducts) {
    auto m = Mat<f32>({{1_f, 2_f}, {3_f, 4_f}});
    auto v = Vec<f32>({5_f, 6_f});
    // The columns are (1, 2) and (3, 4), so the product is 5 * (1, 2) + 6 * (3, 4) = (23, 34).
    ExpectVec(eval.EvalMatrixTimesVector(VecTy<f32>(2), utils::Vector{m, v}, {}), {23_f, 34_f});
    // Here the vector is multiplied with each column: 5 * 1 + 6 * 2 = 17 and 5 * 3 + 6 * 4 = 39.
    // Mixing up rows and columns would give the result of the previous line.
    ExpectVec(eval.EvalVectorTimesMatrix(VecTy<f32>(2), utils::Vector{v, m}, {}), {17_f, 39_f});
    auto mm = eval.EvalMatrixTimesMatrix(MatTy<f32>(2, 2),
                                         utils::Vector{m, Mat<f32>({{5_f, 6_f}, {7_f, 8_f}})}, {});
    ASSERT_TRUE(mm);
    EXPECT_EQ(mm.Get()->Type(), MatTy<f32>(2, 2));
    // Each result column is the left matrix times a column of the right one. (5, 6) gives (23, 34)
    // as above, and (7, 8) gives (31, 46).
    ExpectScalar(mm.Get()->Index(0)->Index(0), 23_f);
    ExpectScalar(mm.Get()->Index(0)->Index(1), 34_f);
    ExpectScalar(mm.Get()->Index(1)->Index(0), 31_f);
    ExpectScalar(mm.Get()->Index(1)->Index(1), 46_f);
    // Non-square shapes: mat2x3 * vec2 -> vec3; vec3 * mat2x3 -> vec2; mat2x3 * mat4x2 -> mat4x3.
    auto m23 = Mat<f32>({{1_f, 2_f, 3_f}, {4_f, 5_f, 6_f}});
    ExpectVec(
        eval.EvalMatrixTimesVector(VecTy<f32>(3), utils::Vector{m23, Vec<f32>({1_f, 1_f})}, {}),
        {5_f, 7_f, 9_f});
    ExpectVec(eval.EvalVectorTimesMatrix(VecTy<f32>(2),
                                         utils::Vector{Vec<f32>({1_f, 1_f, 1_f}), m23}, {}),
              {6_f, 15_f});
    auto m42 = Mat<f32>({{1_f, 0_f}, {0_f, 1_f}, {1_f, 1_f}, {2_f, 0_f}});
    auto p = eval.EvalMatrixTimesMatrix(MatTy<f32>(4, 3), utils::Vector{m23, m42}, {});
    ASSERT_TRUE(p);
    EXPECT_EQ(p.Get()->Type(), MatTy<f32>(4, 3));
    // Column 2 of m42 is (1, 1), so the result column is (1, 2, 3) + (4, 5, 6) = (5, 7, 9), and
    // its row 2 is 9.
    ExpectScalar(p.Get()->Index(2)->Index(2), 9_f);
    // Column 3 of m42 is (2, 0), which doubles the first column to (2, 4, 6), so row 1 is 4.
    ExpectScalar(p.Get()->Index(3)->Index(1), 4_f);
    EXPECT_TRUE(Diags().empty());
    // Vector times matrix: the matrix element is the left operand of the failing product.
    auto mh = Mat<f16>({{400_h, 0_h}, {0_h, 1_h}});
    // The product is 120000, above the f16 maximum of 65504. The message starts with 400, the
    // matrix element, although the vector is the operator's left operand.
    EXPECT_FALSE(
        eval.EvalVectorTimesMatrix(VecTy<f16>(2), utils::Vector{Vec<f16>({300_h, 0_h}), mh}, {}));
    EXPECT_EQ(Diags(),
              (std::vector<std::string>{"error: '400.0 * 300.0' cannot be represented as 'f16'"}));
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Bitcast and unary operators
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalOpsTest, Bitcast) {
    // 1065353216 is 0x3F800000, the IEEE bit pattern of 1.0f.
    ExpectScalar(eval.Bitcast(Ty<u32>(), Val(1_f), {}), 1065353216_u);
    ExpectScalar(eval.Bitcast(Ty<f32>(), Val(1065353216_u), {}), 1_f);
    // The lowest bit alone is the smallest subnormal float, 2^-149; it must not be flushed to
    // zero.
    ExpectScalar(eval.Bitcast(Ty<f32>(), Val(1_u), {}), f32(std::ldexp(1.0f, -149)));
    // Negative zero has only its sign bit set, which read as a u32 is 2^31.
    ExpectScalar(eval.Bitcast(Ty<u32>(), Val(f32(-0.0f)), {}), 2147483648_u);
    ExpectScalar(eval.Bitcast(Ty<f32>(), Val(2147483648_u), {}), f32(-0.0f));
    ExpectScalar(eval.Bitcast(Ty<i32>(), Val(4294967295_u), {}), i32(-1));
    ExpectScalar(eval.Bitcast(Ty<u32>(), Val(i32(-1)), {}), 4294967295_u);
    auto splat = eval.Bitcast(VecTy<u32>(2), Vec<f32>({1_f, 1_f}), {});
    ASSERT_TRUE(splat);
    ASSERT_TRUE(splat.Get()->Is<constant::Splat>());
    ExpectScalar(splat.Get()->Index(1), 1065353216_u);
    EXPECT_TRUE(Diags().empty());

    // 2139095040 is 0x7F800000, the bit pattern of positive infinity, which is not accepted as an
    // f32 constant.
    EXPECT_FALSE(eval.Bitcast(Ty<f32>(), Val(2139095040_u), {}));
    ExpectScalar(rt.Bitcast(Ty<f32>(), Val(2139095040_u), {}), 0_f);
    // The middle element is 0xFF800000, negative infinity, and this one element makes the whole
    // vector fail.
    EXPECT_FALSE(eval.Bitcast(VecTy<f32>(3), Vec<u32>({0_u, 4286578688_u, 0_u}), {}));
    EXPECT_EQ(Diags(),
              (std::vector<std::string>{"error: value inf cannot be represented as 'f32'",
                                        "warning: value inf cannot be represented as 'f32'",
                                        "error: value -inf cannot be represented as 'f32'"}));
}

TEST_F(ConstEvalOpsTest, BitcastWithF16) {
    auto* h = Val(1_h);
    auto same = eval.Bitcast(Ty<f16>(), h, {});
    ASSERT_TRUE(same);
    // A bitcast to the value's own type returns the very same node, not an equal copy.
    EXPECT_EQ(same.Get(), h);
    auto v = Vec<f16>({1_h, 2_h});
    EXPECT_EQ(eval.Bitcast(VecTy<f16>(2), v, {}).Get(), v);
    for (auto r :
         {eval.Bitcast(Ty<f16>(), Val(1_i), {}), eval.Bitcast(Ty<u32>(), Vec<f16>({1_h, 2_h}), {}),
          eval.Bitcast(VecTy<i32>(2), Vec<f16>({1_h, 2_h}), {})}) {
        ASSERT_TRUE(r);
        // These casts between f16 and another type succeed but carry no value, so a caller must
        // check the value for null as well as the result for failure. Neither a diagnostic nor an
        // internal error is raised.
        EXPECT_EQ(r.Get(), nullptr);
    }
    EXPECT_TRUE(Diags().empty());
    EXPECT_TRUE(Ices().empty());
}

TEST_F(ConstEvalOpsTest, UnaryOperators) {
    // The operators are passed as member function pointers, and the operand's type doubles as the
    // result type, which suits `~`, `-` and `!` alike.
    auto un = [&](ConstEvalFunction fn, const constant::Value* v) {
        return (eval.*fn)(v->Type(), utils::Vector{v}, {});
    };
    ExpectScalar(un(&ConstEval::EvalComplementOperator, Val(0_i)), i32(-1));
    ExpectScalar(un(&ConstEval::EvalComplementOperator, Val(0_u)), 4294967295_u);
    ExpectScalar(un(&ConstEval::EvalComplementOperator, Val(AInt(INT64_MIN))), AInt(INT64_MAX));
    // The positive counterpart does not fit, so the smallest value negates to itself. This is
    // silent even for AInt, whose addition and multiplication report overflow.
    ExpectScalar(un(&ConstEval::EvalNegationOperator, Val(i32(INT32_MIN))), i32(INT32_MIN));
    ExpectScalar(un(&ConstEval::EvalNegationOperator, Val(AInt(INT64_MIN))), AInt(INT64_MIN));
    // Negation flips the sign bit, so 0.0 becomes -0.0. Computing 0 - x would give +0.0 instead.
    ExpectScalar(un(&ConstEval::EvalNegationOperator, Val(0_fa)), AFloat(-0.0));
    ExpectScalar(un(&ConstEval::EvalNegationOperator, Val(f32(-0.0f))), 0_f);
    ExpectScalar(un(&ConstEval::EvalNegationOperator, Val(1.5_h)), f16(-1.5f));
    auto n = un(&ConstEval::EvalNotOperator, Vec<bool>({false, false, false}));
    ASSERT_TRUE(n);
    ASSERT_TRUE(n.Get()->Is<constant::Splat>());
    ExpectScalar(n.Get()->Index(2), true);
    ExpectVec(un(&ConstEval::EvalNotOperator, Vec<bool>({true, false})), {false, true});
    EXPECT_TRUE(Diags().empty());
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Comparison, logical and bitwise operators
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalOpsTest, Comparisons) {
    // The result type is passed separately, because a comparison yields bool or a vector of bool
    // whatever the type of its operands.
    auto bin = [&](ConstEvalFunction fn, const type::Type* ty, const constant::Value* l,
                   const constant::Value* r) {
        return (eval.*fn)(ty, utils::Vector{l, r}, {});
    };
    ExpectVec(bin(&ConstEval::EvalEqualOperator, VecTy<bool>(3), Vec<AInt>({1_a, 2_a, 3_a}),
                  Vec<AInt>({1_a, 5_a, 3_a})),
              {true, false, true});
    auto splat = bin(&ConstEval::EvalEqualOperator, VecTy<bool>(2), Vec<AInt>({1_a, 1_a}),
                     Vec<AInt>({1_a, 1_a}));
    ASSERT_TRUE(splat);
    EXPECT_TRUE(splat.Get()->Is<constant::Splat>());
    // IEEE equality: the zeros are equal, whatever their signs.
    const std::vector<std::pair<const constant::Value*, const constant::Value*>> zeros = {
        {Val(0_fa), Val(AFloat(-0.0))}, {Val(0_f), Val(f32(-0.0f))}, {Val(0_h), Val(f16(-0.0f))}};
    // Runs the same checks for AFloat, f32 and f16. Since the zeros are equal, `<` is false while
    // `<=` and `>=` are true.
    for (auto& [pz, nz] : zeros) {
        ExpectScalar(bin(&ConstEval::EvalEqualOperator, Ty<bool>(), pz, nz), true);
        ExpectScalar(bin(&ConstEval::EvalNotEqualOperator, Ty<bool>(), pz, nz), false);
        ExpectScalar(bin(&ConstEval::EvalLessThanOperator, Ty<bool>(), nz, pz), false);
        ExpectScalar(bin(&ConstEval::EvalLessThanEqualOperator, Ty<bool>(), nz, pz), true);
        ExpectScalar(bin(&ConstEval::EvalGreaterThanEqualOperator, Ty<bool>(), pz, nz), true);
    }
    ExpectScalar(bin(&ConstEval::EvalNotEqualOperator, Ty<bool>(), Val(1.5_f), Val(1.5_f)), false);
    // This fails if a u32 is compared as signed, since 4294967295 would then read as -1.
    ExpectScalar(bin(&ConstEval::EvalGreaterThanOperator, Ty<bool>(), Val(4294967295_u), Val(0_u)),
                 true);
    ExpectScalar(bin(&ConstEval::EvalLessThanOperator, Ty<bool>(), Val(i32(-1)), Val(0_i)), true);
    // The two extremes are more than 64 bits apart, so a comparison made by subtracting them would
    // overflow and get the order wrong.
    ExpectScalar(bin(&ConstEval::EvalLessThanOperator, Ty<bool>(), Val(AInt(INT64_MIN)),
                     Val(AInt(INT64_MAX))),
                 true);
    ExpectScalar(bin(&ConstEval::EvalNotEqualOperator, Ty<bool>(), Val(true), Val(false)), true);
    EXPECT_TRUE(Diags().empty());
}

TEST_F(ConstEvalOpsTest, LogicalAndBitwise) {
    // As in the comparison test, the result type is given by the caller; for the integer operators
    // below it is the operand type.
    auto bin = [&](ConstEvalFunction fn, const type::Type* ty, const constant::Value* l,
                   const constant::Value* r) {
        return (eval.*fn)(ty, utils::Vector{l, r}, {});
    };
    ExpectScalar(bin(&ConstEval::EvalLogicalOrOperator, Ty<bool>(), Val(true), Val(false)), true);
    ExpectScalar(bin(&ConstEval::EvalLogicalOrOperator, Ty<bool>(), Val(false), Val(true)), true);
    ExpectScalar(bin(&ConstEval::EvalLogicalOrOperator, Ty<bool>(), Val(false), Val(false)), false);
    ExpectScalar(bin(&ConstEval::EvalLogicalAndOperator, Ty<bool>(), Val(true), Val(false)), false);
    ExpectScalar(bin(&ConstEval::EvalLogicalAndOperator, Ty<bool>(), Val(false), Val(true)), false);
    // In binary 12 is 1100 and 10 is 1010, so `&` gives 1000 = 8, and the next two lines get 1110
    // = 14 for `|` and 0110 = 6 for `^`.
    ExpectScalar(bin(&ConstEval::EvalAndOperator, Ty<AInt>(), Val(12_a), Val(10_a)), 8_a);
    ExpectScalar(bin(&ConstEval::EvalOrOperator, Ty<i32>(), Val(12_i), Val(10_i)), 14_i);
    ExpectScalar(bin(&ConstEval::EvalXorOperator, Ty<u32>(), Val(12_u), Val(10_u)), 6_u);
    ExpectScalar(bin(&ConstEval::EvalAndOperator, Ty<i32>(), Val(i32(-1)), Val(255_i)), 255_i);
    // XOR with -1 flips all bits, which turns INT64_MIN, where only the sign bit is set, into
    // INT64_MAX.
    ExpectScalar(bin(&ConstEval::EvalXorOperator, Ty<AInt>(), Val(AInt(INT64_MIN)), Val(AInt(-1))),
                 AInt(INT64_MAX));
    // The bitwise operators accept bool too, separately from the logical ones above.
    ExpectScalar(bin(&ConstEval::EvalOrOperator, Ty<bool>(), Val(true), Val(false)), true);
    ExpectVec(bin(&ConstEval::EvalAndOperator, VecTy<bool>(2), Vec<bool>({true, true}),
                  Vec<bool>({true, false})),
              {true, false});
    EXPECT_TRUE(Diags().empty());
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Shift operators
////////////////////////////////////////////////////////////////////////////////////////////////

struct ShiftCase {
    // True selects `<<`, false `>>`.
    bool left;
    // True evaluates with `rt`, false with `eval`.
    bool runtime;
    // A function and not a ready constant, so the node is made in the fixture's builder at the
    // moment the case runs.
    std::function<const constant::Value*(ConstEvalOpsTest&)> lhs;
    uint32_t amount;
    // The complete list of expected messages in order; an empty list means that none may appear.
    std::vector<std::string> diags;
    std::function<void(ConstEvalOpsTest&, const ConstEval::Result&)> check;  // null: failure
};

TEST_F(ConstEvalOpsTest, Shifts) {
    const std::string kWidthL =
        "shift left value must be less than the bit width of the lhs, which is 32";
    const std::string kWidthR =
        "shift right value must be less than the bit width of the lhs, which is 32";
    const std::string kSign = "shift left operation results in sign change";
    // Wraps a literal so that its suffix decides the constant's kind: value(1_i) makes an i32
    // operand, value(1_a) an AInt.
    auto value = [](auto v) { return [v](ConstEvalOpsTest& t) { return t.Val(v); }; };
    auto is = [](auto v) {
        return [v](ConstEvalOpsTest& t, const ConstEval::Result& r) { t.ExpectScalar(r, v); };
    };
    // With runtime semantics a 32-bit amount is reduced mod 32 after the width warning: -8 >> 33
    // shifts by 1 and gives -4, and 2147483648 reduces to 0 and leaves -8. The reduced shift is
    // checked again, so i32 1 << 63 shifts by 31 and also warns of the sign change. AInt amounts
    // are not reduced: 1 << 64 keeps its left operand 1, while -8 >> 64 is 0 without a message.
    const std::vector<ShiftCase> cases = {
        {true, false, value(1_i), 31, {"error: " + kSign}, nullptr},
        {true, false, value(1_i), 32, {"error: " + kWidthL}, nullptr},
        {true, false, value(1_i), 2147483648u, {"error: " + kWidthL}, nullptr},
        {true, false, value(1_i), 4294967295u, {"error: " + kWidthL}, nullptr},
        {true, false, value(1_i), 30, {}, is(1073741824_i)},
        {true, false, value(i32(-1)), 31, {}, is(i32(INT32_MIN))},
        {true, false, value(1073741824_i), 1, {"error: " + kSign}, nullptr},
        {false, false, value(i32(-8)), 2147483648u, {"error: " + kWidthR}, nullptr},
        {false, true, value(i32(-8)), 2147483648u, {"warning: " + kWidthR}, is(i32(-8))},
        {false, true, value(i32(-8)), 33, {"warning: " + kWidthR}, is(i32(-4))},
        {true,
         false,
         value(2147483648_u),
         1,
         {"error: '2147483648 << 1' cannot be represented as 'u32'"},
         nullptr},
        {true, false, value(1_u), 31, {}, is(2147483648_u)},
        {true,
         false,
         value(1_a),
         64,
         {"error: '1 << 64' cannot be represented as 'abstract-int'"},
         nullptr},
        {true,
         true,
         value(1_a),
         64,
         {"warning: '1 << 64' cannot be represented as 'abstract-int'"},
         is(1_a)},
        {true, false, value(0_a), 4294967295u, {}, is(0_a)},
        {true, false, value(1_a), 62, {}, is(4611686018427387904_a)},
        {true, false, value(1_a), 63, {"error: " + kSign}, nullptr},
        {true, false, value(AInt(-1)), 63, {}, is(AInt(INT64_MIN))},
        {false, false, value(AInt(-8)), 64, {}, is(0_a)},
        {false, false, value(AInt(-1)), 63, {}, is(AInt(-1))},
        {false, false, value(5_a), 100, {}, is(0_a)},
        {false, false, value(i32(INT32_MIN)), 31, {}, is(i32(-1))},
        {false, false, value(2147483648_u), 31, {}, is(1_u)},
        {false, false, value(1_u), 32, {"error: " + kWidthR}, nullptr},
        {true, true, value(1_i), 32, {"warning: " + kWidthL}, is(1_i)},
        {true,
         true,
         value(4294967295_u),
         33,
         {"warning: " + kWidthL, "warning: '4294967295 << 33' cannot be represented as 'u32'"},
         is(4294967294_u)},
        {true,
         true,
         value(1_i),
         63,
         {"warning: " + kWidthL, "warning: " + kSign},
         is(i32(INT32_MIN))},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        const ShiftCase& c = cases[i];
        // The table rows have no names, so the index identifies the failing one.
        SCOPED_TRACE("case " + std::to_string(i));
        b.Diagnostics() = diag::List{};
        ConstEval& e = c.runtime ? rt : eval;
        const constant::Value* lhs = c.lhs(*this);
        auto args = utils::Vector{lhs, Val(u32(c.amount))};
        auto r = c.left ? e.EvalShiftLeftOperator(lhs->Type(), args, {})
                        : e.EvalShiftRightOperator(lhs->Type(), args, {});
        // An empty std::function tests as false, which marks a case whose evaluation must fail.
        if (c.check) {
            c.check(*this, r);
        } else {
            EXPECT_FALSE(r);
        }
        EXPECT_EQ(Diags(), c.diags);
    }
}

TEST_F(ConstEvalOpsTest, VectorShifts) {
    auto r = eval.EvalShiftLeftOperator(
        VecTy<u32>(2), utils::Vector{Vec<u32>({1_u, 2_u}), Vec<u32>({1_u, 0_u})}, {});
    ASSERT_TRUE(r);
    // 1 << 1 and 2 << 0 are both 2, so each element is paired with its own amount and the equal
    // results collapse.
    EXPECT_TRUE(r.Get()->Is<constant::Splat>());
    ExpectScalar(r.Get()->Index(0), 2_u);
    // The first element is shifted by 0 and passes; the second, 1 << 31, changes sign and fails
    // the whole vector with a single error.
    EXPECT_FALSE(eval.EvalShiftLeftOperator(
        VecTy<i32>(2), utils::Vector{Vec<i32>({1_i, 1_i}), Vec<u32>({0_u, 31_u})}, {}));
    EXPECT_EQ(Diags(),
              (std::vector<std::string>{"error: shift left operation results in sign change"}));
}

}  // namespace
}  // namespace vesk::resolver
