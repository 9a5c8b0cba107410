// Copyright 2026 The vesk Authors

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/constant/scalar.h"
#include "vesk/constant/splat.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/const_eval.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"

namespace vesk::resolver {
namespace {

using namespace vesk::number_suffixes;  // NOLINT

// Repeats the text of kBitRangeMessage, which is local to the evaluator's own source and cannot be
// named here. The two literals must stay identical, unbalanced quote included, because the range
// tests compare the whole message.
constexpr const char* kRangeMessage =
    "'offset + 'count' must be less than or equal to the bit width of 'e'";

/// Builds constant values in a builder of its own and calls evaluation functions on them.
class Values {
  public:
    // Each instance owns its builder, so types, constants and diagnostics are separate from those
    // of other instances. A test that counts diagnostics makes a new instance for each scenario.
    // Type checks compare pointers, so constants and types of two instances must not be mixed.
    Values() : b_(std::make_unique<ProgramBuilder>()) {}

    ProgramBuilder& B() { return *b_; }
    // The list belongs to the builder and is not cleared between calls, so counts add up over all
    // the Call invocations made on one instance.
    const diag::List& Diags() { return b_->Diagnostics(); }

    // Chooses the type at compile time from the C++ element kind. The last branch takes whatever
    // is not listed above it, so a newly added scalar kind would be given the bool type until it
    // has a branch of its own. Tests compare the returned pointer with Type() of results.
    template <typename T>
    const type::Type* TypeOf() {
        if constexpr (std::is_same_v<T, AInt>) {
            return b_->Types().Get<type::AbstractInt>();
        } else if constexpr (std::is_same_v<T, AFloat>) {
            return b_->Types().Get<type::AbstractFloat>();
        } else if constexpr (std::is_same_v<T, i32>) {
            return b_->Types().Get<type::I32>();
        } else if constexpr (std::is_same_v<T, u32>) {
            return b_->Types().Get<type::U32>();
        } else if constexpr (std::is_same_v<T, f32>) {
            return b_->Types().Get<type::F32>();
        } else if constexpr (std::is_same_v<T, f16>) {
            return b_->Types().Get<type::F16>();
        } else {
            return b_->Types().Get<type::Bool>();
        }
    }

    template <typename T>
    const type::Type* VecOf(uint32_t width) {
        return b_->Types().Get<type::Vector>(TypeOf<T>(), width);
    }

    // Takes both the Scalar instantiation and its type record from T, so the two agree and a later
    // ValueAs<T> reads back what was stored. The node is created directly, not through the
    // evaluator's MakeScalar.
    template <typename T>
    const constant::Value* S(T v) {
        return b_->ConstantNodes().Create<constant::Scalar<T>>(TypeOf<T>(), v);
    }

    // The number of entries becomes the vector width. Each entry becomes a scalar of the same kind
    // T, and the scalars are joined by the same CreateComposite that the unpacking builtins use
    // for their results.
    template <typename T>
    const constant::Value* V(std::vector<T> els) {
        utils::Vector<const constant::Value*, 4> values;
        // Iterating by value matters for bool: std::vector<bool> hands out proxy objects, to which
        // a plain T& would not bind, while a copy converts to bool and lets S deduce its type.
        for (T v : els) {
            values.Push(S(v));
        }
        return CreateComposite(*b_, VecOf<T>(static_cast<uint32_t>(els.size())), values);
    }

    // Runs one builtin through a pointer to member. `ty` is the result type the caller expects,
    // which for the packing and reduction builtins differs from the argument type. With `runtime`
    // false an out-of-range input makes the call fail with an error; with true it yields a
    // replacement value and a warning.
    ConstEval::Result Call(ConstEvalFunction fn,
                           const type::Type* ty,
                           std::vector<const constant::Value*> args,
                           bool runtime = false,
                           const Source& source = {}) {
        // A new evaluator is made for each call, so the runtime flag can differ between calls on
        // one instance. The diagnostics outlive it because they are kept in the builder.
        ConstEval eval(b_.get(), runtime);
        utils::Vector<const constant::Value*, 4> list;
        for (auto* a : args) {
            list.Push(a);
        }
        return (eval.*fn)(ty, list, source);
    }

  private:
    std::unique_ptr<ProgramBuilder> b_;
};

/// @returns element `i` of `v` read as T, after checking its type record
template <typename T>
T El(Values& vals, const constant::Value* v, size_t i) {
    const constant::Value* el = v->Index(i);
    // A fatal ASSERT cannot be used here, since it returns without a value and this function
    // returns T. The null case is therefore recorded as a failure and left by hand, before the
    // pointer is dereferenced.
    EXPECT_NE(el, nullptr);
    if (el == nullptr) {
        return T{};
    }
    // Compares type pointers, not structure. This relies on the builder giving the same pointer
    // for each request of one type.
    EXPECT_EQ(el->Type(), vals.TypeOf<T>());
    return el->ValueAs<T>();
}

/// @returns the scalar `v` read as T, after checking its type record
template <typename T>
T Sc(Values& vals, const constant::Value* v) {
    EXPECT_EQ(v->Type(), vals.TypeOf<T>());
    return v->ValueAs<T>();
}

/// @returns the bit pattern of a float, to compare values and signs of zero at once
uint32_t FloatBits(float f) {
    uint32_t bits = 0;
    // Copying the bytes is the defined way to view a float as an integer; reading it through a
    // cast pointer would break the aliasing rules. For example, -0.0f gives 0x80000000 and 0.0f
    // gives 0, although the two compare equal as floats.
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}
// The 64-bit counterpart, used for AFloat results. Narrowing those to float first would hide
// differences in the low fraction bits.
uint64_t DoubleBits(double d) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof(bits));
    return bits;
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Integer bit builtins
////////////////////////////////////////////////////////////////////////////////////////////////

struct BitCase {
    const char* name;
    ConstEvalFunction fn;
    // Selects whether `in` and `out` travel as i32 or as u32. The rows of firstLeadingBit depend
    // on it: 0x80000000 gives 30 when signed and 31 when unsigned.
    bool is_signed;
    // Input and expected output are both held as 32-bit patterns, so one column type serves both
    // kinds and -1 is written as 0xFFFFFFFF.
    uint32_t in;
    uint32_t out;
};

// googletest prints parameters with this operator in test listings and failure messages; without
// it the struct would appear as raw bytes. The input is shown as unsigned decimal even for i32, so
// -1 reads as 4294967295.
std::ostream& operator<<(std::ostream& out, const BitCase& c) {
    return out << c.name << (c.is_signed ? "(i32 " : "(u32 ") << c.in << ")";
}

// Holds no state of its own. Each BitCase of the instantiation below becomes a separate test that
// builds its own Values, so one failing row does not stop the others.
class ConstEvalBitsUnaryTest : public testing::TestWithParam<BitCase> {};

// The argument type doubles as the result type, because these builtins return the kind they were
// given. The result is turned back into a pattern before the comparison, so i32 and u32 rows share
// one check.
TEST_P(ConstEvalBitsUnaryTest, Scalar) {
    const BitCase& c = GetParam();
    Values vals;
    const constant::Value* arg =
        c.is_signed ? vals.S(i32(static_cast<int32_t>(c.in))) : vals.S(u32(c.in));
    auto res = vals.Call(c.fn, arg->Type(), {arg});
    ASSERT_TRUE(res);
    // Fatal, since the checks that follow dereference the pointer.
    ASSERT_NE(res.Get(), nullptr);
    EXPECT_EQ(res.Get()->Type(), arg->Type());
    const uint32_t got = c.is_signed ? static_cast<uint32_t>(res.Get()->ValueAs<i32>().value)
                                     : res.Get()->ValueAs<u32>().value;
    EXPECT_EQ(got, c.out);
    EXPECT_TRUE(vals.Diags().IsEmpty());
}

constexpr uint32_t kNone = 0xFFFFFFFFu;  // -1 as i32

// The rows aim at the ends of the loops and at the signed branch. Zero makes both zero counters
// run through all 32 bits until the probe bit is shifted out. For the signed 0xFFFF0FFF the
// complement is 0x0000F000, whose highest 1 bit is 15. 0x00010000 has its only 1 at bit 16, which
// leaves 15 zeros above it. The reversal of 0x12345678 is not symmetric, so a wrong direction or a
// lost bit shows.
INSTANTIATE_TEST_SUITE_P(
    ConstEvalBits,
    ConstEvalBitsUnaryTest,
    testing::Values(
        BitCase{"countLeadingZeros", &ConstEval::countLeadingZeros, false, 0u, 32u},
        BitCase{"countLeadingZeros", &ConstEval::countLeadingZeros, false, 1u, 31u},
        BitCase{"countLeadingZeros", &ConstEval::countLeadingZeros, true, 0xFFFFFFFFu, 0u},
        BitCase{"countLeadingZeros", &ConstEval::countLeadingZeros, true, 0x00010000u, 15u},
        BitCase{"countTrailingZeros", &ConstEval::countTrailingZeros, false, 0u, 32u},
        BitCase{"countTrailingZeros", &ConstEval::countTrailingZeros, false, 0x80000000u, 31u},
        BitCase{"countTrailingZeros", &ConstEval::countTrailingZeros, true, 0x80000000u, 31u},
        BitCase{"countTrailingZeros", &ConstEval::countTrailingZeros, true, 6u, 1u},
        BitCase{"countOneBits", &ConstEval::countOneBits, true, 0xFFFFFFFFu, 32u},
        BitCase{"countOneBits", &ConstEval::countOneBits, false, 0u, 0u},
        BitCase{"countOneBits", &ConstEval::countOneBits, false, 0x80000101u, 3u},
        BitCase{"firstLeadingBit", &ConstEval::firstLeadingBit, true, 0u, kNone},
        BitCase{"firstLeadingBit", &ConstEval::firstLeadingBit, true, 0xFFFFFFFFu, kNone},
        BitCase{"firstLeadingBit", &ConstEval::firstLeadingBit, true, 1u, 0u},
        BitCase{"firstLeadingBit", &ConstEval::firstLeadingBit, true, 0xFFFFFFFEu, 0u},
        BitCase{"firstLeadingBit", &ConstEval::firstLeadingBit, true, 0x7FFFFFFFu, 30u},
        BitCase{"firstLeadingBit", &ConstEval::firstLeadingBit, true, 0x80000000u, 30u},
        BitCase{"firstLeadingBit", &ConstEval::firstLeadingBit, true, 0xFFFF0FFFu, 15u},
        BitCase{"firstLeadingBit", &ConstEval::firstLeadingBit, false, 0u, 4294967295u},
        BitCase{"firstLeadingBit", &ConstEval::firstLeadingBit, false, 0x80000000u, 31u},
        BitCase{"firstLeadingBit", &ConstEval::firstLeadingBit, false, 0xFFFFFFFFu, 31u},
        BitCase{"firstTrailingBit", &ConstEval::firstTrailingBit, true, 0u, kNone},
        BitCase{"firstTrailingBit", &ConstEval::firstTrailingBit, true, 0x80000000u, 31u},
        BitCase{"firstTrailingBit", &ConstEval::firstTrailingBit, false, 0u, 4294967295u},
        BitCase{"firstTrailingBit", &ConstEval::firstTrailingBit, false, 0x00000C00u, 10u},
        BitCase{"reverseBits", &ConstEval::reverseBits, true, 1u, 0x80000000u},
        BitCase{"reverseBits", &ConstEval::reverseBits, false, 1u, 0x80000000u},
        BitCase{"reverseBits", &ConstEval::reverseBits, false, 0x12345678u, 0x1E6A2C48u}));

TEST(ConstEvalBitsTest, UnaryOnVectorKeepsShapeAndType) {
    Values vals;
    // Mixes a negative value, zero and the highest i32, so the complemented, the no-bit and the
    // plain path of FirstLeadingBit are all taken within one vector.
    auto* v = vals.V<i32>({i32(-2), i32(0), i32(2147483647)});
    auto res = vals.Call(&ConstEval::firstLeadingBit, v->Type(), {v});
    ASSERT_TRUE(res);
    EXPECT_EQ(res.Get()->Type(), v->Type());
    EXPECT_EQ(El<i32>(vals, res.Get(), 0), 0);  // -2: bit 0 is the highest differing bit
    EXPECT_EQ(El<i32>(vals, res.Get(), 1), -1);
    EXPECT_EQ(El<i32>(vals, res.Get(), 2), 30);

    // Equal results collapse into a Splat.
    auto* u = vals.V<u32>({u32(8), u32(8), u32(8), u32(8)});
    auto res2 = vals.Call(&ConstEval::countTrailingZeros, u->Type(), {u});
    ASSERT_TRUE(res2);
    // Checks the node class as well as the values: 8 is binary 1000, so all four elements give 3.
    // Reading index 3 afterwards shows that a collapsed result can still be indexed like a full
    // vector.
    ASSERT_TRUE(res2.Get()->Is<constant::Splat>());
    EXPECT_EQ(El<u32>(vals, res2.Get(), 3), 3u);
}

struct ExtractCase {
    // Decides between sign extension and zero extension. It changes the result only if the top bit
    // of the extracted field is 1: bits 4 to 7 of 0xF0 give -1 as i32 and 15 as u32, while those
    // of 0x70 give 7 in both kinds.
    bool is_signed;
    uint32_t e;
    uint32_t offset;
    uint32_t count;
    uint32_t out;
};

// Covers the two early returns (count 0 and count 32) and the masked path. Offset 32 with count 0
// is a valid range, because the end is exactly 32. In the last row the field at bits 28 to 31 is
// binary 1000; its top bit is set, so the bits above it are filled and the result is 0xFFFFFFF8.
TEST(ConstEvalBitsTest, ExtractBits) {
    const ExtractCase cases[] = {
        {true, 0xF0u, 4, 4, 0xFFFFFFFFu},  // sign-extended from bit 3: -1
        {false, 0xF0u, 4, 4, 15u},
        {true, 0x70u, 4, 4, 7u},
        {true, 0x87654321u, 0, 32, 0x87654321u},
        {false, 0x87654321u, 0, 32, 0x87654321u},
        {true, 0x87654321u, 32, 0, 0u},
        {false, 0x87654321u, 32, 0, 0u},
        {true, 0x87654321u, 7, 0, 0u},
        {true, 0x80000000u, 31, 1, 0xFFFFFFFFu},
        {false, 0x80000000u, 31, 1, 1u},
        {true, 0x87654321u, 28, 4, 0xFFFFFFF8u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.e << " " << c.offset << " " << c.count);
        // Made anew for each row, so the check for empty diagnostics at the end speaks for that
        // row alone.
        Values vals;
        auto* e = c.is_signed ? vals.S(i32(static_cast<int32_t>(c.e))) : vals.S(u32(c.e));
        auto res = vals.Call(&ConstEval::extractBits, e->Type(),
                             {e, vals.S(u32(c.offset)), vals.S(u32(c.count))});
        ASSERT_TRUE(res);
        EXPECT_EQ(res.Get()->Type(), e->Type());
        const uint32_t got = c.is_signed ? static_cast<uint32_t>(res.Get()->ValueAs<i32>().value)
                                         : res.Get()->ValueAs<u32>().value;
        EXPECT_EQ(got, c.out);
        EXPECT_TRUE(vals.Diags().IsEmpty());
    }
}

TEST(ConstEvalBitsTest, InsertBits) {
    struct Case {
        // `e` is the base pattern, `n` supplies the new bits from its low end, and `out` is the
        // expected pattern for both signed and unsigned elements.
        uint32_t e, n, offset, count, out;
    };
    // In the first row the mask is 0xF0 and n shifted by 4 is 0xFF0, so the bits of n beyond the
    // count are dropped and 0xF0 remains. Count 32 must return n whole and count 0 must return e
    // untouched, at offset 32 too.
    const Case cases[] = {
        {0u, 0xFFu, 4, 4, 0xF0u},
        {0x12345678u, 0x9ABCDEF0u, 0, 32, 0x9ABCDEF0u},
        {0x12345678u, 0x9ABCDEF0u, 8, 0, 0x12345678u},
        {0x12345678u, 0x9ABCDEF0u, 32, 0, 0x12345678u},
        {0xFFFFFFFFu, 0u, 31, 1, 0x7FFFFFFFu},
        {0u, 0xFFFFFFFFu, 16, 16, 0xFFFF0000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.e << " " << c.n << " " << c.offset << " " << c.count);
        // Insertion does not extend a sign, so both kinds must yield the same pattern. Running
        // each row twice shows that the i32 path adds nothing of its own.
        for (bool is_signed : {false, true}) {
            Values vals;
            auto make = [&](uint32_t v) {
                return is_signed ? vals.S(i32(static_cast<int32_t>(v))) : vals.S(u32(v));
            };
            auto* e = make(c.e);
            auto res = vals.Call(&ConstEval::insertBits, e->Type(),
                                 {e, make(c.n), vals.S(u32(c.offset)), vals.S(u32(c.count))});
            ASSERT_TRUE(res);
            EXPECT_EQ(res.Get()->Type(), e->Type());
            const uint32_t got = is_signed ? static_cast<uint32_t>(res.Get()->ValueAs<i32>().value)
                                           : res.Get()->ValueAs<u32>().value;
            EXPECT_EQ(got, c.out);
            EXPECT_TRUE(vals.Diags().IsEmpty());
        }
    }
}

TEST(ConstEvalBitsTest, BitRangeErrors) {
    // A range that is not the default, so the comparison with the diagnostic's source would fail
    // if the evaluator dropped the source it was given.
    const Source src{Source::Range{{2, 5}, {2, 20}}};
    struct Case {
        uint32_t offset, count;
    };
    // Each pair breaks the range in its own way: offset alone too large, a 32-bit sum that wraps
    // to 0 (4294967295 + 1), count alone too large, and two values that are each within 32 but add
    // up to 35. The second pair is caught only by the separate bound on the offset.
    for (const Case c : {Case{33, 0}, Case{4294967295u, 1}, Case{0, 33}, Case{30, 5}}) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.count);
        for (ConstEvalFunction fn : {&ConstEval::extractBits, &ConstEval::insertBits}) {
            Values vals;
            auto* e = vals.S(5_u);
            std::vector<const constant::Value*> args{e, vals.S(u32(c.offset)),
                                                     vals.S(u32(c.count))};
            // insertBits takes the new bits as its second argument, which moves offset and count
            // one place back. The list starts out in the order of extractBits and gets the extra
            // value here.
            if (fn == &ConstEval::insertBits) {
                args.insert(args.begin() + 1, vals.S(7_u));
            }
            auto res = vals.Call(fn, e->Type(), args, false, src);
            EXPECT_FALSE(res);
            // Fatal, because the first entry is read next.
            ASSERT_EQ(vals.Diags().Count(), 1u);
            const diag::Diagnostic& d = vals.Diags()[0];
            EXPECT_EQ(d.severity, diag::Severity::kError);
            EXPECT_EQ(d.system, diag::System::Resolver);
            EXPECT_EQ(d.message, kRangeMessage);
            EXPECT_EQ(d.source, src);
        }
    }
}

TEST(ConstEvalBitsTest, BitRangeRuntimeSemanticsClamps) {
    {
        // o = 32, c = 0: the result is 0 (extractBits) or e (insertBits).
        Values vals;
        // With offset 33 clamped to 32, no room is left for any count, so the clamped range is
        // empty. extractBits then takes its early return of 0 and insertBits its early return of
        // e.
        auto* e = vals.S(0x12345678_u);
        auto res =
            vals.Call(&ConstEval::extractBits, e->Type(), {e, vals.S(33_u), vals.S(0_u)}, true);
        ASSERT_TRUE(res);
        EXPECT_EQ(Sc<u32>(vals, res.Get()), 0u);
        auto res2 = vals.Call(&ConstEval::insertBits, e->Type(),
                              {e, vals.S(0xFFFFFFFF_u), vals.S(33_u), vals.S(0_u)}, true);
        ASSERT_TRUE(res2);
        EXPECT_EQ(Sc<u32>(vals, res2.Get()), 0x12345678u);
        ASSERT_EQ(vals.Diags().Count(), 2u);
        // The evaluator reports through AddError in both modes; under runtime semantics the
        // entries are recorded with warning severity, which is why two diagnostics exist and none
        // counts as an error.
        EXPECT_EQ(vals.Diags().ErrorCount(), 0u);
    }
    {
        // Count 5 at offset 30 is clamped to 2: bits 30 and 31, sign-extended.
        Values vals;
        // The lowest i32 is 0x80000000. Bits 30 and 31 form the field binary 10, whose top bit is
        // set, so the extension gives 0xFFFFFFFE, which is -2.
        auto* e = vals.S(i32(std::numeric_limits<int32_t>::min()));
        auto res =
            vals.Call(&ConstEval::extractBits, e->Type(), {e, vals.S(30_u), vals.S(5_u)}, true);
        ASSERT_TRUE(res);
        EXPECT_EQ(Sc<i32>(vals, res.Get()), -2);
        ASSERT_EQ(vals.Diags().Count(), 1u);
        EXPECT_EQ(vals.Diags()[0].severity, diag::Severity::kWarning);
        EXPECT_EQ(vals.Diags()[0].message, kRangeMessage);
    }
    {
        // Each element reports; the clamped count 32 - o applies to each.
        Values vals;
        // Offset 12 leaves room for 20 bits, so the count of 40 becomes 20 and each element is
        // shifted down by 12: 0x0000F000 becomes 0xF and 0xF0000000 becomes 0x000F0000. The range
        // is checked anew within each element's evaluation, hence three warnings.
        auto* e = vals.V<u32>({0xFFFFFFFF_u, 0x0000F000_u, 0xF0000000_u});
        auto res =
            vals.Call(&ConstEval::extractBits, e->Type(), {e, vals.S(12_u), vals.S(40_u)}, true);
        ASSERT_TRUE(res);
        EXPECT_EQ(El<u32>(vals, res.Get(), 0), 0x000FFFFFu);
        EXPECT_EQ(El<u32>(vals, res.Get(), 1), 0x0000000Fu);
        EXPECT_EQ(El<u32>(vals, res.Get(), 2), 0x000F0000u);
        ASSERT_EQ(vals.Diags().Count(), 3u);
        for (const auto& d : vals.Diags()) {
            EXPECT_EQ(d.severity, diag::Severity::kWarning);
            EXPECT_EQ(d.message, kRangeMessage);
        }
    }
    {
        // Without runtime semantics the first element stops the walk: one error.
        Values vals;
        // The same range as in the previous scenario, but the failure of the first element is
        // returned at once, so the other two do not report.
        auto* e = vals.V<u32>({1_u, 2_u, 3_u});
        auto res = vals.Call(&ConstEval::extractBits, e->Type(), {e, vals.S(12_u), vals.S(40_u)});
        EXPECT_FALSE(res);
        EXPECT_EQ(vals.Diags().Count(), 1u);
    }
}

/// Patterns of each sign, of isolated and dense bits.
constexpr uint32_t kPatterns[] = {0x00000000u, 0xFFFFFFFFu, 0x80000001u, 0x7FFFFFFEu,
                                  0x12345678u, 0xDEADBEEFu, 0x55555555u, 0xAAAAAAAAu};

// Walks all 561 valid pairs of offset and count, and for each pair runs the patterns above as e,
// and again as n for insertion, in both kinds. The expected values come from 64-bit arithmetic, so
// the reference shares neither the mask helper nor the special cases for count 0 and 32 with the
// evaluator.
TEST(ConstEvalBitsTest, ExtractAndInsertMatchWideReferenceForEveryRange) {
    for (uint32_t offset = 0; offset <= 32; offset++) {
        for (uint32_t count = 0; offset + count <= 32; count++) {
            // Reference in 64-bit arithmetic, where shifting by 32 is defined.
            const uint64_t field = ((uint64_t{1} << count) - 1) << offset;
            // One builder serves all patterns of a range, and the offset and count constants are
            // shared by all its calls.
            Values vals;
            auto* off = vals.S(u32(offset));
            auto* cnt = vals.S(u32(count));
            for (uint32_t e : kPatterns) {
                const uint64_t bits = (uint64_t{e} & field) >> offset;
                // The test for count > 0 must come first: with count 0 the shift amount count - 1
                // would wrap to 4294967295, which is undefined for a 64-bit operand.
                const bool negative = count > 0 && ((bits >> (count - 1)) & 1) != 0;
                const uint32_t ref_u = static_cast<uint32_t>(bits);
                // Sets all bits from `count` upward and then cuts the value to 32 bits. For e =
                // 0x80000001, offset 31 and count 1, the field is 1, the filled value is all ones,
                // and the result is 0xFFFFFFFF.
                const uint32_t ref_i =
                    static_cast<uint32_t>(negative ? bits | (~uint64_t{0} << count) : bits);

                auto ru = vals.Call(&ConstEval::extractBits, vals.TypeOf<u32>(),
                                    {vals.S(u32(e)), off, cnt});
                auto* ie = vals.S(i32(static_cast<int32_t>(e)));
                auto ri = vals.Call(&ConstEval::extractBits, ie->Type(), {ie, off, cnt});
                ASSERT_TRUE(ru && ri) << e << " " << offset << " " << count;
                ASSERT_EQ(ru.Get()->ValueAs<u32>().value, ref_u)
                    << e << " " << offset << " " << count;
                ASSERT_EQ(static_cast<uint32_t>(ri.Get()->ValueAs<i32>().value), ref_i)
                    << e << " " << offset << " " << count;

                for (uint32_t n : kPatterns) {
                    // Keeps the bits of e outside the field and takes the rest from n. Shifting n
                    // in 64 bits can move bits past bit 31; the field mask removes them before the
                    // value is narrowed.
                    const uint32_t ref = static_cast<uint32_t>((uint64_t{e} & ~field) |
                                                               ((uint64_t{n} << offset) & field));
                    auto iu = vals.Call(&ConstEval::insertBits, vals.TypeOf<u32>(),
                                        {vals.S(u32(e)), vals.S(u32(n)), off, cnt});
                    auto ii = vals.Call(&ConstEval::insertBits, ie->Type(),
                                        {ie, vals.S(i32(static_cast<int32_t>(n))), off, cnt});
                    ASSERT_TRUE(iu && ii);
                    ASSERT_EQ(iu.Get()->ValueAs<u32>().value, ref)
                        << e << " " << n << " " << offset << " " << count;
                    ASSERT_EQ(static_cast<uint32_t>(ii.Get()->ValueAs<i32>().value), ref)
                        << e << " " << n << " " << offset << " " << count;
                }
            }
            // The loops produce valid ranges only, so even a warning would mean that the range
            // check refused a pair it should accept.
            ASSERT_TRUE(vals.Diags().IsEmpty());
        }
    }
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Packing and unpacking builtins
////////////////////////////////////////////////////////////////////////////////////////////////

struct PackCase {
    const char* name;
    ConstEvalFunction fn;
    // The number of entries is also the width of the argument vector, so it must match the
    // builtin: 2 for the 2x16 forms and 4 for the 4x8 forms.
    std::vector<float> in;
    uint32_t out;
};

TEST(ConstEvalPackTest, Pack) {
    const float kNegZero = -0.0f;
    // Ties round upward, not away from zero: 0.5 * 32767 + 0.5 is 16384 (0x4000), while -0.5 *
    // 32767 + 0.5 is -16383 (0xC001). Inputs beyond the limits are clamped first, so 2.0 packs
    // like 1.0. In the float rows, -0.0 keeps its sign bit as 0x8000, 1e-8 is too small for f16
    // and becomes 0, and 2^-24 is the smallest subnormal, pattern 1.
    const PackCase cases[] = {
        {"pack2x16snorm", &ConstEval::pack2x16snorm, {-1.0f, 1.0f}, 0x7FFF8001u},
        {"pack2x16snorm", &ConstEval::pack2x16snorm, {2.0f, -2.0f}, 0x80017FFFu},
        {"pack2x16snorm", &ConstEval::pack2x16snorm, {0.5f, -0.5f}, 0xC0014000u},
        {"pack2x16unorm", &ConstEval::pack2x16unorm, {1.0f, 0.0f}, 0x0000FFFFu},
        {"pack2x16unorm", &ConstEval::pack2x16unorm, {0.5f, 0.25f}, 0x40008000u},
        {"pack2x16unorm", &ConstEval::pack2x16unorm, {-3.0f, 7.0f}, 0xFFFF0000u},
        {"pack4x8snorm", &ConstEval::pack4x8snorm, {1.0f, -1.0f, 0.0f, 0.5f}, 0x4000817Fu},
        {"pack4x8unorm", &ConstEval::pack4x8unorm, {1.0f, 0.0f, 0.5f, 0.2f}, 0x338000FFu},
        {"pack2x16float", &ConstEval::pack2x16float, {1.0f, -2.0f}, 0xC0003C00u},
        {"pack2x16float", &ConstEval::pack2x16float, {kNegZero, 0.0f}, 0x00008000u},
        {"pack2x16float", &ConstEval::pack2x16float, {65504.0f, 0.0f}, 0x00007BFFu},
        {"pack2x16float", &ConstEval::pack2x16float, {-65504.0f, 1e-8f}, 0x0000FBFFu},
        {"pack2x16float", &ConstEval::pack2x16float, {0x1p-24f, 0.1f}, 0x2E660001u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Values vals;
        std::vector<f32> in;
        for (float f : c.in) {
            in.push_back(f32(f));
        }
        auto res = vals.Call(c.fn, vals.TypeOf<u32>(), {vals.V<f32>(in)});
        ASSERT_TRUE(res);
        EXPECT_EQ(Sc<u32>(vals, res.Get()), c.out);
        EXPECT_TRUE(vals.Diags().IsEmpty());
    }
}

TEST(ConstEvalPackTest, Pack2x16FloatOutOfRange) {
    const Source src{Source::Range{{1, 1}, {1, 30}}};
    {
        Values vals;
        // 65505 is only just above the highest f16 value, 65504. It is refused although rounding
        // would bring it back to 65504, because the limit is tested before the conversion.
        auto res = vals.Call(&ConstEval::pack2x16float, vals.TypeOf<u32>(),
                             {vals.V<f32>({65505.0_f, -70000.0_f})}, false, src);
        EXPECT_FALSE(res);
        // The first failing component ends the call.
        ASSERT_EQ(vals.Diags().Count(), 1u);
        EXPECT_EQ(vals.Diags()[0].severity, diag::Severity::kError);
        EXPECT_EQ(vals.Diags()[0].message, "value 65505.0 cannot be represented as 'f16'");
        EXPECT_EQ(vals.Diags()[0].source, src);
    }
    {
        Values vals;
        auto res = vals.Call(&ConstEval::pack2x16float, vals.TypeOf<u32>(),
                             {vals.V<f32>({65505.0_f, 1.0_f})}, true, src);
        ASSERT_TRUE(res);
        // The refused component contributes pattern 0 and the loop goes on, so 1.0 (0x3C00) still
        // lands in the upper half.
        EXPECT_EQ(Sc<u32>(vals, res.Get()), 0x3C000000u);
        ASSERT_EQ(vals.Diags().Count(), 1u);
        EXPECT_EQ(vals.Diags()[0].severity, diag::Severity::kWarning);
        EXPECT_EQ(vals.Diags()[0].message, "value 65505.0 cannot be represented as 'f16'");
    }
}

struct UnpackCase {
    const char* name;
    ConstEvalFunction fn;
    uint32_t in;
    // Its length gives the width of the result type requested from the builtin and the number of
    // components compared.
    std::vector<float> out;
};

TEST(ConstEvalPackTest, Unpack) {
    // Component 0 comes from the lowest bits, so 0x81FF7F40 is read as 0x40, 0x7F, 0xFF, 0x81,
    // that is 64, 127, -1 and -127 before the division. The patterns 0x8000 and 0x80 would fall
    // slightly below -1 (-32768 / 32767) and are raised to -1, so they give the same result as
    // 0x8001 and 0x81.
    const UnpackCase cases[] = {
        {"unpack2x16snorm", &ConstEval::unpack2x16snorm, 0x00008000u, {-1.0f, 0.0f}},
        {"unpack2x16snorm", &ConstEval::unpack2x16snorm, 0x7FFF8001u, {-1.0f, 1.0f}},
        {"unpack4x8snorm", &ConstEval::unpack4x8snorm, 0x00000080u, {-1.0f, 0.0f, 0.0f, 0.0f}},
        {"unpack4x8snorm",
         &ConstEval::unpack4x8snorm,
         0x81FF7F40u,
         {64.0f / 127.0f, 1.0f, -1.0f / 127.0f, -1.0f}},
        {"unpack2x16unorm", &ConstEval::unpack2x16unorm, 0xFFFF0000u, {0.0f, 1.0f}},
        {"unpack4x8unorm",
         &ConstEval::unpack4x8unorm,
         0x338000FFu,
         {1.0f, 0.0f, 128.0f / 255.0f, 51.0f / 255.0f}},
        {"unpack2x16float", &ConstEval::unpack2x16float, 0x3C00C000u, {-2.0f, 1.0f}},
        {"unpack2x16float", &ConstEval::unpack2x16float, 0x00018000u, {-0.0f, 0x1p-24f}},
        {"unpack2x16float", &ConstEval::unpack2x16float, 0xFBFF7BFFu, {65504.0f, -65504.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Values vals;
        const auto* ty = vals.VecOf<f32>(static_cast<uint32_t>(c.out.size()));
        auto res = vals.Call(c.fn, ty, {vals.S(u32(c.in))});
        ASSERT_TRUE(res);
        ASSERT_EQ(res.Get()->Type(), ty);
        for (size_t i = 0; i < c.out.size(); i++) {
            // Compares bits, so the -0.0 expected from the f16 pattern 0x8000 is not satisfied by
            // +0.0.
            EXPECT_EQ(FloatBits(El<f32>(vals, res.Get(), i).value), FloatBits(c.out[i]))
                << "component " << i;
        }
        EXPECT_TRUE(vals.Diags().IsEmpty());
    }
}

TEST(ConstEvalPackTest, Unpack2x16FloatInfinityAndNaN) {
    const Source src{Source::Range{{4, 3}, {4, 9}}};
    {
        Values vals;
        auto res = vals.Call(&ConstEval::unpack2x16float, vals.VecOf<f32>(2),
                             {vals.S(0x00007C00_u)}, false, src);
        EXPECT_FALSE(res);
        ASSERT_EQ(vals.Diags().Count(), 1u);
        EXPECT_EQ(vals.Diags()[0].severity, diag::Severity::kError);
        EXPECT_EQ(vals.Diags()[0].message, "value inf cannot be represented as 'f32'");
        EXPECT_EQ(vals.Diags()[0].source, src);
    }
    {
        Values vals;
        // The low half is negative infinity and the high half 1.0. The bit comparison below shows
        // that the replacement is +0.0 rather than a zero with the sign of the input, and that the
        // component after it is still unpacked.
        auto res = vals.Call(&ConstEval::unpack2x16float, vals.VecOf<f32>(2),
                             {vals.S(0x3C00FC00_u)}, true, src);
        ASSERT_TRUE(res);
        EXPECT_EQ(FloatBits(El<f32>(vals, res.Get(), 0).value), FloatBits(0.0f));
        EXPECT_EQ(El<f32>(vals, res.Get(), 1).value, 1.0f);
        ASSERT_EQ(vals.Diags().Count(), 1u);
        EXPECT_EQ(vals.Diags()[0].severity, diag::Severity::kWarning);
        EXPECT_EQ(vals.Diags()[0].message, "value -inf cannot be represented as 'f32'");
    }
    {
        // Runtime semantics: each infinite or NaN component warns and becomes 0.0.
        Values vals;
        // The low half is an infinity, replaced by the builtin's own range test; the high half is
        // a NaN, which passes that test and is dealt with in MakeScalar. Both routes must end in
        // 0.0 and one warning each.
        auto res = vals.Call(&ConstEval::unpack2x16float, vals.VecOf<f32>(2),
                             {vals.S(0x7E007C00_u)}, true, src);
        ASSERT_TRUE(res);
        EXPECT_EQ(FloatBits(El<f32>(vals, res.Get(), 0).value), FloatBits(0.0f));
        EXPECT_EQ(FloatBits(El<f32>(vals, res.Get(), 1).value), FloatBits(0.0f));
        ASSERT_EQ(vals.Diags().Count(), 2u);
        EXPECT_EQ(vals.Diags().ErrorCount(), 0u);
        EXPECT_EQ(vals.Diags()[0].message, "value inf cannot be represented as 'f32'");
    }
    {
        // A NaN passes the range test and is refused when the scalar is made.
        Values vals;
        auto res = vals.Call(&ConstEval::unpack2x16float, vals.VecOf<f32>(2),
                             {vals.S(0x00007E00_u)}, false, src);
        EXPECT_FALSE(res);
        ASSERT_EQ(vals.Diags().Count(), 1u);
        EXPECT_EQ(vals.Diags()[0].severity, diag::Severity::kError);
        // Only the beginning and the end of the message are checked, which leaves open how the NaN
        // itself is printed. A result of 0 from rfind with start position 0 means that the text
        // begins with the prefix.
        EXPECT_EQ(vals.Diags()[0].message.rfind("value ", 0), 0u);
        EXPECT_NE(vals.Diags()[0].message.find("cannot be represented as 'f32'"),
                  std::string::npos);
        EXPECT_EQ(vals.Diags()[0].source, src);
    }
}

struct RoundTrip {
    const char* name;
    ConstEvalFunction unpack;
    ConstEvalFunction pack;
    // In each row, components times bits is 32, so the fields fill the packed value exactly.
    uint32_t components;
    uint32_t bits;
};

// Sends each possible field value through unpack and then pack, in each component position.
// Dividing by the scale and multiplying again leaves an error far below one half, so the rounding
// in the pack step must return the original integer.
TEST(ConstEvalPackTest, UnpackThenPackGivesBackEveryField) {
    const RoundTrip kinds[] = {
        {"2x16snorm", &ConstEval::unpack2x16snorm, &ConstEval::pack2x16snorm, 2, 16},
        {"2x16unorm", &ConstEval::unpack2x16unorm, &ConstEval::pack2x16unorm, 2, 16},
        {"2x16float", &ConstEval::unpack2x16float, &ConstEval::pack2x16float, 2, 16},
        {"4x8snorm", &ConstEval::unpack4x8snorm, &ConstEval::pack4x8snorm, 4, 8},
        {"4x8unorm", &ConstEval::unpack4x8unorm, &ConstEval::pack4x8unorm, 4, 8},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const bool is_float = k.unpack == &ConstEval::unpack2x16float;
        const bool is_snorm =
            k.unpack == &ConstEval::unpack2x16snorm || k.unpack == &ConstEval::unpack4x8snorm;
        // The one signed field without a positive counterpart: 0x8000 for 16 bits and 0x80 for 8
        // bits.
        const uint32_t most_negative = 1u << (k.bits - 1);
        for (uint32_t position = 0; position < k.components; position++) {
            Values vals;  // one builder per position keeps the allocations small
            const auto* vec_ty = vals.VecOf<f32>(k.components);
            for (uint32_t field = 0; field < (1u << k.bits); field++) {
                // All other components are zero. They unpack to 0.0 and pack back to 0, so the
                // expected value is this one field in its place.
                const uint32_t in = field << (position * k.bits);
                auto unpacked = vals.Call(k.unpack, vec_ty, {vals.S(u32(in))});
                // f16 exponent 31: an infinity or a NaN, which f32 constants cannot hold.
                if (is_float && (field & 0x7C00u) == 0x7C00u) {
                    ASSERT_FALSE(unpacked) << field;
                    continue;
                }
                ASSERT_TRUE(unpacked) << field;
                auto packed = vals.Call(k.pack, vals.TypeOf<u32>(), {unpacked.Get()});
                ASSERT_TRUE(packed) << field;
                uint32_t expected = in;
                // This field unpacks to the clamped -1.0, which packs to the next higher field:
                // 0x8000 comes back as 0x8001 and 0x80 as 0x81.
                if (is_snorm && field == most_negative) {
                    expected = (field + 1) << (position * k.bits);  // -1.0 packs as -(2^(b-1) - 1)
                }
                ASSERT_EQ(packed.Get()->ValueAs<u32>().value, expected) << field;
            }
            // Each refused field adds one error, and the count starts from zero for each position
            // because the builder is new. Exponent 31 leaves 2 signs times 1024 fractions, so 2048
            // errors.
            const size_t expected_errors =
                is_float ? 2 * 1024 : 0;  // +-infinity and the NaNs: sign x fraction patterns
            ASSERT_EQ(vals.Diags().ErrorCount(), expected_errors);
        }
    }
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Sign, magnitude, extremum and reduction builtins
////////////////////////////////////////////////////////////////////////////////////////////////

TEST(ConstEvalSignTest, AbsOfLowestIntegersIsUnchanged) {
    Values vals;
    // The lowest i32 has no positive counterpart, so the wrapped negation must give the input back
    // without a diagnostic. The AInt call below repeats this at 64 bits.
    auto r1 = vals.Call(&ConstEval::abs, vals.TypeOf<i32>(),
                        {vals.S(i32(std::numeric_limits<int32_t>::min()))});
    ASSERT_TRUE(r1);
    EXPECT_EQ(Sc<i32>(vals, r1.Get()), std::numeric_limits<int32_t>::min());
    auto r2 = vals.Call(&ConstEval::abs, vals.TypeOf<AInt>(),
                        {vals.S(AInt(std::numeric_limits<int64_t>::min()))});
    ASSERT_TRUE(r2);
    EXPECT_EQ(Sc<AInt>(vals, r2.Get()), std::numeric_limits<int64_t>::min());
    auto r3 = vals.Call(&ConstEval::abs, vals.TypeOf<i32>(), {vals.S(-5_i)});
    ASSERT_TRUE(r3);
    EXPECT_EQ(Sc<i32>(vals, r3.Get()), 5);
    // Read as signed, this pattern would be -1 and would turn into 1; u32 has to be returned as it
    // is.
    auto r4 = vals.Call(&ConstEval::abs, vals.TypeOf<u32>(), {vals.S(4294967295_u)});
    ASSERT_TRUE(r4);
    EXPECT_EQ(Sc<u32>(vals, r4.Get()), 4294967295u);
    auto r5 = vals.Call(&ConstEval::abs, vals.TypeOf<AInt>(), {vals.S(AInt(-7))});
    ASSERT_TRUE(r5);
    EXPECT_EQ(Sc<AInt>(vals, r5.Get()), 7);
    EXPECT_TRUE(vals.Diags().IsEmpty());
}

/// A floating-point case of a one- or two-argument builtin: the expected result as its bits,
/// so that the sign of a zero counts.
struct FloatCase {
    const char* name;
    ConstEvalFunction fn;
    // Held as double and converted to the kind under test for each run. The values in the table
    // are exact even in f16, so one expected result holds for all three kinds.
    std::vector<double> args;
    double out;
};

/// Runs `c` for the kind T and checks the result bits, type and diagnostics.
template <typename T>
void CheckFloatCase(const FloatCase& c) {
    // The trace names the builtin and its first argument only; for min and max the second argument
    // has to be looked up in the table.
    SCOPED_TRACE(testing::Message() << c.name << " " << c.args[0]);
    Values vals;
    std::vector<const constant::Value*> args;
    for (double a : c.args) {
        args.push_back(vals.S(T(a)));
    }
    auto res = vals.Call(c.fn, vals.TypeOf<T>(), args);
    // A fatal failure leaves this helper but not the test that called it, so the remaining kinds
    // and cases still run.
    ASSERT_TRUE(res);
    const T got = Sc<T>(vals, res.Get());
    if constexpr (std::is_same_v<T, AFloat>) {
        EXPECT_EQ(DoubleBits(got.value), DoubleBits(c.out));
    } else {
        // The expected double goes through the same conversion to T as the arguments, so both
        // sides of the comparison have the precision of the kind.
        EXPECT_EQ(FloatBits(got.value), FloatBits(T(c.out).value));
    }
    EXPECT_TRUE(vals.Diags().IsEmpty());
}

TEST(ConstEvalSignTest, FloatZeroSignsAndBounds) {
    // The zero rows fix which zero comes out: abs and sign give +0.0 for -0.0, saturate keeps -0.0
    // because it lies on the bound, and min and max return the first operand when the two compare
    // equal. Swapping the comparison in min or max to an inclusive one would break those rows.
    const FloatCase cases[] = {
        {"abs", &ConstEval::abs, {-0.0}, 0.0},
        {"abs", &ConstEval::abs, {-2.5}, 2.5},
        {"sign", &ConstEval::sign, {-0.0}, 0.0},
        {"sign", &ConstEval::sign, {-7.0}, -1.0},
        {"sign", &ConstEval::sign, {0.25}, 1.0},
        {"saturate", &ConstEval::saturate, {-0.0}, -0.0},
        {"saturate", &ConstEval::saturate, {-3.0}, 0.0},
        {"saturate", &ConstEval::saturate, {1.5}, 1.0},
        {"saturate", &ConstEval::saturate, {0.25}, 0.25},
        {"min", &ConstEval::min, {-0.0, 0.0}, -0.0},
        {"min", &ConstEval::min, {0.0, -0.0}, 0.0},
        {"min", &ConstEval::min, {3.0, -4.0}, -4.0},
        {"max", &ConstEval::max, {-0.0, 0.0}, -0.0},
        {"max", &ConstEval::max, {0.0, -0.0}, 0.0},
        {"max", &ConstEval::max, {3.0, -4.0}, 3.0},
    };
    for (const auto& c : cases) {
        CheckFloatCase<AFloat>(c);
        CheckFloatCase<f32>(c);
        CheckFloatCase<f16>(c);
    }
}

TEST(ConstEvalSignTest, IntegerCases) {
    Values vals;
    auto* v = vals.V<i32>({-2_i, 0_i, 9_i});
    auto s = vals.Call(&ConstEval::sign, v->Type(), {v});
    ASSERT_TRUE(s);
    EXPECT_EQ(El<i32>(vals, s.Get(), 0), -1);
    EXPECT_EQ(El<i32>(vals, s.Get(), 1), 0);
    EXPECT_EQ(El<i32>(vals, s.Get(), 2), 1);

    auto sa = vals.Call(&ConstEval::sign, vals.TypeOf<AInt>(), {vals.S(AInt(-7))});
    ASSERT_TRUE(sa);
    EXPECT_EQ(Sc<AInt>(vals, sa.Get()), -1);

    // u32 compares unsigned.
    auto mx = vals.Call(&ConstEval::max, vals.TypeOf<u32>(), {vals.S(4294967295_u), vals.S(1_u)});
    ASSERT_TRUE(mx);
    EXPECT_EQ(Sc<u32>(vals, mx.Get()), 4294967295u);
    // A signed comparison would read 4294967295 as -1 and choose it as the minimum. The i32 call
    // after this one has the true -1, which must win there.
    auto mn = vals.Call(&ConstEval::min, vals.TypeOf<u32>(), {vals.S(4294967295_u), vals.S(1_u)});
    ASSERT_TRUE(mn);
    EXPECT_EQ(Sc<u32>(vals, mn.Get()), 1u);
    auto mi = vals.Call(&ConstEval::min, vals.TypeOf<i32>(), {vals.S(-1_i), vals.S(1_i)});
    ASSERT_TRUE(mi);
    EXPECT_EQ(Sc<i32>(vals, mi.Get()), -1);
    // Needs the full 64-bit comparison: the low 32 bits of the lowest AInt are all 0, so a
    // truncated value would look greater than -1 and be returned.
    auto ma = vals.Call(&ConstEval::max, vals.TypeOf<AInt>(),
                        {vals.S(AInt(std::numeric_limits<int64_t>::min())), vals.S(AInt(-1))});
    ASSERT_TRUE(ma);
    EXPECT_EQ(Sc<AInt>(vals, ma.Get()), -1);
    EXPECT_TRUE(vals.Diags().IsEmpty());
}

TEST(ConstEvalSignTest, MinMaxOfF16VectorsCompareQuantizedElements) {
    Values vals;
    // 1.0001 and 1.0002 both quantize to 1.0 in f16: equal, so the first operand wins.
    auto* a = vals.V<f16>({f16(1.0001f), f16(-3.0f)});
    auto* b = vals.V<f16>({f16(1.0002f), f16(2.0f)});
    auto mn = vals.Call(&ConstEval::min, a->Type(), {a, b});
    ASSERT_TRUE(mn);
    EXPECT_EQ(El<f16>(vals, mn.Get(), 0).value, 1.0f);
    EXPECT_EQ(El<f16>(vals, mn.Get(), 1).value, -3.0f);
    auto mx = vals.Call(&ConstEval::max, a->Type(), {a, b});
    ASSERT_TRUE(mx);
    EXPECT_EQ(El<f16>(vals, mx.Get(), 1).value, 2.0f);
}

TEST(ConstEvalSignTest, AllAndAny) {
    struct Case {
        ConstEvalFunction fn;
        std::vector<bool> in;
        bool out;
    };
    // A list with one entry stands for a scalar argument, a longer one for a vector. The mixed
    // rows place the deciding element in the middle or late, so looking at the first element alone
    // would not be enough.
    const Case cases[] = {
        {&ConstEval::all, {true, false, true}, false},
        {&ConstEval::all, {true, true}, true},
        {&ConstEval::all, {false}, false},
        {&ConstEval::all, {true}, true},
        {&ConstEval::any, {false, false}, false},
        {&ConstEval::any, {false, false, true, false}, true},
        {&ConstEval::any, {true}, true},
        {&ConstEval::any, {false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.fn == &ConstEval::all ? "all " : "any ")
                                        << c.in.size() << " " << c.in[0]);
        Values vals;
        // Chooses the argument's shape by length, because all and any accept a plain bool as well
        // as a bool vector.
        const constant::Value* arg =
            c.in.size() == 1 ? vals.S(bool(c.in[0])) : vals.V<bool>({c.in.begin(), c.in.end()});
        auto res = vals.Call(c.fn, vals.TypeOf<bool>(), {arg});
        ASSERT_TRUE(res);
        EXPECT_EQ(Sc<bool>(vals, res.Get()), c.out);
    }
}

TEST(ConstEvalSignTest, AllAndAnyOfSplatMatchComposite) {
    for (bool v : {false, true}) {
        Values vals;
        auto* vec_ty = vals.VecOf<bool>(3);
        // Builds the node directly, so the test does not depend on when equal elements are
        // collapsed. One stored element stands for three, and AnyZero and AllZero must answer for
        // it as they would for a full vector; with equal elements, all and any both return that
        // element.
        auto* splat = vals.B().ConstantNodes().Create<constant::Splat>(vec_ty, vals.S(v), 3);
        for (ConstEvalFunction fn : {&ConstEval::all, &ConstEval::any}) {
            auto res = vals.Call(fn, vals.TypeOf<bool>(), {splat});
            ASSERT_TRUE(res);
            EXPECT_EQ(Sc<bool>(vals, res.Get()), v);
        }
    }
}

}  // namespace
}  // namespace vesk::resolver
