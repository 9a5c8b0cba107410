#ifndef SRC_VESK_RESOLVER_INTRINSIC_TABLE_DATA_H_
#define SRC_VESK_RESOLVER_INTRINSIC_TABLE_DATA_H_

// The data model of the intrinsic table: the constant records that describe the overloads of
// the builtin functions, operators, value constructors and conversions, the matcher-index
// strings that spell their types, and the state that the matchers share while one overload is
// matched against the argument types.
//
// A matcher-index string is a run of bytes of the table's matcher-index array. Its first byte
// selects a type matcher of MatcherArrays::type_matchers; that matcher then reads the indices
// of its own template arguments from the bytes that follow (a number position selects from
// MatcherArrays::number_matchers), so the string has no terminator: its end follows from the
// matchers read. For example the five indices 25, 10, 27, 0, 0 (type_matcher::kPtr,
// number_matcher::kStorage, type_matcher::kArray, type_matcher::kTemplateType0,
// number_matcher::kTemplateNumber0) spell ptr<storage, array<T>, A>.

#include <array>
#include <cstdint>
#include <string>

#include "vesk/resolver/const_eval.h"
#include "vesk/sem/evaluation_stage.h"
#include "vesk/sem/parameter_usage.h"
#include "vesk/type/type.h"
#include "vesk/utils/vector.h"

namespace vesk {
class ProgramBuilder;
}  // namespace vesk

namespace vesk::resolver {

class TypeMatcher;
class NumberMatcher;
struct OverloadRecord;

/// MatcherIndex selects a matcher: a type matcher in a type position, a number matcher in a
/// number position.
using MatcherIndex = uint8_t;

/// The matcher index of a template record without constraint. Never part of a string.
static constexpr MatcherIndex kUnconstrainedMatcher = 255;

// type_matcher::Index, kNumTypeMatchers, number_matcher::Index and kNumNumberMatchers, generated
// from the matcher lists of gen_intrinsic_table.py.
#include "vesk/resolver/intrinsic_matcher_index.inl"

/// OverloadFlags is the set of properties of one overload, a 64-bit word of which only bits 0
/// to 8 are used.
struct OverloadFlags {
    /// An overload of a builtin function
    static constexpr uint64_t kBuiltin = uint64_t{1} << 0;
    /// An overload of an operator
    static constexpr uint64_t kOperator = uint64_t{1} << 1;
    /// A value constructor
    static constexpr uint64_t kConstructor = uint64_t{1} << 2;
    /// A value conversion
    static constexpr uint64_t kConverter = uint64_t{1} << 3;
    /// Usable in the vertex stage
    static constexpr uint64_t kVertexStage = uint64_t{1} << 4;
    /// Usable in the fragment stage
    static constexpr uint64_t kFragmentStage = uint64_t{1} << 5;
    /// Usable in the compute stage
    static constexpr uint64_t kComputeStage = uint64_t{1} << 6;
    /// The result of a call must be used
    static constexpr uint64_t kMustUse = uint64_t{1} << 7;
    /// The overload is deprecated
    static constexpr uint64_t kDeprecated = uint64_t{1} << 8;

    /// Constructs an empty set
    constexpr OverloadFlags() = default;

    /// Constructs the set of the given bits
    /// @param b the bits, a combination of the constants above
    constexpr explicit OverloadFlags(uint64_t b) : bits(b) {}

    /// @param flag one of the constants above
    /// @returns true if the set holds `flag`
    constexpr bool Contains(uint64_t flag) const { return (bits & flag) != 0; }

    /// @returns the supported pipeline stages as a three-bit set: bit 0 vertex, bit 1 fragment,
    /// bit 2 compute
    constexpr uint32_t PipelineStages() const { return static_cast<uint32_t>((bits >> 4) & 7u); }

    /// The bits of the set
    uint64_t bits = 0;
};

/// TemplateTypeRecord describes one template type of an overload.
struct TemplateTypeRecord {
    /// The name of the template type, e.g. "T"
    const char* name;
    /// The type matcher that constrains the type, or kUnconstrainedMatcher
    MatcherIndex matcher_index;
};

/// TemplateNumberRecord describes one template number of an overload.
struct TemplateNumberRecord {
    /// The name of the template number, e.g. "N"
    const char* name;
    /// The number matcher that constrains the number, or kUnconstrainedMatcher
    MatcherIndex matcher_index;
};

/// ParameterRecord describes one parameter of an overload.
struct ParameterRecord {
    /// The role of the parameter
    sem::ParameterUsage usage;
    /// The matcher-index string of the parameter type
    const MatcherIndex* matcher_indices;
};

/// OverloadRecord describes one overload. Each pointer addresses the first of a run of
/// consecutive records; a pointer whose count is 0 is never read.
struct OverloadRecord {
    /// The number of parameters
    uint8_t num_parameters;
    /// The number of template types
    uint8_t num_template_types;
    /// The number of template numbers
    uint8_t num_template_numbers;
    /// The template types; template type i is template_types[i]
    const TemplateTypeRecord* template_types;
    /// The template numbers; template number i is template_numbers[i]
    const TemplateNumberRecord* template_numbers;
    /// The parameters in order
    const ParameterRecord* parameters;
    /// The matcher-index string of the return type, or null when the overload returns nothing
    const MatcherIndex* return_matcher_indices;
    /// The properties of the overload
    OverloadFlags flags;
    /// The compile-time evaluation entry, or null when calls of the overload are never
    /// evaluated at compile time
    ConstEvalFunction const_eval_fn;
};

/// IntrinsicRecord is one row of a row table: the overloads of one builtin function, operator,
/// value constructor or conversion, in order of preference among equal matches.
struct IntrinsicRecord {
    /// The number of overloads
    uint8_t num_overloads;
    /// The first overload
    const OverloadRecord* overloads;
};

/// CtorConvIntrinsic names the rows of the value-constructor and conversion table.
enum class CtorConvIntrinsic : int32_t {
    kNone = -1,
    kI32 = 0,
    kU32,
    kF32,
    kF16,
    kBool,
    kVec2,
    kVec3,
    kVec4,
    kMat2x2,
    kMat2x3,
    kMat2x4,
    kMat3x2,
    kMat3x3,
    kMat3x4,
    kMat4x2,
    kMat4x3,
    kMat4x4,
    kPackedVec3,
};

/// @param i the constructor or conversion
/// @returns the name of `i` ("vec3", "packedVec3", ...), "<none>" for kNone and "<unknown>" for
/// a value out of range
const char* str(CtorConvIntrinsic i);

/// Any is the placeholder type that a matcher treats as "whatever you accept": given Any, a
/// template matcher answers with its binding and every other matcher builds its type from what
/// its sub-matchers answer. It is made on the stack and never enters a type manager.
class Any final : public utils::Castable<Any, type::Type> {
  public:
    Any();
    ~Any() override;

    /// @returns false: Any is equal to nothing
    bool Equals(const type::UniqueNode& other) const override;

    /// @returns "<any>"
    std::string FriendlyName() const override;

    /// @returns null: Any is never cloned
    const type::Type* Clone(type::TypeCloneContext& ctx) const override;
};

/// NumberBinding is a number that a number matcher matches or builds: a vector width, a matrix
/// dimension, or the value of an address space, access or texel format.
class NumberBinding {
  public:
    /// The state of a number
    enum class State : uint8_t {
        /// No number: unbound, or a rejection
        kInvalid = 0,
        /// A number with a value
        kValid = 1,
        /// The number counterpart of Any: take the number from the bindings
        kAny = 2,
    };

    /// Constructs an invalid number
    constexpr NumberBinding() = default;

    /// Constructs a valid number
    /// @param value the value
    constexpr explicit NumberBinding(uint32_t value) : value_(value), state_(State::kValid) {}

    /// @returns a number in the any state
    static constexpr NumberBinding Any() { return NumberBinding(0, State::kAny); }

    /// @returns an invalid number
    static constexpr NumberBinding Invalid() { return NumberBinding(); }

    /// @returns true if the number has a value
    constexpr bool IsValid() const { return state_ == State::kValid; }

    /// @returns true if the number is in the any state
    constexpr bool IsAny() const { return state_ == State::kAny; }

    /// @returns the state of the number
    constexpr State GetState() const { return state_; }

    /// @returns the value of the number (0 unless valid)
    constexpr uint32_t Value() const { return value_; }

    /// @returns true if both numbers have the same state and value
    constexpr bool operator==(const NumberBinding& other) const {
        return state_ == other.state_ && value_ == other.value_;
    }

    /// @returns true if the numbers differ in state or value
    constexpr bool operator!=(const NumberBinding& other) const { return !(*this == other); }

  private:
    constexpr NumberBinding(uint32_t value, State state) : value_(value), state_(state) {}

    uint32_t value_ = 0;
    State state_ = State::kInvalid;
};

/// TemplateBindings holds the template types and numbers bound while one overload is matched.
/// An unbound type is null, an unbound number is invalid. Both lists grow on demand.
class TemplateBindings {
  public:
    /// The list of bound template types
    using TypeList = utils::Vector<const type::Type*, 4>;
    /// The list of bound template numbers
    using NumberList = utils::Vector<NumberBinding, 2>;

    /// @param i the template index
    /// @returns the type bound to template type `i`, or null when it is unbound
    const type::Type* Type(size_t i) const { return i < types_.Length() ? types_[i] : nullptr; }

    /// Binds template type `i` to `ty`. An unbound template takes `ty`; a bound one takes the
    /// common type of its binding and `ty` (so abstract-int offered f32 becomes f32). When the
    /// two types have no common type the binding is left as it was.
    /// @param i the template index
    /// @param ty the offered type
    /// @returns the type now bound, or null for a conflict
    const type::Type* BindType(size_t i, const type::Type* ty);

    /// @param i the template index
    /// @returns the number bound to template number `i`, invalid when it is unbound
    NumberBinding Number(size_t i) const {
        return i < numbers_.Length() ? numbers_[i] : NumberBinding::Invalid();
    }

    /// Binds template number `i` to the valid number `n`. An unbound template takes `n`; a bound
    /// one accepts only the same value.
    /// @param i the template index
    /// @param n the offered number
    /// @returns `n`, or an invalid number for a conflict
    NumberBinding BindNumber(size_t i, NumberBinding n);

    /// @returns the template types in index order (null where unbound)
    const TypeList& Types() const { return types_; }

    /// @returns the template numbers in index order (invalid where unbound)
    const NumberList& Numbers() const { return numbers_; }

  private:
    TypeList types_;
    NumberList numbers_;
};

/// MatcherArrays holds the two matcher arrays that matcher indices select from.
struct MatcherArrays {
    /// The type matchers, in type_matcher::Index order
    std::array<const TypeMatcher*, kNumTypeMatchers> type_matchers{};
    /// The number matchers, in number_matcher::Index order
    std::array<const NumberMatcher*, kNumNumberMatchers> number_matchers{};
};

/// MatchState is the cursor and context of one walk over one matcher-index string.
class MatchState {
  public:
    /// Constructor
    /// @param b the program builder whose type manager makes the types the matchers return
    /// @param t the template bindings of the overload being matched
    /// @param m the matcher arrays
    /// @param o the overload being matched (its template names are described)
    /// @param stage the earliest evaluation stage of the call
    /// @param indices the first matcher index to read
    MatchState(ProgramBuilder& b,
               TemplateBindings& t,
               const MatcherArrays& m,
               const OverloadRecord* o,
               sem::EvaluationStage stage,
               const MatcherIndex* indices)
        : builder(b),
          templates(t),
          matchers(m),
          overload(o),
          earliest_eval_stage(stage),
          matcher_indices(indices) {}

    /// Reads the next matcher index and matches `ty` with that type matcher.
    /// @param ty the type to match, or Any to build a type
    /// @returns the matched or built type, or null for no match
    inline const type::Type* MatchNextType(const type::Type* ty);

    /// Reads the next matcher index and matches `n` with that number matcher.
    /// @param n the number to match, or a number in the any state to build one
    /// @returns the matched or built number, invalid for no match
    inline NumberBinding MatchNextNumber(NumberBinding n);

    /// Reads the next matcher index and describes that type matcher.
    /// @returns the description
    std::string DescribeNextType();

    /// Reads the next matcher index and describes that number matcher.
    /// @returns the description
    std::string DescribeNextNumber();

    /// @returns true if abstract numeric types are acceptable at the earliest evaluation stage
    bool AbstractAllowed() const { return earliest_eval_stage <= sem::EvaluationStage::kConstant; }

    /// The program builder whose type manager makes the types
    ProgramBuilder& builder;
    /// The bindings of the overload being matched
    TemplateBindings& templates;
    /// The matcher arrays
    const MatcherArrays& matchers;
    /// The overload being matched
    const OverloadRecord* overload;
    /// The earliest evaluation stage of the call
    sem::EvaluationStage earliest_eval_stage;
    /// The next matcher index to read
    const MatcherIndex* matcher_indices;
};

/// TypeMatcher is the base of the type matchers. A matcher is stateless: all state is in the
/// MatchState it is handed.
class TypeMatcher {
  public:
    virtual ~TypeMatcher();

    /// Matches `ty`, reading the matchers of its template arguments from `state`.
    /// @param state the match state
    /// @param ty the type to match, or Any to build the type from the bindings
    /// @returns the type the overload sees, or null for no match
    virtual const type::Type* Match(MatchState& state, const type::Type* ty) const = 0;

    /// @param state the match state, whose cursor is advanced past the sub-matchers
    /// @returns the text of the type the matcher accepts, as the diagnostics print it
    virtual std::string Describe(MatchState* state) const = 0;
};

/// NumberMatcher is the base of the number matchers.
class NumberMatcher {
  public:
    virtual ~NumberMatcher();

    /// Matches `n`.
    /// @param state the match state
    /// @param n the number to match, or a number in the any state to build one
    /// @returns the number the overload sees, invalid for no match
    virtual NumberBinding Match(MatchState& state, NumberBinding n) const = 0;

    /// @param state the match state
    /// @returns the text of the numbers the matcher accepts
    virtual std::string Describe(MatchState* state) const = 0;
};

const type::Type* MatchState::MatchNextType(const type::Type* ty) {
    const MatcherIndex index = *matcher_indices++;
    if (index >= kNumTypeMatchers) {
        return nullptr;
    }
    return matchers.type_matchers[index]->Match(*this, ty);
}

NumberBinding MatchState::MatchNextNumber(NumberBinding n) {
    const MatcherIndex index = *matcher_indices++;
    if (index >= kNumNumberMatchers) {
        return NumberBinding::Invalid();
    }
    return matchers.number_matchers[index]->Match(*this, n);
}

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_INTRINSIC_TABLE_DATA_H_
