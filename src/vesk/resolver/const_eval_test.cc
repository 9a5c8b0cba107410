// Copyright 2026 The vesk Authors

#include "vesk/resolver/const_eval.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/constant/composite.h"
#include "vesk/constant/scalar.h"
#include "vesk/constant/splat.h"
#include "vesk/program_builder.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/value_expression.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {
namespace {

using namespace vesk::number_suffixes;  // NOLINT

/// The internal-error reports seen by the recording reporter.
std::vector<std::string> ice_messages;

// Keeps one message for each call, that of the last diagnostic in the list, or an empty string
// when the list is empty. The number of entries in ice_messages is therefore the number of
// reports, which InternalErrorsFail counts.
void RecordingReporter(const diag::List& list) {
    const diag::Diagnostic* last = nullptr;
    // The list is walked to its end just to find its last entry; the earlier diagnostics, such as
    // errors the test provoked before, are passed over.
    for (auto& d : list) {
        last = &d;
    }
    ice_messages.push_back(last ? last->message : "");
}

// Gives each test its own builder and routes internal errors into ice_messages while the test
// runs. The helpers build types through the builder's type manager, which hands out one object for
// equal types, so the tests compare types by pointer. Values made with Val, Comp and Splat come
// straight from the builder and not from a ConstEval, which makes them independent references for
// what an evaluator returns.
class ConstEvalTest : public testing::Test {
  protected:
    void SetUp() override {
        // ice_messages lives at namespace scope and outlasts the fixture, so it must start empty
        // for a count of reports to belong to this test alone.
        ice_messages.clear();
        SetIceReporter(RecordingReporter);
    }
    void TearDown() override {
        // The reporter is set through a free function and would outlive this fixture, so the
        // recorder is taken out again before the messages are cleared.
        SetIceReporter(nullptr);
        ice_messages.clear();
    }

    // Types
    const type::Type* AInt() { return b.Types().Get<type::AbstractInt>(); }
    const type::Type* AFloat() { return b.Types().Get<type::AbstractFloat>(); }
    const type::Type* I32() { return b.Types().Get<type::I32>(); }
    const type::Type* U32() { return b.Types().Get<type::U32>(); }
    const type::Type* F32() { return b.Types().Get<type::F32>(); }
    const type::Type* F16() { return b.Types().Get<type::F16>(); }
    const type::Type* Bool() { return b.Types().Get<type::Bool>(); }
    const type::Vector* Vec(const type::Type* el, uint32_t n) {
        return b.Types().Get<type::Vector>(el, n);
    }
    // The count of columns comes first and the vector's width last: Mat(F32(), 4, 2) is four
    // columns of vec2<f32>. The matrix type itself is built from its column vector.
    const type::Matrix* Mat(const type::Type* el, uint32_t columns, uint32_t rows) {
        return b.Types().Get<type::Matrix>(Vec(el, rows), columns);
    }
    // The layout numbers depend on the count alone and treat each element as 4 wide, whatever its
    // type. With n = 1000000 the size is 4000000, also when the element is itself an array. The
    // tests that use it look at types, counts and values, not at layout.
    const type::Array* Array(const type::Type* el, uint32_t n) {
        return b.Types().Get<type::Array>(el, b.Types().Get<type::ConstantArrayCount>(n), 4u,
                                          4u * n, 4u, 4u);
    }
    // Differs from Array in its count object, which holds no number. MakeZero and the upper bound
    // check of IndexAccess have nothing to work with for such a type.
    const type::Array* RuntimeArray(const type::Type* el) {
        return b.Types().Get<type::Array>(el, b.Types().Get<type::RuntimeArrayCount>(), 4u, 4u, 4u,
                                          4u);
    }
    // Each call registers a new name (S0, S1 and so on), so two calls with the same member types
    // give two different structures. A test that needs one structure twice must keep the pointer.
    // CompositesOfOtherTypesOrElementsAreNotShared relies on this to get many types with equal
    // members.
    const type::Struct* Struct(std::vector<const type::Type*> member_types) {
        utils::Vector<const type::StructMember*, 4> members;
        uint32_t index = 0;
        for (auto* t : member_types) {
            const std::string name = "m" + std::to_string(index);
            // Offsets step by 4 for each member, so m2 sits at offset 8, and the member's type has
            // no part in this.
            members.Push(b.Types().Create<type::StructMember>(b.Symbols().Register(name), t, index,
                                                              index * 4, 4u, 4u,
                                                              type::StructMemberAttributes{}));
            index++;
        }
        const std::string name = "S" + std::to_string(struct_count++);
        return b.Types().Get<type::Struct>(b.Symbols().Register(name), members, 4u, 4u * index,
                                           4u * index);
    }

    // Values
    template <typename T>
    const constant::Value* Val(T v) {
        // The C++ type of the argument alone picks the semantic type, so the literal suffix
        // matters: Val(1_i) is an i32 and Val(1_a) an abstract-int. Whatever matches none of the
        // number kinds is taken as bool.
        const type::Type* t = nullptr;
        if constexpr (std::is_same_v<T, vesk::AInt>) {
            t = AInt();
        } else if constexpr (std::is_same_v<T, vesk::AFloat>) {
            t = AFloat();
        } else if constexpr (std::is_same_v<T, vesk::i32>) {
            t = I32();
        } else if constexpr (std::is_same_v<T, vesk::u32>) {
            t = U32();
        } else if constexpr (std::is_same_v<T, vesk::f32>) {
            t = F32();
        } else if constexpr (std::is_same_v<T, vesk::f16>) {
            t = F16();
        } else {
            t = Bool();
        }
        // Made without MakeScalar, so there is no check for infinity or NaN, and each call makes a
        // new object: Val(2.0_f) twice gives two pointers with equal contents.
        return b.create<constant::Scalar<T>>(t, v);
    }
    // Gives a Composite even when the elements are all equal, since nothing here collapses them.
    // The number of elements isn't checked against the type, and the two trailing flags are false
    // whatever the elements hold.
    const constant::Value* Comp(const type::Type* t, std::vector<const constant::Value*> els) {
        utils::Vector<const constant::Value*, 4> list;
        for (auto* el : els) {
            list.Push(el);
        }
        return b.create<constant::Composite>(t, std::move(list), false, false);
    }
    // The caller supplies the count, and it must agree with the type: nothing here derives one
    // from the other.
    const constant::Value* Splat(const type::Type* t, const constant::Value* el, size_t n) {
        return b.create<constant::Splat>(t, el, n);
    }

    /// A semantic expression with the given type, constant value and source.
    const sem::ValueExpression* Expr(const type::Type* t,
                                     const constant::Value* value,
                                     const Source& source = {}) {
        // The declaration is a literal 0 whatever `t` and `value` are. It is there to carry the
        // source, which a diagnostic about this expression is expected to report. A null `value`
        // stands for an expression whose value isn't known, while its type still is.
        auto* decl = b.Expr(source, 0);
        return b.create<sem::ValueExpression>(decl, t, sem::EvaluationStage::kConstant, nullptr,
                                              value, false);
    }

    /// @returns the only diagnostic, failing the test when there is not exactly one
    const diag::Diagnostic& OnlyDiagnostic() {
        // Static, so that the reference returned for an empty list stays valid after the call.
        static const diag::Diagnostic kNone;
        // An EXPECT and not an ASSERT, because the fatal form needs a function returning void. On
        // a wrong count the test is marked failed but goes on with the first diagnostic, or with
        // kNone.
        EXPECT_EQ(b.Diagnostics().Count(), 1u);
        for (auto& d : b.Diagnostics()) {
            return d;
        }
        return kNone;
    }

    // Owns the types, values and diagnostics of one test. Diagnostics add up across all evaluators
    // made on it, so a test with several evaluators has to compare counts before and after or
    // allow for earlier entries.
    ProgramBuilder b;
    uint32_t struct_count = 0;
};

/// @returns the scalar value of `v` as a double (integers converted), NaN when not a scalar
double AsDouble(const constant::Value* v) {
    // ScalarValue gives integers and booleans as an abstract-int and floating-point values as an
    // abstract-float, so two cases are enough. True reads as 1.0, and INT64_MAX reads as 2^63, the
    // nearest double.
    auto s = v->ScalarValue();
    if (auto* i = std::get_if<vesk::AInt>(&s)) {
        return static_cast<double>(i->value);
    }
    if (auto* f = std::get_if<vesk::AFloat>(&s)) {
        return f->value;
    }
    // NaN compares unequal to every number, itself included, so an EXPECT_EQ on the result fails
    // when the value is not a scalar.
    return std::nan("");
}

/// @returns the integer value of the scalar `v`
int64_t AsInt(const constant::Value* v) {
    auto s = v->ScalarValue();
    auto* i = std::get_if<vesk::AInt>(&s);
    // A floating-point scalar isn't truncated: it takes the INT64_MIN branch like any other value
    // that holds no integer.
    return i ? i->value : INT64_MIN;
}

// Differs from a default Source, so comparing a diagnostic's source with it shows that the
// location was really passed on.
const Source kSource{Source::Range{{3, 13}, {3, 14}}};

////////////////////////////////////////////////////////////////////////////////////////////////
// MakeScalar
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalTest, MakeScalarOfInfinityIsAnError) {
    // The second constructor argument selects the mode. With false, a value that cannot be
    // represented is an error and the call fails; with true, it is a warning and the call yields a
    // replacement value.
    ConstEval eval(&b, false);
    auto r = eval.MakeScalar(kSource, F32(), f32(std::numeric_limits<float>::infinity()));
    // A false result is a failed evaluation. It differs from a true result that holds a null
    // pointer, which elsewhere in these tests means that there is no constant value and nothing
    // went wrong.
    EXPECT_FALSE(r);
    auto& d = OnlyDiagnostic();
    EXPECT_EQ(d.severity, diag::Severity::kError);
    EXPECT_EQ(d.system, diag::System::Resolver);
    EXPECT_EQ(d.message, "value inf cannot be represented as 'f32'");
    EXPECT_EQ(d.source, kSource);
}

// Here the replacement for infinity is zero. ConvertValue differs: under the same mode it replaces
// an out-of-range number with the nearest bound, as
// ConvertCompositeUnderRuntimeSemanticsClampsEveryElement shows.
TEST_F(ConstEvalTest, MakeScalarOfInfinityUnderRuntimeSemanticsIsZero) {
    ConstEval eval(&b, true);
    auto r = eval.MakeScalar(kSource, F32(), f32(std::numeric_limits<float>::infinity()));
    ASSERT_TRUE(r);
    auto* s = r.Get()->As<constant::Scalar<f32>>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Type(), F32());
    EXPECT_EQ(s->value.value, 0.0f);
    // Needed beside the comparison above, because -0.0f == 0.0f is true and a negative zero would
    // pass that one.
    EXPECT_FALSE(std::signbit(s->value.value));
    auto& d = OnlyDiagnostic();
    EXPECT_EQ(d.severity, diag::Severity::kWarning);
    EXPECT_EQ(d.message, "value inf cannot be represented as 'f32'");
    EXPECT_EQ(d.source, kSource);
    EXPECT_EQ(b.Diagnostics().ErrorCount(), 0u);
}

// Each of the three calls fails and adds its own error, so one evaluator can go on after a
// failure. The messages come out in call order.
TEST_F(ConstEvalTest, MakeScalarOfNonFiniteNamesTheType) {
    ConstEval eval(&b, false);
    EXPECT_FALSE(eval.MakeScalar(kSource, AFloat(), vesk::AFloat(std::nan(""))));
    EXPECT_FALSE(eval.MakeScalar(kSource, F16(), f16(70000.0f)));  // quantized to +inf
    EXPECT_FALSE(eval.MakeScalar(kSource, F32(), f32(-std::numeric_limits<float>::infinity())));
    std::vector<std::string> messages;
    for (auto& d : b.Diagnostics()) {
        messages.push_back(d.message);
    }
    ASSERT_EQ(messages.size(), 3u);
    // How a NaN is written, for instance with or without a sign, can vary between C libraries, so
    // only the part after the number is matched.
    EXPECT_NE(messages[0].find("cannot be represented as 'abstract-float'"), std::string::npos);
    // The message shows the scalar's stored value. The 70000 was lost when the f16 was made,
    // before MakeScalar saw it.
    EXPECT_EQ(messages[1], "value inf cannot be represented as 'f16'");
    EXPECT_EQ(messages[2], "value -inf cannot be represented as 'f32'");
}

// Uses the extreme value of each integer kind: the finiteness check concerns floating-point kinds
// alone, so INT64_MIN or UINT32_MAX must pass with no diagnostic.
TEST_F(ConstEvalTest, MakeScalarOfIntegersAndBoolNeverFails) {
    ConstEval eval(&b, false);
    EXPECT_TRUE(eval.MakeScalar(kSource, AInt(), vesk::AInt(INT64_MIN)));
    EXPECT_TRUE(eval.MakeScalar(kSource, I32(), i32(INT32_MIN)));
    EXPECT_TRUE(eval.MakeScalar(kSource, U32(), u32(UINT32_MAX)));
    EXPECT_TRUE(eval.MakeScalar(kSource, Bool(), true));
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

/// The bits of a scalar with its type, as a test compares them: the two floating-point zeros
/// and an i32 and a u32 of the same bits all differ.
struct ScalarBits {
    // Stays null when the value was not a scalar of the kind asked for, which makes the result
    // unequal to that of any real scalar.
    const type::Type* type = nullptr;
    uint64_t bits = 0;
    // Both parts are needed: i32(-1) and u32(0xffffffff) have the same bits and differ in type,
    // while 0.0f and -0.0f have the same type and differ in the sign bit.
    bool operator==(const ScalarBits& other) const {
        return type == other.type && bits == other.bits;
    }
};

// T must be the kind the scalar was made with. The value is looked up as Scalar<T>, not converted.
template <typename T>
ScalarBits BitsOfScalar(const constant::Value* v) {
    auto* s = v->As<constant::Scalar<T>>();
    if (s == nullptr) {
        // A null type with zero bits. The tests compare against a scalar of kind T or a ScalarBits
        // with a type, so a value of the wrong kind shows up as a mismatch and not as a crash.
        return {};
    }
    uint64_t bits = 0;
    // A bool is stored plainly, while the number kinds wrap their value in a struct with its own
    // `value`, hence the two branches.
    if constexpr (std::is_same_v<T, bool>) {
        bits = s->value ? 1 : 0;
    } else {
        // Copying the bytes keeps what a numeric comparison loses, such as the sign of zero.
        // `bits` starts at 0 because a value narrower than 64 bits fills just a part of it.
        std::memcpy(&bits, &s->value.value, sizeof(s->value.value));
    }
    return {s->Type(), bits};
}

// Lets the test framework print both sides of a failed comparison in readable form, including the
// null type of a value of the wrong kind.
std::ostream& operator<<(std::ostream& out, const ScalarBits& b) {
    return out << (b.type ? b.type->FriendlyName() : "<none>") << " bits " << b.bits;
}

// Compares pointers, not contents. Each repeat directly follows the first request on the same
// evaluator, and the arguments made with Val in between bypass the evaluator, so they cannot
// displace the scalar being looked for.
TEST_F(ConstEvalTest, EqualScalarsMadeInTurnAreOneValue) {
    ConstEval eval(&b, false);
    auto* two = eval.MakeScalar(kSource, F32(), f32(2.0f)).Get();
    EXPECT_EQ(eval.MakeScalar(kSource, F32(), f32(2.0f)).Get(), two);
    // A conversion to the same value finds the literal's scalar.
    auto converted = eval.ConvertValue(F32(), Val(vesk::AFloat(2.0)), kSource);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted.Get(), two);
    auto* seven = eval.MakeScalar(kSource, I32(), i32(7)).Get();
    converted = eval.ConvertValue(I32(), Val(vesk::AInt(7)), kSource);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted.Get(), seven);
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

// The counterpart of EqualScalarsMadeInTurnAreOneValue: two scalars that are alike in some respect
// must still be two objects, each with its own type and bits.
TEST_F(ConstEvalTest, ScalarsOfOtherTypesOrBitsAreNotShared) {
    // Each pair is made one after the other, so that a table keyed on less than the type and
    // every bit would hand the first value out for the second.
    ConstEval eval(&b, false);
    // The template arguments come from the C++ types passed in, and each must fit the semantic
    // type given beside it. The ASSERTs leave just this lambda, so later pairs are still checked.
    auto check = [&](auto first, const type::Type* first_ty, auto second,
                     const type::Type* second_ty) {
        using A = decltype(first);
        using B = decltype(second);
        auto* x = eval.MakeScalar(kSource, first_ty, first).Get();
        auto* y = eval.MakeScalar(kSource, second_ty, second).Get();
        ASSERT_NE(x, nullptr);
        ASSERT_NE(y, nullptr);
        EXPECT_NE(x, y);
        // The reference comes from Val, which doesn't go through the evaluator. A wrong sharing
        // therefore cannot affect both sides of the comparison.
        EXPECT_EQ(BitsOfScalar<A>(x), BitsOfScalar<A>(Val(first)));
        EXPECT_EQ(BitsOfScalar<B>(y), BitsOfScalar<B>(Val(second)));
    };
    // The zeros are equal under ==, so a lookup that compared numbers and not bits would return
    // the first for the second. Both orders are tried, as either zero could be the one that is
    // wrongly kept.
    check(f32(0.0f), F32(), f32(-0.0f), F32());
    check(f32(-0.0f), F32(), f32(0.0f), F32());
    check(vesk::AFloat(0.0), AFloat(), vesk::AFloat(-0.0), AFloat());
    check(f16(-0.0f), F16(), f16(0.0f), F16());
    // Both hold the 32 bits 0xffffffff, so only the type tells them apart.
    check(i32(-1), I32(), u32(0xffffffffu), U32());
    // As a 64-bit abstract-int the first is 4294967295; its low 32 bits equal those of i32(-1). A
    // key cut down to 32 bits without the type would merge them.
    check(vesk::AInt(0xffffffff), AInt(), i32(-1), I32());
    check(vesk::AInt(1), AInt(), i32(1), I32());
    check(i32(1), I32(), u32(1), U32());
    check(f32(1.0f), F32(), f16(1.0f), F16());
    // True and 1u both come out as bits 1, and false and an abstract 0 below as bits 0.
    check(u32(1), U32(), true, Bool());
    check(vesk::AInt(0), AInt(), false, Bool());
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

// Negative, positive and negative zero are converted in turn on one evaluator, so a result reused
// by numeric equality would turn up with the wrong sign in the second or third.
TEST_F(ConstEvalTest, ConversionsToNegativeAndPositiveZeroKeepTheirSigns) {
    ConstEval eval(&b, false);
    auto neg = eval.ConvertValue(F32(), Val(vesk::AFloat(-0.0)), kSource);
    auto pos = eval.ConvertValue(F32(), Val(vesk::AFloat(0.0)), kSource);
    auto neg_again = eval.ConvertValue(F32(), Val(vesk::AFloat(-0.0)), kSource);
    // Get is only meaningful on a successful result, so this has to come before the values are
    // read.
    ASSERT_TRUE(neg && pos && neg_again);
    EXPECT_TRUE(std::signbit(neg.Get()->ValueAs<f32>().value));
    EXPECT_FALSE(std::signbit(pos.Get()->ValueAs<f32>().value));
    EXPECT_TRUE(std::signbit(neg_again.Get()->ValueAs<f32>().value));
    EXPECT_TRUE(pos.Get()->AllZero());
    // Only positive zero counts as all zero. Code that treats AllZero as "equal to 0" would differ
    // here, since -0.0 == 0.0 holds.
    EXPECT_FALSE(neg.Get()->AllZero());
    // Booleans made from numbers and numbers made from booleans.
    auto f = eval.ConvertValue(Bool(), neg.Get(), kSource);
    // 0.5 gives true, which shows that the test is "not zero" on the number itself; truncating to
    // an integer first would have given 0 and so false.
    auto t = eval.ConvertValue(Bool(), Val(f32(0.5f)), kSource);
    // Takes the converted boolean as its source, so these two also cover bool to number: true
    // gives 1u and false gives 0u.
    auto one = eval.ConvertValue(U32(), t.Get(), kSource);
    auto zero = eval.ConvertValue(U32(), f.Get(), kSource);
    ASSERT_TRUE(f && t && one && zero);
    // The inner parentheses are required: without them the preprocessor would split the macro's
    // argument at the comma inside the braces.
    EXPECT_EQ(BitsOfScalar<bool>(f.Get()), (ScalarBits{Bool(), 0}));
    EXPECT_EQ(BitsOfScalar<bool>(t.Get()), (ScalarBits{Bool(), 1}));
    EXPECT_EQ(BitsOfScalar<u32>(one.Get()), (ScalarBits{U32(), 1}));
    EXPECT_EQ(BitsOfScalar<u32>(zero.Get()), (ScalarBits{U32(), 0}));
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST_F(ConstEvalTest, ManyScalarsEachReadBackTheirOwnValue) {
    // More values than the table of recent scalars holds: slots are taken over, and every
    // value asked for again still has its own type and bits.
    ConstEval eval(&b, false);
    // Each round asks for 2000 values of each of three types, 6000 scalars in all. The second
    // round asks for the same ones again, after many others have passed through the table.
    constexpr int kCount = 2000;
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < kCount; i++) {
            // Halves are exact in binary, so the 2000 floats are all distinct and none is changed
            // by rounding.
            auto* f = eval.MakeScalar(kSource, F32(), f32(static_cast<float>(i) * 0.5f)).Get();
            auto* n = eval.MakeScalar(kSource, AInt(), vesk::AInt(i)).Get();
            auto* u = eval.MakeScalar(kSource, U32(), u32(static_cast<uint32_t>(i))).Get();
            // Compares contents and not pointers. A scalar whose slot was taken over may be made
            // anew, and that is allowed; what must hold is that the type and bits are those asked
            // for.
            ASSERT_EQ(BitsOfScalar<f32>(f),
                      BitsOfScalar<f32>(Val(f32(static_cast<float>(i) * 0.5f))))
                << i;
            ASSERT_EQ(BitsOfScalar<vesk::AInt>(n), BitsOfScalar<vesk::AInt>(Val(vesk::AInt(i))))
                << i;
            ASSERT_EQ(BitsOfScalar<u32>(u), BitsOfScalar<u32>(Val(u32(static_cast<uint32_t>(i)))))
                << i;
        }
    }
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Messages
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalTest, OperationMessages) {
    // These functions only format their operands and compute nothing, so a division by zero or an
    // overflowing sum can be passed freely. The f32 0.1 prints as the number it really holds, not
    // as the 0.1 that was written.
    EXPECT_EQ(UnrepresentableOperationMessage(0.1_f, "/", 0.0_f),
              "'0.10000000149011611938 / 0.0' cannot be represented as 'f32'");
    // Very small numbers switch to exponent form. The digits depend on the kind: the
    // abstract-float 1e-30 needs 1.0000000000000001e-30, while the f32 in the next check prints as
    // 1e-30.
    EXPECT_EQ(UnrepresentableOperationMessage(vesk::AFloat(1e-30), "/", vesk::AFloat(0.0)),
              "'1.0000000000000001e-30 / 0.0' cannot be represented as 'abstract-float'");
    EXPECT_EQ(UnrepresentableOperationMessage(f32(1e-30f), "^", -2.0_f),
              "'1e-30 ^ -2.0' cannot be represented as 'f32'");
    EXPECT_EQ(UnrepresentableOperationMessage(vesk::AInt(INT64_MAX), "+", 1_a),
              "'9223372036854775807 + 1' cannot be represented as 'abstract-int'");
    // Negative operands are written as they are, without parentheses, also on the right of the
    // operator.
    EXPECT_EQ(UnrepresentableOperationMessage(i32(INT32_MIN), "/", i32(-1)),
              "'-2147483648 / -1' cannot be represented as 'i32'");
    EXPECT_EQ(UnrepresentableOperationMessage(2147483648_u, "<<", 1_u),
              "'2147483648 << 1' cannot be represented as 'u32'");
    // Whole floating-point numbers keep a ".0", which sets them apart from integers in the
    // message. Near 60000 the f16 values are 32 apart and 60000 = 1875 * 32, so the operand is
    // exact.
    EXPECT_EQ(UnrepresentableOperationMessage(60000_h, "+", 10000_h),
              "'60000.0 + 10000.0' cannot be represented as 'f16'");
}

// The second argument is the name of the target type, given as text. The type of the first
// argument decides how the number is written, so 4294967295_u has no fraction and 1.0_f has one.
TEST_F(ConstEvalTest, ValueMessages) {
    EXPECT_EQ(UnrepresentableValueMessage(vesk::AFloat(1e20), "f32"),
              "value 100000000000000000000.0 cannot be represented as 'f32'");
    // An f32 conversion of 0.1 would in fact succeed with rounding; the function doesn't judge
    // this and just builds the text it is asked for.
    EXPECT_EQ(UnrepresentableValueMessage(vesk::AFloat(0.1), "f32"),
              "value 0.10000000000000000555 cannot be represented as 'f32'");
    EXPECT_EQ(UnrepresentableValueMessage(i32(-5), "u32"),
              "value -5 cannot be represented as 'u32'");
    EXPECT_EQ(UnrepresentableValueMessage(4294967295_u, "f16"),
              "value 4294967295 cannot be represented as 'f16'");
    EXPECT_EQ(UnrepresentableValueMessage(1.0_f, "f16"),
              "value 1.0 cannot be represented as 'f16'");
}

////////////////////////////////////////////////////////////////////////////////////////////////
// MakeZero
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalTest, MakeZeroOfArraysAndStructures) {
    ConstEval eval(&b, false);

    // An array's zero is one element zero and a count, not four separate elements.
    auto* arr = eval.MakeZero(Array(F32(), 4))->As<constant::Splat>();
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(arr->count, 4u);
    EXPECT_EQ(arr->element->Type(), F32());
    EXPECT_TRUE(arr->AllZero());

    // With no element count there is no zero to make. This is answered with null and not with a
    // diagnostic, as the count at the end of the test confirms. A structure inherits it from a
    // member, as the next check shows.
    EXPECT_EQ(eval.MakeZero(RuntimeArray(F32())), nullptr);
    EXPECT_EQ(eval.MakeZero(Struct({F32(), RuntimeArray(F32())})), nullptr);
    EXPECT_EQ(eval.MakeZero(nullptr), nullptr);

    // Members of one type share one zero, so a structure too can be a splat. Code that handles
    // structure values must not expect a Composite.
    auto* same = eval.MakeZero(Struct({F32(), F32()}))->As<constant::Splat>();
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->count, 2u);
    EXPECT_EQ(same->element->Type(), F32());

    // A second member type rules out a splat, which holds a single element, so this becomes a
    // Composite with one entry for each member.
    auto* mixed = eval.MakeZero(Struct({F32(), I32(), F32()}))->As<constant::Composite>();
    ASSERT_NE(mixed, nullptr);
    ASSERT_EQ(mixed->elements.Length(), 3u);
    EXPECT_EQ(mixed->elements[0]->Type(), F32());
    EXPECT_EQ(mixed->elements[1]->Type(), I32());
    EXPECT_EQ(mixed->elements[0], mixed->elements[2]);  // one zero per member type
    EXPECT_TRUE(mixed->AllZero());
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST_F(ConstEvalTest, MakeZeroOfVectorsAndMatrices) {
    ConstEval eval(&b, false);
    auto* vec = eval.MakeZero(Vec(F16(), 3))->As<constant::Splat>();
    ASSERT_NE(vec, nullptr);
    EXPECT_EQ(vec->count, 3u);
    auto* el = vec->element->As<constant::Scalar<f16>>();
    ASSERT_NE(el, nullptr);
    EXPECT_EQ(el->value.value, 0.0f);
    EXPECT_FALSE(std::signbit(el->value.value));

    // Nested splats: four columns, each a splat of two f32 zeros. The outer count is the number of
    // columns and the inner one the number of rows.
    auto* mat = eval.MakeZero(Mat(F32(), 4, 2))->As<constant::Splat>();
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->count, 4u);
    ASSERT_TRUE(mat->element->Is<constant::Splat>());
    EXPECT_EQ(mat->element->Type(), Vec(F32(), 2));
    EXPECT_EQ(mat->element->NumElements(), 2u);

    auto* bvec = eval.MakeZero(Vec(Bool(), 2));
    ASSERT_NE(bvec, nullptr);
    EXPECT_TRUE(bvec->AllZero());
}

TEST_F(ConstEvalTest, MakeZeroOfHugeAndDeepArraysStaysSmall) {
    ConstEval eval(&b, false);
    // 10^12 elements: made as two nested splats at once.
    auto* huge = eval.MakeZero(Array(Array(F32(), 1000000), 1000000))->As<constant::Splat>();
    ASSERT_NE(huge, nullptr);
    // The size of the value depends on the nesting depth and not on the element count. Listing
    // 10^12 elements would not fit in memory.
    EXPECT_EQ(huge->count, 1000000u);
    auto* inner = huge->element->As<constant::Splat>();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->count, 1000000u);

    // Deep nesting must not exhaust the stack.
    const type::Type* t = F32();
    // Alternates structures (even steps) and arrays (odd steps), so both kinds are nested. The
    // last step, 19999, is odd, so the outermost type is an array.
    for (uint32_t i = 0; i < 20000; i++) {
        if (i % 2) {
            // A distinct size per level keeps the type manager's hash buckets short.
            t = b.Types().Get<type::Array>(t, b.Types().Get<type::ConstantArrayCount>(2u), 4u,
                                           8u + i, 4u, 4u);
        } else {
            // Both members have the type of the level below. A zero made separately for each would
            // double at every such level, so the one for a type has to be reused for the result to
            // stay small.
            t = Struct({t, t});
        }
    }
    auto* deep = eval.MakeZero(t);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->Type(), t);
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Value conversion
////////////////////////////////////////////////////////////////////////////////////////////////

/// A scalar conversion case: the source value (kind and number), the target kind, the message
/// of an out-of-range value (empty when the conversion is silent), the value of the silent or
/// error-free conversion and the replacement value under runtime semantics.
struct ConversionCase {
    const char* name;
    // One enumeration serves both ends of a conversion; TypeOf maps a kind to its type and
    // SourceValue builds a value of the `from` kind.
    enum Kind { kAInt, kAFloat, kI32, kU32, kF32, kF16, kBool } from, to;
    // SourceValue reads this for the kAFloat, kF32 and kF16 sources; the other kinds ignore it.
    double value;  // for AInt sources, `int_value` is used
    // Read for the kAInt, kI32, kU32 and kBool sources. For kBool any number other than 0 means
    // true.
    int64_t int_value;
    // The first character is what both tests look at: an empty string selects the checks for a
    // silent conversion. It must not be null.
    const char* message;
    // Compared through AsDouble, so it has to be the double nearest to the result. A result of
    // INT64_MAX is therefore written as 0x1p63. The strict test doesn't read it when there is a
    // message.
    double expected;  // the result (under runtime semantics when there is a message)
};

// Adds to the fixture the step from a table entry to types and values. The two tests below run
// over the same cases, once for each mode, so a new entry is checked in both.
class ConstEvalConversionTest : public ConstEvalTest,
                                public testing::WithParamInterface<ConversionCase> {
  protected:
    // Has no default label, so that a compiler can warn about a kind that was added to the
    // enumeration and not here.
    const type::Type* TypeOf(ConversionCase::Kind k) {
        switch (k) {
            case ConversionCase::kAInt:
                return AInt();
            case ConversionCase::kAFloat:
                return AFloat();
            case ConversionCase::kI32:
                return I32();
            case ConversionCase::kU32:
                return U32();
            case ConversionCase::kF32:
                return F32();
            case ConversionCase::kF16:
                return F16();
            case ConversionCase::kBool:
                return Bool();
        }
        return nullptr;
    }
    // The source is built in its own kind first, so rounding to that kind happens before the
    // conversion under test. A kF16 source in particular is already quantized when ConvertValue
    // sees it.
    const constant::Value* SourceValue(const ConversionCase& c) {
        switch (c.from) {
            case ConversionCase::kAInt:
                return Val(vesk::AInt(c.int_value));
            case ConversionCase::kAFloat:
                return Val(vesk::AFloat(c.value));
            case ConversionCase::kI32:
                return Val(i32(static_cast<int32_t>(c.int_value)));
            case ConversionCase::kU32:
                return Val(u32(static_cast<uint32_t>(c.int_value)));
            case ConversionCase::kF32:
                return Val(f32(static_cast<float>(c.value)));
            case ConversionCase::kF16:
                return Val(f16(static_cast<float>(c.value)));
            case ConversionCase::kBool:
                return Val(c.int_value != 0);
        }
        return nullptr;
    }
};

TEST_P(ConstEvalConversionTest, Strict) {
    auto& c = GetParam();
    ConstEval eval(&b, false);
    auto r = eval.ConvertValue(TypeOf(c.to), SourceValue(c), kSource);
    // A case with a message must fail in this mode. There is no value to look at then, so the
    // branch returns early.
    if (c.message[0]) {
        EXPECT_FALSE(r);
        auto& d = OnlyDiagnostic();
        EXPECT_EQ(d.severity, diag::Severity::kError);
        EXPECT_EQ(d.message, c.message);
        EXPECT_EQ(d.source, kSource);
        return;
    }
    ASSERT_TRUE(r);
    ASSERT_NE(r.Get(), nullptr);
    EXPECT_EQ(r.Get()->Type(), TypeOf(c.to));
    const double got = AsDouble(r.Get());
    EXPECT_EQ(got, c.expected);
    // Catches a lost or invented negative zero, which the comparison above cannot see. The case
    // F32ToF16NegativeZero depends on it.
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected));
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST_P(ConstEvalConversionTest, RuntimeSemantics) {
    auto& c = GetParam();
    ConstEval eval(&b, true);
    auto r = eval.ConvertValue(TypeOf(c.to), SourceValue(c), kSource);
    // In this mode conversions succeed for all cases, with or without a message, so the value is
    // checked before the branch on the message.
    ASSERT_TRUE(r);
    ASSERT_NE(r.Get(), nullptr);
    EXPECT_EQ(r.Get()->Type(), TypeOf(c.to));
    EXPECT_EQ(AsDouble(r.Get()), c.expected);
    if (c.message[0]) {
        auto& d = OnlyDiagnostic();
        // The text is the same as in the strict test and only the severity changes, so one message
        // in the table serves both.
        EXPECT_EQ(d.severity, diag::Severity::kWarning);
        EXPECT_EQ(d.message, c.message);
    } else {
        EXPECT_EQ(b.Diagnostics().Count(), 0u);
    }
    EXPECT_EQ(b.Diagnostics().ErrorCount(), 0u);
}

using CC = ConversionCase;
// Held as a double, which represents the largest f32 exactly, so it can stand in the table as an
// expected value without rounding.
constexpr double kF32Max = std::numeric_limits<float>::max();
// An abstract source is judged before truncation: 2147483647.5 to i32 and -0.5 to u32 are
// reported, though truncating would bring both into range. A concrete float to an integer
// saturates silently, so f32 -1.5 gives 0u. Conversion to f16 drops excess digits toward zero:
// near 65503 the steps are 32 wide, so the result is 2046 * 32 = 65472 and not the nearer 65504.
// Conversion to f32 rounds 16777217 to 16777216. The names become test names, so they must be
// unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(
    Scalars,
    ConstEvalConversionTest,
    testing::Values(
        // Abstract sources out of range: an error, or the nearest bound.
        CC{"AIntToI32Above", CC::kAInt, CC::kI32, 0, 3000000000,
           "value 3000000000 cannot be represented as 'i32'", 2147483647},
        CC{"AIntToU32Below", CC::kAInt, CC::kU32, 0, -1, "value -1 cannot be represented as 'u32'",
           0},
        CC{"AIntToF16Above", CC::kAInt, CC::kF16, 0, 65505,
           "value 65505 cannot be represented as 'f16'", 65504},
        CC{"AFloatToF32Above", CC::kAFloat, CC::kF32, 1e39, 0,
           "value 999999999999999939709166371603178586112.0 cannot be represented as 'f32'",
           kF32Max},
        CC{"AFloatToF32Below", CC::kAFloat, CC::kF32, -1e39, 0,
           "value -999999999999999939709166371603178586112.0 cannot be represented as 'f32'",
           -kF32Max},
        CC{"AFloatToI32JustAbove", CC::kAFloat, CC::kI32, 2147483647.5, 0,
           "value 2147483647.5 cannot be represented as 'i32'", 2147483647},
        CC{"AFloatToU32Negative", CC::kAFloat, CC::kU32, -0.5, 0,
           "value -0.5 cannot be represented as 'u32'", 0},
        CC{"AFloatToAIntAbove", CC::kAFloat, CC::kAInt, 0x1p63, 0,
           "value 9223372036854775808.0 cannot be represented as 'abstract-int'", 0x1p63},
        // Concrete sources to a floating-point target out of range.
        CC{"F32ToF16Above", CC::kF32, CC::kF16, 65505.0, 0,
           "value 65505.0 cannot be represented as 'f16'", 65504},
        CC{"I32ToF16Below", CC::kI32, CC::kF16, 0, -70000,
           "value -70000 cannot be represented as 'f16'", -65504},
        CC{"U32ToF16Above", CC::kU32, CC::kF16, 0, 4294967295,
           "value 4294967295 cannot be represented as 'f16'", 65504},
        // Floating-point to integer saturates silently.
        CC{"F32ToI32Above", CC::kF32, CC::kI32, 3e9, 0, "", 2147483647},
        CC{"F32ToI32Below", CC::kF32, CC::kI32, -3e9, 0, "", -2147483648.0},
        CC{"F32ToU32Below", CC::kF32, CC::kU32, -1.5, 0, "", 0},
        CC{"F16ToU32Below", CC::kF16, CC::kU32, -1.5, 0, "", 0},
        CC{"F32ToAIntAbove", CC::kF32, CC::kAInt, 1e30, 0, "", 0x1p63},
        // In range.
        CC{"AFloatNegativeZeroToU32", CC::kAFloat, CC::kU32, -0.0, 0, "", 0},
        CC{"AFloatToI32Truncates", CC::kAFloat, CC::kI32, -2.75, 0, "", -2},
        CC{"AFloatToI32Lowest", CC::kAFloat, CC::kI32, -2147483648.0, 0, "", -2147483648.0},
        CC{"AFloatToF32Nearest", CC::kAFloat, CC::kF32, 0.1, 0, "", static_cast<float>(0.1)},
        CC{"AIntToF32", CC::kAInt, CC::kF32, 0, 16777217, "", 16777216},
        CC{"AIntToF16Quantized", CC::kAInt, CC::kF16, 0, 65503, "", 65472},
        CC{"F32ToF16Max", CC::kF32, CC::kF16, 65504.0, 0, "", 65504},
        CC{"F32ToF16NegativeZero", CC::kF32, CC::kF16, -0.0, 0, "", -0.0},
        CC{"F16ToF32", CC::kF16, CC::kF32, 1.5, 0, "", 1.5},
        CC{"U32ToI32KeepsBits", CC::kU32, CC::kI32, 0, 4294967295, "", -1},
        CC{"I32ToU32KeepsBits", CC::kI32, CC::kU32, 0, -1, "", 4294967295.0},
        CC{"I32ToAInt", CC::kI32, CC::kAInt, 0, -7, "", -7},
        CC{"U32ToAFloat", CC::kU32, CC::kAFloat, 0, 4294967295, "", 4294967295.0},
        // To and from bool: both zeros are false.
        CC{"NegativeZeroToBool", CC::kAFloat, CC::kBool, -0.0, 0, "", 0},
        CC{"ZeroToBool", CC::kF32, CC::kBool, 0.0, 0, "", 0},
        CC{"F32NegativeZeroToBool", CC::kF32, CC::kBool, -0.0, 0, "", 0},
        CC{"SmallToBool", CC::kF16, CC::kBool, 0.5, 0, "", 1},
        CC{"MinusOneIToBool", CC::kI32, CC::kBool, 0, -1, "", 1},
        CC{"ZeroUToBool", CC::kU32, CC::kBool, 0, 0, "", 0},
        CC{"TrueToF16", CC::kBool, CC::kF16, 0, 1, "", 1},
        CC{"FalseToI32", CC::kBool, CC::kI32, 0, 0, "", 0}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

TEST_F(ConstEvalTest, ConvertValueOfTheSameTypeIsTheValue) {
    ConstEval eval(&b, false);
    auto* v = Val(1.5_f);
    auto r = eval.ConvertValue(F32(), v, kSource);
    ASSERT_TRUE(r);
    // `v` came from Val and is unknown to the evaluator, so an equal pointer proves that the value
    // was passed through and not rebuilt.
    EXPECT_EQ(r.Get(), v);
}

TEST_F(ConstEvalTest, ConvertComposites) {
    ConstEval eval(&b, false);
    // vec2<f32>(1.5, -2.0) -> vec2<u32>: (1, 0)
    auto r =
        eval.ConvertValue(Vec(U32(), 2), Comp(Vec(F32(), 2), {Val(1.5_f), Val(-2.0_f)}), kSource);
    // The -2.0 doesn't fail even in strict mode, because f32 is a concrete kind and its conversion
    // to an integer saturates.
    ASSERT_TRUE(r);
    auto* c = r.Get()->As<constant::Composite>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Type(), Vec(U32(), 2));
    EXPECT_EQ(c->elements[0]->Type(), U32());
    EXPECT_EQ(AsInt(c->elements[0]), 1);
    EXPECT_EQ(AsInt(c->elements[1]), 0);

    // A vec3<i32> splat stays a splat.
    r = eval.ConvertValue(Vec(F32(), 3), Splat(Vec(I32(), 3), Val(1_i), 3), kSource);
    // The splat's single element is converted once and the count is carried over, so the cost
    // doesn't grow with the count.
    ASSERT_TRUE(r);
    auto* s = r.Get()->As<constant::Splat>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Type(), Vec(F32(), 3));
    EXPECT_EQ(s->count, 3u);
    EXPECT_EQ(s->element->Type(), F32());
    EXPECT_EQ(AsDouble(s->element), 1.0);

    // Equal converted elements collapse into a splat: (1.25, 1.75) -> (1, 1).
    r = eval.ConvertValue(Vec(I32(), 2), Comp(Vec(F32(), 2), {Val(1.25_f), Val(1.75_f)}), kSource);
    // The decision falls after conversion: the source elements 1.25 and 1.75 differ, but both
    // truncate to 1. Conversion can thus turn a Composite into a Splat, and callers must accept
    // either.
    ASSERT_TRUE(r);
    EXPECT_TRUE(r.Get()->Is<constant::Splat>());

    // A matrix and a structure, element by element.
    auto* m = Comp(Mat(AFloat(), 2, 2), {Comp(Vec(AFloat(), 2), {Val(0.5_a), Val(1.0_a)}),
                                         Splat(Vec(AFloat(), 2), Val(2.0_a), 2)});
    // The matrix has one Composite and one Splat column, so both forms are converted inside one
    // value. The target's column type is passed down, which gives each column the type vec2<f16>.
    r = eval.ConvertValue(Mat(F16(), 2, 2), m, kSource);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get()->Type(), Mat(F16(), 2, 2));
    EXPECT_EQ(r.Get()->Index(1)->Type(), Vec(F16(), 2));
    EXPECT_EQ(AsDouble(r.Get()->Index(0)->Index(0)), 0.5);

    auto* str = Struct({F32(), I32()});
    // Source and target are unrelated structures with different names. Members are paired by
    // position, and each is converted to the type of the target member at that place.
    r = eval.ConvertValue(str, Comp(Struct({AFloat(), AInt()}), {Val(0.5_a), Val(7_a)}), kSource);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get()->Type(), str);
    EXPECT_EQ(r.Get()->Index(0)->Type(), F32());
    EXPECT_EQ(r.Get()->Index(1)->Type(), I32());
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST_F(ConstEvalTest, ConvertDeeplyNestedValue) {
    // Deep nesting must not exhaust the stack. Every level holds the two values of the level
    // below in both orders, so that each is converted once and no level collapses to a splat.
    const type::Type* from = AInt();
    // The source and target types grow side by side, so at each level they have the same shape and
    // differ only in the scalar at the bottom and in layout.
    const type::Type* to = I32();
    const constant::Value* x = Val(5_a);
    const constant::Value* y = Val(6_a);
    for (uint32_t i = 0; i < 20000; i++) {
        auto* count = b.Types().Get<type::ConstantArrayCount>(2u);
        // The size differs at each level, as in MakeZeroOfHugeAndDeepArraysStaysSmall, to keep
        // hash buckets short.
        from = b.Types().Get<type::Array>(from, count, 8u, 8u + i, 8u, 8u);
        to = b.Types().Get<type::Array>(to, count, 4u, 4u + i, 4u, 4u);
        // The old x has to survive until y is built from it, hence the temporary. After the first
        // step x is (5, 6) and y is (6, 5); after the second, x is ((5, 6), (6, 5)). With two
        // values on each level, 20000 levels take 40000 composites, while a plain walk over all
        // paths would double its work at each level.
        auto* next_x = Comp(from, {x, y});
        y = Comp(from, {y, x});
        x = next_x;
    }
    ConstEval eval(&b, false);
    auto r = eval.ConvertValue(to, x, kSource);
    ASSERT_TRUE(r);
    const constant::Value* v = r.Get();
    // Follows element 0, which at each level is the x of the level below, and so ends at the 5.
    // The loop strips one level off the target type at each step, so a wrong type anywhere on the
    // path is found.
    for (uint32_t i = 0; i < 20000; i++) {
        ASSERT_EQ(v->Type(), to);
        to = type::Type::ElementOf(to);
        v = v->Index(0);
    }
    EXPECT_EQ(v->Type(), I32());
    EXPECT_EQ(AsInt(v), 5);
}

TEST_F(ConstEvalTest, ConvertCompositeStopsAtTheFirstElementThatDoesNotFit) {
    ConstEval eval(&b, false);
    // Two elements are out of range, so a conversion that went on after the first failure would
    // leave two errors and fail the count in OnlyDiagnostic.
    auto* v = Comp(Vec(AInt(), 3), {Val(1_a), Val(3000000000_a), Val(4000000000_a)});
    EXPECT_FALSE(eval.ConvertValue(Vec(I32(), 3), v, kSource));
    auto& d = OnlyDiagnostic();
    EXPECT_EQ(d.message, "value 3000000000 cannot be represented as 'i32'");
    EXPECT_EQ(d.source, kSource);
}

TEST_F(ConstEvalTest, ConvertCompositeUnderRuntimeSemanticsClampsEveryElement) {
    ConstEval eval(&b, true);
    // One element fits, one is too high and one too low. The two bad ones go to opposite bounds,
    // and each adds its own warning, unlike in strict mode where the first one ends the
    // conversion.
    auto* v = Comp(Vec(AInt(), 3), {Val(1_a), Val(3000000000_a), Val(-4000000000_a)});
    auto r = eval.ConvertValue(Vec(I32(), 3), v, kSource);
    ASSERT_TRUE(r);
    EXPECT_EQ(AsInt(r.Get()->Index(0)), 1);
    EXPECT_EQ(AsInt(r.Get()->Index(1)), 2147483647);
    EXPECT_EQ(AsInt(r.Get()->Index(2)), -2147483648);
    EXPECT_EQ(b.Diagnostics().Count(), 2u);
    EXPECT_EQ(b.Diagnostics().ErrorCount(), 0u);
}

// Conversion takes its argument in a list, as the evaluator's other entry points of this shape do,
// and follows the same rules as ConvertValue for mode, message and source.
TEST_F(ConstEvalTest, ConversionEntry) {
    ConstEval eval(&b, false);
    utils::Vector<const constant::Value*, 1> args{Val(65505.0_f)};
    EXPECT_FALSE(eval.Conversion(F16(), args, kSource));
    auto& d = OnlyDiagnostic();
    EXPECT_EQ(d.severity, diag::Severity::kError);
    EXPECT_EQ(d.message, "value 65505.0 cannot be represented as 'f16'");
    EXPECT_EQ(d.source, kSource);

    // A second evaluator on the same builder. Its warning joins the first error in one list, so
    // OnlyDiagnostic can no longer be used after this point.
    ConstEval runtime(&b, true);
    auto r = runtime.Conversion(F16(), args, kSource);
    ASSERT_TRUE(r);
    EXPECT_EQ(AsDouble(r.Get()), 65504.0);

    // A null argument gives no value; an argument of the target type is returned.
    utils::Vector<const constant::Value*, 1> null_arg{nullptr};
    r = eval.Conversion(F16(), null_arg, kSource);
    // Success with a null value means "not a constant" and must be told apart from failure, so
    // both the result and its content are checked.
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get(), nullptr);
    r = eval.Conversion(F32(), args, kSource);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get(), args[0]);
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Conversion bounds: every value on and next to each bound, against exact reference
// comparisons done in long double (which holds every value of these kinds exactly here).
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalTest, ConversionBoundsProperty) {
    // Without 64 digits, INT64_MAX would round to 2^63 and the expected values below would be
    // wrong. On a platform where long double is no wider than double the build stops here.
    static_assert(std::numeric_limits<long double>::digits >= 64,
                  "the reference comparisons need an exact 64-bit integer range");
    // The limits of the target kinds and numbers close to them, such as 65505 just above the
    // largest f16. Their negations are added in the loop, so not all have to be listed with both
    // signs.
    const double bounds[] = {0.0,          -0x1p63,      0x1p63,       -2147483648.0,
                             2147483647.0, 2147483648.0, 4294967295.0, 4294967296.0,
                             65504.0,      -65504.0,     65505.0,      1.0};
    std::vector<double> doubles;
    std::vector<float> floats;
    for (double bound : bounds) {
        // Each bound gives four values, and each of those is joined by its two neighbours. For
        // 2147483647 this yields 2147483647.5 as a double, which is out of i32 range only by its
        // fraction. As a float the same number rounds to 2147483648.
        for (double v : {bound, bound + 0.5, bound - 0.5, -bound}) {
            doubles.push_back(v);
            doubles.push_back(std::nextafter(v, INFINITY));
            doubles.push_back(std::nextafter(v, -INFINITY));
            const float f = static_cast<float>(v);
            floats.push_back(f);
            floats.push_back(std::nextafterf(f, INFINITY));
            floats.push_back(std::nextafterf(f, -INFINITY));
        }
    }
    doubles.push_back(-0.0);
    floats.push_back(-0.0f);

    // The range a target accepts, given as plain numbers and not taken from the code under test,
    // so that the reference stays independent of it.
    struct Target {
        const type::Type* type;
        long double lowest;
        long double highest;
        bool highest_excluded;
        bool is_float;
    };
    // For abstract-int the upper bound is 2^63 and excluded, because INT64_MAX itself is not a
    // double: the nearest double is already one too high. The other bounds are exact and included.
    const Target targets[] = {
        {AInt(), -0x1p63L, 0x1p63L, true, false},
        {I32(), -2147483648.0L, 2147483647.0L, false, false},
        {U32(), 0.0L, 4294967295.0L, false, false},
        {F16(), -65504.0L, 65504.0L, false, true},
    };

    // Runs one source value against each target in both modes. `v` must be the same number as
    // `value`, and `abstract` says whether `value` is an abstract-float or an f32.
    auto check = [&](const constant::Value* value, long double v, bool abstract) {
        for (auto& t : targets) {
            for (bool runtime : {false, true}) {
                ConstEval eval(&b, runtime);
                SCOPED_TRACE(testing::Message() << "value " << static_cast<double>(v) << " to "
                                                << t.type->FriendlyName() << " runtime " << runtime
                                                << " abstract " << abstract);
                const bool above = t.highest_excluded ? v >= t.highest : v > t.highest;
                // A plain comparison treats -0.0 as equal to 0, so negative zero is in range for
                // u32, while -0.5 is below it.
                const bool below = v < t.lowest;
                // The one case that stays silent although out of range is a concrete source going
                // to an integer, which saturates.
                const bool reported = (above || below) && (abstract || t.is_float);
                // The builder collects diagnostics from all earlier values, so only the difference
                // says what this conversion added.
                const size_t before = b.Diagnostics().Count();
                auto r = eval.ConvertValue(t.type, value, kSource);
                EXPECT_EQ(b.Diagnostics().Count() - before, reported ? 1u : 0u);
                if (reported && !runtime) {
                    EXPECT_FALSE(r);
                    // A reported value in strict mode has no result to compare.
                    continue;
                }
                ASSERT_TRUE(r);
                ASSERT_NE(r.Get(), nullptr);
                ASSERT_EQ(r.Get()->Type(), t.type);
                if (t.is_float) {
                    // Out of range clamps to the largest f16 with its sign; in range the number is
                    // narrowed to float and then quantized, so 65503.5 comes out as 65472.
                    const float expected =
                        above   ? 65504.0f
                        : below ? -65504.0f
                                : f16::Quantize(static_cast<float>(static_cast<double>(v)));
                    const double got = AsDouble(r.Get());
                    EXPECT_EQ(got, expected);
                    EXPECT_EQ(std::signbit(got), std::signbit(expected));
                } else {
                    // Above an excluded bound the result is the integer just below it, 2^63 - 1.
                    // In range the fraction is cut off toward zero, so -0.5 gives 0 as an i32.
                    const long double expected =
                        above   ? (t.highest_excluded ? t.highest - 1 : t.highest)
                        : below ? t.lowest
                                : std::trunc(v);
                    EXPECT_EQ(static_cast<long double>(AsInt(r.Get())), expected);
                }
            }
        }
    };
    for (double d : doubles) {
        check(Val(vesk::AFloat(d)), d, true);
    }
    for (float f : floats) {
        check(Val(f32(f)), f, false);
    }
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Internal errors: reported once, then the evaluation fails
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalTest, InternalErrorsFail) {
    ConstEval eval(&b, false);
    // A vector type where a scalar type is required breaks a precondition, so it is reported as an
    // internal error and not as an error in the user's program.
    EXPECT_FALSE(eval.MakeScalar(kSource, Vec(F32(), 2), 1.0_f));
    ASSERT_EQ(ice_messages.size(), 1u);
    // The text quotes the asserted condition literally, so rewording the assertion or renaming `t`
    // changes the expected message.
    EXPECT_EQ(ice_messages[0], "VESK_ASSERT(Resolver, t->is_scalar())");

    // Cleared between steps so that each step can expect a single report. The builder's
    // diagnostics are left alone and counted together at the end.
    ice_messages.clear();
    auto* two = Comp(Vec(F32(), 2), {Val(1.0_f), Val(2.0_f)});
    // Two source elements for three members: pairing by position would run past the end of the
    // source.
    EXPECT_FALSE(eval.ConvertValue(Struct({F32(), F32(), F32()}), two, kSource));
    ASSERT_EQ(ice_messages.size(), 1u);
    EXPECT_EQ(ice_messages[0], "const-eval conversion of structure has mismatched element counts");

    ice_messages.clear();
    auto* splat = Splat(Vec(F32(), 2), Val(1.0_f), 2);
    // A splat has one element to convert, and here the members ask for both an f32 and an i32, so
    // there is no single converted element to repeat. The counts agree, which makes this a
    // different check from the one above.
    EXPECT_FALSE(eval.ConvertValue(Struct({F32(), I32()}), splat, kSource));
    ASSERT_EQ(ice_messages.size(), 1u);
    EXPECT_EQ(ice_messages[0], "inconsistent target struct member types for SplatConvert");

    // Further contract violations: a value of another kind than its type, shapes that differ.
    ice_messages.clear();
    // The C++ kind of the value and the semantic type disagree. The next two calls pair a scalar
    // with a vector type and a vector with a scalar type.
    EXPECT_FALSE(eval.MakeScalar(kSource, I32(), 1.0_f));
    EXPECT_FALSE(eval.ConvertValue(Vec(F32(), 2), Val(1_i), kSource));
    EXPECT_FALSE(eval.ConvertValue(F32(), two, kSource));
    EXPECT_EQ(ice_messages.size(), 3u);

    size_t ices = 0;
    for (auto& d : b.Diagnostics()) {
        // The comparison adds 0 or 1. The total expected is one for each of the first three steps
        // and three for the last group.
        ices += d.severity == diag::Severity::kInternalCompilerError;
        EXPECT_EQ(d.system, diag::System::Resolver);
    }
    EXPECT_EQ(ices, 6u);
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Literals
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalTest, Literals) {
    ConstEval eval(&b, false);
    using IntSuffix = ast::IntLiteralExpression::Suffix;
    using FloatSuffix = ast::FloatLiteralExpression::Suffix;

    auto r = eval.EvalLiteral(F16(),
                              b.create<ast::FloatLiteralExpression>(kSource, 0.1, FloatSuffix::kH));
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get()->Type(), F16());
    // The literal holds the double 0.1 and is quantized for the type. Between 1/16 and 1/8 the f16
    // values are 1/16384 apart; 0.1 * 16384 = 1638.4, and 1638 / 16384 = 0.0999755859375.
    EXPECT_EQ(AsDouble(r.Get()), 0.0999755859375);

    r = eval.EvalLiteral(F32(),
                         b.create<ast::FloatLiteralExpression>(kSource, 0.1, FloatSuffix::kF));
    ASSERT_TRUE(r);
    // The expected value is the f32 nearest to 0.1 widened again, which is not the double 0.1 that
    // the unsuffixed literal below keeps.
    EXPECT_EQ(AsDouble(r.Get()), static_cast<double>(0.1f));

    r = eval.EvalLiteral(AFloat(),
                         b.create<ast::FloatLiteralExpression>(kSource, 0.1, FloatSuffix::kNone));
    ASSERT_TRUE(r);
    EXPECT_EQ(AsDouble(r.Get()), 0.1);

    r = eval.EvalLiteral(I32(),
                         b.create<ast::IntLiteralExpression>(kSource, 4294967295, IntSuffix::kI));
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get()->Type(), I32());
    EXPECT_EQ(AsInt(r.Get()), -1);  // the low 32 bits

    r = eval.EvalLiteral(U32(), b.create<ast::IntLiteralExpression>(kSource, 1, IntSuffix::kU));
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get()->Type(), U32());
    EXPECT_EQ(AsInt(r.Get()), 1);

    r = eval.EvalLiteral(AInt(),
                         b.create<ast::IntLiteralExpression>(kSource, INT64_MIN, IntSuffix::kNone));
    ASSERT_TRUE(r);
    // An unsuffixed integer keeps its full 64 bits, so the lowest value comes through unchanged.
    EXPECT_EQ(AsInt(r.Get()), INT64_MIN);

    r = eval.EvalLiteral(Bool(), b.create<ast::BoolLiteralExpression>(kSource, true));
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get()->Type(), Bool());
    EXPECT_EQ(AsInt(r.Get()), 1);
    EXPECT_EQ(b.Diagnostics().Count(), 0u);

    // A value that overflows the float kind fails in MakeScalar.
    EXPECT_FALSE(eval.EvalLiteral(
        F32(), b.create<ast::FloatLiteralExpression>(kSource, 1e39, FloatSuffix::kF)));
    // 1e39 is above the largest f32, about 3.4e38, and becomes infinity before the check, so the
    // message says inf. ConvertValue, given an abstract-float, prints the original number instead.
    EXPECT_EQ(OnlyDiagnostic().message, "value inf cannot be represented as 'f32'");
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Construction
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalTest, VectorAndMatrixConstructors) {
    ConstEval eval(&b, false);
    using Args = utils::Vector<const constant::Value*, 8>;

    auto r =
        eval.VectorFromElements(Vec(F32(), 3), Args{Val(2.0_f), Val(2.0_f), Val(2.0_f)}, kSource);
    // The three arguments are separate objects from Val, so the splat shows that elements are
    // compared by value and not by pointer.
    ASSERT_TRUE(r);
    auto* s = r.Get()->As<constant::Splat>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 3u);

    r = eval.VectorSplat(Vec(F32(), 4), Args{Val(2.0_f)}, kSource);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r.Get()->Is<constant::Splat>());
    // The count comes from the vector type, as there is a single argument.
    EXPECT_EQ(r.Get()->NumElements(), 4u);

    auto* v2 = Comp(Vec(I32(), 2), {Val(1_i), Val(2_i)});
    auto* v3 = Comp(Vec(I32(), 3), {Val(2_i), Val(3_i), Val(4_i)});
    // The vector stands first in one list and last in the other, so flattening has to keep the
    // order of the arguments as well as that of the elements within them. Both must read 1, 2, 3,
    // 4.
    for (auto args : {Args{v2, Val(3_i), Val(4_i)}, Args{Val(1_i), v3}}) {
        r = eval.VectorFromFlattened(Vec(I32(), 4), args, kSource);
        ASSERT_TRUE(r);
        ASSERT_TRUE(r.Get()->Is<constant::Composite>());
        EXPECT_EQ(r.Get()->Type(), Vec(I32(), 4));
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(AsInt(r.Get()->Index(i)), i + 1);
        }
    }
    // One unknown argument makes the whole vector unknown: a null value and no failure.
    r = eval.VectorFromFlattened(Vec(I32(), 4), Args{v2, nullptr, Val(4_i)}, kSource);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get(), nullptr);

    r = eval.MatrixFromScalars(
        Mat(F32(), 2, 3),
        Args{Val(1.0_f), Val(2.0_f), Val(3.0_f), Val(4.0_f), Val(5.0_f), Val(6.0_f)}, kSource);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get()->Type(), Mat(F32(), 2, 3));
    // The scalars fill the matrix column by column. With three rows, column 1 row 0 is argument 3,
    // with the value 1 * 3 + 0 + 1 = 4.
    for (int c = 0; c < 2; c++) {
        auto* col = r.Get()->Index(c);
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(col->Type(), Vec(F32(), 3));
        for (int row = 0; row < 3; row++) {
            EXPECT_EQ(AsDouble(col->Index(row)), c * 3 + row + 1);
        }
    }

    auto* col = Comp(Vec(F32(), 2), {Val(1.0_f), Val(2.0_f)});
    r = eval.MatrixFromColumns(Mat(F32(), 2, 2), Args{col, col}, kSource);
    ASSERT_TRUE(r);
    // Equal columns collapse just as equal scalars do, so a matrix value can be a splat of a
    // composite.
    ASSERT_TRUE(r.Get()->Is<constant::Splat>());

    r = eval.ZeroValue(Mat(F32(), 2, 2), Args{}, kSource);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r.Get()->AllZero());

    r = eval.Identity(Vec(F32(), 2), Args{col}, kSource);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get(), col);
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST_F(ConstEvalTest, CompositeConstruct) {
    ConstEval eval(&b, false);
    using Args = utils::Vector<const constant::Value*, 4>;
    auto* x = Val(7_i);

    // One element counts as all equal: a splat of x, not x itself.
    auto r = eval.CompositeConstruct(Array(I32(), 1), Args{x});
    // The argument is an i32 and the target an array, so the rule further down that hands back a
    // value of the target's own type doesn't apply.
    ASSERT_TRUE(r);
    auto* s = r.Get()->As<constant::Splat>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->element, x);
    EXPECT_EQ(s->count, 1u);

    // No arguments means the zero value. Its count has to come from the type, since there are no
    // elements to count.
    r = eval.CompositeConstruct(Array(I32(), 3), Args{});
    ASSERT_TRUE(r);
    ASSERT_TRUE(r.Get()->Is<constant::Splat>());
    EXPECT_EQ(r.Get()->NumElements(), 3u);
    EXPECT_TRUE(r.Get()->AllZero());

    auto* str = Struct({I32(), F32()});
    auto* value = Comp(str, {x, Val(1.0_f)});
    // A single argument that already has the target type is the result itself, not the first
    // member of a new structure. The pointer comparison shows that no copy is made.
    r = eval.CompositeConstruct(str, Args{value});
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get(), value);

    r = eval.CompositeConstruct(str, Args{x, Val(1.0_f)});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r.Get()->Is<constant::Composite>());

    r = eval.CompositeConstruct(str, Args{x, nullptr});
    ASSERT_TRUE(r);
    // As with the vector constructors, an unknown element gives an unknown result and adds no
    // diagnostic.
    EXPECT_EQ(r.Get(), nullptr);

    // The resolver calls before its count checks: array<i32, 3>(1, 2) is built from the
    // arguments alone.
    r = eval.CompositeConstruct(Array(I32(), 3), Args{Val(1_i), Val(2_i)});
    ASSERT_TRUE(r);
    // The count follows the two arguments, so the value is shorter than its type says. Code that
    // reads it must go by NumElements until the resolver has checked the count.
    EXPECT_EQ(r.Get()->NumElements(), 2u);
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST_F(ConstEvalTest, CompositesOfTheSameTypeAndElementsAreOneValue) {
    // A value is found again while the table still holds it. A value made in between may take
    // its slot, depending on where the values were allocated, so sharing is asserted only where
    // nothing else was made in between.
    ConstEval eval(&b, false);
    using Args = utils::Vector<const constant::Value*, 4>;
    // Each scalar is asked for twice in a row, so that the repeat finds the first before another
    // scalar can take its slot.
    auto* one = eval.MakeScalar(kSource, F32(), f32(1.0f)).Get();
    auto* one_again = eval.MakeScalar(kSource, F32(), f32(1.0f)).Get();
    auto* two = eval.MakeScalar(kSource, F32(), f32(2.0f)).Get();
    auto* two_again = eval.MakeScalar(kSource, F32(), f32(2.0f)).Get();
    EXPECT_EQ(one_again, one);
    EXPECT_EQ(two_again, two);
    // The elements alternate so that the result is a Composite: equal ones would make a splat.
    auto* v = eval.VectorFromElements(Vec(F32(), 4), Args{one, two, one, two}, kSource).Get();
    ASSERT_NE(v, nullptr);
    // The same constructor again, with its literals made again, finds the same value.
    auto again =
        eval.VectorFromElements(Vec(F32(), 4), Args{one_again, two_again, one, two}, kSource);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.Get(), v);
    // Swizzles of one constant: (1, 2) twice in a row is one value; (2, 1) made after it may
    // take its slot, so the next (1, 2) is only equal to the first.
    auto* vec = Expr(Vec(F32(), 4), v);
    // The vector is (1, 2, 1, 2), so indices 0, 1 and 2, 3 select equal elements from different
    // places. The result is shared because of its type and elements, not because of the indices.
    auto xy = eval.Swizzle(Vec(F32(), 2), vec, utils::Vector<uint32_t, 4>{0u, 1u});
    auto zw = eval.Swizzle(Vec(F32(), 2), vec, utils::Vector<uint32_t, 4>{2u, 3u});
    auto yx = eval.Swizzle(Vec(F32(), 2), vec, utils::Vector<uint32_t, 4>{1u, 0u});
    auto xy_after = eval.Swizzle(Vec(F32(), 2), vec, utils::Vector<uint32_t, 4>{0u, 1u});
    ASSERT_TRUE(xy && yx && zw && xy_after);
    EXPECT_EQ(xy.Get(), zw.Get());  // (1, 2) both
    EXPECT_NE(xy.Get(), yx.Get());
    EXPECT_EQ(xy.Get()->Index(0), one);
    EXPECT_EQ(yx.Get()->Index(0), two);
    EXPECT_EQ(xy_after.Get()->Type(), Vec(F32(), 2));
    // Equality of contents is the guarantee that holds whether or not the slot was taken over.
    EXPECT_TRUE(xy_after.Get()->Equal(xy.Get()));
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST_F(ConstEvalTest, CompositesOfOtherTypesOrElementsAreNotShared) {
    // Each pair is made one after the other, so that a table keyed on less than the type and
    // every element in order would hand the first value out for the second.
    ConstEval eval(&b, false);
    using Args = utils::Vector<const constant::Value*, 4>;
    auto* zero = eval.MakeScalar(kSource, F32(), f32(0.0f)).Get();
    auto* neg_zero = eval.MakeScalar(kSource, F32(), f32(-0.0f)).Get();
    auto* one = eval.MakeScalar(kSource, F32(), f32(1.0f)).Get();
    auto* two = eval.MakeScalar(kSource, F32(), f32(2.0f)).Get();
    // One request to CompositeConstruct. The cases are run in pairs, the second right after the
    // first.
    struct Case {
        const type::Type* type;
        Args elements;
    };
    // Each pair differs in one respect: element order, type, the sign of a zero, the number of
    // elements, or the last element alone. In the fourth pair (1, 2) is a prefix of (1, 2, 1), so
    // the length must count too. The last pair repeats the order check with whole columns as
    // elements.
    const std::vector<std::pair<Case, Case>> cases = {
        {{Vec(F32(), 2), {one, two}}, {Vec(F32(), 2), {two, one}}},
        {{Vec(F32(), 2), {one, two}}, {Array(F32(), 2), {one, two}}},
        {{Vec(F32(), 2), {zero, one}}, {Vec(F32(), 2), {neg_zero, one}}},
        {{Array(F32(), 3), {one, two}}, {Array(F32(), 3), {one, two, one}}},
        {{Vec(F32(), 3), {one, one, one}}, {Vec(F32(), 3), {one, one, two}}},
        {{Mat(F32(), 2, 2), {Comp(Vec(F32(), 2), {one, two}), Comp(Vec(F32(), 2), {two, one})}},
         {Mat(F32(), 2, 2), {Comp(Vec(F32(), 2), {two, one}), Comp(Vec(F32(), 2), {one, two})}}},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        const constant::Value* made[2] = {};
        const Case* both[2] = {&cases[i].first, &cases[i].second};
        for (size_t k = 0; k < 2; k++) {
            // Both requests go to one evaluator, with nothing else made through it in between, so
            // the first value is the most likely one to be handed out by mistake.
            auto r = eval.CompositeConstruct(both[k]->type, both[k]->elements);
            ASSERT_TRUE(r);
            made[k] = r.Get();
            ASSERT_NE(made[k], nullptr);
            EXPECT_EQ(made[k]->Type(), both[k]->type);
            // Checked against the elements passed and not against the type, because the fourth
            // pair has a first value with fewer elements than its array.
            ASSERT_EQ(made[k]->NumElements(), both[k]->elements.Length());
            for (size_t e = 0; e < both[k]->elements.Length(); e++) {
                EXPECT_TRUE(made[k]->Index(e)->Equal(both[k]->elements[e])) << e;
                // The sign is compared on its own, so that 0.0 handed out for -0.0 is noticed in
                // the third pair. Matrix columns aren't scalars and skip this.
                if (auto* s = both[k]->elements[e]->As<constant::Scalar<f32>>()) {
                    EXPECT_EQ(std::signbit(made[k]->Index(e)->ValueAs<f32>().value),
                              std::signbit(s->value.value))
                        << e;
                }
            }
        }
        EXPECT_NE(made[0], made[1]);
    }
    // Where each pair lands in the table depends on addresses. Many more values than the table
    // has slots, made one after the other, put some two of them in one slot whatever the
    // addresses: the later must not be handed the earlier. Here all have the same elements and
    // differ in their type alone, then all have the same type and differ in their first element,
    // then in their last.
    constexpr size_t kMany = 300;
    std::vector<const type::Type*> types = {Vec(F32(), 2), Array(F32(), 2)};
    // Each structure gets a new name, so this fills the list up to 300 distinct types, all of
    // which can be built from the same two f32 elements.
    while (types.size() < kMany) {
        types.push_back(Struct({F32(), F32()}));
    }
    for (const type::Type* type : types) {
        auto r = eval.CompositeConstruct(type, Args{one, two});
        ASSERT_TRUE(r);
        ASSERT_NE(r.Get(), nullptr);
        ASSERT_EQ(r.Get()->Type(), type) << type->FriendlyName();
    }
    // With `at` 0 the first element varies and with 1 the last; the other one stays `two`.
    for (size_t at = 0; at < 2; at++) {
        for (size_t i = 0; i < kMany; i++) {
            // The added 3 keeps x between 3 and 302. It is never equal to `two`, so no pair
            // collapses into a splat.
            auto* x = eval.MakeScalar(kSource, F32(), f32(static_cast<float>(i) + 3.0f)).Get();
            const Args elements = at == 0 ? Args{x, two} : Args{two, x};
            auto r = eval.CompositeConstruct(Vec(F32(), 2), elements);
            ASSERT_TRUE(r);
            ASSERT_NE(r.Get(), nullptr);
            // Pointers can be compared here, because a composite is expected to hold the very
            // elements it was built from.
            ASSERT_EQ(r.Get()->Index(at), x) << i;
            ASSERT_EQ(r.Get()->Index(1 - at), two) << i;
        }
    }
    // A null element gives no value, also after the same elements made a value.
    EXPECT_EQ(eval.CompositeConstruct(Vec(F32(), 2), Args{one, nullptr}).Get(), nullptr);
    // Equal elements make a splat, found again as such.
    auto splat = eval.VectorFromElements(Vec(F32(), 3), Args{two, two, two}, kSource);
    // The null request just before must neither fail the evaluator nor disturb what follows.
    ASSERT_TRUE(splat);
    EXPECT_TRUE(splat.Get()->Is<constant::Splat>());
    // Nothing was made in between, so the pointer must be the same. The sharing covers splats as
    // well as composites.
    EXPECT_EQ(eval.VectorFromElements(Vec(F32(), 3), Args{two, two, two}, kSource).Get(),
              splat.Get());
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST_F(ConstEvalTest, ManyCompositesEachReadBackTheirOwnElements) {
    ConstEval eval(&b, false);
    using Args = utils::Vector<const constant::Value*, 4>;
    constexpr int kCount = 500;
    // The second round repeats all 500 pairs after the others have been through the table. A stale
    // entry would show as a wrong element.
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < kCount; i++) {
            auto* x = eval.MakeScalar(kSource, I32(), i32(i)).Get();
            // One more than x, so the two elements differ and each vector is a Composite.
            // Neighbouring vectors also share a number, as (1, 2) and (2, 3) do, in different
            // positions.
            auto* y = eval.MakeScalar(kSource, I32(), i32(i + 1)).Get();
            auto* v = eval.VectorFromElements(Vec(I32(), 2), Args{x, y}, kSource).Get();
            ASSERT_NE(v, nullptr);
            ASSERT_EQ(v->Type(), Vec(I32(), 2));
            // Checks contents alone, since a vector may be made anew when its slot was taken over.
            ASSERT_EQ(AsInt(v->Index(0)), i);
            ASSERT_EQ(AsInt(v->Index(1)), i + 1);
        }
    }
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Access
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalTest, IndexAccessOutOfBounds) {
    ConstEval eval(&b, false);
    auto* arr_ty = Array(F32(), 4);
    // Has a type and no value. The bounds check must work from the type alone, because the index
    // can be wrong even when the object isn't constant.
    auto* variable = Expr(arr_ty, nullptr);

    EXPECT_FALSE(eval.IndexAccess(F32(), variable, Expr(I32(), Val(4_i), kSource)));
    auto& d = OnlyDiagnostic();
    EXPECT_EQ(d.severity, diag::Severity::kError);
    EXPECT_EQ(d.system, diag::System::Resolver);
    EXPECT_EQ(d.message, "index 4 out of bounds [0..3]");
    // The source is that of the index expression; the object was made with a default one.
    EXPECT_EQ(d.source, kSource);

    ProgramBuilder& pb = b;
    // From here on there is more than one diagnostic, so the newest is read with back() instead of
    // OnlyDiagnostic.
    auto messages = [&pb] {
        std::vector<std::string> out;
        for (auto& diag : pb.Diagnostics()) {
            out.push_back(diag.message);
        }
        return out;
    };
    EXPECT_FALSE(eval.IndexAccess(F32(), variable, Expr(I32(), Val(i32(-1)), kSource)));
    // The index is printed as a signed number. Read as a u32 it would have shown 4294967295.
    EXPECT_EQ(messages().back(), "index -1 out of bounds [0..3]");

    // The bound of an object behind a reference.
    auto* ref = b.Types().Get<type::Reference>(arr_ty, builtin::AddressSpace::kFunction,
                                               builtin::Access::kReadWrite);
    // The bound comes from the array behind the reference. The index is a u32 this time, so both
    // index types are covered.
    EXPECT_FALSE(eval.IndexAccess(F32(), Expr(ref, nullptr), Expr(U32(), Val(4_u), kSource)));
    EXPECT_EQ(messages().back(), "index 4 out of bounds [0..3]");

    // No upper bound is known for a runtime-sized array.
    auto* runtime = Expr(RuntimeArray(F32()), nullptr);
    EXPECT_FALSE(eval.IndexAccess(F32(), runtime, Expr(I32(), Val(i32(-1)), kSource)));
    // A negative index is wrong for any length, so it is still an error here. The message leaves
    // out the range, since there is no upper end to print.
    EXPECT_EQ(messages().back(), "index -1 out of bounds");
    // Taken just before the call so that the check below shows that index 100 adds nothing.
    const size_t count = b.Diagnostics().Count();
    auto r = eval.IndexAccess(F32(), runtime, Expr(I32(), Val(100_i), kSource));
    ASSERT_TRUE(r);
    // The index passed, but the object has no value, so there is nothing to read: success with
    // null.
    EXPECT_EQ(r.Get(), nullptr);
    EXPECT_EQ(b.Diagnostics().Count(), count);
}

TEST_F(ConstEvalTest, IndexAccessValues) {
    auto* arr_ty = Array(F32(), 4);
    auto* arr = Expr(arr_ty, Comp(arr_ty, {Val(1.0_f), Val(2.0_f), Val(3.0_f), Val(4.0_f)}));
    {
        // Runtime semantics, in a scope of its own so that the strict evaluator below can have the
        // same name. Its warning stays in the builder, which is why a later count starts from 1.
        ConstEval eval(&b, true);
        auto r = eval.IndexAccess(F32(), arr, Expr(I32(), Val(4_i), kSource));
        ASSERT_TRUE(r);
        ASSERT_NE(r.Get(), nullptr);
        EXPECT_EQ(r.Get()->Type(), F32());
        // An index past the end gives the zero of the element type. Clamping to the last element
        // would have given 4.0.
        EXPECT_EQ(AsDouble(r.Get()), 0.0);
        auto& d = OnlyDiagnostic();
        EXPECT_EQ(d.severity, diag::Severity::kWarning);
        EXPECT_EQ(d.message, "index 4 out of bounds [0..3]");
        EXPECT_EQ(b.Diagnostics().ErrorCount(), 0u);
    }
    ConstEval eval(&b, false);
    auto r = eval.IndexAccess(F32(), arr, Expr(U32(), Val(2_u)));
    ASSERT_TRUE(r);
    EXPECT_EQ(AsDouble(r.Get()), 3.0);

    // A non-constant index gives no value and no check.
    r = eval.IndexAccess(F32(), arr, Expr(I32(), nullptr));
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get(), nullptr);

    // Vectors and matrices are bounded by their width and column count.
    auto* mat = Expr(Mat(F32(), 3, 2), nullptr);
    // The matrix has 3 columns of 2 rows, so index 3 is the first bad one. Index 2 passes below,
    // which shows that the bound is the number of columns and not the number of rows.
    EXPECT_FALSE(eval.IndexAccess(Vec(F32(), 2), mat, Expr(I32(), Val(3_i))));
    // The warning from the first block plus this error. The same total after the next access shows
    // that it added none.
    EXPECT_EQ(b.Diagnostics().Count(), 2u);
    EXPECT_TRUE(eval.IndexAccess(Vec(F32(), 2), mat, Expr(I32(), Val(2_i))));
    EXPECT_EQ(b.Diagnostics().Count(), 2u);
}

TEST_F(ConstEvalTest, SwizzleAndStructMember) {
    ConstEval eval(&b, false);
    using Indices = utils::Vector<uint32_t, 4>;
    auto* v2 = Expr(Vec(I32(), 2), Comp(Vec(I32(), 2), {Val(5_i), Val(6_i)}));

    // An index may be used more than once. Both results are the element 5, so the vector collapses
    // into a splat.
    auto r = eval.Swizzle(Vec(I32(), 2), v2, Indices{0, 0});
    ASSERT_TRUE(r);
    auto* s = r.Get()->As<constant::Splat>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 2u);
    EXPECT_EQ(AsInt(s->element), 5);

    // A single index gives the element itself, with the scalar type as result type, and not a
    // vector of one.
    r = eval.Swizzle(I32(), v2, Indices{1});
    ASSERT_TRUE(r);
    EXPECT_EQ(AsInt(r.Get()), 6);

    auto* v3 = Expr(Vec(I32(), 3), Comp(Vec(I32(), 3), {Val(1_i), Val(2_i), Val(3_i)}));
    // Reversing (1, 2, 3) gives (3, 2, 1), so the order of the indices, not that of the source,
    // decides the order of the result.
    r = eval.Swizzle(Vec(I32(), 3), v3, Indices{2, 1, 0});
    ASSERT_TRUE(r);
    EXPECT_EQ(AsInt(r.Get()->Index(0)), 3);
    EXPECT_EQ(AsInt(r.Get()->Index(2)), 1);

    r = eval.Swizzle(Vec(I32(), 2), Expr(Vec(I32(), 3), nullptr), Indices{0, 1});
    ASSERT_TRUE(r);
    // An object without a value gives null without failing, just as an index access does.
    EXPECT_EQ(r.Get(), nullptr);

    auto* str = Struct({I32(), F32()});
    // Made on its own with index 1 and the name m, which none of the structure's members (m0 and
    // m1) has. Reading 2.5 through it shows that the value is selected by the member's index.
    auto* member = b.Types().Create<sem::StructMember>(
        nullptr, b.Symbols().Register("m"), F32(), 1u, 4u, 4u, 4u, type::StructMemberAttributes{});
    r = eval.StructMember(Expr(str, Comp(str, {Val(1_i), Val(2.5_f)})), member);
    ASSERT_TRUE(r);
    EXPECT_EQ(AsDouble(r.Get()), 2.5);
    r = eval.StructMember(Expr(str, nullptr), member);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get(), nullptr);
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

}  // namespace
}  // namespace vesk::resolver
