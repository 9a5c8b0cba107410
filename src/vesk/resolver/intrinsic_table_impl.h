#ifndef SRC_VESK_RESOLVER_INTRINSIC_TABLE_IMPL_H_
#define SRC_VESK_RESOLVER_INTRINSIC_TABLE_IMPL_H_

// The implementation of the intrinsic table: overload resolution over the constant overload
// tables, the caches of semantic call targets and the texts of the no-match reports. Only
// intrinsic_table.cc and its tests include this header; the resolver uses intrinsic_table.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "vesk/resolver/intrinsic_matchers.h"
#include "vesk/resolver/intrinsic_table.h"
#include "vesk/resolver/intrinsic_table_data.h"
#include "vesk/sem/parameter_usage.h"
#include "vesk/utils/block_allocator.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::sem {
class Parameter;
}  // namespace vesk::sem
namespace vesk::type {
class Manager;
}  // namespace vesk::type
namespace vesk::utils {
class StringStream;
}  // namespace vesk::utils

namespace vesk::resolver {

class OverloadShapeCache;

/// @name The constant tables, generated into intrinsic_table.inl
/// @{
extern const MatcherIndex kMatcherIndexBytes[];
extern const size_t kNumMatcherIndexBytes;
extern const TemplateTypeRecord kTemplateTypeRecords[];
extern const size_t kNumTemplateTypeRecords;
extern const TemplateNumberRecord kTemplateNumberRecords[];
extern const size_t kNumTemplateNumberRecords;
extern const ParameterRecord kParameterRecords[];
extern const size_t kNumParameterRecords;
extern const OverloadRecord kOverloadRecords[];
extern const size_t kNumOverloadRecords;
/// Indexed by builtin::Function
extern const IntrinsicRecord kBuiltinFunctionTable[];
extern const size_t kNumBuiltinFunctionTableRows;
/// Rows: + - * / % ^ & | && || == != < > <= >= << >>
extern const IntrinsicRecord kBinaryOperatorTable[];
extern const size_t kNumBinaryOperatorTableRows;
/// Rows: ! ~ -
extern const IntrinsicRecord kUnaryOperatorTable[];
extern const size_t kNumUnaryOperatorTableRows;
/// Indexed by CtorConvIntrinsic
extern const IntrinsicRecord kConstructorConversionTable[];
extern const size_t kNumConstructorConversionTableRows;
/// @}

/// MatchedParameter is one parameter of a matched overload, its type after template binding.
struct MatchedParameter {
    /// The parameter type
    const type::Type* type = nullptr;
    /// The role of the parameter
    sem::ParameterUsage usage = sem::ParameterUsage::kNone;
};

/// The parameter list of a match
using MatchedParameters = utils::Vector<MatchedParameter, 8>;

/// OverloadMatch is the result of overload resolution, and the key of the call-target caches.
struct OverloadMatch {
    /// The chosen overload, null when nothing was chosen
    const OverloadRecord* overload = nullptr;
    /// The return type: built from the bindings, the void type when the overload returns
    /// nothing
    const type::Type* return_type = nullptr;
    /// The parameters after template binding
    MatchedParameters parameters;

    /// @returns true when overload and return type are the same objects and the parameters have,
    /// pairwise, the same type objects and usages
    bool operator==(const OverloadMatch& other) const;

    /// @returns the hash of the match, built from the parameter count, each parameter's type
    /// address and usage, the overload address and the return type address
    uint64_t HashCode() const;
};

/// OverloadQuery is everything overload resolution depends on: the row, the evaluation stage,
/// the caller's template types and the argument types. Matching looks through references, so an
/// argument is described by the type it refers to. Equal queries in one program choose the same
/// overload, so it keys the cache of matches.
struct OverloadQuery {
    /// The overloads of the row searched (rows are told apart by their overloads, not by the
    /// address of the row record)
    const OverloadRecord* overloads = nullptr;
    /// The number of overloads of the row
    size_t num_overloads = 0;
    /// The earliest evaluation stage of the call
    sem::EvaluationStage stage = sem::EvaluationStage::kRuntime;
    /// The number of leading entries of `types` that are the caller's template types
    size_t num_templates = 0;
    /// The caller's template types, then the argument types
    utils::Vector<const type::Type*, 6> types;
    /// The hash of the fields above, as OverloadQueryRef computes it; set by
    /// OverloadQueryRef::Copy()
    uint64_t hash = 0;
};

/// OverloadQueryRef is an OverloadQuery whose types live in the caller's array. The cache of
/// matches is searched with it, so a query that is found is never copied.
struct OverloadQueryRef {
    /// Constructor: computes the hash of the fields, unless `hashed` is false: a query that
    /// keys no cache needs none, and its hash is then 0
    OverloadQueryRef(const OverloadRecord* overloads_in,
                     size_t num_overloads_in,
                     sem::EvaluationStage stage_in,
                     size_t num_templates_in,
                     utils::VectorRef<const type::Type*> types_in,
                     bool hashed = true)
        : overloads(overloads_in),
          num_overloads(num_overloads_in),
          stage(stage_in),
          num_templates(num_templates_in),
          types(types_in),
          hash(hashed ? ComputeHash() : 0) {}

    /// Constructor: refers to the fields of `query`, and takes its hash
    OverloadQueryRef(const OverloadQuery& query)  // NOLINT(runtime/explicit)
        : overloads(query.overloads),
          num_overloads(query.num_overloads),
          stage(query.stage),
          num_templates(query.num_templates),
          types(query.types),
          hash(query.hash) {}

    /// @returns an OverloadQuery holding a copy of the fields
    OverloadQuery Copy() const;

    /// @returns true when every field is equal, the types pairwise by object
    bool operator==(const OverloadQueryRef& other) const;

    /// @returns the hash of the query, built from every field when the query was made
    uint64_t HashCode() const { return hash; }

    /// See OverloadQuery
    const OverloadRecord* overloads;
    /// See OverloadQuery
    size_t num_overloads;
    /// See OverloadQuery
    sem::EvaluationStage stage;
    /// See OverloadQuery
    size_t num_templates;
    /// See OverloadQuery
    utils::VectorRef<const type::Type*> types;
    /// See OverloadQuery
    uint64_t hash;

  private:
    /// @returns the hash of the fields other than `hash`
    uint64_t ComputeHash() const;
};

/// ResolvedQuery is a query answered in one program: the query, the chosen match and, once a
/// lookup has made it, the semantic call target of the match.
struct ResolvedQuery {
    /// Constructor
    /// @param query_in the query, copied
    explicit ResolvedQuery(const OverloadQueryRef& query_in) : query(query_in.Copy()) {}
    /// Constructor of an answer that keys no cache: its query stays empty
    ResolvedQuery() = default;

    /// The query
    const OverloadQuery query{};
    /// The match; filled once, when the query is answered
    OverloadMatch match;
    /// The sem::Builtin, sem::ValueConstructor or sem::ValueConversion of the match; null for
    /// operators and until made
    const sem::CallTarget* target = nullptr;
};

/// Hashes and compares the keys of maps keyed by the address of a query or a match held
/// elsewhere: the key stands for the object it points to, and a query is searched for through
/// an OverloadQueryRef.
struct PointeeKeyTraits {
    /// @returns the hash of `query`
    uint64_t operator()(const OverloadQueryRef& query) const { return query.HashCode(); }
    /// @returns the hash of `*query`
    uint64_t operator()(const OverloadQuery* query) const {
        return OverloadQueryRef(*query).HashCode();
    }
    /// @returns the hash of `*match`
    uint64_t operator()(const OverloadMatch* match) const { return match->HashCode(); }

    /// @returns true when `*a` and `b` are equal
    bool operator()(const OverloadQuery* a, const OverloadQueryRef& b) const {
        return OverloadQueryRef(*a) == b;
    }
    /// @returns true when `*a` and `*b` are equal
    bool operator()(const OverloadQuery* a, const OverloadQuery* b) const {
        return OverloadQueryRef(*a) == OverloadQueryRef(*b);
    }
    /// @returns true when `*a` and `*b` are equal
    bool operator()(const OverloadMatch* a, const OverloadMatch* b) const { return *a == *b; }
};

/// The types of one program's type manager by the shapes of OverloadShapeCache, each looked up
/// in the manager once and then remembered (the manager holds one type of each shape).
class OverloadShapeTypes {
  public:
    /// Constructor
    /// @param types the type manager of the program
    explicit OverloadShapeTypes(type::Manager& types) : types_(types) {}

    /// @returns the type of `shape`; null for an unbound template type and for samplers and
    /// textures. Defined in overload_shape_cache.cc.
    const type::Type* Get(uint32_t shape);

  private:
    /// A remembered type
    struct Slot {
        uint32_t shape = 0;
        const type::Type* type = nullptr;
    };
    type::Manager& types_;
    /// The types found, at a slot picked by the shape's hash; a later shape of the same slot
    /// replaces the earlier one
    std::array<Slot, 16> slots_{};
};

/// AnswerKey is what a lookup of the table depends on, when it has at most four arguments: the
/// row of the operation, the evaluation stage, the explicit template type and the argument
/// types. (The name of an operator, compound or not, only words the reports of a failure.)
struct AnswerKey {
    /// The row searched
    const IntrinsicRecord* row = nullptr;
    /// The explicit template type, or null
    const type::Type* template_type = nullptr;
    /// The argument types; unused entries are null
    std::array<const type::Type*, 4> args{};
    /// The number of arguments
    uint32_t num_args = 0;
    /// The earliest evaluation stage of the call
    sem::EvaluationStage stage = sem::EvaluationStage::kRuntime;

    /// @returns true when the keys are equal
    bool operator==(const AnswerKey& other) const {
        return row == other.row && template_type == other.template_type && args == other.args &&
               num_args == other.num_args && stage == other.stage;
    }
};

/// AnswerCache remembers the latest successful answers of one kind of lookup in one program, at
/// a slot picked by the key's hash. Equal lookups in a program give equal answers (the match and
/// the call target are cached per query), so a remembered answer is returned without making
/// the query again; a lookup that reported a failure is not remembered. Every program makes a
/// table: the slots are left uninitialized until they are used, which a bit mask records.
template <typename ANSWER>
class AnswerCache {
  public:
    /// Constructor
    AnswerCache() = default;
    AnswerCache(const AnswerCache&) = delete;
    AnswerCache& operator=(const AnswerCache&) = delete;

    /// @returns the remembered answer of `key`, or null
    const ANSWER* Find(const AnswerKey& key) const {
        const size_t index = SlotOf(key);
        if ((used_ >> index & 1u) == 0) {
            return nullptr;
        }
        const Slot* slot = SlotAt(index);
        return slot->key == key ? &slot->answer : nullptr;
    }

    /// Remembers `answer` for `key`, replacing the answer of its slot.
    void Add(const AnswerKey& key, const ANSWER& answer) {
        const size_t index = SlotOf(key);
        new (&storage_[index * sizeof(Slot)]) Slot{key, answer};
        used_ |= uint64_t{1} << index;
    }

  private:
    /// The number of slots, one per bit of `used_`
    static constexpr size_t kSlots = 64;

    /// A remembered answer
    struct Slot {
        AnswerKey key;
        ANSWER answer;
    };
    static_assert(std::is_trivially_copyable_v<Slot> && std::is_trivially_destructible_v<Slot>);

    /// @returns the slot at `index`, which is in use
    const Slot* SlotAt(size_t index) const {
        return std::launder(reinterpret_cast<const Slot*>(&storage_[index * sizeof(Slot)]));
    }

    /// @returns the slot of `key`
    static size_t SlotOf(const AnswerKey& key) {
        uint64_t hash =
            utils::MixHash(utils::AddressBits(key.row), utils::AddressBits(key.template_type) ^
                                                            static_cast<uint64_t>(key.stage));
        for (uint32_t i = 0; i < key.num_args; i++) {
            hash = utils::MixHash(hash, utils::AddressBits(key.args[i]));
        }
        return static_cast<size_t>((hash ^ (hash >> 32)) % kSlots);
    }

    /// The slots in use
    uint64_t used_ = 0;
    /// The slots, made when first used
    alignas(Slot) unsigned char storage_[kSlots * sizeof(Slot)];
};

/// Candidate is one overload tried by overload resolution.
struct Candidate {
    /// The overload tried
    const OverloadRecord* overload = nullptr;
    /// The candidate's own copy of the caller's bindings, completed while matching
    TemplateBindings templates;
    /// The parameter types after matching; filled only when the score is 0
    MatchedParameters parameters;
    /// 0 when the overload matches; larger is worse
    uint64_t score = 0;
};

/// The candidates of one resolution, in table order until sorted
using Candidates = utils::Vector<Candidate, 8>;

/// OnNoMatch refers to the callback that reports a failed resolution; the callback receives the
/// candidates sorted by ascending score (table order among equal scores). It refers to the
/// callable without copying it, so making one allocates nothing; the callable must outlive it.
class OnNoMatch {
  public:
    /// Constructor
    /// @param callback the callable, taking a utils::VectorRef<Candidate>
    template <typename F>
    OnNoMatch(const F& callback)  // NOLINT(runtime/explicit)
        : callable_(&callback), call_([](const void* callable, utils::VectorRef<Candidate> c) {
              (*static_cast<const F*>(callable))(c);
          }) {}

    /// Calls the callback with `candidates`
    void operator()(utils::VectorRef<Candidate> candidates) const { call_(callable_, candidates); }

  private:
    const void* callable_;
    void (*call_)(const void*, utils::VectorRef<Candidate>);
};

/// The penalties that make up a candidate's score
namespace penalty {
/// Per parameter or argument of difference between the counts
static constexpr uint64_t kMismatchedParamCount = 3;
/// Per explicit template argument beyond those the overload declares
static constexpr uint64_t kTooManyTemplateArgs = 1;
/// Per parameter whose matcher rejects the argument type
static constexpr uint64_t kMismatchedParamType = 2;
/// Per constrained template type that is unbound or rejected by its constraint
static constexpr uint64_t kMismatchedTemplateType = 1;
/// Per constrained template number that is unbound or rejected by its constraint
static constexpr uint64_t kMismatchedTemplateNumber = 1;
}  // namespace penalty

/// The implementation of IntrinsicTable.
class IntrinsicTable::Impl final : public IntrinsicTable {
  public:
    /// Constructor
    /// @param builder the program being resolved
    explicit Impl(ProgramBuilder& builder);

    /// Destructor
    ~Impl() override;

    /// A table lives exactly as long as the resolver of one program, and every program of a
    /// transform chain makes one. It is a few kilobytes, above what the allocator keeps in its
    /// fast per-thread lists, so it takes a chunk of the thread's block pool instead.
    /// @param size the size of the table
    /// @returns storage for a table
    static void* operator new(size_t size);
    /// Gives the storage of a table back.
    /// @param memory storage from operator new
    static void operator delete(void* memory);

    CtorOrConv Lookup(CtorConvIntrinsic type,
                      const type::Type* template_type,
                      utils::VectorRef<const type::Type*> args,
                      sem::EvaluationStage earliest_eval_stage,
                      const Source& source) override;

    BinaryOperator Lookup(ast::BinaryOp op,
                          const type::Type* lhs,
                          const type::Type* rhs,
                          sem::EvaluationStage earliest_eval_stage,
                          const Source& source,
                          bool is_compound) override;

    UnaryOperator Lookup(ast::UnaryOp op,
                         const type::Type* arg,
                         sem::EvaluationStage earliest_eval_stage,
                         const Source& source) override;

    Builtin Lookup(builtin::Function builtin_type,
                   utils::VectorRef<const type::Type*> args,
                   sem::EvaluationStage earliest_eval_stage,
                   const Source& source) override;

    /// Scores one overload against the argument types.
    /// @param overload the overload
    /// @param args the argument types
    /// @param earliest_eval_stage the earliest evaluation stage of the call
    /// @param templates the caller's bindings (explicit template arguments)
    /// @returns the candidate, with its parameters when it matches
    Candidate ScoreOverload(const OverloadRecord* overload,
                            utils::VectorRef<const type::Type*> args,
                            sem::EvaluationStage earliest_eval_stage,
                            const TemplateBindings& templates) const;

    /// Chooses the best overload of a row for the argument types. Queries answered before in
    /// this program (or, for types that the shape cache describes, in an earlier program of
    /// this thread or of another thread) take the match chosen then.
    /// @param row the row of a row table
    /// @param name the name printed in messages
    /// @param args the argument types
    /// @param earliest_eval_stage the earliest evaluation stage of the call
    /// @param template_type the caller's explicit template type, or null
    /// @param on_no_match called with the sorted candidates when nothing matches
    /// @param keep true to search and keep the answer among this program's answered queries.
    /// A lookup that remembers its own answers passes false: its misses are nearly always new
    /// queries, and an equal match still shares its call target through the match's content.
    /// @returns the answered query, owned by the table; null when nothing matched or on an
    /// internal error. The query of an answer not kept is empty.
    ResolvedQuery* ResolveOverload(const IntrinsicRecord& row,
                                   const char* name,
                                   utils::VectorRef<const type::Type*> args,
                                   sem::EvaluationStage earliest_eval_stage,
                                   const type::Type* template_type,
                                   const OnNoMatch& on_no_match,
                                   bool keep = true);

    /// @returns the program builder
    ProgramBuilder& Builder() const { return builder_; }

    /// @returns the matcher arrays
    const MatcherArrays& Matchers() const { return matchers_.Arrays(); }

  private:
    /// ResolveOverload without the caches of matches; same parameters.
    /// @returns the match; its overload is null when nothing matched or on an internal error
    OverloadMatch ResolveOverloadUncached(const IntrinsicRecord& row,
                                          const char* name,
                                          utils::VectorRef<const type::Type*> args,
                                          sem::EvaluationStage earliest_eval_stage,
                                          const type::Type* template_type,
                                          const OnNoMatch& on_no_match);

    /// Matches `ty` against the matcher-index string at `indices`
    const type::Type* MatchType(TemplateBindings& templates,
                                const OverloadRecord* overload,
                                sem::EvaluationStage earliest_eval_stage,
                                const MatcherIndex* indices,
                                const type::Type* ty) const;

    /// @returns the semantic parameters of a match, starting at index 0
    utils::Vector<const sem::Parameter*, 8> MakeParameters(const MatchedParameters& params);

    ProgramBuilder& builder_;
    /// The matches kept by the thread that made the table, which is the thread that resolves
    /// its program; it also takes the matches kept by other threads
    OverloadShapeCache& shape_cache_;
    /// The program's types of the shapes of the matches taken from `shape_cache_`
    OverloadShapeTypes shape_types_;
    /// The matchers hold no state: one set serves every table of the process
    const IntrinsicMatchers& matchers_;
    /// The queries answered so far, with their matches and call targets
    utils::BlockAllocator<ResolvedQuery> resolved_;
    // The maps are keyed by objects of `resolved_`. They are only searched, never walked; their
    // inline storage holds the entries of most programs, which then never grow them.
    /// The answer to each query answered so far. A query that matched nothing is not kept: it
    /// is resolved again so that it reports again.
    utils::Hashmap<const OverloadQuery*, ResolvedQuery*, 32, PointeeKeyTraits, PointeeKeyTraits>
        match_cache_;
    /// The call target of each distinct match, shared by the queries that chose it
    utils::Hashmap<const OverloadMatch*,
                   const sem::CallTarget*,
                   16,
                   PointeeKeyTraits,
                   PointeeKeyTraits>
        target_cache_;
    /// The latest answers of each kind of lookup
    AnswerCache<Builtin> builtin_answers_;
    AnswerCache<UnaryOperator> unary_answers_;
    AnswerCache<BinaryOperator> binary_answers_;
    AnswerCache<CtorOrConv> ctor_conv_answers_;
};

/// @param name the name of the builtin, operator or type
/// @param args the argument types; references print as their store types
/// @param template_type the explicit template type, or null
/// @returns the call as the no-match reports print it, e.g. "max(i32, u32)"
std::string FormatCallSignature(std::string_view name,
                                utils::VectorRef<const type::Type*> args,
                                const type::Type* template_type = nullptr);

/// Appends the text of `overload` to `ss`, e.g. "max(T, T) -> T  where: T is ...".
/// @param impl the table, for its builder and matchers
/// @param ss the stream to append to
/// @param overload the overload
/// @param name the name to print
void FormatOverload(const IntrinsicTable::Impl& impl,
                    utils::StringStream& ss,
                    const OverloadRecord* overload,
                    std::string_view name);

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_INTRINSIC_TABLE_IMPL_H_
