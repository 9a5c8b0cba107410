/*
 * Tests how calls of builtin functions, operators, constructors and conversions are resolved to
 * one overload. The first tests read the generated arrays directly: they walk the records in
 * storage order, decode the matcher strings and print the overloads as text. The fixture tests
 * then go through Lookup on a table bound to one ProgramBuilder and examine the result, the
 * diagnostics and the semantic nodes that the lookup leaves in that builder. Types and call
 * targets are compared by pointer, so these tests also depend on equal types and equal matches
 * yielding the same object. The last group passes small hand-written rows to ResolveOverload and
 * ScoreOverload, to reach ties and ambiguities in isolation.
 */
#include "vesk/resolver/intrinsic_table.h"

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/intrinsic_table_impl.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/variable.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/atomic.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/struct.h"
#include "vesk/type/type_test_support.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/type/void.h"
#include "vesk/utils/string_stream.h"

namespace vesk::resolver {
namespace {

using Stage = sem::EvaluationStage;
using type::test::IceRecorder;

/// @returns the argument types as one list
template <typename... T>
utils::Vector<const type::Type*, 4> Args(T... args) {
    // The arguments may be pointers to different type classes, so each is cast to the common base
    // before the braces build one list from them.
    return utils::Vector<const type::Type*, 4>{static_cast<const type::Type*>(args)...};
}

////////////////////////////////////////////////////////////////////////////////
// Table self-check: the generated arrays against the counts the tables are known to have
////////////////////////////////////////////////////////////////////////////////

/// Walks one matcher-index string the way the matchers read it, checking every index.
class StringWalker {
  public:
    // Keeps a reference to the overload, because the same index byte can be valid for one overload
    // and not for another, depending on how many template types and numbers it declares. The
    // record must outlive the walker.
    explicit StringWalker(const OverloadRecord& o) : o_(o) {}

    /// @returns true when the string at `p` is well formed and ends inside the byte array
    bool Walk(const MatcherIndex* p) {
        // A string is in prefix form: a type index, followed by the operands of that type, each of
        // which may itself be a type with operands. It has no length or terminator, so the walk
        // ends when the outermost type has all its operands. Setting the cursor here lets one
        // walker check every string of its overload in turn.
        cursor_ = p;
        return Type();
    }

  private:
    bool Next(MatcherIndex& out) {
        // Checked before each read, so a string whose operands run past the last byte fails the
        // walk instead of reading beyond the array.
        if (cursor_ < kMatcherIndexBytes || cursor_ >= kMatcherIndexBytes + kNumMatcherIndexBytes) {
            return false;
        }
        // Moving the cursor is the only way the nested Type() and Number() calls share progress:
        // each call starts reading where the previous one stopped.
        out = *cursor_++;
        return true;
    }

    // Reads one number operand, which takes exactly one byte because number matchers have no
    // operands of their own.
    bool Number() {
        MatcherIndex i = 0;
        if (!Next(i)) {
            return false;
        }
        // Indices up to kTemplateNumber2 refer to the overload's own template numbers and must lie
        // below the count it declares. With one template number, index 0 passes and index 1 fails,
        // although 1 is still a valid matcher index in general.
        if (i <= number_matcher::kTemplateNumber2) {
            return i < o_.num_template_numbers;
        }
        return i < kNumNumberMatchers;
    }

    // Reads one type and, by recursion, all of its operands. For vecN<T> that is three bytes:
    // kVec, then the number N through Number(), then T through a nested Type().
    bool Type() {
        MatcherIndex i = 0;
        if (!Next(i)) {
            return false;
        }
        // Same rule as for the numbers: a template type index is valid only if the overload
        // declares that many template types.
        if (i <= type_matcher::kTemplateType3) {
            return i < o_.num_template_types;
        }
        // The type sets appear only as template constraints.
        if (i >= type_matcher::kScalar) {
            return false;
        }
        // The operands listed for each case must agree in kind and order with what the matcher of
        // that type consumes. The && chains matter: they evaluate from left to right, which is the
        // order of the bytes, and they stop at the first bad operand.
        switch (i) {
            case type_matcher::kVec:
            case type_matcher::kModfResultVec:
            case type_matcher::kFrexpResultVec:
                return Number() && Type();
            case type_matcher::kMat:
                return Number() && Number() && Type();
            case type_matcher::kPtr:
                // A pointer has its type operand between two numbers. For ptr<S, atomic<T>,
                // read_write> the walk reads S, then descends into the atomic and its T, then
                // reads the access.
                return Number() && Type() && Number();
            case type_matcher::kTextureStorage1D:
            case type_matcher::kTextureStorage2D:
            case type_matcher::kTextureStorage2DArray:
            case type_matcher::kTextureStorage3D:
                // Storage textures take two numbers and no element type, unlike the other textures
                // below, which take a type.
                return Number() && Number();
            case type_matcher::kAtomic:
            case type_matcher::kArray:
            case type_matcher::kPackedVec3:
            case type_matcher::kModfResult:
            case type_matcher::kFrexpResult:
            case type_matcher::kAtomicCompareExchangeResult:
                return Type();
            default:
                // Both tests are ranges over consecutive enumerators: vectors and matrices whose
                // size is part of the matcher, and the textures with a sampled type. Since the
                // size is already fixed, just the element type follows. An enumerator inserted
                // within either range is treated the same way.
                if ((i >= type_matcher::kVec2 && i <= type_matcher::kMat4X4) ||
                    (i >= type_matcher::kTexture1D && i <= type_matcher::kTextureMultisampled2D)) {
                    return Type();
                }
                // Everything else is taken to be a type without operands, such as i32, and ends
                // this branch of the walk. A new matcher that does have operands needs a case
                // above; otherwise its operand bytes go unchecked or are read as operands of the
                // enclosing type.
                return true;
        }
    }

    const OverloadRecord& o_;
    const MatcherIndex* cursor_ = nullptr;
};

// One of the four tables as the self-check sees it. kind_flag may combine several flags, as it
// does for the table that holds both constructors and conversions; an overload of that table then
// needs at least one of them.
struct TableInfo {
    const IntrinsicRecord* rows;
    size_t num_rows;
    uint64_t kind_flag;
};

// Pins the sizes and the layout of the generated arrays. The literal counts change whenever an
// overload is added or removed, so they have to be updated together with the tables; the
// structural checks between them hold for any correct set of tables.
TEST(IntrinsicTableGeneratedTest, SelfCheck) {
    EXPECT_EQ(kNumBuiltinFunctionTableRows, 114u);
    EXPECT_EQ(kNumBinaryOperatorTableRows, 18u);
    EXPECT_EQ(kNumUnaryOperatorTableRows, 3u);
    EXPECT_EQ(kNumConstructorConversionTableRows, 18u);
    EXPECT_EQ(kNumOverloadRecords, 475u);
    EXPECT_EQ(kNumParameterRecords, 1014u);

    // The rows of the four tables, in this order, cover the overload records exactly; each
    // overload carries the kind flag of its table.
    const TableInfo tables[] = {
        {kBuiltinFunctionTable, kNumBuiltinFunctionTableRows, OverloadFlags::kBuiltin},
        {kBinaryOperatorTable, kNumBinaryOperatorTableRows, OverloadFlags::kOperator},
        {kUnaryOperatorTable, kNumUnaryOperatorTableRows, OverloadFlags::kOperator},
        {kConstructorConversionTable, kNumConstructorConversionTableRows,
         OverloadFlags::kConstructor | OverloadFlags::kConverter},
    };
    // These sum to the number of overload records: 306 + 55 + 6 + 108 = 475.
    const size_t expected_overloads[] = {306, 55, 6, 108};
    // The first overload not yet claimed by a row. Each row must begin exactly here, which rules
    // out both gaps and overlaps between rows.
    const OverloadRecord* next = kOverloadRecords;
    for (size_t t = 0; t < 4; t++) {
        size_t count = 0;
        for (size_t r = 0; r < tables[t].num_rows; r++) {
            const IntrinsicRecord& row = tables[t].rows[r];
            EXPECT_GE(row.num_overloads, 1u);
            EXPECT_EQ(row.overloads, next) << "table " << t << " row " << r;
            // Continues from where the row really points, not from the expected position, so one
            // misplaced row does not make all the later rows fail as well.
            next = row.overloads + row.num_overloads;
            count += row.num_overloads;
            for (size_t i = 0; i < row.num_overloads; i++) {
                const uint64_t kinds = row.overloads[i].flags.bits &
                                       (OverloadFlags::kBuiltin | OverloadFlags::kOperator |
                                        OverloadFlags::kConstructor | OverloadFlags::kConverter);
                // The first check demands a kind that fits the table, the second rejects any kind
                // that does not. Together they catch an overload with no kind as well as a stray
                // operator in the builtin table.
                EXPECT_NE(kinds & tables[t].kind_flag, 0u);
                EXPECT_EQ(kinds & ~tables[t].kind_flag, 0u);
            }
        }
        EXPECT_EQ(count, expected_overloads[t]) << "table " << t;
    }
    // Completes the coverage: the rows are contiguous from the first record, and ending here means
    // that no record is left over at the tail.
    EXPECT_EQ(next, kOverloadRecords + kNumOverloadRecords);

    size_t num_parameters = 0;
    size_t no_parameters = 0;
    size_t no_return = 0;
    size_t template_type_refs = 0;
    size_t template_number_refs = 0;
    size_t builtin_eval = 0;
    size_t other_eval = 0;
    size_t deprecated = 0;
    // Counts how many overloads carry each exact combination of flag bits.
    std::map<uint64_t, size_t> flag_sets;
    // The parameter records are checked in the same running way as the overloads, but across all
    // tables, by walking the overload records in storage order.
    const ParameterRecord* next_param = kParameterRecords;
    for (size_t n = 0; n < kNumOverloadRecords; n++) {
        const OverloadRecord& o = kOverloadRecords[n];
        SCOPED_TRACE("overload " + std::to_string(n));
        num_parameters += o.num_parameters;
        // The comparison adds 0 or 1, and the next line counts in the same way.
        no_parameters += o.num_parameters == 0;
        no_return += o.return_matcher_indices == nullptr;
        template_type_refs += o.num_template_types;
        template_number_refs += o.num_template_numbers;
        deprecated += o.flags.Contains(OverloadFlags::kDeprecated);
        flag_sets[o.flags.bits]++;
        if (o.const_eval_fn != nullptr) {
            (o.flags.Contains(OverloadFlags::kBuiltin) ? builtin_eval : other_eval)++;
        }
        // The flags occupy bits 0 to 8. A set bit above them would be a flag that this test does
        // not know, so a new flag must widen this shift.
        EXPECT_EQ(o.flags.bits >> 9, 0u);

        // Parameter runs are not shared: each overload owns the next run.
        if (o.num_parameters > 0) {
            // Skipped for overloads without parameters, which own no run and whose pointer is
            // therefore not constrained. The expected position advances by count whatever the
            // record says, so after one wrong count the later overloads fail too and the first
            // failure is the one to read.
            EXPECT_EQ(o.parameters, next_param);
            next_param += o.num_parameters;
        }

        StringWalker walker(o);
        for (size_t i = 0; i < o.num_parameters; i++) {
            EXPECT_TRUE(walker.Walk(o.parameters[i].matcher_indices)) << "parameter " << i;
        }
        // A null string stands for an overload that returns nothing, and there is then nothing to
        // walk. Lookup gives the call target of such an overload the void type.
        if (o.return_matcher_indices != nullptr) {
            EXPECT_TRUE(walker.Walk(o.return_matcher_indices)) << "return type";
        }
        for (size_t i = 0; i < o.num_template_types; i++) {
            const TemplateTypeRecord& t = o.template_types[i];
            // Unlike parameters, template records are not required to follow each other from
            // overload to overload; they just have to lie inside their array.
            EXPECT_GE(&t, kTemplateTypeRecords);
            EXPECT_LT(&t, kTemplateTypeRecords + kNumTemplateTypeRecords);
            // A constraint is either absent or a concrete type or type set. The lower bound kBool
            // excludes the template type indices, so one template type can't be constrained by
            // another.
            EXPECT_TRUE(
                t.matcher_index == kUnconstrainedMatcher ||
                (t.matcher_index >= type_matcher::kBool && t.matcher_index < kNumTypeMatchers))
                << int{t.matcher_index};
        }
        for (size_t i = 0; i < o.num_template_numbers; i++) {
            const TemplateNumberRecord& t = o.template_numbers[i];
            EXPECT_GE(&t, kTemplateNumberRecords);
            EXPECT_LT(&t, kTemplateNumberRecords + kNumTemplateNumberRecords);
            // The same for numbers: the constraint must lie past the template number indices, so
            // it names a fixed number or a set of them.
            EXPECT_TRUE(t.matcher_index == kUnconstrainedMatcher ||
                        (t.matcher_index > number_matcher::kTemplateNumber2 &&
                         t.matcher_index < kNumNumberMatchers))
                << int{t.matcher_index};
        }
    }
    // The runs together use up the parameter array, with no unowned record at the end.
    EXPECT_EQ(next_param, kParameterRecords + kNumParameterRecords);
    // Sums over references from overloads, not array sizes, for the template counts below: a
    // template record referred to by two overloads would count twice in them.
    EXPECT_EQ(num_parameters, 1014u);
    EXPECT_EQ(no_parameters, 22u);
    EXPECT_EQ(no_return, 15u);
    EXPECT_EQ(template_type_refs, 413u);
    EXPECT_EQ(template_number_refs, 141u);
    EXPECT_EQ(deprecated, 0u);
    // 129 + 169 = 298 overloads have an evaluation function, which leaves 177 of the 475 without
    // one.
    EXPECT_EQ(builtin_eval, 129u);
    EXPECT_EQ(other_eval, 169u);

    constexpr uint64_t kV = OverloadFlags::kVertexStage;
    constexpr uint64_t kF = OverloadFlags::kFragmentStage;
    constexpr uint64_t kC = OverloadFlags::kComputeStage;
    constexpr uint64_t kMU = OverloadFlags::kMustUse;
    constexpr uint64_t kB = OverloadFlags::kBuiltin;
    // The groups add up to the table sizes above: the six builtin ones to 232 + 13 + 47 + 11 + 2 +
    // 1 = 306, the operators to 55 + 6 = 61, and 69 constructors with 39 conversions to 108. Since
    // whole maps are compared, a combination that is not listed fails as well.
    const std::map<uint64_t, size_t> expected_flag_sets = {
        {kB | kV | kF | kC | kMU, 232},
        {kB | kV | kF | kC, 13},
        {kB | kF | kMU, 47},
        {kB | kF | kC, 11},
        {kB | kC, 2},
        {kB | kC | kMU, 1},
        {OverloadFlags::kOperator | kV | kF | kC | kMU, 61},
        {OverloadFlags::kConstructor | kV | kF | kC | kMU, 69},
        {OverloadFlags::kConverter | kV | kF | kC | kMU, 39},
    };
    EXPECT_EQ(flag_sets, expected_flag_sets);
}

// Runs the formatter over every record, so that an index it cannot print shows up here rather than
// in the middle of a user's error message. The exact wording is left to the tests that follow.
TEST(IntrinsicTableGeneratedTest, EveryOverloadFormats) {
    IceRecorder ice;
    ProgramBuilder b;
    auto table = MakeIntrinsicTable(b);
    // FormatOverload works on the implementation class, because turning matcher indices into text
    // needs the table's own state and not just the record.
    auto& impl = static_cast<IntrinsicTable::Impl&>(*table);
    for (size_t n = 0; n < kNumOverloadRecords; n++) {
        utils::StringStream ss;
        FormatOverload(impl, ss, &kOverloadRecords[n], "f");
        const std::string text = ss.str();
        // rfind with position 0 can match only at the start, which makes it a prefix test; other
        // tests here use the same idiom. The name is followed either by the parameter list or,
        // where an explicit template type is expected, by "<".
        EXPECT_EQ(text.rfind("f(", 0) == 0 || text.rfind("f<", 0) == 0, true) << text;
        // The reports put one candidate on each line, so a line break inside an overload's text
        // would split its entry.
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
    EXPECT_TRUE(ice.messages().empty());
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST(IntrinsicTableGeneratedTest, FormatOverloadTexts) {
    ProgramBuilder b;
    auto table = MakeIntrinsicTable(b);
    auto& impl = static_cast<IntrinsicTable::Impl&>(*table);
    // The name is passed in because an overload record does not hold one; it is merely printed,
    // and does not select the row.
    auto format = [&](const IntrinsicRecord& row, size_t i, const char* name) {
        utils::StringStream ss;
        FormatOverload(impl, ss, &row.overloads[i], name);
        return ss.str();
    };
    const auto& vec2 = kConstructorConversionTable[static_cast<size_t>(CtorConvIntrinsic::kVec2)];
    // Covers the ways a template type can show up: absent, explicit in angle brackets, inferred
    // from the parameters, and fixed by its constraint. In overload 5, T can only be f32, so the
    // return type is printed as vec2<f32> while T still appears in the where clause.
    EXPECT_EQ(format(vec2, 0, "vec2"), "vec2() -> vec2<abstract-int>");
    EXPECT_EQ(format(vec2, 1, "vec2"),
              "vec2<T>() -> vec2<T>  where: T is f32, f16, i32, u32 or bool");
    EXPECT_EQ(format(vec2, 4, "vec2"),
              "vec2(x: T, y: T) -> vec2<T>  where: T is abstract-int, abstract-float, f32, f16, "
              "i32, u32 or bool");
    EXPECT_EQ(format(vec2, 5, "vec2"),
              "vec2<T>(vec2<U>) -> vec2<f32>  where: T is f32, U is abstract-int, abstract-float, "
              "i32, f16, u32 or bool");
    const auto& atomic_load =
        kBuiltinFunctionTable[static_cast<size_t>(builtin::Function::kAtomicLoad)];
    // S is a template number and T a template type; the where clause lists the types first,
    // although S comes first in the signature.
    EXPECT_EQ(format(atomic_load, 0, "atomicLoad"),
              "atomicLoad(ptr<S, atomic<T>, read_write>) -> T  where: T is i32 or u32, S is "
              "workgroup or storage");
    const auto& gather =
        kBuiltinFunctionTable[static_cast<size_t>(builtin::Function::kTextureGather)];
    EXPECT_EQ(format(gather, 0, "textureGather"),
              "textureGather(component: C, texture: texture_2d<T>, sampler: sampler, coords: "
              "vec2<f32>) -> vec4<T>  where: T is f32, i32 or u32, C is i32 or u32");
    // Addressed by position, so a reordering of the operator rows shows up here only as a
    // different overload text, not as a different name.
    const auto& mul = kBinaryOperatorTable[2];
    // K, C and R have no constraint and so do not appear in the where clause. The shared K ties
    // the columns of the left matrix to the rows of the right one.
    EXPECT_EQ(format(mul, 8, "operator * "),
              "operator * (matKxR<T>, matCxK<T>) -> matCxR<T>  where: T is abstract-float, f32 "
              "or f16");
}

////////////////////////////////////////////////////////////////////////////////
// Lookups
////////////////////////////////////////////////////////////////////////////////

class IntrinsicTableTest : public testing::Test {
  protected:
    IntrinsicTableTest() : table_(MakeIntrinsicTable(b)) {}

    // These helpers ask the builder for the type each time and may be called repeatedly: the tests
    // rely on getting the same pointer for the same type, which is what makes EXPECT_EQ on types
    // meaningful.
    const type::Type* AInt() { return b.Types().Get<type::AbstractInt>(); }
    const type::Type* AFloat() { return b.Types().Get<type::AbstractFloat>(); }
    const type::Type* Bool() { return b.Types().Get<type::Bool>(); }
    const type::Type* I32() { return b.Types().Get<type::I32>(); }
    const type::Type* U32() { return b.Types().Get<type::U32>(); }
    const type::Type* F32() { return b.Types().Get<type::F32>(); }
    const type::Type* F16() { return b.Types().Get<type::F16>(); }
    const type::Vector* Vec(const type::Type* el, uint32_t n) {
        return b.Types().Get<type::Vector>(el, n);
    }
    // Takes columns before rows, as in matCxR, while the matrix type is built from its column
    // vector. Mat(F32(), 2, 3) is therefore two columns of vec3<f32>, that is mat2x3<f32>.
    const type::Matrix* Mat(const type::Type* el, uint32_t columns, uint32_t rows) {
        return b.Types().Get<type::Matrix>(Vec(el, rows), columns);
    }

    /// @returns the single error of the builder's diagnostics, failing the test otherwise
    std::string OnlyError() {
        const auto& diags = b.Diagnostics();
        // These are EXPECT checks because a fatal ASSERT returns without a value and can't be used
        // in a function that returns a string.
        EXPECT_EQ(diags.Count(), 1u);
        EXPECT_EQ(diags.ErrorCount(), 1u);
        // Avoids indexing an empty list. The caller's comparison with the empty string then fails
        // too, in addition to the count check above.
        if (diags.Count() != 1u) {
            return "";
        }
        EXPECT_EQ(diags[0].severity, diag::Severity::kError);
        EXPECT_EQ(diags[0].system, diag::System::Resolver);
        return diags[0].message;
    }

    // The order of these members matters: they are initialized from top to bottom, the table is
    // created from the builder, and the reference is bound to the object that table_ owns.
    ProgramBuilder b;
    std::unique_ptr<IntrinsicTable> table_;
    IntrinsicTable& table = *table_;
    // An arbitrary range that differs from a default Source, so that a report which lost its
    // location can be detected.
    Source source{Source::Range{{3, 7}, {3, 12}}};
};

// The first argument binds T to i32, and u32 can't be matched with it. Neither argument is
// abstract, so no conversion can bring them together.
TEST_F(IntrinsicTableTest, BuiltinNoMatchReport) {
    auto result =
        table.Lookup(builtin::Function::kMax, Args(I32(), U32()), Stage::kConstant, source);
    EXPECT_EQ(result.builtin, nullptr);
    EXPECT_EQ(result.const_eval_fn, nullptr);
    EXPECT_EQ(OnlyError(),
              "no matching call to max(i32, u32)\n\n2 candidate functions:\n"
              "  max(T, T) -> T  where: T is abstract-float, abstract-int, f32, i32, u32 or f16\n"
              "  max(vecN<T>, vecN<T>) -> vecN<T>  where: T is abstract-float, abstract-int, "
              "f32, i32, u32 or f16\n");
    // The error points at the call that was passed in, not at a default location.
    EXPECT_EQ(b.Diagnostics()[0].source.range, source.range);
}

TEST_F(IntrinsicTableTest, BuiltinNoMatchSingleCandidateAndReferences) {
    // A row of one overload says "candidate function:"; references print as their store types,
    // and a candidate with the wrong parameter count is still listed.
    auto* ref = b.Types().Get<type::Reference>(F32(), builtin::AddressSpace::kFunction,
                                               builtin::Access::kReadWrite);
    auto result = table.Lookup(builtin::Function::kCross, Args(ref), Stage::kRuntime, source);
    EXPECT_EQ(result.builtin, nullptr);
    EXPECT_EQ(OnlyError(),
              "no matching call to cross(f32)\n\n1 candidate function:\n"
              "  cross(vec3<T>, vec3<T>) -> vec3<T>  where: T is abstract-float, f32 or f16\n");
}

TEST_F(IntrinsicTableTest, BinaryNoMatchReportSortsByScore) {
    auto result = table.Lookup(ast::BinaryOp::kAdd, AInt(), Bool(), Stage::kConstant, source,
                               /* is_compound */ false);
    // A failed lookup leaves no trace of the nearest candidate in the result: the result type,
    // both operand types and the evaluation function are all null.
    EXPECT_EQ(result.result_type, nullptr);
    EXPECT_EQ(result.lhs_type, nullptr);
    EXPECT_EQ(result.rhs_type, nullptr);
    EXPECT_EQ(result.const_eval_fn, nullptr);
    EXPECT_EQ(
        OnlyError(),
        "no matching overload for operator + (abstract-int, bool)\n\n5 candidate operators:\n"
        "  operator + (T, T) -> T  where: T is abstract-float, abstract-int, f32, i32, u32 or f16\n"
        "  operator + (vecN<T>, T) -> vecN<T>  where: T is abstract-float, abstract-int, f32, i32, "
        "u32 or f16\n"
        "  operator + (T, vecN<T>) -> vecN<T>  where: T is abstract-float, abstract-int, f32, i32, "
        "u32 or f16\n"
        "  operator + (vecN<T>, vecN<T>) -> vecN<T>  where: T is abstract-float, abstract-int, "
        "f32, i32, u32 or f16\n"
        "  operator + (matNxM<T>, matNxM<T>) -> matNxM<T>  where: T is abstract-float, f32 or "
        "f16\n");
}

TEST_F(IntrinsicTableTest, CompoundAssignmentNoMatchReport) {
    // The last argument marks a compound assignment. In the report it changes the spelling of the
    // operator from + to +=; the test checks just the first line for that.
    auto result = table.Lookup(ast::BinaryOp::kAdd, I32(), Bool(), Stage::kRuntime, source, true);
    EXPECT_EQ(result.result_type, nullptr);
    EXPECT_EQ(OnlyError().rfind("no matching overload for operator += (i32, bool)\n", 0), 0u);
}

// The name of each operator in the overload messages, alone and as a compound assignment. The
// comparisons and the logical operators have no compound form and keep their plain name.
TEST_F(IntrinsicTableTest, OperatorNamesInNoMatchReports) {
    // The names end in a space because the messages put the argument list directly after them, as
    // in "operator + (i32, bool)".
    struct Case {
        ast::BinaryOp op;
        const char* name;
        const char* compound_name;
    };
    // One entry for each of the 18 rows of the binary operator table. A new binary operator should
    // be added here too, since nothing in the loop notices a missing one.
    const Case cases[] = {
        {ast::BinaryOp::kAnd, "operator & ", "operator &= "},
        {ast::BinaryOp::kOr, "operator | ", "operator |= "},
        {ast::BinaryOp::kXor, "operator ^ ", "operator ^= "},
        {ast::BinaryOp::kLogicalAnd, "operator && ", "operator && "},
        {ast::BinaryOp::kLogicalOr, "operator || ", "operator || "},
        {ast::BinaryOp::kEqual, "operator == ", "operator == "},
        {ast::BinaryOp::kNotEqual, "operator != ", "operator != "},
        {ast::BinaryOp::kLessThan, "operator < ", "operator < "},
        {ast::BinaryOp::kGreaterThan, "operator > ", "operator > "},
        {ast::BinaryOp::kLessThanEqual, "operator <= ", "operator <= "},
        {ast::BinaryOp::kGreaterThanEqual, "operator >= ", "operator >= "},
        {ast::BinaryOp::kShiftLeft, "operator << ", "operator <<= "},
        {ast::BinaryOp::kShiftRight, "operator >> ", "operator >>= "},
        {ast::BinaryOp::kAdd, "operator + ", "operator += "},
        {ast::BinaryOp::kSubtract, "operator - ", "operator -= "},
        {ast::BinaryOp::kMultiply, "operator * ", "operator *= "},
        {ast::BinaryOp::kDivide, "operator / ", "operator /= "},
        {ast::BinaryOp::kModulo, "operator % ", "operator %= "},
    };
    for (const Case& c : cases) {
        for (bool compound : {false, true}) {
            const std::string name = compound ? c.compound_name : c.name;
            SCOPED_TRACE(name);
            // Each case gets its own builder and table, so that exactly one diagnostic can be
            // expected and no earlier report interferes. This also means the types must come from
            // this builder and not from the fixture's.
            ProgramBuilder pb;
            auto t = MakeIntrinsicTable(pb);
            // No operator accepts void operands, which makes every lookup fail, whatever the
            // operator, and so produces the report under test.
            const type::Type* pv = pb.Types().Get<type::Void>();
            auto result = t->Lookup(c.op, pv, pv, Stage::kRuntime, source, compound);
            EXPECT_EQ(result.result_type, nullptr);
            ASSERT_EQ(pb.Diagnostics().Count(), 1u);
            const std::string& msg = pb.Diagnostics()[0].message;
            EXPECT_EQ(msg.rfind("no matching overload for " + name + "(void, void)\n", 0), 0u)
                << msg;
            // Every candidate is printed under the same name.
            EXPECT_NE(msg.find("\n  " + name + "("), std::string::npos) << msg;
        }
    }

    // Unary operators have no compound form and their Lookup takes no such flag, so one name per
    // operator is enough.
    const std::pair<ast::UnaryOp, const char*> unary[] = {
        {ast::UnaryOp::kComplement, "operator ~ "},
        {ast::UnaryOp::kNegation, "operator - "},
        {ast::UnaryOp::kNot, "operator ! "},
    };
    for (const auto& [op, name] : unary) {
        SCOPED_TRACE(name);
        ProgramBuilder pb;
        auto t = MakeIntrinsicTable(pb);
        const type::Type* pv = pb.Types().Get<type::Void>();
        auto result = t->Lookup(op, pv, Stage::kRuntime, source);
        EXPECT_EQ(result.result_type, nullptr);
        ASSERT_EQ(pb.Diagnostics().Count(), 1u);
        const std::string& msg = pb.Diagnostics()[0].message;
        EXPECT_EQ(msg.rfind(std::string("no matching overload for ") + name + "(void)\n", 0), 0u)
            << msg;
    }
}

TEST_F(IntrinsicTableTest, UnaryNoMatchReport) {
    // The scalar candidate accepts u32 as its parameter and fails on the constraint of T, which
    // has no u32; the vector candidate already fails on the parameter. The scalar one is listed
    // first.
    auto result = table.Lookup(ast::UnaryOp::kNegation, U32(), Stage::kRuntime, source);
    EXPECT_EQ(result.result_type, nullptr);
    EXPECT_EQ(result.parameter_type, nullptr);
    EXPECT_EQ(OnlyError(),
              "no matching overload for operator - (u32)\n\n2 candidate operators:\n"
              "  operator - (T) -> T  where: T is abstract-float, abstract-int, f32, i32 or f16\n"
              "  operator - (vecN<T>) -> vecN<T>  where: T is abstract-float, abstract-int, f32, "
              "i32 or f16\n");
}

TEST_F(IntrinsicTableTest, ConstructorNoMatchReport) {
    // The null argument means that the call was written without an explicit template type, hence
    // "bool(i32, i32)" and no angle brackets in the message.
    auto result = table.Lookup(CtorConvIntrinsic::kBool, nullptr, Args(I32(), I32()),
                               Stage::kConstant, source);
    EXPECT_EQ(result.target, nullptr);
    EXPECT_EQ(result.const_eval_fn, nullptr);
    // Constructors and conversions share a table row but are listed in separate groups, each with
    // its own count. Within the constructors, bool(bool), which is one argument away from the
    // call, comes before bool(), which is two away.
    EXPECT_EQ(OnlyError(),
              "no matching constructor for bool(i32, i32)\n\n2 candidate constructors:\n"
              "  bool(bool) -> bool\n"
              "  bool() -> bool\n"
              "\n1 candidate conversion:\n"
              "  bool<T>(T) -> bool  where: T is abstract-int, abstract-float, f32, f16, i32 or "
              "u32\n");
}

TEST_F(IntrinsicTableTest, ConversionOnlyNoMatchReportWithTemplateType) {
    auto result =
        table.Lookup(CtorConvIntrinsic::kPackedVec3, F32(), Args(F32()), Stage::kRuntime, source);
    EXPECT_EQ(result.target, nullptr);
    // The explicit template type is printed as part of the called name. The row has just a
    // conversion to offer, so the constructor group is left out entirely, yet the headline still
    // speaks of a constructor.
    EXPECT_EQ(OnlyError(),
              "no matching constructor for packedVec3<f32>(f32)\n\n1 candidate conversion:\n"
              "  packedVec3<T>(vec3<T>) -> packedVec3<T>  where: T is f32, f16, i32, u32 or "
              "bool\n");
}

// Every semantic call target the caches hold is a node of the builder, so the builder's count of
// semantic nodes shows what the caches gained.
TEST_F(IntrinsicTableTest, FailedLookupAddsNothingToTheCaches) {
    // The baseline for all the counts below. They are compared with this number and not with zero,
    // so the test does not depend on what the builder creates at the start.
    const size_t nodes = b.SemNodes().Count();
    auto bad = table.Lookup(builtin::Function::kMax, Args(I32(), U32()), Stage::kRuntime, source);
    EXPECT_EQ(bad.builtin, nullptr);
    // The two failing calls on kVec3 differ in shape: two scalars of the wrong type here, and
    // below a single vector of the wrong width, which is closer to a conversion.
    auto bad_ctor =
        table.Lookup(CtorConvIntrinsic::kVec3, F32(), Args(Bool(), I32()), Stage::kRuntime, source);
    EXPECT_EQ(bad_ctor.target, nullptr);
    auto bad_conv = table.Lookup(CtorConvIntrinsic::kVec3, F32(), Args(Vec(Bool(), 2)),
                                 Stage::kRuntime, source);
    EXPECT_EQ(bad_conv.target, nullptr);
    EXPECT_EQ(b.SemNodes().Count(), nodes);

    // A match adds its target and the target's parameters once; an equal match adds nothing.
    auto good = table.Lookup(builtin::Function::kMax, Args(I32(), I32()), Stage::kRuntime, source);
    ASSERT_NE(good.builtin, nullptr);
    EXPECT_EQ(good.builtin->Parameters().Length(), 2u);
    // Three nodes: the call target itself and its two parameters.
    EXPECT_EQ(b.SemNodes().Count(), nodes + 3u);
    // Repeats the failing call after a successful one on the same function, to show that the
    // cached match for (i32, i32) is not handed out for (i32, u32).
    bad = table.Lookup(builtin::Function::kMax, Args(I32(), U32()), Stage::kRuntime, source);
    EXPECT_EQ(bad.builtin, nullptr);
    auto again = table.Lookup(builtin::Function::kMax, Args(I32(), I32()), Stage::kRuntime, source);
    EXPECT_EQ(again.builtin, good.builtin);
    EXPECT_EQ(b.SemNodes().Count(), nodes + 3u);
}

TEST_F(IntrinsicTableTest, BuiltinTargetsAreCached) {
    auto a = table.Lookup(builtin::Function::kMax, Args(I32(), I32()), Stage::kRuntime, source);
    // Differs from the lookup above just in its source location, which must not influence which
    // target is returned.
    auto a2 = table.Lookup(builtin::Function::kMax, Args(I32(), I32()), Stage::kRuntime, Source{});
    auto c = table.Lookup(builtin::Function::kMax, Args(U32(), U32()), Stage::kRuntime, source);
    ASSERT_NE(a.builtin, nullptr);
    ASSERT_NE(c.builtin, nullptr);
    EXPECT_EQ(a.builtin, a2.builtin);
    EXPECT_NE(a.builtin, c.builtin);
    EXPECT_EQ(a.const_eval_fn, &ConstEval::max);
    EXPECT_EQ(a.builtin->Type(), builtin::Function::kMax);
    EXPECT_EQ(a.builtin->ReturnType(), I32());
    // The target describes the overload, not the query: this overload has an evaluation function,
    // so its stage is kConstant even though the lookup was made for kRuntime.
    EXPECT_EQ(a.builtin->Stage(), Stage::kConstant);
    EXPECT_TRUE(a.builtin->MustUse());
    EXPECT_FALSE(a.builtin->IsDeprecated());
    EXPECT_EQ(a.builtin->SupportedStages(),
              (sem::PipelineStageSet{ast::PipelineStage::kVertex, ast::PipelineStage::kFragment,
                                     ast::PipelineStage::kCompute}));
    ASSERT_EQ(a.builtin->Parameters().Length(), 2u);
    for (uint32_t i = 0; i < 2; i++) {
        // The parameters belong to the builtin and come from no declaration in a program, so their
        // declaration is null, while index and type are filled in.
        const sem::Parameter* p = a.builtin->Parameters()[i];
        EXPECT_EQ(p->Index(), i);
        EXPECT_EQ(p->Type(), I32());
        EXPECT_EQ(p->Usage(), sem::ParameterUsage::kNone);
        EXPECT_EQ(p->Declaration(), nullptr);
    }
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

// A repeated lookup answers as the first did: each field of the query selects its own match, and
// a lookup that matches nothing reports again.
TEST_F(IntrinsicTableTest, RepeatedLookupsAnswerAsTheFirst) {
    // The first round makes each match and the second asks the same questions again. The pairs
    // inside a round differ in a single field (template type, stage or function), so an answer
    // remembered without that field would come back for the wrong query.
    for (int round = 0; round < 2; round++) {
        auto f32_splat =
            table.Lookup(CtorConvIntrinsic::kVec3, F32(), Args(AInt()), Stage::kRuntime, source);
        auto i32_splat =
            table.Lookup(CtorConvIntrinsic::kVec3, I32(), Args(AInt()), Stage::kRuntime, source);
        ASSERT_NE(f32_splat.target, nullptr);
        ASSERT_NE(i32_splat.target, nullptr);
        EXPECT_EQ(f32_splat.target->ReturnType(), Vec(F32(), 3));
        EXPECT_EQ(i32_splat.target->ReturnType(), Vec(I32(), 3));

        auto at_const =
            table.Lookup(builtin::Function::kMax, Args(AInt(), AInt()), Stage::kConstant, source);
        auto at_runtime =
            table.Lookup(builtin::Function::kMax, Args(AInt(), AInt()), Stage::kRuntime, source);
        ASSERT_NE(at_const.builtin, nullptr);
        ASSERT_NE(at_runtime.builtin, nullptr);
        // At constant stage the arguments may stay abstract, so T is abstract-int. At runtime
        // stage abstract types are not available, and T becomes i32.
        EXPECT_EQ(at_const.builtin->ReturnType(), AInt());
        EXPECT_EQ(at_runtime.builtin->ReturnType(), I32());

        auto min =
            table.Lookup(builtin::Function::kMin, Args(U32(), U32()), Stage::kRuntime, source);
        ASSERT_NE(min.builtin, nullptr);
        EXPECT_EQ(min.builtin->Type(), builtin::Function::kMin);

        auto bad =
            table.Lookup(builtin::Function::kMax, Args(I32(), U32()), Stage::kRuntime, source);
        EXPECT_EQ(bad.builtin, nullptr);
        // One more error per round: the failure has to be reported each time it is looked up, even
        // if the outcome is already known.
        EXPECT_EQ(b.Diagnostics().ErrorCount(), static_cast<size_t>(round + 1));
    }
}

// The same for operators: the row, the operand types and the stage select the answer, and a
// lookup that matches nothing reports again.
TEST_F(IntrinsicTableTest, RepeatedOperatorLookupsAnswerAsTheFirst) {
    for (int round = 0; round < 2; round++) {
        auto add_i32 =
            table.Lookup(ast::BinaryOp::kAdd, I32(), I32(), Stage::kRuntime, source, false);
        // Passed as a compound assignment, unlike its neighbours, to show that the flag does not
        // affect a successful match.
        auto add_f32 =
            table.Lookup(ast::BinaryOp::kAdd, F32(), F32(), Stage::kRuntime, source, true);
        auto sub_i32 =
            table.Lookup(ast::BinaryOp::kSubtract, I32(), I32(), Stage::kRuntime, source, false);
        auto add_const =
            table.Lookup(ast::BinaryOp::kAdd, AInt(), AInt(), Stage::kConstant, source, false);
        auto add_runtime =
            table.Lookup(ast::BinaryOp::kAdd, AInt(), AInt(), Stage::kRuntime, source, false);
        EXPECT_EQ(add_i32.result_type, I32());
        EXPECT_EQ(add_f32.result_type, F32());
        EXPECT_EQ(sub_i32.result_type, I32());
        // Addition and subtraction of i32 have identical operand and result types, so the
        // evaluation function is the one thing here that tells the two answers apart. The same
        // holds for negation and complement below.
        EXPECT_NE(sub_i32.const_eval_fn, add_i32.const_eval_fn);
        EXPECT_EQ(add_const.result_type, AInt());
        EXPECT_EQ(add_runtime.result_type, I32());

        auto neg_i32 = table.Lookup(ast::UnaryOp::kNegation, I32(), Stage::kRuntime, source);
        auto neg_f32 = table.Lookup(ast::UnaryOp::kNegation, F32(), Stage::kRuntime, source);
        auto not_i32 = table.Lookup(ast::UnaryOp::kComplement, I32(), Stage::kRuntime, source);
        EXPECT_EQ(neg_i32.result_type, I32());
        EXPECT_EQ(neg_f32.result_type, F32());
        EXPECT_EQ(not_i32.result_type, I32());
        EXPECT_NE(not_i32.const_eval_fn, neg_i32.const_eval_fn);

        auto bad = table.Lookup(ast::BinaryOp::kAdd, Bool(), I32(), Stage::kRuntime, source, false);
        EXPECT_EQ(bad.result_type, nullptr);
        auto bad_unary = table.Lookup(ast::UnaryOp::kNot, I32(), Stage::kRuntime, source);
        EXPECT_EQ(bad_unary.result_type, nullptr);
        // Two lookups fail in each round, so the count is 2 after the first and 4 after the
        // second.
        EXPECT_EQ(b.Diagnostics().ErrorCount(), static_cast<size_t>(2 * (round + 1)));
    }
}

// Lookups that differ only in what the table remembers of them share the call target of their
// match: an argument given through a reference, and a lookup repeated after many others have
// taken the place of its remembered answer. Nothing new is made for them.
TEST_F(IntrinsicTableTest, EqualMatchesShareTheirTarget) {
    auto* ref_f32 = b.Types().Get<type::Reference>(F32(), builtin::AddressSpace::kFunction,
                                                   builtin::Access::kReadWrite);
    auto abs = table.Lookup(builtin::Function::kAbs, Args(F32()), Stage::kRuntime, source);
    auto splat =
        table.Lookup(CtorConvIntrinsic::kVec2, F32(), Args(F32()), Stage::kRuntime, source);
    ASSERT_NE(abs.builtin, nullptr);
    ASSERT_NE(splat.target, nullptr);
    // Taken after both targets exist, so that any growth seen below comes from the lookups through
    // the reference.
    const size_t nodes = b.SemNodes().Count();

    // Matching uses the type that the reference refers to, so this query differs from the first
    // one but ends in the same overload with the same parameter types.
    auto abs_ref = table.Lookup(builtin::Function::kAbs, Args(ref_f32), Stage::kRuntime, source);
    auto splat_ref =
        table.Lookup(CtorConvIntrinsic::kVec2, F32(), Args(ref_f32), Stage::kRuntime, source);
    EXPECT_EQ(abs_ref.builtin, abs.builtin);
    EXPECT_EQ(splat_ref.target, splat.target);
    EXPECT_EQ(b.SemNodes().Count(), nodes);

    // Many other lookups: more than the remembered answers of each kind hold.
    const type::Type* elements[] = {I32(), U32(), F32(), AInt(), AFloat()};
    // Makes 4 widths * 5 elements * 2 stages * 4 functions = 160 different builtin lookups, with a
    // constructor lookup after each group of four. All must succeed, or the error count at the end
    // would not be zero.
    for (uint32_t width = 1; width <= 4; width++) {
        for (const type::Type* el : elements) {
            for (Stage stage : {Stage::kRuntime, Stage::kConstant}) {
                for (auto fn : {builtin::Function::kAbs, builtin::Function::kMax,
                                builtin::Function::kMin, builtin::Function::kClamp}) {
                    const type::Type* vec = width == 1 ? el : Vec(el, width);
                    // The argument count has to fit the function: one for abs, three for clamp,
                    // two for max and min. A wrong count would be reported as a failed match.
                    const size_t n = fn == builtin::Function::kAbs     ? 1
                                     : fn == builtin::Function::kClamp ? 3
                                                                       : 2;
                    utils::Vector<const type::Type*, 4> args;
                    for (size_t i = 0; i < n; i++) {
                        args.Push(vec);
                    }
                    EXPECT_NE(table.Lookup(fn, args, stage, source).builtin, nullptr);
                }
                EXPECT_NE(
                    table.Lookup(CtorConvIntrinsic::kVec4, nullptr, Args(el), stage, source).target,
                    nullptr);
            }
        }
    }
    // Counted again because the loop has created targets of its own; the old number is of no use
    // from here on.
    const size_t nodes_after = b.SemNodes().Count();
    EXPECT_EQ(table.Lookup(builtin::Function::kAbs, Args(F32()), Stage::kRuntime, source).builtin,
              abs.builtin);
    EXPECT_EQ(
        table.Lookup(CtorConvIntrinsic::kVec2, F32(), Args(F32()), Stage::kRuntime, source).target,
        splat.target);
    EXPECT_EQ(b.SemNodes().Count(), nodes_after);
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST_F(IntrinsicTableTest, VoidBuiltinAtRuntimeStage) {
    // A builtin without arguments, return type or evaluation function, so it covers the fallbacks
    // for all three: an empty argument list, the void type and the runtime stage.
    auto result =
        table.Lookup(builtin::Function::kWorkgroupBarrier, utils::Empty, Stage::kRuntime, source);
    ASSERT_NE(result.builtin, nullptr);
    EXPECT_EQ(result.builtin->ReturnType(), b.Types().Get<type::Void>());
    EXPECT_EQ(result.builtin->Stage(), Stage::kRuntime);
    EXPECT_EQ(result.const_eval_fn, nullptr);
    EXPECT_FALSE(result.builtin->MustUse());
    EXPECT_EQ(result.builtin->SupportedStages(),
              sem::PipelineStageSet{ast::PipelineStage::kCompute});
}

TEST_F(IntrinsicTableTest, ConstructorTargetsAreShared) {
    // vec3<f32>(abstract-float) and vec3(f32) choose the splat with T = f32.
    auto explicit_type =
        table.Lookup(CtorConvIntrinsic::kVec3, F32(), Args(AFloat()), Stage::kConstant, source);
    auto inferred =
        table.Lookup(CtorConvIntrinsic::kVec3, nullptr, Args(F32()), Stage::kConstant, source);
    ASSERT_NE(explicit_type.target, nullptr);
    // The queries differ in template type and argument, but both end with T = f32 in the same
    // overload. The target follows from the resolved match and not from the way the call was
    // written.
    EXPECT_EQ(explicit_type.target, inferred.target);
    auto* ctor = explicit_type.target->As<sem::ValueConstructor>();
    ASSERT_NE(ctor, nullptr);
    EXPECT_EQ(ctor->ReturnType(), Vec(F32(), 3));
    EXPECT_EQ(ctor->Stage(), Stage::kConstant);
    EXPECT_EQ(explicit_type.const_eval_fn, &ConstEval::VectorSplat);
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST_F(IntrinsicTableTest, ConversionTarget) {
    auto result =
        table.Lookup(CtorConvIntrinsic::kF32, nullptr, Args(I32()), Stage::kRuntime, source);
    // Tests the pointer first, so a failed lookup ends in the ASSERT below rather than in a call
    // through null.
    auto* conv = result.target ? result.target->As<sem::ValueConversion>() : nullptr;
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(conv->Target(), F32());
    ASSERT_EQ(conv->Parameters().Length(), 1u);
    // The parameter carries the type converted from and Target() the type converted to; Source()
    // must agree with the parameter.
    EXPECT_EQ(conv->Parameters()[0]->Type(), I32());
    EXPECT_EQ(conv->Parameters()[0]->Index(), 0u);
    EXPECT_EQ(conv->Source(), I32());
    EXPECT_EQ(result.const_eval_fn, &ConstEval::Conversion);
    auto again =
        table.Lookup(CtorConvIntrinsic::kF32, nullptr, Args(I32()), Stage::kRuntime, source);
    EXPECT_EQ(again.target, result.target);
}

TEST_F(IntrinsicTableTest, ConversionRankBreaksTies) {
    // i32(abstract-int) matches the identity (abstract-int -> i32, rank 3) and, at constant
    // stage, the conversion with T = abstract-int (rank 0), which wins. At runtime stage the
    // conversion's T can only become u32 (rank 4), and the identity wins.
    auto constant =
        table.Lookup(CtorConvIntrinsic::kI32, nullptr, Args(AInt()), Stage::kConstant, source);
    ASSERT_NE(constant.target, nullptr);
    ASSERT_TRUE(constant.target->Is<sem::ValueConversion>());
    // The conversion takes the argument as abstract-int, without first turning it into a concrete
    // type.
    EXPECT_EQ(constant.target->Parameters()[0]->Type(), AInt());
    EXPECT_EQ(constant.const_eval_fn, &ConstEval::Conversion);

    auto runtime =
        table.Lookup(CtorConvIntrinsic::kI32, nullptr, Args(AInt()), Stage::kRuntime, source);
    ASSERT_NE(runtime.target, nullptr);
    ASSERT_TRUE(runtime.target->Is<sem::ValueConstructor>());
    // The constructor's parameter is i32 although the argument is abstract-int, so the caller
    // learns from it which type the argument has to be converted to.
    EXPECT_EQ(runtime.target->Parameters()[0]->Type(), I32());
    EXPECT_EQ(runtime.const_eval_fn, &ConstEval::Identity);
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST_F(IntrinsicTableTest, ZeroValueConstructors) {
    // Without template type the first overload builds vec3<abstract-int>; with one, that
    // overload scores 1 for the surplus template argument and the templated one wins.
    auto plain =
        table.Lookup(CtorConvIntrinsic::kVec3, nullptr, utils::Empty, Stage::kConstant, source);
    ASSERT_NE(plain.target, nullptr);
    EXPECT_EQ(plain.target->ReturnType(), Vec(AInt(), 3));
    auto typed =
        table.Lookup(CtorConvIntrinsic::kVec3, U32(), utils::Empty, Stage::kConstant, source);
    ASSERT_NE(typed.target, nullptr);
    EXPECT_EQ(typed.target->ReturnType(), Vec(U32(), 3));
    EXPECT_EQ(typed.const_eval_fn, &ConstEval::ZeroValue);
    // The two overloads give different vector types, so the calls must not share a target even
    // though both have an empty argument list.
    EXPECT_NE(plain.target, typed.target);

    auto scalar =
        table.Lookup(CtorConvIntrinsic::kBool, nullptr, utils::Empty, Stage::kRuntime, source);
    ASSERT_NE(scalar.target, nullptr);
    EXPECT_EQ(scalar.target->ReturnType(), Bool());
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST_F(IntrinsicTableTest, BinaryOperatorParameterTypes) {
    // T is first bound to abstract-int by the left operand and then narrowed to u32 by the right
    // one. The operand types in the result are those after narrowing, so the left one is reported
    // as u32 too.
    auto add = table.Lookup(ast::BinaryOp::kAdd, AInt(), U32(), Stage::kConstant, source, false);
    EXPECT_EQ(add.result_type, U32());
    EXPECT_EQ(add.lhs_type, U32());
    EXPECT_EQ(add.rhs_type, U32());
    EXPECT_EQ(add.const_eval_fn, &ConstEval::EvalAddOperator);

    // The vector overload of >= has no abstract members in its constraint; that of < has.
    auto* v2ai = Vec(AInt(), 2);
    auto ge =
        table.Lookup(ast::BinaryOp::kGreaterThanEqual, v2ai, v2ai, Stage::kConstant, source, false);
    // Even at constant stage the abstract vector has to become vec2<i32> here, because the
    // overload offers nothing abstract to match it with.
    EXPECT_EQ(ge.lhs_type, Vec(I32(), 2));
    EXPECT_EQ(ge.rhs_type, Vec(I32(), 2));
    EXPECT_EQ(ge.result_type, Vec(Bool(), 2));
    auto lt = table.Lookup(ast::BinaryOp::kLessThan, v2ai, v2ai, Stage::kConstant, source, false);
    EXPECT_EQ(lt.lhs_type, v2ai);
    EXPECT_EQ(lt.rhs_type, v2ai);
    EXPECT_EQ(lt.result_type, Vec(Bool(), 2));
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

// One operator with the shapes of its operands and of the expected result, all with f32 elements.
struct BinaryCase {
    ast::BinaryOp op;
    // Shapes: 0 scalar, n vector of width n, 10 * columns + rows a matrix
    uint32_t lhs_shape;
    // The codes cannot collide: vector widths stay below 10, while a matrix has at least two
    // columns and so starts at 20.
    uint32_t rhs_shape;
    uint32_t result_shape;
    ConstEvalFunction fn;
};

// Runs ResultShape once for each BinaryCase. It builds on the table fixture, so every case starts
// with a fresh builder and an empty set of diagnostics.
class IntrinsicTableBinaryTest : public IntrinsicTableTest,
                                 public testing::WithParamInterface<BinaryCase> {
  protected:
    // Turns a shape code into a type. For 23, 23 / 10 = 2 columns and 23 % 10 = 3 rows, which
    // gives mat2x3.
    const type::Type* Shape(uint32_t shape, const type::Type* el) {
        if (shape == 0) {
            return el;
        }
        if (shape < 10) {
            return Vec(el, shape);
        }
        return Mat(el, shape / 10, shape % 10);
    }
};

TEST_P(IntrinsicTableBinaryTest, ResultShape) {
    const auto& c = GetParam();
    auto result = table.Lookup(c.op, Shape(c.lhs_shape, F32()), Shape(c.rhs_shape, F32()),
                               Stage::kRuntime, source, false);
    EXPECT_EQ(result.result_type, Shape(c.result_shape, F32()));
    // The shape alone does not show which overload was chosen, so the evaluation function is
    // compared as well: the products of scalars, vectors and matrices use different ones.
    EXPECT_EQ(result.const_eval_fn, c.fn);
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

// For the matrix product 23 * 42, K = 2, R = 3 and C = 4, so matKxR * matCxK gives mat4x3, code
// 43. Non-square shapes are used on purpose: with square ones, swapped rows and columns would go
// unnoticed.
INSTANTIATE_TEST_SUITE_P(
    IntrinsicTableMultiply,
    IntrinsicTableBinaryTest,
    testing::Values(
        BinaryCase{ast::BinaryOp::kMultiply, 3, 0, 3, &ConstEval::EvalMultiplyOperator},
        BinaryCase{ast::BinaryOp::kMultiply, 0, 23, 23, &ConstEval::EvalMultiplyOperator},
        // mat2x3 * vec2 -> vec3; vec3 * mat2x3 -> vec2
        BinaryCase{ast::BinaryOp::kMultiply, 23, 2, 3, &ConstEval::EvalMatrixTimesVector},
        BinaryCase{ast::BinaryOp::kMultiply, 3, 23, 2, &ConstEval::EvalVectorTimesMatrix},
        // mat2x3 * mat4x2 -> mat4x3
        BinaryCase{ast::BinaryOp::kMultiply, 23, 42, 43, &ConstEval::EvalMatrixTimesMatrix},
        BinaryCase{ast::BinaryOp::kSubtract, 34, 34, 34, &ConstEval::EvalSubtractOperator}));

TEST_F(IntrinsicTableTest, BuiltinResultTypes) {
    // frexp builds its result structure from the bindings.
    auto frexp =
        table.Lookup(builtin::Function::kFrexp, Args(Vec(F32(), 3)), Stage::kRuntime, source);
    ASSERT_NE(frexp.builtin, nullptr);
    auto* s = frexp.builtin->ReturnType()->As<type::Struct>();
    ASSERT_NE(s, nullptr);
    // The structure is not named in the call; its name is made from the width and the element type
    // of the argument, here 3 and f32.
    EXPECT_EQ(s->FriendlyName(), "__frexp_result_vec3_f32");

    // transpose turns matMxN into matNxM.
    auto transpose = table.Lookup(builtin::Function::kTranspose, Args(Mat(F32(), 2, 3)),
                                  Stage::kRuntime, source);
    ASSERT_NE(transpose.builtin, nullptr);
    EXPECT_EQ(transpose.builtin->ReturnType(), Mat(F32(), 3, 2));

    // select has one entry per condition kind.
    auto select_scalar =
        table.Lookup(builtin::Function::kSelect, Args(Vec(I32(), 2), Vec(I32(), 2), Bool()),
                     Stage::kRuntime, source);
    // Both calls have the same value types and differ in the condition, so the evaluation function
    // shows which of the overloads was taken.
    EXPECT_EQ(select_scalar.const_eval_fn, &ConstEval::selectScalarCondition);
    auto select_vector =
        table.Lookup(builtin::Function::kSelect, Args(Vec(I32(), 2), Vec(I32(), 2), Vec(Bool(), 2)),
                     Stage::kRuntime, source);
    EXPECT_EQ(select_vector.const_eval_fn, &ConstEval::selectVectorCondition);

    // atomicLoad on a workgroup atomic: fragment and compute, not must-use, no evaluation.
    auto* atomic = b.Types().Get<type::Atomic>(U32());
    // The atomicLoad signature needs exactly this pointer shape: a workgroup or storage address
    // space, an atomic of i32 or u32, and read_write access.
    auto* ptr = b.Types().Get<type::Pointer>(atomic, builtin::AddressSpace::kWorkgroup,
                                             builtin::Access::kReadWrite);
    auto load = table.Lookup(builtin::Function::kAtomicLoad, Args(ptr), Stage::kRuntime, source);
    ASSERT_NE(load.builtin, nullptr);
    EXPECT_EQ(load.builtin->ReturnType(), U32());
    EXPECT_EQ(load.const_eval_fn, nullptr);
    EXPECT_EQ(load.builtin->Stage(), Stage::kRuntime);
    EXPECT_FALSE(load.builtin->MustUse());
    EXPECT_EQ(load.builtin->SupportedStages(),
              (sem::PipelineStageSet{ast::PipelineStage::kFragment, ast::PipelineStage::kCompute}));

    // _vesk_materialize is evaluated by the identity entry.
    auto materialize =
        table.Lookup(builtin::Function::kVeskMaterialize, Args(AFloat()), Stage::kConstant, source);
    ASSERT_NE(materialize.builtin, nullptr);
    EXPECT_EQ(materialize.builtin->ReturnType(), AFloat());
    EXPECT_EQ(materialize.const_eval_fn, &ConstEval::Identity);
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

TEST_F(IntrinsicTableTest, StorageTextureAccessMustBeWrite) {
    // Differs from an acceptable texture in its access mode alone: dimension, format and sampled
    // type are ordinary, so the failure can be put down to the access number in the matcher.
    auto* tex = b.Types().Get<type::StorageTexture>(type::TextureDimension::k2d,
                                                    builtin::TexelFormat::kRgba8Unorm,
                                                    builtin::Access::kReadWrite, F32());
    auto result =
        table.Lookup(builtin::Function::kTextureDimensions, Args(tex), Stage::kRuntime, source);
    EXPECT_EQ(result.builtin, nullptr);
    EXPECT_EQ(b.Diagnostics().ErrorCount(), 1u);
}

// kNone is not a row of either table. The lookup has to notice this before it uses the value as an
// index, report an internal error and return an empty result. The messages are recorded in call
// order and print the value as -1.
TEST_F(IntrinsicTableTest, RowsOutsideTheTablesAreInternalErrors) {
    IceRecorder ice;
    auto builtin = table.Lookup(builtin::Function::kNone, Args(I32()), Stage::kRuntime, source);
    EXPECT_EQ(builtin.builtin, nullptr);
    auto ctor =
        table.Lookup(CtorConvIntrinsic::kNone, nullptr, Args(I32()), Stage::kRuntime, source);
    EXPECT_EQ(ctor.target, nullptr);
    ASSERT_EQ(ice.messages().size(), 2u);
    EXPECT_EQ(ice.messages()[0], "unknown builtin function: -1");
    EXPECT_EQ(ice.messages()[1], "unknown constructor or conversion: -1");
}

////////////////////////////////////////////////////////////////////////////////
// Overload resolution on hand-written rows
////////////////////////////////////////////////////////////////////////////////

const MatcherIndex kI32String[] = {type_matcher::kI32};
const MatcherIndex kF32String[] = {type_matcher::kF32};
const ParameterRecord kParamsI32F32[] = {{sem::ParameterUsage::kNone, kI32String},
                                         {sem::ParameterUsage::kNone, kF32String}};
const ParameterRecord kParamsF32I32[] = {{sem::ParameterUsage::kNone, kF32String},
                                         {sem::ParameterUsage::kNone, kI32String}};
const ParameterRecord kParamsI32[] = {{sem::ParameterUsage::kNone, kI32String}};
// Equal in content to kParamsI32 but a separate array, so the two overloads built from them do not
// share a parameter run, just as in the generated tables.
const ParameterRecord kParamsI32Again[] = {{sem::ParameterUsage::kNone, kI32String}};

// No stage flags are needed, since the tests below look at the match itself and create no call
// target from it.
constexpr OverloadFlags kTestFlags{OverloadFlags::kBuiltin | OverloadFlags::kMustUse};

// For two abstract-int arguments, each of these overloads is better in one position, where it
// takes i32, and worse in the other, where it takes f32. Neither is at least as good throughout,
// so there is no winner.
const OverloadRecord kAmbiguousOverloads[] = {
    {2, 0, 0, nullptr, nullptr, kParamsI32F32, kI32String, kTestFlags, nullptr},
    {2, 0, 0, nullptr, nullptr, kParamsF32I32, kI32String, kTestFlags, nullptr},
};
// The parameters are the same and the return types differ, so the return type of the match reveals
// which overload was chosen.
const OverloadRecord kEqualOverloads[] = {
    {1, 0, 0, nullptr, nullptr, kParamsI32, kI32String, kTestFlags, nullptr},
    {1, 0, 0, nullptr, nullptr, kParamsI32Again, kF32String, kTestFlags, nullptr},
};
// The same two overloads in the opposite order, so the same argument types must lead to f32 here
// and to i32 in the row above.
const OverloadRecord kEqualOverloadsReversed[] = {
    {1, 0, 0, nullptr, nullptr, kParamsI32Again, kF32String, kTestFlags, nullptr},
    {1, 0, 0, nullptr, nullptr, kParamsI32, kI32String, kTestFlags, nullptr},
};
const OverloadRecord kArgumentlessOverloads[] = {
    {0, 0, 0, nullptr, nullptr, nullptr, kI32String, kTestFlags, nullptr},
    {0, 0, 0, nullptr, nullptr, nullptr, kF32String, kTestFlags, nullptr},
};

// Gives the tests access to the resolver below Lookup, so that they can hand in their own rows and
// see the match before a call target is made from it.
class OverloadResolutionTest : public IntrinsicTableTest {
  protected:
    IntrinsicTable::Impl& impl() { return static_cast<IntrinsicTable::Impl&>(table); }

    /// @returns the match, or a match without overload when nothing matched
    OverloadMatch Resolve(const OverloadRecord* overloads,
                          utils::VectorRef<const type::Type*> args) {
        // Reset on each call, so the count refers to the latest resolution only. It separates a
        // plain failure, which calls the callback, from an ambiguity, which does not; both give a
        // match without overload.
        no_match_calls = 0;
        // The row claims two overloads, so each array passed in must have exactly two entries. It
        // is a local, so successive calls may place different rows at the same address.
        IntrinsicRecord row{2, overloads};
        auto on_no_match = [&](utils::VectorRef<Candidate>) { no_match_calls++; };
        const ResolvedQuery* resolved =
            impl().ResolveOverload(row, "f", args, Stage::kConstant, nullptr, on_no_match);
        return resolved ? resolved->match : OverloadMatch{};
    }

    int no_match_calls = 0;
};

TEST_F(OverloadResolutionTest, EqualRanksPreferTheEarlierOverload) {
    // Both overloads turn abstract-int into i32 at the same rank, so neither argument ranking nor
    // score can decide and the position in the row does.
    OverloadMatch match = Resolve(kEqualOverloads, Args(AInt()));
    EXPECT_EQ(match.overload, &kEqualOverloads[0]);
    EXPECT_EQ(match.return_type, I32());
    EXPECT_EQ(no_match_calls, 0);
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

// Equal argument types searched in two rows (whose records share one stack address here) get
// each row's own overload, however the matches are cached.
TEST_F(OverloadResolutionTest, EqualQueriesOfDifferentRowsAreToldApart) {
    // In the second round both queries have been seen before. A cache that knew a query by the
    // row's address and the argument types alone would return the first row's overload for the
    // second row.
    for (int round = 0; round < 2; round++) {
        OverloadMatch first = Resolve(kEqualOverloads, Args(I32()));
        EXPECT_EQ(first.overload, &kEqualOverloads[0]);
        EXPECT_EQ(first.return_type, I32());
        OverloadMatch second = Resolve(kEqualOverloadsReversed, Args(I32()));
        EXPECT_EQ(second.overload, &kEqualOverloadsReversed[0]);
        EXPECT_EQ(second.return_type, F32());
    }
}

TEST_F(OverloadResolutionTest, AmbiguousOverloadIsAnInternalError) {
    IceRecorder ice;
    OverloadMatch match = Resolve(kAmbiguousOverloads, Args(AInt(), AInt()));
    EXPECT_EQ(match.overload, nullptr);
    // An ambiguity is a fault in the table and not in the user's program, so it must not be
    // reported as a call without a match.
    EXPECT_EQ(no_match_calls, 0);
    ASSERT_EQ(ice.messages().size(), 1u);
    EXPECT_EQ(ice.messages()[0],
              "ambiguous overload while attempting to match f(abstract-int, abstract-int):\n"
              "  f(i32, f32) -> i32\n"
              "  f(f32, i32) -> i32\n");
    // Besides the recorded message, the failure is also in the builder's diagnostics, with the
    // severity of an internal error.
    ASSERT_EQ(b.Diagnostics().Count(), 1u);
    EXPECT_EQ(b.Diagnostics()[0].severity, diag::Severity::kInternalCompilerError);
}

TEST_F(OverloadResolutionTest, ArgumentlessTieTakesTheEarliestAndAsserts) {
    IceRecorder ice;
    // Without arguments there are no conversion ranks to compare, so two matching overloads cannot
    // be told apart. The assertion is reported, but resolution goes on and still returns the first
    // overload.
    OverloadMatch match = Resolve(kArgumentlessOverloads, utils::Empty);
    EXPECT_EQ(match.overload, &kArgumentlessOverloads[0]);
    EXPECT_EQ(match.return_type, I32());
    ASSERT_EQ(ice.messages().size(), 1u);
    EXPECT_EQ(ice.messages()[0], "VESK_ASSERT(Resolver, args.Length() != 0)");
}

TEST_F(OverloadResolutionTest, ScoresAndCandidateOrder) {
    // max has (T, T) and (vecN<T>, vecN<T>): one argument too many scores 3 per argument for both,
    // and their constraints are not examined.
    const IntrinsicRecord& row =
        kBuiltinFunctionTable[static_cast<size_t>(builtin::Function::kMax)];
    // Scores one overload in isolation, without the sorting and reporting around it. Zero means a
    // match and a higher score a worse fit. The empty bindings stand for a call without explicit
    // template type.
    Candidate c = impl().ScoreOverload(&row.overloads[0], Args(Bool(), Bool(), Bool()),
                                       Stage::kConstant, TemplateBindings{});
    EXPECT_EQ(c.score, 3u);
    // A rejected candidate has no parameter types, so code that reads them has to look at the
    // score first.
    EXPECT_TRUE(c.parameters.IsEmpty());

    // A rejected parameter scores 2; a constraint that rejects the binding scores 1.
    c = impl().ScoreOverload(&row.overloads[1], Args(F32(), Vec(F32(), 2)), Stage::kConstant,
                             TemplateBindings{});
    EXPECT_EQ(c.score, 2u);
    // Both bools match T without conflict, and the failure comes only afterwards, when the
    // constraint of max turns out not to include bool.
    c = impl().ScoreOverload(&row.overloads[0], Args(Bool(), Bool()), Stage::kConstant,
                             TemplateBindings{});
    EXPECT_EQ(c.score, 1u);

    // A match records the parameters with the narrowed bindings.
    c = impl().ScoreOverload(&row.overloads[0], Args(AInt(), F32()), Stage::kConstant,
                             TemplateBindings{});
    EXPECT_EQ(c.score, 0u);
    ASSERT_EQ(c.parameters.Length(), 2u);
    // The first parameter is f32 although its argument bound T to abstract-int at first. The
    // parameter types are thus settled after all the arguments have been seen, not one by one.
    EXPECT_EQ(c.parameters[0].type, F32());
    EXPECT_EQ(c.parameters[1].type, F32());

    // A constrained template type that nothing binds scores 1: vec2<T>() without explicit type.
    const IntrinsicRecord& vec2 =
        kConstructorConversionTable[static_cast<size_t>(CtorConvIntrinsic::kVec2)];
    c = impl().ScoreOverload(&vec2.overloads[1], utils::Empty, Stage::kConstant,
                             TemplateBindings{});
    EXPECT_EQ(c.score, 1u);
    EXPECT_EQ(b.Diagnostics().Count(), 0u);
}

}  // namespace
}  // namespace vesk::resolver
