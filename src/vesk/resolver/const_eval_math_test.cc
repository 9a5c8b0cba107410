// Copyright 2026 The vesk Authors

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/constant/scalar.h"
#include "vesk/constant/splat.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/const_eval.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/struct.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice_test_support.h"

namespace vesk::resolver {
namespace {

/// The kinds of the numbers of the test tables.
enum class Kind { kAFloat, kF32, kF16, kAInt, kI32 };

/// A number of a kind, written as a double (every value of the tables is exact in a double).
struct Num {
    Kind kind;
    // Integer kinds pass through this double too. Whole numbers are exact up to 2^53 in magnitude,
    // and beyond that only where a double can hold them, as with -9223372036854775808.0 (-2^63) in
    // the ldexp table. A new entry such as 2^53 + 1 would be rounded before any test saw it.
    double value;
};

// The five makers only tag the number with a kind; rounding to f32 or f16 waits until Scalar
// builds the argument or ExpectScalar compares. Their signatures must stay identical, because
// RoundingCases puts AF, F32 and F16 in one list and calls each through the same variable.
Num AF(double v) {
    return {Kind::kAFloat, v};
}
Num F32(double v) {
    return {Kind::kF32, v};
}
Num F16(double v) {
    return {Kind::kF16, v};
}
Num AI(double v) {
    return {Kind::kAInt, v};
}
Num I32(double v) {
    return {Kind::kI32, v};
}
/// An f32 given by its bit pattern.
Num F32Bits(uint32_t bits) {
    // Copying the bytes reinterprets the pattern without breaking the aliasing rules. Widening the
    // float to double afterwards is exact, so 0x40490FDB reaches the table as precisely the f32
    // closest to pi.
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return F32(f);
}

// The names serve the printed form of a case and the scoped traces. The expected messages in the
// tables spell their type names out as literals, so a change here does not alter what the tests
// demand.
const char* KindName(Kind k) {
    switch (k) {
        case Kind::kAFloat:
            return "abstract-float";
        case Kind::kF32:
            return "f32";
        case Kind::kF16:
            return "f16";
        case Kind::kAInt:
            return "abstract-int";
        case Kind::kI32:
            return "i32";
    }
    return "?";
}

/// The sign bit and the value must match: -0.0 differs from +0.0.
bool SameDouble(double a, double b) {
    // Comparing with == alone would accept -0.0 for +0.0, which many rounding and ldexp cases must
    // tell apart. A NaN equals nothing, itself included, so a NaN result can never pass.
    return a == b && std::signbit(a) == std::signbit(b);
}

/// @returns the distance of a and b in units in the last place of the kind (floats: of float)
int64_t UlpDistance(Kind kind, double a, double b) {
    if (kind == Kind::kAFloat) {
        // For two doubles of the same sign, the bit patterns read as integers are ordered by
        // magnitude and neighbouring values differ by one. The difference of the integers
        // therefore counts the representable steps between them.
        int64_t ia;
        int64_t ib;
        std::memcpy(&ia, &a, sizeof(a));
        std::memcpy(&ib, &b, sizeof(b));
        if ((ia < 0) != (ib < 0)) {
            // Patterns of opposite sign are not comparable by subtraction. The two zeros count as
            // equal here, so a kNear case does not check the sign of a zero; any other pair gets
            // the largest distance and fails the limit of 2.
            return a == b ? 0 : std::numeric_limits<int64_t>::max();
        }
        return ia > ib ? ia - ib : ib - ia;
    }
    // Both sides are rounded to float first, so a reference written with more digits is compared
    // as the nearest f32. An f16 would also be measured in float steps: a normal f16 has 10
    // fraction bits against 23, so one f16 step is 2^13 = 8192 units and a limit of 2 would demand
    // equality. The f16 table entries use Exact instead.
    const float fa = static_cast<float>(a);
    const float fb = static_cast<float>(b);
    int32_t ia;
    int32_t ib;
    std::memcpy(&ia, &fa, sizeof(fa));
    std::memcpy(&ib, &fb, sizeof(fb));
    if ((ia < 0) != (ib < 0)) {
        return fa == fb ? 0 : std::numeric_limits<int64_t>::max();
    }
    return ia > ib ? int64_t{ia} - ib : int64_t{ib} - ia;
}

// Fixture that carries numbers from the tables into the evaluator and back. Scalar and Vec turn
// them into constants, Call runs one evaluation function on those, and ExpectScalar, ExpectVector
// and Diags inspect the returned constant and the messages left in the builder.
class ConstEvalMathTest : public testing::Test {
  protected:
    // Expectations compare types by pointer, so they depend on the type manager handing out the
    // same object whenever the same kind is asked for again.
    const type::Type* TypeOf(Kind k) {
        switch (k) {
            case Kind::kAFloat:
                return b.Types().Get<type::AbstractFloat>();
            case Kind::kF32:
                return b.Types().Get<type::F32>();
            case Kind::kF16:
                return b.Types().Get<type::F16>();
            case Kind::kAInt:
                return b.Types().Get<type::AbstractInt>();
            case Kind::kI32:
                return b.Types().Get<type::I32>();
        }
        return nullptr;
    }

    const type::Type* VecOf(Kind k, uint32_t n) {
        return b.Types().Get<type::Vector>(TypeOf(k), n);
    }

    /// @returns the scalar constant `n`, made directly in the constant allocator
    const constant::Value* Scalar(Num n) {
        auto& c = b.ConstantNodes();
        switch (n.kind) {
            case Kind::kAFloat:
                // The conversion to the element type happens here, so an argument that its kind
                // cannot hold exactly, such as F16(2.6) in the rounding table, is already rounded
                // when the evaluation function receives it.
                return c.Create<constant::Scalar<AFloat>>(TypeOf(n.kind), AFloat(n.value));
            case Kind::kF32:
                return c.Create<constant::Scalar<f32>>(TypeOf(n.kind), f32(n.value));
            case Kind::kF16:
                return c.Create<constant::Scalar<f16>>(TypeOf(n.kind), f16(n.value));
            case Kind::kAInt:
                return c.Create<constant::Scalar<AInt>>(TypeOf(n.kind), AInt(n.value));
            case Kind::kI32:
                return c.Create<constant::Scalar<i32>>(TypeOf(n.kind), i32(n.value));
        }
        return nullptr;
    }

    /// @returns the vector constant of the numbers, all of one kind
    const constant::Value* Vec(std::vector<Num> nums) {
        utils::Vector<const constant::Value*, 4> els;
        for (auto& n : nums) {
            els.Push(Scalar(n));
        }
        // The element type comes from the first number alone. The list must therefore not be
        // empty, and mixed kinds would give a vector whose elements disagree with its type.
        return CreateComposite(b, VecOf(nums[0].kind, static_cast<uint32_t>(nums.size())), els);
    }

    /// Calls the evaluation function `fn` with a fresh evaluator.
    ConstEval::Result Call(ConstEvalFunction fn,
                           const type::Type* ty,
                           std::vector<const constant::Value*> args,
                           bool runtime = false) {
        // The runtime flag selects how a failed evaluation is reported: as an error with no
        // result, or as a warning with a zero in its place. Messages end up in the builder's list,
        // which outlives this evaluator, so they add up over several calls in one test unless the
        // list is reset.
        ConstEval eval(&b, runtime);
        utils::Vector<const constant::Value*, 4> list;
        for (auto* a : args) {
            list.Push(a);
        }
        // The type is passed separately because it is not always that of the argument: frexp and
        // modf receive the result structure here. The fixture's location goes along so that Diags
        // can check where messages are reported.
        return (eval.*fn)(ty, list, src);
    }

    /// @returns the diagnostics as "<severity letter>: <message>" lines; each must be at `src`
    /// and of system Resolver
    std::vector<std::string> Diags() {
        std::vector<std::string> out;
        for (auto& d : b.Diagnostics()) {
            // These checks have to be EXPECT rather than ASSERT, since the fatal form returns
            // without a value and does not compile in a function that returns a vector.
            EXPECT_EQ(d.source, src) << d.message;
            EXPECT_EQ(d.system, diag::System::Resolver) << d.message;
            // Any severity other than error, warning or note is labelled ICE. An unexpected
            // internal error thus shows up as a visible difference in the compared list instead of
            // passing for an ordinary error.
            const char* sev = d.severity == diag::Severity::kError     ? "E"
                              : d.severity == diag::Severity::kWarning ? "W"
                              : d.severity == diag::Severity::kNote    ? "N"
                                                                       : "ICE";
            out.push_back(std::string(sev) + ": " + d.message);
        }
        return out;
    }

    /// @returns the floating value of a scalar (exact for every float kind)
    static double ValueOf(const constant::Value* v) {
        // The variant is read through two alternatives only: all float kinds come back as AFloat
        // and both integer kinds as AInt. That is why one function serves every kind, and why the
        // kind itself has to be checked separately through the constant's type.
        auto s = v->ScalarValue();
        if (auto* f = std::get_if<AFloat>(&s)) {
            return f->value;
        }
        if (auto* i = std::get_if<AInt>(&s)) {
            return static_cast<double>(i->value);
        }
        // A recorded failure marks the test as failed but lets it go on, so the zero returned next
        // cannot turn a wrong constant into a pass.
        ADD_FAILURE() << "not a scalar";
        return 0;
    }

    /// Expects `v` to be a scalar of kind `n.kind` whose value is bit-equal to `n.value` (for f16
    /// and f32 the written value is first rounded to the kind).
    void ExpectScalar(const constant::Value* v, Num n) {
        // A fatal failure in a helper leaves only the helper, not the test that called it. Tests
        // that go on to dereference the result need their own check first.
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->Type(), TypeOf(n.kind)) << v->Type()->FriendlyName();
        double expected = n.value;
        if (n.kind == Kind::kF32) {
            // Rounding the written value puts it on the grid of the result. The f16 atanh case,
            // for instance, gives its expected value as 4.158760998143584899275045, which no f16
            // can hold; without this step, an exact comparison could not succeed.
            expected = static_cast<float>(n.value);
        } else if (n.kind == Kind::kF16) {
            expected = f16(n.value).value;
        }
        EXPECT_TRUE(SameDouble(ValueOf(v), expected))
            << "got " << ValueOf(v) << " (signbit " << std::signbit(ValueOf(v)) << "), expected "
            << expected << " (signbit " << std::signbit(expected) << ")";
    }

    /// Expects `v` to be a vector of the numbers `ns`, element by element.
    void ExpectVector(const constant::Value* v, std::vector<Num> ns) {
        ASSERT_NE(v, nullptr);
        // The expected type is built from the first number, so the list must have at least one
        // entry. A mismatch here is not fatal, and the elements are still compared to give a
        // fuller report.
        EXPECT_EQ(v->Type(), VecOf(ns[0].kind, static_cast<uint32_t>(ns.size())));
        for (size_t i = 0; i < ns.size(); i++) {
            SCOPED_TRACE("element " + std::to_string(i));
            ExpectScalar(v->Index(i), ns[i]);
        }
    }

    // GoogleTest creates a new fixture object for each test and each table case, so types,
    // constants and diagnostics do not leak from one to the next. Within a single test they do
    // accumulate.
    ProgramBuilder b;
    // One location is handed to every evaluation, and Diags compares each message with it. A
    // diagnostic reported elsewhere fails the test even if its text is right.
    const Source src{Source::Range{{3, 5}, {3, 17}}};
};

////////////////////////////////////////////////////////////////////////////////////////////////
// Scalar tables
////////////////////////////////////////////////////////////////////////////////////////////////

/// One scalar evaluation and its outcome.
struct Case {
    const char* name;
    ConstEvalFunction fn;
    // The first argument must exist: its kind gives both the type passed to the evaluation and the
    // zero expected after a failure under runtime semantics.
    std::vector<Num> args;
    // The makers below fill this struct by position, so reordering the fields would mean changing
    // their brace lists as well.
    enum Outcome { kExact, kNear, kError } outcome;
    /// kExact and kNear: the expected value (kNear: a reference, rounded to the kind)
    Num expected = AF(0);
    /// kError: the error message
    std::string message = {};
    /// kError: the note that follows the error ("" for none)
    std::string note = {};
};

// GoogleTest finds this operator through the namespace of Case and uses it to describe the failing
// parameter. Numbers appear with the stream's default six digits, so an argument such as
// 1.0000000000000002 is shown as 1.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    out << c.name << "(";
    for (size_t i = 0; i < c.args.size(); i++) {
        out << (i ? ", " : "") << KindName(c.args[i].kind) << " " << c.args[i].value;
    }
    return out << ")";
}

Case Exact(const char* name, ConstEvalFunction fn, std::vector<Num> args, Num expected) {
    // Message and note keep their empty defaults; the evaluation of an exact case requires the
    // diagnostic list to be empty anyway.
    return Case{name, fn, std::move(args), Case::kExact, expected};
}
/// `reference` is the mathematical value; the result must lie within 2 ulp of it in its kind.
Case Near(const char* name, ConstEvalFunction fn, std::vector<Num> args, Num reference) {
    return Case{name, fn, std::move(args), Case::kNear, reference};
}
Case Error(const char* name,
           ConstEvalFunction fn,
           std::vector<Num> args,
           std::string message,
           std::string note = "") {
    // The zero only fills the slot of the expected value, which error cases do not read, so that
    // the message lands in the right field. An empty note is itself an expectation: since the
    // whole list of messages is compared, an unannounced note fails the case.
    return Case{name,           fn, std::move(args), Case::kError, AF(0), std::move(message),
                std::move(note)};
}

class ConstEvalMathScalarTest : public ConstEvalMathTest,
                                public testing::WithParamInterface<Case> {};

/// Every case is evaluated with and without runtime semantics: a success must not change (and
/// report nothing); an error must become a warning with the same text, no note, and the zero of
/// the first argument's type.
TEST_P(ConstEvalMathScalarTest, Evaluate) {
    const Case& c = GetParam();
    // Every function in the tables returns the type of its first argument, even with a second one
    // of another kind: ldexp of an f32 and an i32 is evaluated as f32.
    const type::Type* ty = TypeOf(c.args[0].kind);
    for (bool runtime : {false, true}) {
        SCOPED_TRACE(runtime ? "runtime semantics" : "constant semantics");
        // Both passes share one builder. Without this reset, the error from the constant pass
        // would still be in the list when the runtime pass compares its single warning.
        b.Diagnostics() = diag::List{};
        std::vector<const constant::Value*> args;
        for (auto& a : c.args) {
            args.push_back(Scalar(a));
        }
        auto r = Call(c.fn, ty, args, runtime);
        switch (c.outcome) {
            case Case::kExact:
                // A failure here ends the whole case, so the runtime pass is not reached when the
                // constant pass already fails to give a result.
                ASSERT_TRUE(r);
                ExpectScalar(r.Get(), c.expected);
                EXPECT_TRUE(Diags().empty()) << b.Diagnostics();
                break;
            // The braces limit the scope of the local variable; without them, the jump to the next
            // case label would skip its initialization and not compile.
            case Case::kNear: {
                ASSERT_TRUE(r);
                ASSERT_NE(r.Get(), nullptr);
                EXPECT_EQ(r.Get()->Type(), ty);
                const double got = ValueOf(r.Get());
                EXPECT_LE(UlpDistance(c.expected.kind, got, c.expected.value), 2)
                    << "got " << got << ", reference " << c.expected.value;
                EXPECT_TRUE(Diags().empty()) << b.Diagnostics();
                break;
            }
            case Case::kError:
                if (!runtime) {
                    EXPECT_FALSE(r);
                    // The error must come first and its note directly after it. Comparing complete
                    // lists also catches a message reported twice.
                    std::vector<std::string> want{"E: " + c.message};
                    if (!c.note.empty()) {
                        want.push_back("N: " + c.note);
                    }
                    EXPECT_EQ(Diags(), want);
                } else {
                    ASSERT_TRUE(r);
                    // The replacement is +0.0 whatever the sign of the failed result: sinh of the
                    // f16 -11.7890625 overflows to -inf, yet the expected constant is a positive
                    // zero.
                    ExpectScalar(r.Get(), Num{c.args[0].kind, 0.0});
                    EXPECT_EQ(Diags(), std::vector<std::string>{"W: " + c.message});
                    EXPECT_EQ(b.Diagnostics().ErrorCount(), 0u);
                }
                break;
        }
    }
}

constexpr double kPi = 3.141592653589793238462643;
constexpr const char* kAcosDomain =
    "acos must be called with a value in the range [-1 .. 1] (inclusive)";
constexpr const char* kAsinDomain =
    "asin must be called with a value in the range [-1 .. 1] (inclusive)";
constexpr const char* kAtanhDomain =
    "atanh must be called with a value in the range (-1 .. 1) (exclusive)";

// Domain errors are probed with the nearest value beyond the bound: 1 + 2^-23 for f32, 1 + 2^-52
// for abstract-float and 1 + 2^-10 for f16. For degrees in f16, 1142 * 57.3125 = 65450.875 drops
// to 65440, since f16 values of that size are 32 apart, while 1143 * 57.3125 = 65508.1875 exceeds
// 65504 and is an error. Exact f16 results like these depend on the scale factor being rounded to
// f16 before the multiplication.
INSTANTIATE_TEST_SUITE_P(
    Trigonometric,
    ConstEvalMathScalarTest,
    testing::Values(
        // Domain bounds are inside (acos, asin, acosh) or outside (atanh) the domain.
        Exact("acos", &ConstEval::acos, {AF(1.0)}, AF(0.0)),
        Near("acos", &ConstEval::acos, {AF(-1.0)}, AF(kPi)),
        Exact("acos", &ConstEval::acos, {F16(-1.0)}, F16(3.140625)),
        Near("acos", &ConstEval::acos, {AF(0.5)}, AF(1.047197551196597746154214)),
        Near("acos", &ConstEval::acos, {F32(0.5)}, F32(1.047197551196597746154214)),
        Error("acos", &ConstEval::acos, {F32(1.00000011920928955078125)}, kAcosDomain),
        Error("acos", &ConstEval::acos, {AF(1.0000000000000002)}, kAcosDomain),
        Error("acos", &ConstEval::acos, {F16(1.0009765625)}, kAcosDomain),
        Error("acos", &ConstEval::acos, {AF(-1.0000000000000002)}, kAcosDomain),
        Exact("asin", &ConstEval::asin, {F16(1.0)}, F16(1.5703125)),
        Near("asin", &ConstEval::asin, {AF(0.5)}, AF(0.5235987755982988730771072)),
        Error("asin", &ConstEval::asin, {F32(-1.5)}, kAsinDomain),
        Exact("acosh", &ConstEval::acosh, {AF(1.0)}, AF(0.0)),
        Near("acosh", &ConstEval::acosh, {F32(2.0)}, F32(1.316957896924816708625046)),
        Error("acosh", &ConstEval::acosh, {AF(0.5)}, "acosh must be called with a value >= 1.0"),
        Near("asinh", &ConstEval::asinh, {AF(1.0)}, AF(0.8813735870195430252326093)),
        Near("atan", &ConstEval::atan, {F32(1.0)}, F32(0.7853981633974483096156608)),
        Near("atanh", &ConstEval::atanh, {AF(0.5)}, AF(0.5493061443340548456976226)),
        // The largest f32 below 1 and the largest f16 below 1 are inside the domain.
        Near("atanh",
             &ConstEval::atanh,
             {F32(0.999999940395355224609375)},
             F32(8.664339742098154951823136)),
        Exact("atanh", &ConstEval::atanh, {F16(0.99951171875)}, F16(4.158760998143584899275045)),
        Error("atanh", &ConstEval::atanh, {AF(1.0)}, kAtanhDomain),
        Error("atanh", &ConstEval::atanh, {F16(-1.0)}, kAtanhDomain),
        // atan2(y, x): the first argument is y.
        Near("atan2", &ConstEval::atan2, {AF(1.0), AF(0.0)}, AF(kPi / 2)),
        Near("atan2", &ConstEval::atan2, {F32(1.0), F32(2.0)}, F32(0.4636476090008061162142562)),
        Exact("atan2", &ConstEval::atan2, {AF(0.0), AF(0.0)}, AF(0.0)),
        Near("cos", &ConstEval::cos, {AF(1.0)}, AF(0.5403023058681397174009366)),
        Near("sin", &ConstEval::sin, {F32(1.0)}, F32(0.8414709848078965066525023)),
        Near("tan", &ConstEval::tan, {AF(1.0)}, AF(1.557407724654902230506975)),
        Near("tanh", &ConstEval::tanh, {F32(1.0)}, F32(0.7615941559557648881194583)),
        Near("sinh", &ConstEval::sinh, {AF(1.0)}, AF(1.175201193643801456882382)),
        Near("cosh", &ConstEval::cosh, {AF(100.0)}, AF(1.344058570908067724206313e+43)),
        Error("cosh", &ConstEval::cosh, {F32(100.0)}, "value inf cannot be represented as 'f32'"),
        // f16 results beyond 65504 quantize to infinity.
        Exact("sinh", &ConstEval::sinh, {F16(11.78125)}, F16(65376.0)),
        Error("sinh",
              &ConstEval::sinh,
              {F16(11.7890625)},
              "value inf cannot be represented as 'f16'"),
        Error("sinh",
              &ConstEval::sinh,
              {F16(-11.7890625)},
              "value -inf cannot be represented as 'f16'"),
        // degrees and radians: checked products with the kind's own scale factors.
        Exact("degrees", &ConstEval::degrees, {F16(1.0)}, F16(57.3125)),
        Exact("radians", &ConstEval::radians, {F16(180.0)}, F16(3.138671875)),
        Exact("degrees", &ConstEval::degrees, {F32Bits(0x40490FDB)}, F32(180.0)),
        Exact("radians", &ConstEval::radians, {AF(180.0)}, AF(3.141592653589793)),
        Exact("degrees", &ConstEval::degrees, {AF(1.0)}, AF(57.29577951308232)),
        Exact("radians", &ConstEval::radians, {F32(1.0)}, F32(0.01745329238474369)),
        Exact("degrees", &ConstEval::degrees, {F16(1142.0)}, F16(65440.0)),
        Error("degrees",
              &ConstEval::degrees,
              {F16(1143.0)},
              "'1143.0 * 57.3125' cannot be represented as 'f16'",
              "when calculating degrees"),
        Error("degrees",
              &ConstEval::degrees,
              {AF(1e307)},
              "'9999999999999999860310597602564577717002641838126363875249660735883565852672743"
              "84906484641422896066678637928039265461539335317285025210333627595237061539701073"
              "06916646893751785690398510731463396416232660711267200110201695533040185964578126"
              "88561947201171488461172921822139066929851282122002676667750021070848.0 * 57.2957"
              "7951308232286465' cannot be represented as 'abstract-float'",
              "when calculating degrees")));

// Results in f16 are cut toward zero: 2^15.9921875 is about 65182, between the neighbours 65152
// and 65184, and the lower one is expected although the upper is closer. The abstract-float
// inverseSqrt of 2 is 0.7071067811865475 because the square root is rounded first and the quotient
// again; computing it in one correctly rounded step would end in 6 and break the exact case.
INSTANTIATE_TEST_SUITE_P(
    Exponential,
    ConstEvalMathScalarTest,
    testing::Values(
        // exp and exp2 report their own overflow message, with the argument as the power.
        Near("exp", &ConstEval::exp, {AF(709.0)}, AF(8.218407461554972189241372e+307)),
        Error("exp",
              &ConstEval::exp,
              {AF(710.0)},
              "e^710.0 cannot be represented as 'abstract-float'"),
        Exact("exp", &ConstEval::exp, {AF(-1000.0)}, AF(0.0)),
        Near("exp", &ConstEval::exp, {F32(88.0)}, F32(1.65163625499400185552833e+38)),
        Error("exp", &ConstEval::exp, {F32(89.0)}, "e^89.0 cannot be represented as 'f32'"),
        Exact("exp", &ConstEval::exp, {F16(11.0)}, F16(59872.0)),
        Error("exp", &ConstEval::exp, {F16(12.0)}, "e^12.0 cannot be represented as 'f16'"),
        Near("exp", &ConstEval::exp, {AF(1.0)}, AF(2.718281828459045235360287)),
        Exact("exp2", &ConstEval::exp2, {AF(1023.0)}, AF(0x1p1023)),
        Error("exp2",
              &ConstEval::exp2,
              {AF(1024.0)},
              "2^1024.0 cannot be represented as 'abstract-float'"),
        Error("exp2", &ConstEval::exp2, {F32(128.0)}, "2^128.0 cannot be represented as 'f32'"),
        Exact("exp2", &ConstEval::exp2, {F16(15.9921875)}, F16(65152.0)),
        Error("exp2", &ConstEval::exp2, {F16(16.0)}, "2^16.0 cannot be represented as 'f16'"),
        Near("exp2", &ConstEval::exp2, {F32(0.5)}, F32(1.414213562373095048801689)),
        // log and log2: both zeros are outside the domain.
        Exact("log", &ConstEval::log, {AF(1.0)}, AF(0.0)),
        Near("log", &ConstEval::log, {F32(2.0)}, F32(0.6931471805599453094172321)),
        Error("log", &ConstEval::log, {AF(0.0)}, "log must be called with a value > 0"),
        Error("log", &ConstEval::log, {AF(-0.0)}, "log must be called with a value > 0"),
        Error("log", &ConstEval::log, {F32(-1.0)}, "log must be called with a value > 0"),
        Exact("log2", &ConstEval::log2, {AF(8.0)}, AF(3.0)),
        Near("log2", &ConstEval::log2, {AF(10.0)}, AF(3.321928094887362347870319)),
        Error("log2", &ConstEval::log2, {F16(0.0)}, "log2 must be called with a value > 0"),
        // pow: one message for a negative base, a +0.0 base with an exponent <= 0, and overflow.
        Exact("pow", &ConstEval::pow, {AF(2.0), AF(10.0)}, AF(1024.0)),
        Exact("pow", &ConstEval::pow, {AF(0.0), AF(2.0)}, AF(0.0)),
        Exact("pow", &ConstEval::pow, {F32(-0.0), F32(0.0)}, F32(1.0)),
        Exact("pow", &ConstEval::pow, {AF(-0.0), AF(0.0)}, AF(1.0)),
        Near("pow", &ConstEval::pow, {AF(1.5), AF(2.5)}, AF(2.755675960631075360471945)),
        Error("pow",
              &ConstEval::pow,
              {AF(-2.0), AF(2.0)},
              "'-2.0 ^ 2.0' cannot be represented as 'abstract-float'"),
        Error("pow",
              &ConstEval::pow,
              {F32(0.0), F32(0.0)},
              "'0.0 ^ 0.0' cannot be represented as 'f32'"),
        Error("pow",
              &ConstEval::pow,
              {AF(0.0), AF(-1.0)},
              "'0.0 ^ -1.0' cannot be represented as 'abstract-float'"),
        Error("pow",
              &ConstEval::pow,
              {F32(-0.0), F32(-1.0)},
              "'-0.0 ^ -1.0' cannot be represented as 'f32'"),
        Error("pow",
              &ConstEval::pow,
              {AF(2.0), AF(1024.0)},
              "'2.0 ^ 1024.0' cannot be represented as 'abstract-float'"),
        Error("pow",
              &ConstEval::pow,
              {F16(2.0), F16(16.0)},
              "'2.0 ^ 16.0' cannot be represented as 'f16'"),
        // sqrt and inverseSqrt: checked square root and division; no note for a domain error.
        Exact("sqrt", &ConstEval::sqrt, {AF(4.0)}, AF(2.0)),
        Exact("sqrt", &ConstEval::sqrt, {AF(-0.0)}, AF(-0.0)),
        Exact("sqrt", &ConstEval::sqrt, {F32(2.0)}, F32(1.41421353816986083984375)),
        Exact("sqrt", &ConstEval::sqrt, {F16(2.0)}, F16(1.4140625)),
        Error("sqrt", &ConstEval::sqrt, {AF(-1.0)}, "sqrt must be called with a value >= 0"),
        Exact("inverseSqrt", &ConstEval::inverseSqrt, {AF(4.0)}, AF(0.5)),
        Exact("inverseSqrt", &ConstEval::inverseSqrt, {AF(2.0)}, AF(0.7071067811865475)),
        Exact("inverseSqrt", &ConstEval::inverseSqrt, {F16(2.0)}, F16(0.70703125)),
        Error("inverseSqrt",
              &ConstEval::inverseSqrt,
              {AF(0.0)},
              "inverseSqrt must be called with a value > 0"),
        Error("inverseSqrt",
              &ConstEval::inverseSqrt,
              {F32(-0.0)},
              "inverseSqrt must be called with a value > 0")));

INSTANTIATE_TEST_SUITE_P(
    Decomposition,
    ConstEvalMathScalarTest,
    testing::Values(
        // ldexp: the exponent limit is one more than the exponent bias of the kind.
        Exact("ldexp", &ConstEval::ldexp, {AF(0.5), AI(1024)}, AF(0x1p1023)),
        Error("ldexp",
              &ConstEval::ldexp,
              {AF(1.0), AI(1024)},
              "value inf cannot be represented as 'abstract-float'"),
        Error("ldexp",
              &ConstEval::ldexp,
              {AF(1.0), AI(1025)},
              "e2 must be less than or equal to 1024"),
        Exact("ldexp", &ConstEval::ldexp, {F32(1.0), I32(127)}, F32(0x1p127)),
        Error("ldexp",
              &ConstEval::ldexp,
              {F32(1.0), I32(128)},
              "value inf cannot be represented as 'f32'"),
        Error("ldexp",
              &ConstEval::ldexp,
              {F32(1.0), I32(129)},
              "e2 must be less than or equal to 128"),
        Exact("ldexp", &ConstEval::ldexp, {F16(1.0), I32(15)}, F16(32768.0)),
        Error("ldexp",
              &ConstEval::ldexp,
              {F16(1.0), I32(16)},
              "value inf cannot be represented as 'f16'"),
        Error("ldexp",
              &ConstEval::ldexp,
              {F16(1.0), AI(17)},
              "e2 must be less than or equal to 16"),
        Exact("ldexp", &ConstEval::ldexp, {AF(1.0), AI(-2000)}, AF(0.0)),
        Exact("ldexp", &ConstEval::ldexp, {F16(1.5), I32(-24)}, F16(0x1p-24)),
        Exact("ldexp", &ConstEval::ldexp, {F16(1.0), I32(-25)}, F16(0.0)),
        Exact("ldexp", &ConstEval::ldexp, {F32(-3.0), I32(-1)}, F32(-1.5)),
        // Abstract-int exponents outside the i32 range are neither narrowed nor wrapped.
        Error("ldexp",
              &ConstEval::ldexp,
              {F32(1.0), AI(4294967297.0)},
              "e2 must be less than or equal to 128"),
        Error("ldexp",
              &ConstEval::ldexp,
              {F16(1.0), AI(4294967312.0)},
              "e2 must be less than or equal to 16"),
        Error("ldexp",
              &ConstEval::ldexp,
              {AF(1.0), AI(4294967297.0)},
              "e2 must be less than or equal to 1024"),
        Exact("ldexp", &ConstEval::ldexp, {F32(1.0), AI(-4294967296.0)}, F32(0.0)),
        Exact("ldexp", &ConstEval::ldexp, {F32(-1.0), AI(-4294967296.0)}, F32(-0.0)),
        Exact("ldexp", &ConstEval::ldexp, {F16(-1.0), AI(-4294967296.0)}, F16(-0.0)),
        Exact("ldexp", &ConstEval::ldexp, {AF(1.0), AI(-4294967296.0)}, AF(0.0)),
        Exact("ldexp",
              &ConstEval::ldexp,
              {AF(1.7976931348623157e308), AI(-9223372036854775808.0)},
              AF(0.0)),
        Exact("ldexp",
              &ConstEval::ldexp,
              {AF(-1.7976931348623157e308), AI(-2147483649.0)},
              AF(-0.0)),
        // quantizeToF16 truncates toward zero to the f16 grid.
        Exact("quantizeToF16", &ConstEval::quantizeToF16, {F32(0.1)}, F32(0.0999755859375)),
        Exact("quantizeToF16", &ConstEval::quantizeToF16, {F32(65504.0)}, F32(65504.0)),
        Exact("quantizeToF16", &ConstEval::quantizeToF16, {F32(1e-8)}, F32(0.0)),
        Exact("quantizeToF16", &ConstEval::quantizeToF16, {F32(-1e-8)}, F32(-0.0)),
        Error("quantizeToF16",
              &ConstEval::quantizeToF16,
              {F32(65505.0)},
              "value 65505.0 cannot be represented as 'f16'"),
        Error("quantizeToF16",
              &ConstEval::quantizeToF16,
              {F32(-1e10)},
              "value -10000000000.0 cannot be represented as 'f16'")));

/// The round cases of the tables, for each float kind.
std::vector<Case> RoundingCases() {
    std::vector<Case> out;
    for (auto make : {AF, F32, F16}) {
        // Halves go to the even neighbour, so 0.5 and 2.5 round down while 1.5 and 3.5 round up.
        // The pairs 1023.5 and -1022.5 repeat this near the top of the range where f16 still has
        // halves. Negative inputs that round to zero must keep their sign.
        for (auto [in, want] : std::vector<std::pair<double, double>>{{0.5, 0.0},
                                                                      {1.5, 2.0},
                                                                      {2.5, 2.0},
                                                                      {3.5, 4.0},
                                                                      {-0.5, -0.0},
                                                                      {-1.5, -2.0},
                                                                      {-2.5, -2.0},
                                                                      {-3.5, -4.0},
                                                                      {2.6, 3.0},
                                                                      {-0.4, -0.0},
                                                                      {1023.5, 1024.0},
                                                                      {-1022.5, -1022.0}}) {
            out.push_back(Exact("round", &ConstEval::round, {make(in)}, make(want)));
        }
        // The largest finite value has no fraction: returned unchanged, without any message.
        const double highest = make(0).kind == Kind::kAFloat ? AFloat::kHighestValue
                               : make(0).kind == Kind::kF32  ? f32::kHighestValue
                                                             : f16::kHighestValue;
        for (auto fn :
             {&ConstEval::ceil, &ConstEval::floor, &ConstEval::round, &ConstEval::trunc}) {
            // Four functions share one printed name, so a failure does not say which of them was
            // called. The parameter index does: the cases come in the order ceil, floor, round,
            // trunc, each with the positive value before the negative one.
            out.push_back(Exact("ceil/floor/round/trunc", fn, {make(highest)}, make(highest)));
            out.push_back(Exact("ceil/floor/round/trunc", fn, {make(-highest)}, make(-highest)));
        }
        out.push_back(Exact("fract", &ConstEval::fract, {make(highest)}, make(0.0)));
        out.push_back(Exact("ceil", &ConstEval::ceil, {make(-0.5)}, make(-0.0)));
        out.push_back(Exact("ceil", &ConstEval::ceil, {make(1.25)}, make(2.0)));
        out.push_back(Exact("floor", &ConstEval::floor, {make(-0.0)}, make(-0.0)));
        out.push_back(Exact("floor", &ConstEval::floor, {make(-2.5)}, make(-3.0)));
        out.push_back(Exact("trunc", &ConstEval::trunc, {make(-0.75)}, make(-0.0)));
        out.push_back(Exact("trunc", &ConstEval::trunc, {make(2.875)}, make(2.0)));
        // The fraction is the argument minus its floor, not the part after the decimal point:
        // -1.25 - (-2.0) = 0.75. By the same rule, -0.0 - (-0.0) gives +0.0, which is why the next
        // case loses the sign.
        out.push_back(Exact("fract", &ConstEval::fract, {make(-1.25)}, make(0.75)));
        out.push_back(Exact("fract", &ConstEval::fract, {make(-0.0)}, make(0.0)));
        out.push_back(Exact("fract", &ConstEval::fract, {make(3.0)}, make(0.0)));
    }
    // A negative argument of tiny magnitude: the difference rounds to exactly 1.0 ...
    out.push_back(Exact("fract", &ConstEval::fract, {F32(-1e-30)}, F32(1.0)));
    // Just below 1.0, doubles are 2^-53 apart, so 1 - 1e-30 rounds up to 1.0 and the result is not
    // strictly below one. With f16, 1 - 2^-14 lies between 1 - 2^-11 = 0.99951171875 and 1.0, and
    // cutting toward zero picks the former.
    out.push_back(Exact("fract", &ConstEval::fract, {AF(-1e-30)}, AF(1.0)));
    // ... but for f16 it is quantized toward zero, below 1.0.
    out.push_back(Exact("fract", &ConstEval::fract, {F16(-0x1p-14)}, F16(0.99951171875)));
    return out;
}

// ValuesIn copies the cases out of the vector, so the temporary returned by the function may be
// destroyed afterwards.
INSTANTIATE_TEST_SUITE_P(Rounding, ConstEvalMathScalarTest, testing::ValuesIn(RoundingCases()));

////////////////////////////////////////////////////////////////////////////////////////////////
// Vectors: the first failing element stops the walk; runtime semantics warn per element
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalMathTest, DomainErrorInVectorStopsAtFirstElement) {
    // Two elements are out of range, but one error is expected, which shows that the walk ends at
    // 2.0 and never reports 3.0. The valid 0.5 in front makes sure that later elements are
    // examined at all.
    auto* arg = Vec({AF(0.5), AF(2.0), AF(3.0)});
    auto r = Call(&ConstEval::acos, arg->Type(), {arg});
    EXPECT_FALSE(r);
    EXPECT_EQ(Diags(), std::vector<std::string>{"E: " + std::string(kAcosDomain)});
}

TEST_F(ConstEvalMathTest, DomainErrorsInVectorUnderRuntimeSemantics) {
    auto* arg = Vec({AF(0.5), AF(2.0), AF(3.0)});
    auto r = Call(&ConstEval::acos, arg->Type(), {arg}, /* runtime */ true);
    ASSERT_TRUE(r);
    // Each failing element gives its own warning, even when the text is identical, so the same
    // message is expected twice.
    EXPECT_EQ(Diags(), (std::vector<std::string>{"W: " + std::string(kAcosDomain),
                                                 "W: " + std::string(kAcosDomain)}));
    ASSERT_NE(r.Get(), nullptr);
    // A failing neighbour must not disturb the valid element, which keeps its value of acos(0.5),
    // a third of pi.
    EXPECT_NEAR(ValueOf(r.Get()->Index(0)), 1.0471975511965979, 1e-15);
    ExpectScalar(r.Get()->Index(1), AF(0.0));
    ExpectScalar(r.Get()->Index(2), AF(0.0));
}

TEST_F(ConstEvalMathTest, Log2VectorUnderRuntimeSemantics) {
    // Only the first element is in the domain, with log2(8) = 3. Zero and -1 both break the rule
    // of a value above zero, and each becomes +0.0 with a warning.
    auto* arg = Vec({F32(8.0), F32(0.0), F32(-1.0)});
    auto r = Call(&ConstEval::log2, arg->Type(), {arg}, /* runtime */ true);
    ASSERT_TRUE(r);
    EXPECT_EQ(Diags(), (std::vector<std::string>{"W: log2 must be called with a value > 0",
                                                 "W: log2 must be called with a value > 0"}));
    ExpectVector(r.Get(), {F32(3.0), F32(0.0), F32(0.0)});
}

TEST_F(ConstEvalMathTest, ExpOverflowInVectorUnderRuntimeSemantics) {
    // e^1000 is far beyond the largest double, about 1.8e308, so the second element becomes zero
    // while the first must still be e to within 2 units.
    auto* arg = Vec({AF(1.0), AF(1000.0)});
    auto r = Call(&ConstEval::exp, arg->Type(), {arg}, /* runtime */ true);
    ASSERT_TRUE(r);
    EXPECT_EQ(Diags(),
              std::vector<std::string>{"W: e^1000.0 cannot be represented as 'abstract-float'"});
    ASSERT_NE(r.Get(), nullptr);
    EXPECT_LE(UlpDistance(Kind::kAFloat, ValueOf(r.Get()->Index(0)), 2.718281828459045), 2);
    ExpectScalar(r.Get()->Index(1), AF(0.0));
}

TEST_F(ConstEvalMathTest, Atan2AndPowWalkBothArguments) {
    // The element pairs are chosen so that swapped arguments would be noticed: (1, 0) gives pi / 2
    // and (0, 1) gives 0, and exchanging y and x would reverse the two results.
    auto* y = Vec({F32(1.0), F32(0.0)});
    auto* x = Vec({F32(0.0), F32(1.0)});
    auto r = Call(&ConstEval::atan2, y->Type(), {y, x});
    ASSERT_TRUE(r);
    EXPECT_LE(UlpDistance(Kind::kF32, ValueOf(r.Get()->Index(0)), kPi / 2), 2);
    ExpectScalar(r.Get()->Index(1), F32(0.0));

    auto* base = Vec({F16(2.0), F16(3.0), F16(2.0)});
    // The pairs give 2^3 = 8, 3^2 = 9 and 2^16 = 65536, the last above the f16 maximum of 65504.
    // Since the list is not reset after atan2, the single expected error also proves that atan2
    // reported nothing.
    auto* exponent = Vec({F16(3.0), F16(2.0), F16(16.0)});
    auto p = Call(&ConstEval::pow, base->Type(), {base, exponent});
    EXPECT_FALSE(p);
    EXPECT_EQ(Diags(), std::vector<std::string>{"E: '2.0 ^ 16.0' cannot be represented as 'f16'"});
}

TEST_F(ConstEvalMathTest, LdexpVectorExponentsUnderRuntimeSemantics) {
    auto* e1 = Vec({F32(1.0), F32(2.0)});
    // With a vector of exponents, each element uses its own: 1.0 * 2^1 = 2.0, while 200 exceeds
    // the f32 limit of 128 and turns only the second element into zero.
    auto* e2 = Vec({I32(1), I32(200)});
    auto r = Call(&ConstEval::ldexp, e1->Type(), {e1, e2}, /* runtime */ true);
    ASSERT_TRUE(r);
    EXPECT_EQ(Diags(), std::vector<std::string>{"W: e2 must be less than or equal to 128"});
    ExpectVector(r.Get(), {F32(2.0), F32(0.0)});
}

TEST_F(ConstEvalMathTest, LdexpScalarExponentForEveryElement) {
    auto* e1 = Vec({AF(1.0), AF(-3.0), AF(0.5)});
    // A vector first argument may be paired with a scalar exponent, which then applies to each
    // element. Here 2^3 = 8 scales 1.0, -3.0 and 0.5 to 8.0, -24.0 and 4.0.
    auto r = Call(&ConstEval::ldexp, e1->Type(), {e1, Scalar(AI(3))});
    ASSERT_TRUE(r);
    ExpectVector(r.Get(), {AF(8.0), AF(-24.0), AF(4.0)});
    EXPECT_TRUE(Diags().empty());
}

TEST_F(ConstEvalMathTest, RoundingVectorsCombineIntoSplatOrComposite) {
    // The inputs differ but both round up to 1.0, so the choice of a splat has to be made from the
    // results and not from the shape of the argument.
    auto* a = Vec({F32(0.5), F32(0.7)});
    auto c = Call(&ConstEval::ceil, a->Type(), {a});
    ASSERT_TRUE(c);
    auto* splat = c.Get()->As<constant::Splat>();
    ASSERT_NE(splat, nullptr);
    EXPECT_EQ(splat->count, 2u);
    ExpectScalar(splat->element, F32(1.0));

    // Here the results 0, 2, 2 and 4 are not all equal, so they are compared element by element.
    // Two equal neighbours in the middle must not collapse the vector.
    auto* v = Vec({F32(0.5), F32(1.5), F32(2.5), F32(3.5)});
    auto r = Call(&ConstEval::round, v->Type(), {v});
    ASSERT_TRUE(r);
    ExpectVector(r.Get(), {F32(0.0), F32(2.0), F32(2.0), F32(4.0)});
    EXPECT_TRUE(Diags().empty());
}

////////////////////////////////////////////////////////////////////////////////////////////////
// frexp and modf fill the result structure they are handed
////////////////////////////////////////////////////////////////////////////////////////////////

class ConstEvalResultStructTest : public ConstEvalMathTest {
  protected:
    /// @returns a structure type named `name` with two members of the given types
    const type::Struct* Struct(const char* name,
                               const char* first,
                               const type::Type* first_ty,
                               const char* second,
                               const type::Type* second_ty) {
        type::StructMemberAttributes attrs;
        utils::Vector<const type::StructMember*, 2> members{
            b.Types().Create<type::StructMember>(b.Sym(first), first_ty, 0u, 0u, 4u, 4u, attrs),
            b.Types().Create<type::StructMember>(b.Sym(second), second_ty, 1u, 16u, 4u, 4u, attrs),
        };
        // The same layout numbers are used whatever the member types are. The frexp and modf tests
        // look only at the type pointer and the member values, so these figures must not be taken
        // as a real layout of, say, a vector member.
        return b.Types().Get<type::Struct>(b.Sym(name), members, 16u, 32u, 20u);
    }

    /// @returns the frexp result structure of the argument type
    const type::Struct* FrexpResult(const type::Type* arg_ty, const type::Type* exp_ty) {
        // The temporary string lives until the end of the full expression, so the character
        // pointer stays valid for the whole call to Struct. The member order matters: tests read
        // the fraction at index 0 and the exponent at index 1.
        return Struct(("__frexp_result_" + arg_ty->FriendlyName()).c_str(), "fract", arg_ty, "exp",
                      exp_ty);
    }

    /// @returns the modf result structure of the argument type
    const type::Struct* ModfResult(const type::Type* arg_ty) {
        // Both members have the argument's type, since the whole part stays a float; only frexp
        // needs a separate integer type.
        return Struct(("__modf_result_" + arg_ty->FriendlyName()).c_str(), "fract", arg_ty, "whole",
                      arg_ty);
    }
};

TEST_F(ConstEvalResultStructTest, FrexpScalars) {
    struct FrexpCase {
        Num arg;
        Num fract;
        Num exp;
    };
    // Fractions have a magnitude from 0.5 up to but not including 1, apart from zero, which keeps
    // its sign and gets exponent 0. So 8 = 0.5 * 2^4 and -3 = -0.75 * 2^2. The extremes are
    // covered too: the f16 subnormal 2^-24 = 0.5 * 2^-23, and the largest double, (1 - 2^-53) *
    // 2^1024. The exponent is abstract-int for an abstract-float argument and i32 for f32 and f16.
    for (auto& c : std::vector<FrexpCase>{
             {AF(8.0), AF(0.5), AI(4)},
             {F32(-3.0), F32(-0.75), I32(2)},
             {AF(0.0), AF(0.0), AI(0)},
             {AF(-0.0), AF(-0.0), AI(0)},
             {F16(0x1p-24), F16(0.5), I32(-23)},
             {AF(1.7976931348623157e308), AF(1 - 0x1p-53), AI(1024)},
         }) {
        SCOPED_TRACE(std::string(KindName(c.arg.kind)) + " " + std::to_string(c.arg.value));
        auto* arg = Scalar(c.arg);
        auto* ty = FrexpResult(arg->Type(), TypeOf(c.exp.kind));
        auto r = Call(&ConstEval::frexp, ty, {arg});
        ASSERT_TRUE(r);
        ASSERT_NE(r.Get(), nullptr);
        // The result must carry the very structure passed in, compared by pointer; a structure
        // that merely looks alike would not do.
        EXPECT_EQ(r.Get()->Type(), ty);
        ExpectScalar(r.Get()->Index(0), c.fract);
        ExpectScalar(r.Get()->Index(1), c.exp);
    }
    // Messages from all cases gather in the one builder, so a single check after the loop covers
    // every iteration.
    EXPECT_TRUE(Diags().empty());
}

TEST_F(ConstEvalResultStructTest, FrexpVector) {
    // A vector argument yields one structure of two vectors, not a vector of structures: 1 = 0.5 *
    // 2^1 and 3 = 0.75 * 2^2 give the fractions (0.5, 0.75) and the exponents (1, 2).
    auto* arg = Vec({F16(1.0), F16(3.0)});
    auto* ty = FrexpResult(arg->Type(), VecOf(Kind::kI32, 2));
    auto r = Call(&ConstEval::frexp, ty, {arg});
    ASSERT_TRUE(r);
    ASSERT_NE(r.Get(), nullptr);
    EXPECT_EQ(r.Get()->Type(), ty);
    ExpectVector(r.Get()->Index(0), {F16(0.5), F16(0.75)});
    ExpectVector(r.Get()->Index(1), {I32(1), I32(2)});
    EXPECT_TRUE(Diags().empty());
}

TEST_F(ConstEvalResultStructTest, FrexpUnhandledElementTypeIsAnInternalError) {
    // The internal error is raised on purpose and checked in its list
    ::vesk::test::ExpectedIces expected_ices;
    // An i32 is not among the element types that frexp evaluates. The constant and the structure
    // are still built normally, so the failure arises in the evaluation function itself.
    auto* arg = Scalar(I32(8));
    auto* ty = FrexpResult(arg->Type(), TypeOf(Kind::kI32));
    auto r = Call(&ConstEval::frexp, ty, {arg});
    EXPECT_FALSE(r);
    // The count is fatal because the next lines index the list. The entry is read directly rather
    // than through Diags, which would also demand the test's location and the resolver system.
    ASSERT_EQ(b.Diagnostics().Count(), 1u);
    EXPECT_EQ(b.Diagnostics()[0].severity, diag::Severity::kInternalCompilerError);
    EXPECT_EQ(b.Diagnostics()[0].message, "unhandled element type for frexp() const-eval: i32");
}

TEST_F(ConstEvalResultStructTest, ModfScalars) {
    struct ModfCase {
        Num arg;
        Num fract;
        Num whole;
    };
    // The fraction behaves as the argument minus its truncated value, so -2.0 - (-2.0) gives +0.0,
    // and so does -0.0. This differs from std::modf, whose fraction keeps the sign of the
    // argument, so replacing the evaluation with that function would fail these two cases. The
    // whole part does keep its sign, down to -0.0.
    for (auto& c : std::vector<ModfCase>{
             {AF(2.5), AF(0.5), AF(2.0)},
             {AF(-2.5), AF(-0.5), AF(-2.0)},
             {AF(-2.0), AF(0.0), AF(-2.0)},
             {AF(-0.0), AF(0.0), AF(-0.0)},
             {F32(-1.75), F32(-0.75), F32(-1.0)},
             {F16(100.75), F16(0.75), F16(100.0)},
         }) {
        SCOPED_TRACE(std::string(KindName(c.arg.kind)) + " " + std::to_string(c.arg.value));
        auto* arg = Scalar(c.arg);
        auto* ty = ModfResult(arg->Type());
        auto r = Call(&ConstEval::modf, ty, {arg});
        ASSERT_TRUE(r);
        ASSERT_NE(r.Get(), nullptr);
        EXPECT_EQ(r.Get()->Type(), ty);
        ExpectScalar(r.Get()->Index(0), c.fract);
        ExpectScalar(r.Get()->Index(1), c.whole);
    }
    EXPECT_TRUE(Diags().empty());
}

TEST_F(ConstEvalResultStructTest, ModfVector) {
    // The last element repeats the signed zero rule inside a vector: -2.0 splits into +0.0 and
    // -2.0, while -2.5 keeps a negative fraction of -0.5.
    auto* arg = Vec({F32(-2.5), F32(3.25), F32(-2.0)});
    auto* ty = ModfResult(arg->Type());
    auto r = Call(&ConstEval::modf, ty, {arg});
    ASSERT_TRUE(r);
    ASSERT_NE(r.Get(), nullptr);
    EXPECT_EQ(r.Get()->Type(), ty);
    ExpectVector(r.Get()->Index(0), {F32(-0.5), F32(0.25), F32(0.0)});
    ExpectVector(r.Get()->Index(1), {F32(-2.0), F32(3.0), F32(-2.0)});
    EXPECT_TRUE(Diags().empty());
}

}  // namespace
}  // namespace vesk::resolver
