// Copyright 2026 The vesk Authors

#include <cmath>
#include <cstdint>
#include <optional>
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
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/matrix.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/ice_test_support.h"

namespace vesk::resolver {
namespace {

////////////////////////////////////////////////////////////////////////////////////////////////
// Values written out in the tables
////////////////////////////////////////////////////////////////////////////////////////////////

enum class Kind { kAFloat, kF32, kF16, kAInt, kI32, kU32, kBool };

/// A number of a kind, written as a double (every number of the tables is exact in a double).
struct Num {
    Kind kind;
    // Holding integers, floats and booleans alike as a double lets one row format serve them all;
    // 4294967295 and 3000000000 are well below 2^53, so they stay exact.
    double value;
};

// The short constructors exist so that table rows read like literals. They take a double, so
// integer literals convert on the way in and the kind comes from the function name alone.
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
Num U32(double v) {
    return {Kind::kU32, v};
}
Num B(bool v) {
    return {Kind::kBool, v ? 1.0 : 0.0};
}

/// A constant written out: a scalar, a vector, or a matrix given column by column.
struct Val {
    // Must hold at least one number, because the type is read from the first one. For a matrix the
    // count has to be a multiple of the column count.
    std::vector<Num> nums;
    // Separates a vector from a scalar. It is not consulted for the type when a column count is
    // set.
    bool vector = false;
    uint32_t columns = 0;  // non-zero for a matrix
};

Val S(Num n) {
    return {{n}};
}
Val V(std::vector<Num> ns) {
    return {std::move(ns), true};
}
// M(2, {1, 2, 3, 4, 5, 6}) means columns (1, 2, 3) and (4, 5, 6); the number of rows is not stored
// but comes from 6 / 2 = 3.
Val M(uint32_t columns, std::vector<Num> ns) {
    return {std::move(ns), false, columns};
}

/// The sign bit and the value must match: -0.0 differs from +0.0.
bool SameDouble(double a, double b) {
    // The comparison alone would accept -0.0 for 0.0, so the sign bits are checked too. A NaN is
    // unequal even to itself, so a result of NaN fails whatever is expected.
    return a == b && std::signbit(a) == std::signbit(b);
}

using Diagnostics = std::vector<std::string>;

// Builds types and constants in one ProgramBuilder, runs an evaluation function on them and reads
// back the value and the diagnostics. Types are compared by pointer, which works because asking
// the builder's type manager again for the same type gives the same object.
class ConstEvalGeometryTest : public testing::Test {
  protected:
    const type::Type* TypeOf(Kind k) {
        // There is no default case, so that a compiler can warn when a Kind is added without a
        // type. The return after the switch is there for the compiler and is not reached for the
        // listed kinds.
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
            case Kind::kU32:
                return b.Types().Get<type::U32>();
            case Kind::kBool:
                return b.Types().Get<type::Bool>();
        }
        return nullptr;
    }

    const type::Vector* VecOf(Kind k, size_t n) {
        // The count arrives as a size_t from a container size, and the vector type takes 32 bits;
        // the tables use two to four elements.
        return b.Types().Get<type::Vector>(TypeOf(k), static_cast<uint32_t>(n));
    }

    const type::Type* TypeOf(const Val& v) {
        // The first number decides the element type for the whole value, so the numbers of one Val
        // should share a kind.
        const Kind k = v.nums[0].kind;
        if (v.columns) {
            // The matrix type is built from its column type: six numbers in two columns give a
            // column of three elements, then a matrix of two such columns.
            return b.Types().Get<type::Matrix>(VecOf(k, v.nums.size() / v.columns), v.columns);
        }
        return v.vector ? VecOf(k, v.nums.size()) : TypeOf(k);
    }

    /// @returns the scalar constant `n`, made directly in the constant allocator
    const constant::Value* Scalar(Num n) {
        // Building the inputs here and not through the evaluator keeps the arguments independent
        // of the code under test.
        auto& c = b.ConstantNodes();
        const type::Type* ty = TypeOf(n.kind);
        switch (n.kind) {
            case Kind::kAFloat:
                return c.Create<constant::Scalar<AFloat>>(ty, AFloat(n.value));
            case Kind::kF32:
                return c.Create<constant::Scalar<f32>>(ty, f32(n.value));
            case Kind::kF16:
                return c.Create<constant::Scalar<f16>>(ty, f16(n.value));
            case Kind::kAInt:
                return c.Create<constant::Scalar<AInt>>(ty, AInt(n.value));
            case Kind::kI32:
                // The double is converted to a 32-bit integer here, so the number in the table has
                // to lie in the range of the kind.
                return c.Create<constant::Scalar<i32>>(ty, i32(n.value));
            case Kind::kU32:
                return c.Create<constant::Scalar<u32>>(ty, u32(n.value));
            case Kind::kBool:
                return c.Create<constant::Scalar<bool>>(ty, n.value != 0);
        }
        return nullptr;
    }

    /// @returns the constant of `v`
    const constant::Value* Make(const Val& v) {
        if (!v.vector && !v.columns) {
            return Scalar(v.nums[0]);
        }
        // For a vector the whole list is one column, which lets the same helper build a vector and
        // the columns of a matrix.
        const size_t rows = v.columns ? v.nums.size() / v.columns : v.nums.size();
        // Takes the index of the column's first number in the flat list. With three rows, column 1
        // starts at index 3 and reads 3, 4 and 5.
        auto column = [&](size_t first) {
            utils::Vector<const constant::Value*, 4> els;
            for (size_t r = 0; r < rows; r++) {
                els.Push(Scalar(v.nums[first + r]));
            }
            return CreateComposite(b, VecOf(v.nums[0].kind, rows), els);
        };
        if (!v.columns) {
            return column(0);
        }
        utils::Vector<const constant::Value*, 4> cols;
        for (size_t c = 0; c < v.columns; c++) {
            cols.Push(column(c * rows));
        }
        // The outer composite has the matrix type and its elements are whole columns, so indexing
        // the result gives a column first and then a row.
        return CreateComposite(b, TypeOf(v), cols);
    }

    /// Calls the evaluation function `fn` with a fresh evaluator.
    ConstEval::Result Call(ConstEvalFunction fn,
                           const type::Type* ty,
                           std::vector<const constant::Value*> args,
                           bool runtime = false) {
        // A new evaluator per call keeps evaluator state from leaking between calls, but
        // diagnostics collect in the shared builder. A caller that makes several calls has to
        // clear them itself if it wants to tell them apart.
        ConstEval eval(&b, runtime);
        utils::Vector<const constant::Value*, 4> list;
        for (auto* a : args) {
            list.Push(a);
        }
        // The function is chosen by a pointer to member, so one helper can drive dot, clamp,
        // transpose and the rest. The fixed source passed here is what Diags() later expects on
        // the messages.
        return (eval.*fn)(ty, list, src);
    }

    /// @returns the diagnostics as "<severity letter>: <message>" lines; each must be at `src`
    /// and of system Resolver
    Diagnostics Diags() {
        Diagnostics out;
        // Reading does not empty the list. Source and system are checked here so that the tables
        // need to spell out severity and text alone.
        for (auto& d : b.Diagnostics()) {
            EXPECT_EQ(d.source, src) << d.message;
            EXPECT_EQ(d.system, diag::System::Resolver) << d.message;
            // Any severity beyond error, warning and note falls through to "ICE", which matches no
            // row of the tables and so makes the comparison fail.
            const char* sev = d.severity == diag::Severity::kError     ? "E"
                              : d.severity == diag::Severity::kWarning ? "W"
                              : d.severity == diag::Severity::kNote    ? "N"
                                                                       : "ICE";
            out.push_back(std::string(sev) + ": " + d.message);
        }
        return out;
    }

    /// @returns the number of a scalar as a double (exact for every kind)
    static double ValueOf(const constant::Value* v) {
        // The value is read through a variant in its widest form, a float as AFloat and an integer
        // as AInt, so two branches cover the concrete kinds as well. The exact kind is lost here,
        // which is why ExpectScalar compares the type separately.
        auto s = v->ScalarValue();
        if (auto* f = std::get_if<AFloat>(&s)) {
            return f->value;
        }
        if (auto* i = std::get_if<AInt>(&s)) {
            return static_cast<double>(i->value);
        }
        // A fatal assertion needs a function returning void, so the failure is recorded without
        // leaving, and 0 is returned merely to give the caller a number.
        ADD_FAILURE() << "not a scalar";
        return 0;
    }

    /// Expects `got` to be a scalar of the kind of `n`, bit-equal to `n` rounded to the kind.
    void ExpectScalar(const constant::Value* got, Num n) {
        // A fatal assertion leaves this function alone, not its caller, so ExpectValue still goes
        // on to the next element. It guards the dereference that follows.
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->Type(), TypeOf(n.kind)) << got->Type()->FriendlyName();
        double want = n.value;
        // The expected number is brought to the precision of the kind first; otherwise a decimal
        // such as 0.1 could not equal its f32 result. Abstract floats and integers need no such
        // step.
        if (n.kind == Kind::kF32) {
            want = static_cast<float>(n.value);
        } else if (n.kind == Kind::kF16) {
            // The conversion goes through the f16 type itself, as C++ has no built-in conversion
            // to use here, so the expectation follows the same conversion as the inputs made by
            // Scalar().
            want = f16(n.value).value;
        }
        EXPECT_TRUE(SameDouble(ValueOf(got), want))
            << "got " << ValueOf(got) << " (signbit " << std::signbit(ValueOf(got))
            << "), expected " << want << " (signbit " << std::signbit(want) << ")";
    }

    /// Expects `got` to have the type and, bit for bit, the numbers of `want`.
    void ExpectValue(const constant::Value* got, const Val& want) {
        ASSERT_NE(got, nullptr);
        // Has to be fatal and come before the indexing: once the type matches, the column and row
        // indices computed below are within the value.
        ASSERT_EQ(got->Type(), TypeOf(want)) << got->Type()->FriendlyName();
        if (!want.vector && !want.columns) {
            ExpectScalar(got, want.nums[0]);
            return;
        }
        const size_t rows = want.columns ? want.nums.size() / want.columns : want.nums.size();
        for (size_t i = 0; i < want.nums.size(); i++) {
            SCOPED_TRACE("element " + std::to_string(i));
            // Turns the flat index back into column and row. With three rows, index 4 is column 1,
            // row 1, the same order in which Make() laid the numbers out.
            const constant::Value* el =
                want.columns ? got->Index(i / rows)->Index(i % rows) : got->Index(i);
            ExpectScalar(el, want.nums[i]);
        }
    }

    // Owns the types, constants and diagnostics of a test, so the pointers compared in the tests
    // stay valid until the fixture is destroyed.
    ProgramBuilder b;
    // The position itself has no meaning; it is set so that a diagnostic carrying another source
    // is noticed.
    const Source src{Source::Range{{7, 3}, {7, 21}}};
};

////////////////////////////////////////////////////////////////////////////////////////////////
// Tables: one evaluation under constant and under runtime semantics
////////////////////////////////////////////////////////////////////////////////////////////////

/// What one evaluation gives: a value (ignored on failure) and the diagnostics in order. The
/// evaluation fails exactly when the diagnostics hold an error.
struct Outcome {
    Val value;
    // Written as Diags() prints them, for example "E: ..." followed by "N: ...". Order and number
    // matter, since the lists are compared whole.
    Diagnostics diags;
};

struct Case {
    // Used when a failing row is printed. The instantiations pass no name generator, so the test
    // names themselves carry the row's index instead.
    std::string name;
    ConstEvalFunction fn;
    std::vector<Val> args;
    /// Under constant semantics. On failure `value` only gives the result type.
    Outcome constant;
    /// Under runtime semantics; unset: not checked.
    std::optional<Outcome> runtime;
};

// Found by GoogleTest through argument lookup, so it has to stay in the namespace of Case; without
// it a failure would show the parameter as raw bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

/// A success without diagnostic, the same under both semantics.
Case Ok(std::string name, ConstEvalFunction fn, std::vector<Val> args, Val want) {
    // The outcome is copied into both slots, so an Ok row also proves that runtime semantics add
    // no warning.
    Outcome o{std::move(want), {}};
    return Case{std::move(name), fn, std::move(args), o, o};
}

/// A failure under constant semantics; `result` gives the result type.
Case Fails(std::string name,
           ConstEvalFunction fn,
           std::vector<Val> args,
           Val result,
           Diagnostics diags,
           std::optional<Outcome> runtime = std::nullopt) {
    // Leaving out the last argument stores an empty optional, and the runtime pass is then skipped
    // for that row.
    return Case{std::move(name), fn, std::move(args), Outcome{std::move(result), std::move(diags)},
                std::move(runtime)};
}

// Adds the table parameter to the fixture, so the rows of the three tables run through the same
// test body and differ in data alone.
class ConstEvalGeometryTableTest : public ConstEvalGeometryTest,
                                   public testing::WithParamInterface<Case> {};

TEST_P(ConstEvalGeometryTableTest, Evaluate) {
    const Case& c = GetParam();
    // The result type comes from the constant outcome and serves the runtime pass too, so both
    // outcomes of a row must have the same type.
    const type::Type* ty = TypeOf(c.constant.value);
    for (bool runtime : {false, true}) {
        const Outcome* want = runtime ? (c.runtime ? &*c.runtime : nullptr) : &c.constant;
        if (!want) {
            continue;
        }
        SCOPED_TRACE(runtime ? "runtime semantics" : "constant semantics");
        // Both passes share the builder, so without this reset the errors of the constant pass
        // would be counted again in the runtime pass.
        b.Diagnostics() = diag::List{};
        std::vector<const constant::Value*> args;
        for (auto& a : c.args) {
            args.push_back(Make(a));
        }
        ConstEval::Result r = Call(c.fn, ty, args, runtime);
        // Whether the call should fail is derived from the expected messages and not stored in the
        // row. Notes and warnings do not count, so a runtime outcome holding only "W: " lines
        // still needs a value.
        bool fails = false;
        for (auto& d : want->diags) {
            fails = fails || d.rfind("E: ", 0) == 0;
        }
        if (fails) {
            EXPECT_FALSE(r);
        } else {
            // Being fatal in the test body, this ends the row at once, since the result has no
            // value to read; the message comparison and a later runtime pass are then skipped.
            ASSERT_TRUE(r);
            ExpectValue(r.Get(), want->value);
        }
        EXPECT_EQ(Diags(), want->diags);
    }
}

// One constant serves the error and the warning form. It is a plain pointer, so the rows wrap the
// prefix in std::string before adding it.
constexpr const char* kZeroLength = "zero length vector can not be normalized";

// Rows for the vector functions. The runtime outcomes show the rule for a failed product or
// difference: it becomes a warning and counts as 0. For normalize of (300, 0) in f16 the square
// becomes 0, so the length is 0 too, and a second warning about the zero length follows with a
// zero vector as result.
std::vector<Case> GeometryCases() {
    // 300 * 300 is 90000, beyond the largest finite f16, 65504, although 300 itself fits. The text
    // has no severity, so rows can use it as error or warning.
    const std::string f16_300x300 = "'300.0 * 300.0' cannot be represented as 'f16'";
    // The product is 1.2e19, above the signed 64-bit limit of about 9.22e18, while both factors
    // fit.
    const std::string ai_overflow =
        "'3000000000 * 4000000000' cannot be represented as 'abstract-int'";
    // The i32 dot gives 65536 because 65536 * 65536 is 2^32, which wraps to 0, and 65536 * 1 is
    // added. In reflect, 200 * 200 = 40000 fits f16 but twice that does not; at runtime the
    // doubled dot counts as 0 and e1 comes back unchanged. For refract with eta 2 and a dot of 0,
    // k is 1 - 4 * (1 - 0) = -3, hence the zero vector. Squaring 1e-200 underflows a double to 0,
    // so that vector has zero length. The f16 normalize expects 0.599609375, the f16 value just
    // below 0.6.
    return {
        // dot: i32 and u32 wrap silently; AInt and the floats are checked.
        Ok("dot_i32_wraps", &ConstEval::dot,
           {V({I32(65536), I32(65536), I32(0)}), V({I32(65536), I32(1), I32(0)})}, S(I32(65536))),
        Ok("dot_u32_wraps", &ConstEval::dot,
           {V({U32(65536), U32(65536)}), V({U32(65536), U32(65536)})}, S(U32(0))),
        Ok("dot_f32_vec4", &ConstEval::dot,
           {V({F32(1), F32(2), F32(3), F32(4)}), V({F32(5), F32(6), F32(7), F32(8)})}, S(F32(70))),
        Fails("dot_aint_overflow", &ConstEval::dot,
              {V({AI(3000000000), AI(0)}), V({AI(4000000000), AI(0)})}, S(AI(0)),
              {"E: " + ai_overflow, "N: when calculating dot"},
              Outcome{S(AI(0)), {"W: " + ai_overflow}}),

        // length: a scalar's magnitude, a vector's checked root of its checked dot product.
        Ok("length_vec2_f32", &ConstEval::length, {V({F32(3), F32(4)})}, S(F32(5))),
        Ok("length_scalar", &ConstEval::length, {S(AF(-2.5))}, S(AF(2.5))),
        Ok("length_negative_zero", &ConstEval::length, {S(F32(-0.0))}, S(F32(0.0))),
        Fails("length_f16_overflow", &ConstEval::length, {V({F16(300), F16(0)})}, S(F16(0)),
              {"E: " + f16_300x300, "N: when calculating length"},
              Outcome{S(F16(0)), {"W: " + f16_300x300}}),

        // distance: the length of the checked difference, one note for either step.
        Ok("distance_vec2", &ConstEval::distance, {V({F32(1), F32(1)}), V({F32(4), F32(5)})},
           S(F32(5))),
        Ok("distance_scalar", &ConstEval::distance, {S(AF(1)), S(AF(-2))}, S(AF(3))),
        Fails("distance_difference_overflow", &ConstEval::distance, {S(F16(60000)), S(F16(-60000))},
              S(F16(0)),
              {"E: '60000.0 - -60000.0' cannot be represented as 'f16'",
               "N: when calculating distance"},
              Outcome{S(F16(0)), {"W: '60000.0 - -60000.0' cannot be represented as 'f16'"}}),
        Fails("distance_length_overflow", &ConstEval::distance,
              {V({F16(300), F16(0)}), V({F16(0), F16(0)})}, S(F16(0)),
              {"E: " + f16_300x300, "N: when calculating distance"}),

        // normalize: no note for a zero length.
        Fails("normalize_zero", &ConstEval::normalize, {V({F32(0), F32(0)})}, V({F32(0), F32(0)}),
              {std::string("E: ") + kZeroLength},
              Outcome{V({F32(0), F32(0)}), {std::string("W: ") + kZeroLength}}),
        Ok("normalize_f16", &ConstEval::normalize, {V({F16(3), F16(4)})},
           V({F16(0.599609375), F16(0.7998046875)})),
        Ok("normalize_abstract", &ConstEval::normalize, {V({AF(3), AF(4)})}, V({AF(0.6), AF(0.8)})),
        Fails(
            "normalize_f16_overflow", &ConstEval::normalize, {V({F16(300), F16(0)})},
            V({F16(0), F16(0)}), {"E: " + f16_300x300, "N: when calculating normalize"},
            Outcome{V({F16(0), F16(0)}), {"W: " + f16_300x300, std::string("W: ") + kZeroLength}}),
        Fails("normalize_square_underflows", &ConstEval::normalize, {V({AF(1e-200), AF(0)})},
              V({AF(0), AF(0)}), {std::string("E: ") + kZeroLength}),

        // cross: no note.
        Ok("cross", &ConstEval::cross, {V({AF(1), AF(0), AF(0)}), V({AF(0), AF(1), AF(0)})},
           V({AF(0), AF(0), AF(1)})),
        Ok("cross_general", &ConstEval::cross,
           {V({F32(1), F32(2), F32(3)}), V({F32(4), F32(5), F32(6)})},
           V({F32(-3), F32(6), F32(-3)})),
        Fails("cross_overflow", &ConstEval::cross,
              {V({F16(0), F16(300), F16(0)}), V({F16(0), F16(0), F16(300)})},
              V({F16(0), F16(0), F16(0)}), {"E: " + f16_300x300},
              Outcome{V({F16(0), F16(0), F16(0)}), {"W: " + f16_300x300}}),

        // faceForward: e1 when dot(e2, e3) < 0, else -e1 (also for a dot of 0).
        Ok("faceForward_keeps", &ConstEval::faceForward,
           {V({AF(1), AF(2)}), V({AF(1), AF(0)}), V({AF(-1), AF(0)})}, V({AF(1), AF(2)})),
        Ok("faceForward_negates", &ConstEval::faceForward,
           {V({AF(1), AF(2)}), V({AF(1), AF(0)}), V({AF(1), AF(0)})}, V({AF(-1), AF(-2)})),
        Ok("faceForward_zero_dot_negates", &ConstEval::faceForward,
           {V({AF(1), AF(2)}), V({AF(1), AF(0)}), V({AF(0), AF(1)})}, V({AF(-1), AF(-2)})),
        Fails("faceForward_overflow", &ConstEval::faceForward,
              {V({F16(1), F16(2)}), V({F16(300), F16(0)}), V({F16(300), F16(0)})},
              V({F16(0), F16(0)}), {"E: " + f16_300x300, "N: when calculating faceForward"}),

        // reflect: e1 - 2 * dot(e2, e1) * e2; e2 stands left in the dot product.
        Ok("reflect", &ConstEval::reflect, {V({AF(1), AF(-1)}), V({AF(0), AF(1)})},
           V({AF(1), AF(1)})),
        Fails("reflect_doubled_dot_overflows", &ConstEval::reflect,
              {V({F16(200), F16(0)}), V({F16(200), F16(0)})}, V({F16(0), F16(0)}),
              {"E: value inf cannot be represented as 'f16'", "N: when calculating reflect"},
              Outcome{V({F16(200), F16(0)}), {"W: value inf cannot be represented as 'f16'"}}),
        Fails("reflect_dot_takes_e2_first", &ConstEval::reflect,
              {V({F16(200), F16(0)}), V({F16(400), F16(0)})}, V({F16(0), F16(0)}),
              {"E: '400.0 * 200.0' cannot be represented as 'f16'", "N: when calculating reflect"}),

        // refract: a negative k gives the zero vector without diagnostic; k = 0 does not.
        Ok("refract_total_reflection", &ConstEval::refract,
           {V({AF(1), AF(0)}), V({AF(0), AF(1)}), S(AF(2))}, V({AF(0), AF(0)})),
        Ok("refract_k_zero", &ConstEval::refract, {V({AF(1), AF(0)}), V({AF(0), AF(1)}), S(AF(1))},
           V({AF(1), AF(0)})),
        Ok("refract", &ConstEval::refract, {V({AF(0), AF(-1)}), V({AF(0), AF(1)}), S(AF(1))},
           V({AF(0), AF(-1)})),
        Fails("refract_eta_squared_overflows", &ConstEval::refract,
              {V({F16(1), F16(0)}), V({F16(0), F16(1)}), S(F16(300))}, V({F16(0), F16(0)}),
              {"E: " + f16_300x300, "N: when calculating refract"}),
    };
}
// Each row becomes a test of its own with a new fixture, so types, constants and messages do not
// carry over between rows.
INSTANTIATE_TEST_SUITE_P(Geometry, ConstEvalGeometryTableTest, testing::ValuesIn(GeometryCases()));

// Rows for determinant, with the numbers listed column by column. Swapping rows and columns leaves
// a determinant's value as it is, so the order of evaluation shows in the text of an overflow
// message and not in the successful results.
std::vector<Case> MatrixCases() {
    const std::string f16_300x300 = "'300.0 * 300.0' cannot be represented as 'f16'";
    // The identity and diagonal rows would miss a wrong cofactor sign, so det3 and det4 use mixed
    // numbers. Expanding det4 along its last column (4, 0, 0, 1) gives 4 * -13 + 1 * 21 = -31. In
    // the column order row, 1 * 2 fits and 400 * 300 = 120000 does not, so the message names the
    // second product with the factor of column 1 on the left.
    return {
        Ok("det2", &ConstEval::determinant, {M(2, {AF(1), AF(2), AF(3), AF(4)})}, S(AF(-2))),
        Ok("det3_diagonal", &ConstEval::determinant,
           {M(3, {F32(2), F32(0), F32(0), F32(0), F32(3), F32(0), F32(0), F32(0), F32(4)})},
           S(F32(24))),
        Ok("det3", &ConstEval::determinant,
           {M(3, {F32(1), F32(2), F32(3), F32(0), F32(1), F32(4), F32(5), F32(6), F32(0)})},
           S(F32(1))),
        Ok("det4_identity", &ConstEval::determinant,
           {M(4, {F32(1), F32(0), F32(0), F32(0), F32(0), F32(1), F32(0), F32(0), F32(0), F32(0),
                  F32(1), F32(0), F32(0), F32(0), F32(0), F32(1)})},
           S(F32(1))),
        Ok("det4", &ConstEval::determinant,
           {M(4, {AF(1), AF(2), AF(0), AF(3), AF(0), AF(1), AF(5), AF(0), AF(2), AF(0), AF(1),
                  AF(1), AF(4), AF(0), AF(0), AF(1)})},
           S(AF(-31))),
        Fails("det2_f16_overflow", &ConstEval::determinant,
              {M(2, {F16(300), F16(0), F16(0), F16(300)})}, S(F16(0)),
              {"E: " + f16_300x300, "N: when calculating determinant"},
              Outcome{S(F16(0)), {"W: " + f16_300x300}}),
        // Columns (1, 300) and (400, 2): 1*2 first, then 400*300 (column 1 before column 0).
        Fails("det2_f16_column_order", &ConstEval::determinant,
              {M(2, {F16(1), F16(300), F16(400), F16(2)})}, S(F16(0)),
              {"E: '400.0 * 300.0' cannot be represented as 'f16'",
               "N: when calculating determinant"}),
    };
}
INSTANTIATE_TEST_SUITE_P(Matrix, ConstEvalGeometryTableTest, testing::ValuesIn(MatrixCases()));

// Rows for clamp, step, mix, fma, smoothstep and select. In the runtime outcomes a failed product
// counts as 0: mix of 60000 and 60000 with factor -1 loses 60000 * 2 and keeps 60000 * -1, giving
// -60000. A vector stops at its first failing element under constant semantics, but goes on and
// warns for both elements at runtime.
std::vector<Case> ClampingCases() {
    const std::string f16_300x300 = "'300.0 * 300.0' cannot be represented as 'f16'";
    // Comes from smoothstep with both edges at 1 and x at 2: the ratio is (2 - 1) / (1 - 1).
    const std::string div_zero = "'1.0 / 0.0' cannot be represented as 'f32'";
    // The difference is 120000, above the f16 limit of 65504. With x equal to the high edge, both
    // differences of smoothstep have these same operands, so the text is expected twice.
    const std::string f16_sub = "'60000.0 - -60000.0' cannot be represented as 'f16'";
    // fma_rounds_twice squares 1 + 2^-12, which is 1 + 2^-11 + 2^-24; rounding to f32 drops the
    // last term, so adding -(1 + 2^-11) gives exactly 0, where a single rounding would leave
    // 2^-24. The reversed smoothstep has t = (0.25 - 1) / (0 - 1) = 0.75 and 0.5625 * 1.5 =
    // 0.84375. At runtime a division of a non-zero number by zero follows its sign after clamping:
    // 1 / 0 ends at 1 and -1 / 0 at 0, while 0 / 0 gives 0.
    return {
        // clamp: max then min; low > high gives high; the earlier operand wins on equality.
        Ok("clamp_low_above_high", &ConstEval::clamp, {S(AI(5)), S(AI(10)), S(AI(3))}, S(AI(3))),
        Ok("clamp_vec3_i32", &ConstEval::clamp,
           {V({I32(-5), I32(5), I32(15)}), V({I32(0), I32(0), I32(0)}),
            V({I32(10), I32(10), I32(10)})},
           V({I32(0), I32(5), I32(10)})),
        Ok("clamp_u32_unsigned", &ConstEval::clamp, {S(U32(4294967295)), S(U32(0)), S(U32(7))},
           S(U32(7))),
        Ok("clamp_negative_zero", &ConstEval::clamp, {S(AF(-0.0)), S(AF(0.0)), S(AF(1.0))},
           S(AF(-0.0))),

        Ok("step_equal", &ConstEval::step, {S(AF(1)), S(AF(1))}, S(AF(1))),
        Ok("step_below", &ConstEval::step, {S(F32(1)), S(F32(0.5))}, S(F32(0))),
        Ok("step_negative_zero", &ConstEval::step, {S(AF(0.0)), S(AF(-0.0))}, S(AF(1))),

        // mix: e1 * (1 - f) + e2 * f, the factor not clamped; a vector factor by component.
        Ok("mix_half", &ConstEval::mix, {S(AF(1)), S(AF(3)), S(AF(0.5))}, S(AF(2))),
        Ok("mix_unclamped", &ConstEval::mix, {S(AF(1)), S(AF(3)), S(AF(2))}, S(AF(5))),
        Ok("mix_scalar_factor", &ConstEval::mix,
           {V({F32(1), F32(2)}), V({F32(3), F32(4)}), S(F32(0.5))}, V({F32(2), F32(3)})),
        Ok("mix_vector_factor", &ConstEval::mix,
           {V({F32(1), F32(2)}), V({F32(3), F32(4)}), V({F32(0.5), F32(2)})}, V({F32(2), F32(6)})),
        Fails("mix_f16_overflow", &ConstEval::mix, {S(F16(60000)), S(F16(60000)), S(F16(-1))},
              S(F16(0)),
              {"E: '60000.0 * 2.0' cannot be represented as 'f16'", "N: when calculating mix"},
              Outcome{S(F16(-60000)), {"W: '60000.0 * 2.0' cannot be represented as 'f16'"}}),

        // fma: the product rounded before the sum.
        Ok("fma", &ConstEval::fma, {S(AF(2)), S(AF(3)), S(AF(4))}, S(AF(10))),
        Ok("fma_rounds_twice", &ConstEval::fma,
           {S(F32(1.000244140625)), S(F32(1.000244140625)), S(F32(-1.00048828125))}, S(F32(0.0))),
        Fails("fma_f16_overflow", &ConstEval::fma, {S(F16(300)), S(F16(300)), S(F16(0))}, S(F16(0)),
              {"E: " + f16_300x300, "N: when calculating fma"},
              Outcome{S(F16(0)), {"W: " + f16_300x300}}),
        Fails("fma_vector_stops_at_first_element", &ConstEval::fma,
              {V({F16(300), F16(400)}), V({F16(300), F16(400)}), V({F16(0), F16(0)})},
              V({F16(0), F16(0)}), {"E: " + f16_300x300, "N: when calculating fma"},
              Outcome{V({F16(0), F16(0)}),
                      {"W: " + f16_300x300, "W: '400.0 * 400.0' cannot be represented as 'f16'"}}),

        // smoothstep: t * t * (3 - 2 * t), t the clamped ratio (x - low) / (high - low).
        Ok("smoothstep_half", &ConstEval::smoothstep, {S(AF(0)), S(AF(1)), S(AF(0.5))}, S(AF(0.5))),
        Ok("smoothstep_wide", &ConstEval::smoothstep, {S(AF(0)), S(AF(2)), S(AF(1))}, S(AF(0.5))),
        Ok("smoothstep_reversed", &ConstEval::smoothstep, {S(AF(1)), S(AF(0)), S(AF(0.25))},
           S(AF(0.84375))),
        Ok("smoothstep_below", &ConstEval::smoothstep, {S(F32(0)), S(F32(1)), S(F32(-1))},
           S(F32(0))),
        Ok("smoothstep_above", &ConstEval::smoothstep, {S(F32(0)), S(F32(1)), S(F32(3))},
           S(F32(1))),
        Fails("smoothstep_equal_edges", &ConstEval::smoothstep, {S(F32(1)), S(F32(1)), S(F32(2))},
              S(F32(0)), {"E: " + div_zero, "N: when calculating smoothstep"},
              Outcome{S(F32(1)), {"W: " + div_zero}}),
        Fails("smoothstep_equal_edges_below", &ConstEval::smoothstep,
              {S(F32(1)), S(F32(1)), S(F32(0))}, S(F32(0)),
              {"E: '-1.0 / 0.0' cannot be represented as 'f32'", "N: when calculating smoothstep"},
              Outcome{S(F32(0)), {"W: '-1.0 / 0.0' cannot be represented as 'f32'"}}),
        // Both differences overflow: two errors, one note.
        Fails("smoothstep_both_differences_fail", &ConstEval::smoothstep,
              {S(F16(-60000)), S(F16(60000)), S(F16(60000))}, S(F16(0)),
              {"E: " + f16_sub, "E: " + f16_sub, "N: when calculating smoothstep"},
              Outcome{S(F16(0)),
                      {"W: " + f16_sub, "W: " + f16_sub,
                       "W: '0.0 / 0.0' cannot be represented as 'f16'"}}),

        Fails("smoothstep_width_overflows", &ConstEval::smoothstep,
              {S(F16(-60000)), S(F16(60000)), S(F16(0))}, S(F16(0)),
              {"E: " + f16_sub, "N: when calculating smoothstep"},
              Outcome{S(F16(1)),
                      {"W: " + f16_sub, "W: '60000.0 / 0.0' cannot be represented as 'f16'"}}),

        // select
        Ok("select_true", &ConstEval::selectScalarCondition, {S(AI(1)), S(AI(2)), S(B(true))},
           S(AI(2))),
        Ok("select_false", &ConstEval::selectScalarCondition, {S(AI(1)), S(AI(2)), S(B(false))},
           S(AI(1))),
        Ok("select_vector_scalar_condition", &ConstEval::selectScalarCondition,
           {V({F32(1), F32(2)}), V({F32(3), F32(4)}), S(B(true))}, V({F32(3), F32(4)})),
        Ok("select_bool", &ConstEval::selectScalarCondition, {S(B(false)), S(B(true)), S(B(true))},
           S(B(true))),
        Ok("select_vector_condition", &ConstEval::selectVectorCondition,
           {V({I32(1), I32(2)}), V({I32(3), I32(4)}), V({B(true), B(false)})}, V({I32(3), I32(2)})),
        Ok("select_vector_condition_f16", &ConstEval::selectVectorCondition,
           {V({F16(1), F16(2), F16(5)}), V({F16(3), F16(4), F16(6)}),
            V({B(false), B(true), B(true)})},
           V({F16(1), F16(4), F16(6)})),
    };
}
INSTANTIATE_TEST_SUITE_P(Clamping, ConstEvalGeometryTableTest, testing::ValuesIn(ClampingCases()));

////////////////////////////////////////////////////////////////////////////////////////////////
// Identity of the values
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalGeometryTest, FaceForwardReturnsTheFirstArgumentItself) {
    // Kept in a variable because the test compares the object and not its numbers, which the table
    // rows cannot do.
    const constant::Value* e1 = Make(V({AF(1), AF(2)}));
    // The zeros merely describe a vector of two abstract floats for the result type. The dot of
    // the other two arguments is -1, which selects the branch that keeps e1.
    auto r = Call(&ConstEval::faceForward, TypeOf(V({AF(0), AF(0)})),
                  {e1, Make(V({AF(1), AF(0)})), Make(V({AF(-1), AF(0)}))});
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Get(), e1);
}

TEST_F(ConstEvalGeometryTest, TransposeSharesTheElementObjects) {
    // Columns (1, 2, 3) and (4, 5, 6) turn into (1, 4), (2, 5) and (3, 6). A matrix that is not
    // square also reveals mixed-up row and column counts.
    const Val mat2x3 = M(2, {F32(1), F32(2), F32(3), F32(4), F32(5), F32(6)});
    const constant::Value* m = Make(mat2x3);
    const Val mat3x2 = M(3, {F32(1), F32(4), F32(2), F32(5), F32(3), F32(6)});
    auto r = Call(&ConstEval::transpose, TypeOf(mat3x2), {m});
    ASSERT_TRUE(r);
    ExpectValue(r.Get(), mat3x2);
    // The bounds are those of the result, three columns of two rows, and swap for the input.
    for (uint32_t c = 0; c < 3; c++) {
        for (uint32_t row = 0; row < 2; row++) {
            // Compares pointers: the transposed matrix must reuse the input's scalars and not hold
            // equal copies. For column 2, row 1 both sides reach the scalar 6.
            EXPECT_EQ(r.Get()->Index(c)->Index(row), m->Index(row)->Index(c))
                << "column " << c << " row " << row;
        }
    }
    EXPECT_TRUE(Diags().empty());
}

TEST_F(ConstEvalGeometryTest, TransposeOfSplatsIsASplat) {
    // A zero matrix: one splat of a zero column.
    const type::Type* mat2x3 = TypeOf(M(2, {F32(0), F32(0), F32(0), F32(0), F32(0), F32(0)}));
    const type::Type* mat3x2 = TypeOf(M(3, {F32(0), F32(0), F32(0), F32(0), F32(0), F32(0)}));
    // Needed just to make the zero value; Call() evaluates with another instance on the same
    // builder.
    ConstEval eval(&b);
    const constant::Value* zero = eval.MakeZero(mat2x3);
    // A precondition of the test: if the input were not a splat, the checks below would not
    // exercise the transpose of one.
    ASSERT_TRUE(zero->Is<constant::Splat>());
    auto r = Call(&ConstEval::transpose, mat3x2, {zero});
    ASSERT_TRUE(r);
    ASSERT_EQ(r.Get()->Type(), mat3x2);
    ASSERT_TRUE(r.Get()->Is<constant::Splat>());
    // The nesting has to survive with the new shape: a splat of three columns, each a splat of two
    // zeros.
    EXPECT_TRUE(r.Get()->Index(0)->Is<constant::Splat>());
    EXPECT_EQ(r.Get()->Index(0)->Type(), VecOf(Kind::kF32, 2));
    EXPECT_TRUE(r.Get()->AllZero());

    // Columns (1, 1) and (2, 2): every column of the result is (1, 2).
    const Val in = M(2, {AF(1), AF(1), AF(2), AF(2)});
    // The input has two columns of two rows, so its own type also serves as the result type.
    r = Call(&ConstEval::transpose, TypeOf(in), {Make(in)});
    ASSERT_TRUE(r);
    // The input's two columns differ, so the matrix itself is not uniform, yet its transpose has
    // equal columns and must still come out as a splat.
    ASSERT_TRUE(r.Get()->Is<constant::Splat>());
    ExpectValue(r.Get(), M(2, {AF(1), AF(2), AF(1), AF(2)}));
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Internal errors
////////////////////////////////////////////////////////////////////////////////////////////////

TEST_F(ConstEvalGeometryTest, DotOfScalarsIsAnInternalErrorAndFails) {
    // Has to exist before the call, so that the internal error raised there is collected for the
    // check below.
    vesk::test::ExpectedIces ice;
    // Scalars have no vector type, which breaks the precondition that dot asserts.
    auto r = Call(&ConstEval::dot, TypeOf(Kind::kF32), {Make(S(F32(1))), Make(S(F32(2)))});
    EXPECT_FALSE(r);
    // The expected text contains the asserted expression itself, so renaming that variable in the
    // evaluator means changing this line too.
    EXPECT_EQ(ice.Take(), std::vector<std::string>{"VESK_ASSERT(Resolver, vec_ty)"});
    // The internal error is collected separately and does not appear among the builder's
    // diagnostics; what remains is the note that dot adds when its calculation fails.
    EXPECT_EQ(Diags(), Diagnostics{"N: when calculating dot"});
}

}  // namespace
}  // namespace vesk::resolver
