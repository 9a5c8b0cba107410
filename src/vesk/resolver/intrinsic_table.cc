/*
 * Resolves calls to builtins, operators, constructors and conversions against static overload
 * tables, and reports an error when nothing fits. A lookup first probes an answer cache keyed by
 * table row, argument types and evaluation stage. On a miss ResolveOverload consults wider caches
 * and finally scores the row's overloads, where a score of zero means a match and larger scores
 * mean a worse fit. Successful answers are stored on the way out, while failures are not, so each
 * failing call produces its own diagnostic at its own source. Types are compared by address
 * throughout, which relies on them being interned by the builder's type manager.
 */
#include "vesk/resolver/intrinsic_table.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "vesk/ast/operator_text.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/intrinsic_table_impl.h"
#include "vesk/resolver/overload_shape_cache.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/pipeline_stage_set.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/variable.h"
#include "vesk/type/manager.h"
#include "vesk/type/reference.h"
#include "vesk/type/void.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

namespace vesk::resolver {

#include "vesk/resolver/intrinsic_table.inl"

namespace {

/// The operator row of a binary operator, and whether messages about its compound assignment
/// name the compound form ("operator += ")
struct BinaryOperatorInfo {
    size_t row;
    bool has_compound;
};

// The row numbers index kBinaryOperatorTable, so they must follow the order of that table: a wrong
// number makes an operator resolve against another operator's overloads. The flag is false for
// comparisons and logical operators, so for those Lookup ignores is_compound when it picks a name.
BinaryOperatorInfo BinaryOperatorOf(ast::BinaryOp op) {
    switch (op) {
        case ast::BinaryOp::kAnd:
            return {6, true};
        case ast::BinaryOp::kOr:
            return {7, true};
        case ast::BinaryOp::kXor:
            return {5, true};
        case ast::BinaryOp::kLogicalAnd:
            return {8, false};
        case ast::BinaryOp::kLogicalOr:
            return {9, false};
        case ast::BinaryOp::kEqual:
            return {10, false};
        case ast::BinaryOp::kNotEqual:
            return {11, false};
        case ast::BinaryOp::kLessThan:
            return {12, false};
        case ast::BinaryOp::kGreaterThan:
            return {13, false};
        case ast::BinaryOp::kLessThanEqual:
            return {14, false};
        case ast::BinaryOp::kGreaterThanEqual:
            return {15, false};
        case ast::BinaryOp::kShiftLeft:
            return {16, true};
        case ast::BinaryOp::kShiftRight:
            return {17, true};
        case ast::BinaryOp::kAdd:
            return {0, true};
        case ast::BinaryOp::kSubtract:
            return {1, true};
        case ast::BinaryOp::kMultiply:
            return {2, true};
        case ast::BinaryOp::kDivide:
            return {3, true};
        case ast::BinaryOp::kModulo:
            return {4, true};
        default:
            return {0, false};
    }
}

/// @returns the name of an operator in messages: "operator " and the operator's text (followed by
/// "=" for a compound assignment) and a space, or "<unknown>" for an operator without text
std::string OperatorName(const char* text, bool compound) {
    if (text == nullptr) {
        return "<unknown>";
    }
    return std::string("operator ") + text + (compound ? "= " : " ");
}

/// @returns OperatorName() of operator `op` of an enumeration ending at `kLast`, in its compound
/// form when `compound`; each name is made once
template <typename OP, OP kLast>
const char* CachedOperatorName(OP op, bool compound) {
    // kLast must be the highest value of the enumeration, since the array is sized from it. A
    // value beyond it falls through to "<unknown>" at the end of the function instead of indexing
    // past the array.
    constexpr size_t kCount = static_cast<size_t>(kLast) + 1;
    using Names = std::array<std::array<std::string, 2>, kCount>;
    // Each instantiation has its own static, filled once under the language's guarantee for local
    // statics and never changed afterwards. The c_str() pointers handed out therefore stay valid
    // after the call, and callers may keep them as plain const char*.
    static const Names names = [] {
        Names out;
        for (size_t i = 0; i < kCount; i++) {
            const char* text = ast::ToString(static_cast<OP>(i));
            out[i][0] = OperatorName(text, false);
            out[i][1] = OperatorName(text, true);
        }
        return out;
    }();
    const auto index = static_cast<size_t>(op);
    return index < kCount ? names[index][compound ? 1 : 0].c_str() : "<unknown>";
}

/// Sorts the candidates by ascending score, keeping the table order among equal scores. An
/// insertion sort: rows are short, and it needs no buffer.
void SortCandidates(Candidates& candidates) {
    for (size_t i = 1; i < candidates.Length(); i++) {
        // An element already in place is skipped here, which avoids moving it out and back.
        if (candidates[i - 1].score <= candidates[i].score) {
            continue;
        }
        Candidate moving = std::move(candidates[i]);
        size_t j = i;
        // The comparison is strict so that an element stops behind others of equal score. Using >=
        // would reverse ties and change the order of candidates in messages.
        while (j > 0 && candidates[j - 1].score > moving.score) {
            candidates[j] = std::move(candidates[j - 1]);
            j--;
        }
        candidates[j] = std::move(moving);
    }
}

/// @returns the description of the type matcher string at `indices`
std::string DescribeType(const IntrinsicTable::Impl& impl,
                         const OverloadRecord* overload,
                         const MatcherIndex* indices) {
    // The bindings start empty, so nothing bound while scoring a call reaches the text. The
    // description depends on the overload record alone and is the same for every failing call.
    TemplateBindings templates;
    MatchState state(impl.Builder(), templates, impl.Matchers(), overload,
                     sem::EvaluationStage::kConstant, indices);
    return state.DescribeNextType();
}

/// @returns the description of the number matcher string at `indices`
std::string DescribeNumber(const IntrinsicTable::Impl& impl,
                           const OverloadRecord* overload,
                           const MatcherIndex* indices) {
    TemplateBindings templates;
    MatchState state(impl.Builder(), templates, impl.Matchers(), overload,
                     sem::EvaluationStage::kConstant, indices);
    return state.DescribeNextNumber();
}

/// Appends the candidate block of a no-match report: the count, the word, and one line per
/// candidate.
template <typename FILTER>
void AppendCandidates(const IntrinsicTable::Impl& impl,
                      utils::StringStream& ss,
                      utils::VectorRef<Candidate> candidates,
                      std::string_view name,
                      const char* word,
                      FILTER&& filter) {
    // The candidates are counted before anything is written because the heading needs the number
    // and the plural. The filter runs twice on each candidate and must give the same answer both
    // times, or the heading would disagree with the list.
    size_t count = 0;
    for (size_t i = 0; i < candidates.Length(); i++) {
        if (filter(candidates[i])) {
            count++;
        }
    }
    // An empty block prints no heading, so a constructor report without conversions shows just the
    // other block.
    if (count == 0) {
        return;
    }
    // One candidate gives "1 candidate function:", three give "3 candidate functions:".
    ss << "\n" << count << " " << word << (count == 1 ? ":" : "s:") << "\n";
    for (size_t i = 0; i < candidates.Length(); i++) {
        if (filter(candidates[i])) {
            ss << "  ";
            FormatOverload(impl, ss, candidates[i].overload, name);
            ss << "\n";
        }
    }
}

/// The report of a failed builtin or operator lookup
void ReportNoMatch(const IntrinsicTable::Impl& impl,
                   const char* intro,
                   const char* word,
                   std::string_view name,
                   utils::VectorRef<const type::Type*> args,
                   const Source& source,
                   utils::VectorRef<Candidate> candidates) {
    utils::StringStream ss;
    ss << intro << FormatCallSignature(name, args) << "\n";
    // The order of the candidates is kept as given. ResolveOverloadUncached has already sorted
    // them by score, so the closest overloads come first.
    AppendCandidates(impl, ss, candidates, name, word, [](const Candidate&) { return true; });
    impl.Builder().Diagnostics().AddError(diag::System::Resolver, ss.str(), source);
}

}  // namespace

// Compares by address, so two matches are equal only when they come from the same overload record
// and ended with the same interned types. target_cache_ uses matches as keys, which is how
// different calls come to share one call target.
bool OverloadMatch::operator==(const OverloadMatch& other) const {
    if (overload != other.overload || return_type != other.return_type ||
        parameters.Length() != other.parameters.Length()) {
        return false;
    }
    for (size_t i = 0; i < parameters.Length(); i++) {
        if (parameters[i].type != other.parameters[i].type ||
            parameters[i].usage != other.parameters[i].usage) {
            return false;
        }
    }
    return true;
}

// Matches and queries are hashed by mixing addresses: a byte-wise hash of each field would cost
// as much as a short overload resolution.
uint64_t OverloadMatch::HashCode() const {
    uint64_t hash =
        utils::MixHash(utils::AddressBits(overload), static_cast<uint64_t>(parameters.Length()));
    hash = utils::MixHash(hash, utils::AddressBits(return_type));
    for (auto& p : parameters) {
        hash = utils::MixHash(hash, utils::AddressBits(p.type) ^ static_cast<uint64_t>(p.usage));
    }
    return hash ^ (hash >> 29);
}

// Carries the hash over as it stands instead of computing it again.
OverloadQuery OverloadQueryRef::Copy() const {
    OverloadQuery query;
    query.overloads = overloads;
    query.num_overloads = num_overloads;
    query.stage = stage;
    query.num_templates = num_templates;
    query.types = types;
    query.hash = hash;
    return query;
}

// Comparing num_templates is essential because a template type sits at the front of the same list
// as the arguments. The list i32, i32 may be a call with template type i32 and one argument, or a
// call with two arguments and no template type. The hash is left out, as it follows from the other
// fields.
bool OverloadQueryRef::operator==(const OverloadQueryRef& other) const {
    if (overloads != other.overloads || num_overloads != other.num_overloads ||
        stage != other.stage || num_templates != other.num_templates ||
        types.Length() != other.types.Length()) {
        return false;
    }
    for (size_t i = 0; i < types.Length(); i++) {
        if (types[i] != other.types[i]) {
            return false;
        }
    }
    return true;
}

uint64_t OverloadQueryRef::ComputeHash() const {
    // The shifts spread the small fields over different bits of one word. With 3 overloads, a
    // stage of value 1, no templates and 2 types the word is 6 ^ 512 ^ 0 ^ 67108864 = 67109382. A
    // field too large for its bits overlaps the next one, which can cause collisions but no wrong
    // result, since operator== compares the fields in full.
    uint64_t hash = utils::MixHash(utils::AddressBits(overloads),
                                   (static_cast<uint64_t>(num_overloads) << 1) ^
                                       (static_cast<uint64_t>(stage) << 9) ^
                                       (static_cast<uint64_t>(num_templates) << 17) ^
                                       (static_cast<uint64_t>(types.Length()) << 25));
    for (const type::Type* ty : types) {
        hash = utils::MixHash(hash, utils::AddressBits(ty));
    }
    return hash ^ (hash >> 29);
}

IntrinsicTable::~IntrinsicTable() = default;

// The table goes on using the builder for types, semantic nodes and diagnostics, so the builder
// has to outlive it. make_unique allocates through the operator new of Impl, which takes the
// memory from the block pool.
std::unique_ptr<IntrinsicTable> MakeIntrinsicTable(ProgramBuilder& builder) {
    return std::make_unique<IntrinsicTable::Impl>(builder);
}

namespace {

/// @returns the key of a lookup of `row`, or nothing when it has more arguments than a key holds
std::optional<AnswerKey> KeyOfLookup(const IntrinsicRecord& row,
                                     const type::Type* template_type,
                                     utils::VectorRef<const type::Type*> args,
                                     sem::EvaluationStage stage) {
    AnswerKey key;
    // Too many arguments for the fixed array means no key. The caller then asks ResolveOverload to
    // keep the result in match_cache_, whose queries hold lists of varying length.
    if (args.Length() > key.args.size()) {
        return std::nullopt;
    }
    key.row = &row;
    key.template_type = template_type;
    // Arguments are stored as given, references included. A reference to i32 and a plain i32 thus
    // make two keys, although both resolve to the same match.
    for (size_t i = 0; i < args.Length(); i++) {
        key.args[i] = args[i];
    }
    // The count tells a short argument list apart from a longer one, whatever the unused slots of
    // the array hold.
    key.num_args = static_cast<uint32_t>(args.Length());
    key.stage = stage;
    return key;
}

/// @returns the matchers shared by every table; they are made on first use
const IntrinsicMatchers& SharedMatchers() {
    // The object is allocated and never deleted, so it has no destructor run at exit that could
    // come before the last use by a table. Initialisation of the local static is thread-safe, and
    // callers get const access.
    static const IntrinsicMatchers* matchers = new IntrinsicMatchers();
    return *matchers;
}

}  // namespace

IntrinsicTable::Impl::Impl(ProgramBuilder& builder)
    : builder_(builder),
      shape_cache_(OverloadShapeCache::ForThisThread()),
      shape_types_(builder.Types()),
      matchers_(SharedMatchers()) {}

IntrinsicTable::Impl::~Impl() = default;

// operator new below ignores the requested size and hands out one pool chunk, so an Impl larger
// than a chunk would write past its end. When a new member breaks this assertion, the chunk size
// or the layout has to change.
static_assert(sizeof(IntrinsicTable::Impl) <= utils::detail::BlockPool::kChunkSize);
static_assert(alignof(IntrinsicTable::Impl) <= 16);

// The size check above covers Impl itself. A class derived from Impl would inherit this operator
// without being covered by the check.
void* IntrinsicTable::Impl::operator new(size_t) {
    return utils::detail::BlockPool::Acquire();
}

// Must mirror operator new: memory acquired from the pool goes back to the pool, not to the global
// heap.
void IntrinsicTable::Impl::operator delete(void* memory) {
    utils::detail::BlockPool::Release(memory);
}

// Matches one type against the matcher string at `indices`, and returns the resulting type or null
// when it does not fit. `templates` is both input and output: existing bindings restrict the
// match, and the match can add or narrow bindings. Callers that try several overloads need
// separate bindings for each.
const type::Type* IntrinsicTable::Impl::MatchType(TemplateBindings& templates,
                                                  const OverloadRecord* overload,
                                                  sem::EvaluationStage earliest_eval_stage,
                                                  const MatcherIndex* indices,
                                                  const type::Type* ty) const {
    MatchState state(builder_, templates, Matchers(), overload, earliest_eval_stage, indices);
    return state.MatchNextType(ty);
}

// Works in stages: argument count, argument types, template constraints, and final parameter
// types. The later stages run only while the score is still zero, because they read bindings that
// a failed match may not have made. candidate.parameters is filled only for a score of zero, and
// the ranking in ResolveOverloadUncached depends on that.
Candidate IntrinsicTable::Impl::ScoreOverload(const OverloadRecord* overload,
                                              utils::VectorRef<const type::Type*> args,
                                              sem::EvaluationStage earliest_eval_stage,
                                              const TemplateBindings& templates) const {
    Candidate candidate;
    candidate.overload = overload;
    // Each candidate gets its own copy of the bindings, so that types deduced for one overload do
    // not constrain the next.
    candidate.templates = templates;

    const size_t num_params = overload->num_parameters;
    const size_t num_args = args.Length();
    uint64_t score = 0;
    if (num_params != num_args) {
        // The subtraction is ordered to keep the unsigned result from wrapping. Three parameters
        // against one argument give a difference of 2, hence twice the count penalty, so overloads
        // of nearly the right length sort ahead in the report.
        const size_t difference =
            num_params > num_args ? num_params - num_args : num_args - num_params;
        score += penalty::kMismatchedParamCount * difference;
    } else {
        const size_t given = templates.Types().Length() + templates.Numbers().Length();
        const size_t declared =
            size_t{overload->num_template_types} + size_t{overload->num_template_numbers};
        if (given > declared) {
            score += penalty::kTooManyTemplateArgs * (given - declared);
        }
    }

    // Match the arguments against the parameters. Bindings made for an earlier parameter
    // constrain the later ones.
    const size_t num_matched = std::min(num_params, num_args);
    for (size_t i = 0; i < num_matched; i++) {
        const type::Type* ty =
            MatchType(candidate.templates, overload, earliest_eval_stage,
                      overload->parameters[i].matcher_indices, args[i]->UnwrapRef());
        if (ty == nullptr) {
            score += penalty::kMismatchedParamType;
        }
    }

    // Check the constraints of the template types, narrowing each binding to what its
    // constraint accepts (abstract-int becomes i32 where the constraint holds no abstract-int).
    if (score == 0) {
        for (size_t i = 0; i < overload->num_template_types; i++) {
            const TemplateTypeRecord& record = overload->template_types[i];
            // An unconstrained template type accepts whatever was bound to it, and it has no
            // matcher that could be run.
            if (record.matcher_index == kUnconstrainedMatcher) {
                continue;
            }
            const type::Type* bound = candidate.templates.Type(i);
            // Nothing bound this template, neither an explicit template type nor a parameter, so
            // there is no type to test against the constraint.
            if (bound == nullptr) {
                score += penalty::kMismatchedTemplateType;
                continue;
            }
            // The address of the single index serves as a matcher string of one element. The type
            // that comes back may differ from `bound`, and that narrowed type is what gets bound
            // next.
            const type::Type* ty = MatchType(candidate.templates, overload, earliest_eval_stage,
                                             &record.matcher_index, bound);
            // The narrowed type has to become the binding. If BindType yields another type, the
            // narrowing conflicts with the binding and the overload is rejected.
            if (ty == nullptr || candidate.templates.BindType(i, ty) != ty) {
                score += penalty::kMismatchedTemplateType;
            }
        }
    }

    // Check the constraints of the template numbers.
    if (score == 0) {
        for (size_t i = 0; i < overload->num_template_numbers; i++) {
            const TemplateNumberRecord& record = overload->template_numbers[i];
            if (record.matcher_index == kUnconstrainedMatcher) {
                continue;
            }
            const NumberBinding bound = candidate.templates.Number(i);
            if (!bound.IsValid()) {
                score += penalty::kMismatchedTemplateNumber;
                continue;
            }
            TemplateBindings& templates_ref = candidate.templates;
            MatchState state(builder_, templates_ref, Matchers(), overload, earliest_eval_stage,
                             &record.matcher_index);
            // Only validity matters here: unlike a template type, the number returned by the
            // matcher is not bound again.
            if (!state.MatchNextNumber(bound).IsValid()) {
                score += penalty::kMismatchedTemplateNumber;
            }
        }
    }

    // Build the parameter types from the final bindings.
    if (score == 0) {
        // The arguments are matched a second time because the first pass saw bindings that were
        // not final. If T was bound to abstract-int and the constraint narrowed it to i32, only
        // this pass yields a parameter of type i32. args[i] stays in range because a score of zero
        // implies equal counts.
        for (size_t i = 0; i < num_params; i++) {
            const ParameterRecord& param = overload->parameters[i];
            const type::Type* ty = MatchType(candidate.templates, overload, earliest_eval_stage,
                                             param.matcher_indices, args[i]->UnwrapRef());
            if (ty == nullptr) {
                // The narrowed bindings no longer accept the argument.
                score += penalty::kMismatchedParamType;
                // Drops the parameters built so far, so that a rejected candidate has no partial
                // list.
                candidate.parameters.Clear();
                break;
            }
            candidate.parameters.Push(MatchedParameter{ty, param.usage});
        }
    }

    candidate.score = score;
    return candidate;
}

// Returns the record of the match, or null on failure. on_no_match runs only when no overload
// fits; an ambiguous match or a failed return type is raised as an internal error instead. With
// `keep`, equal queries get the same record back, including a target stored in it by an earlier
// lookup. Without it, each call makes a new record and the caller does its own caching.
ResolvedQuery* IntrinsicTable::Impl::ResolveOverload(const IntrinsicRecord& row,
                                                     const char* name,
                                                     utils::VectorRef<const type::Type*> args,
                                                     sem::EvaluationStage earliest_eval_stage,
                                                     const type::Type* template_type,
                                                     const OnNoMatch& on_no_match,
                                                     bool keep) {
    // Resolution depends only on the query's fields (the types it makes are interned, and the
    // first resolution made them), so an equal query takes the cached match. Matching sees the
    // arguments through their references, and so does the query.
    // The query's types are the arguments themselves, unless a template type or a reference
    // calls for a list of its own.
    utils::VectorRef<const type::Type*> types = args;
    // Declared outside the branch because `types`, and through it the query, may refer to this
    // storage until the function returns.
    std::optional<utils::Vector<const type::Type*, 8>> own_types;
    const bool has_reference = std::any_of(args.begin(), args.end(), [](const type::Type* ty) {
        return IsExactly<type::Reference>(ty);
    });
    if (template_type != nullptr || has_reference) {
        own_types.emplace();
        // The template type goes in front of the arguments, and num_templates in the query records
        // that it is there.
        if (template_type != nullptr) {
            own_types->Push(template_type);
        }
        for (const type::Type* ty : args) {
            auto* ref = AsExactly<type::Reference>(ty);
            own_types->Push(ref ? ref->StoreType() : ty);
        }
        types = *own_types;
    }
    // The hash is requested only with `keep`, the case in which match_cache_ is probed.
    const OverloadQueryRef query(row.overloads, row.num_overloads, earliest_eval_stage,
                                 template_type != nullptr ? 1u : 0u, types, /* hashed */ keep);
    if (keep) {
        if (ResolvedQuery** cached = match_cache_.Find(query)) {
            return *cached;
        }
    }

    // The answer is made in place. It is kept only when the query matched: a query that matched
    // nothing leaves its record unused.
    ResolvedQuery* resolved = keep ? resolved_.Create(query) : resolved_.Create();
    OverloadMatch& match = resolved->match;

    // A query of scalars, vectors and matrices was likely answered before, for an earlier
    // program of a transform chain or of a batch, on this thread or another.
    std::optional<OverloadShapeCache::Key> shape_key = OverloadShapeCache::KeyOf(query);
    // A hit fills `match` directly and skips the scoring. A query without a shape key goes
    // straight to the full resolution.
    if (!shape_key || !shape_cache_.Find(*shape_key, types, shape_types_, match)) {
        // Passes the original arguments and not `types`: the template type is handed over
        // separately, and the callee unwraps references when it scores.
        match = ResolveOverloadUncached(row, name, args, earliest_eval_stage, template_type,
                                        on_no_match);
        // A null overload marks failure, and the diagnostic has been issued by then. Returning
        // before both Add calls keeps failures out of the caches, so a repeated bad call is
        // reported again.
        if (match.overload == nullptr) {
            return nullptr;
        }
        if (shape_key) {
            shape_cache_.Add(std::move(*shape_key), match);
        }
    }
    if (keep) {
        // The key is the query inside the record and not the local one, whose types may point into
        // own_types and would dangle after this call.
        match_cache_.Add(&resolved->query, resolved);
    }
    return resolved;
}

// Scores the row, picks a single winner and computes its return type. A result with a null
// overload means failure, with the message already emitted.
OverloadMatch IntrinsicTable::Impl::ResolveOverloadUncached(
    const IntrinsicRecord& row,
    const char* name,
    utils::VectorRef<const type::Type*> args,
    sem::EvaluationStage earliest_eval_stage,
    const type::Type* template_type,
    const OnNoMatch& on_no_match) {
    TemplateBindings templates;
    if (template_type != nullptr) {
        // An explicit template type takes slot 0, the first template of the overload. Since it is
        // bound before scoring, arguments have to agree with it.
        templates.BindType(0, template_type);
    }

    // Only an overload taking as many parameters as there are arguments can match, so those are
    // scored first. The others are scored only for the report of a failed match, which lists
    // every candidate.
    Candidates candidates;
    size_t num_matched = 0;
    size_t match_index = 0;
    for (size_t i = 0; i < row.num_overloads; i++) {
        if (row.overloads[i].num_parameters != args.Length()) {
            continue;
        }
        candidates.Push(ScoreOverload(&row.overloads[i], args, earliest_eval_stage, templates));
        if (candidates.Back().score == 0) {
            num_matched++;
            // This index is used only when there is exactly one match; with several, the ranking
            // below replaces it.
            match_index = candidates.Length() - 1;
        }
    }

    if (num_matched == 0) {
        // Starts over with the whole row so that the candidates are in table order before the
        // stable sort. For a call with two arguments on a row of five overloads, two of them
        // binary, the first pass scores two and this one all five. The extra cost falls on failed
        // calls only.
        candidates.Clear();
        candidates.Reserve(row.num_overloads);
        for (size_t i = 0; i < row.num_overloads; i++) {
            candidates.Push(ScoreOverload(&row.overloads[i], args, earliest_eval_stage, templates));
        }
        SortCandidates(candidates);
        on_no_match(candidates);
        return {};
    }

    // Pointers into `candidates` are taken only from here on, when no more elements are pushed
    // that could relocate them.
    Candidate* match = &candidates[match_index];
    if (num_matched > 1) {
        // Several overloads match: prefer the one whose conversions rank best for every
        // argument. A candidate that ranks only as well as an earlier one is ruled out, so equal
        // conversions favour the earlier overload of the table.
        utils::Vector<uint32_t, 8> best_ranks;
        // Holds the lowest rank seen so far for each argument. Starting at the largest value lets
        // the first matching candidate win with any smaller rank, and it cannot lose.
        best_ranks.Resize(args.Length(), 0xffffffffu);
        Candidate* best = nullptr;
        Candidate* earliest = nullptr;
        size_t num_survivors = 0;
        // With ranks 2, 2 for a first candidate and 1, 1 for a second, the second wins without
        // losing and displaces the first, leaving one survivor. With 0, 1 against 1, 0 the second
        // wins one argument and loses the other, so both survive and the call is ambiguous.
        for (auto& candidate : candidates) {
            if (candidate.score != 0) {
                continue;
            }
            if (earliest == nullptr) {
                earliest = &candidate;
            }
            bool won = false;
            bool lost = false;
            for (size_t i = 0; i < args.Length(); i++) {
                const uint32_t rank = static_cast<uint32_t>(
                    type::Type::ConversionRank(args[i], candidate.parameters[i].type));
                if (rank < best_ranks[i]) {
                    best_ranks[i] = rank;
                    won = true;
                } else if (rank > best_ranks[i]) {
                    lost = true;
                }
            }
            if (!won) {
                // Any nonzero score marks the candidate as ruled out, which also keeps it off the
                // ambiguity list below.
                candidate.score = 1;
                continue;
            }
            num_survivors++;
            if (!lost) {
                if (best != nullptr) {
                    // The previous best is beaten or equalled on every argument, so it is ruled
                    // out and taken off the count that was just raised.
                    best->score = 1;
                    num_survivors--;
                }
                best = &candidate;
            }
        }

        if (num_survivors > 1) {
            // Sorting moves candidates, so `best` and `earliest` no longer point at the ones they
            // were set to. This branch returns without using them again.
            SortCandidates(candidates);
            utils::StringStream ss;
            ss << "ambiguous overload while attempting to match " << name;
            // `templates` holds just the explicit template type here, because deduced bindings
            // live in each candidate's copy. An explicit i32 prints as "<i32>", and without one
            // nothing is printed.
            for (size_t i = 0; i < templates.Types().Length(); i++) {
                const type::Type* ty = templates.Types()[i];
                if (ty == nullptr) {
                    break;
                }
                ss << (i == 0 ? "<" : ", ") << ty->FriendlyName();
                if (i + 1 == templates.Types().Length() || templates.Types()[i + 1] == nullptr) {
                    ss << ">";
                }
            }
            ss << "(";
            for (size_t i = 0; i < args.Length(); i++) {
                ss << (i == 0 ? "" : ", ") << args[i]->FriendlyName();
            }
            ss << "):\n";
            for (auto& candidate : candidates) {
                if (candidate.score == 0) {
                    ss << "  ";
                    FormatOverload(*this, ss, candidate.overload, name);
                    ss << "\n";
                }
            }
            // Raised as an internal error and not as a user error, since an ambiguity is a matter
            // of the overload tables. on_no_match is not called on this path.
            VESK_INTERNAL_ERROR(Resolver, builder_.Diagnostics()) << ss.str();
            return {};
        }

        // The first candidate to win any argument cannot lose one, so it always becomes `best`. A
        // null here therefore means that no rank was below the starting value, or that there were
        // no arguments.
        if (best == nullptr) {
            // No argument told the candidates apart. With no arguments at all this is a tie
            // that the tables never produce.
            VESK_ASSERT(Resolver, args.Length() != 0);
            best = earliest;
        }
        match = best;
    }

    const type::Type* return_type = nullptr;
    // A null matcher string stands for an overload without a return value, which gets the void
    // type. Otherwise the type is built from the winner's final bindings; no argument corresponds
    // to it, so `any` is passed in place of one.
    if (const MatcherIndex* indices = match->overload->return_matcher_indices) {
        Any any;
        return_type =
            MatchType(match->templates, match->overload, earliest_eval_stage, indices, &any);
        if (return_type == nullptr) {
            VESK_INTERNAL_ERROR(Resolver, builder_.Diagnostics())
                << "MatchState.Match() returned null";
            return {};
        }
    } else {
        return_type = builder_.Types().Get<type::Void>();
    }

    // The parameters can be moved out because the candidate list ends with this function.
    return OverloadMatch{match->overload, return_type, std::move(match->parameters)};
}

// Creates one semantic parameter per matched parameter, with its position as index. The parameters
// belong to no source declaration, hence the null declaration and the undefined address space and
// access.
utils::Vector<const sem::Parameter*, 8> IntrinsicTable::Impl::MakeParameters(
    const MatchedParameters& params) {
    utils::Vector<const sem::Parameter*, 8> out;
    for (size_t i = 0; i < params.Length(); i++) {
        out.Push(builder_.create<sem::Parameter>(
            /* declaration */ nullptr, static_cast<uint32_t>(i), params[i].type,
            builtin::AddressSpace::kUndefined, builtin::Access::kUndefined, params[i].usage));
    }
    return out;
}

IntrinsicTable::Builtin IntrinsicTable::Impl::Lookup(builtin::Function builtin_type,
                                                     utils::VectorRef<const type::Type*> args,
                                                     sem::EvaluationStage earliest_eval_stage,
                                                     const Source& source) {
    const auto row_index = static_cast<size_t>(builtin_type);
    // The enumerator is used directly as a row index, so the table has to list its rows in
    // enumerator order. The check keeps an out-of-range value from reading past the table.
    if (row_index >= kNumBuiltinFunctionTableRows) {
        VESK_INTERNAL_ERROR(Resolver, builder_.Diagnostics())
            << "unknown builtin function: " << static_cast<int32_t>(builtin_type);
        return {};
    }
    const IntrinsicRecord& row = kBuiltinFunctionTable[row_index];
    const std::optional<AnswerKey> key = KeyOfLookup(row, nullptr, args, earliest_eval_stage);
    if (key) {
        if (const Builtin* answer = builtin_answers_.Find(*key)) {
            return *answer;
        }
    }
    const char* name = builtin::ToString(builtin_type);
    // Captures by reference and is used only during the ResolveOverload call below, while the
    // name, arguments and source are still alive.
    auto report = [&](utils::VectorRef<Candidate> candidates) {
        ReportNoMatch(*this, "no matching call to ", "candidate function", name, args, source,
                      candidates);
    };
    // A result is remembered in one place: in builtin_answers_ when there is a key, otherwise in
    // match_cache_.
    ResolvedQuery* resolved = ResolveOverload(row, name, args, earliest_eval_stage, nullptr, report,
                                              /* keep */ !key.has_value());
    if (resolved == nullptr) {
        return {};
    }

    const OverloadMatch& match = resolved->match;
    const OverloadRecord* overload = match.overload;
    // The target is already set when match_cache_ returned the record of an earlier equal query.
    if (resolved->target == nullptr) {
        // Different argument lists can end in the same match, for example when abstract-int
        // converts to i32 in one call and i32 is passed in another. Keying by the match gives
        // those calls a single sem::Builtin. The lambda runs only when no equal match has a target
        // yet.
        resolved->target = *target_cache_.GetOrCreate(&match, [&]() -> const sem::CallTarget* {
            auto params = MakeParameters(match.parameters);
            // An overload can be evaluated at compile time exactly when it has an evaluation
            // function; otherwise the earliest stage is runtime.
            const sem::EvaluationStage stage = overload->const_eval_fn != nullptr
                                                   ? sem::EvaluationStage::kConstant
                                                   : sem::EvaluationStage::kRuntime;
            const sem::PipelineStageSet stages =
                sem::PipelineStageSet::FromMask(overload->flags.PipelineStages());
            return builder_.create<sem::Builtin>(
                builtin_type, match.return_type, std::move(params), stage, stages,
                overload->flags.Contains(OverloadFlags::kDeprecated),
                overload->flags.Contains(OverloadFlags::kMustUse));
        });
    }
    const Builtin answer{static_cast<const sem::Builtin*>(resolved->target),
                         overload->const_eval_fn};
    if (key) {
        builtin_answers_.Add(*key, answer);
    }
    return answer;
}

// Tries the exact types in unary_answers_, then the shape cache, and only then the full
// resolution. The later two store their result in unary_answers_, so the next identical lookup
// ends at the first step.
IntrinsicTable::UnaryOperator IntrinsicTable::Impl::Lookup(ast::UnaryOp op,
                                                           const type::Type* arg,
                                                           sem::EvaluationStage earliest_eval_stage,
                                                           const Source& source) {
    // The operators without a row take the first one and no name.
    size_t row = 0;
    bool has_row = true;
    switch (op) {
        case ast::UnaryOp::kComplement:
            row = 1;
            break;
        case ast::UnaryOp::kNegation:
            row = 2;
            break;
        case ast::UnaryOp::kNot:
            row = 0;
            break;
        default:
            has_row = false;
            break;
    }
    AnswerKey key;
    key.row = &kUnaryOperatorTable[row];
    key.args[0] = arg;
    key.num_args = 1;
    key.stage = earliest_eval_stage;
    if (const UnaryOperator* answer = unary_answers_.Find(key)) {
        return *answer;
    }
    const OverloadRecord* overloads = key.row->overloads;
    OverloadShapeCache::OperatorMatch shaped;
    // The null second operand marks a unary operator, and AddOperator below has to be called with
    // the same arguments for the entry to be found.
    if (shape_cache_.FindOperator(overloads, earliest_eval_stage, arg, nullptr, shape_types_,
                                  shaped)) {
        const UnaryOperator answer{shaped.result, shaped.lhs, shaped.overload->const_eval_fn};
        unary_answers_.Add(key, answer);
        return answer;
    }
    // The name serves only messages, so it is fetched after both caches have missed.
    const char* name =
        has_row ? CachedOperatorName<ast::UnaryOp, ast::UnaryOp::kNot>(op, /* compound */ false)
                : "<unknown>";
    utils::Vector<const type::Type*, 1> args{arg};
    auto report = [&](utils::VectorRef<Candidate> candidates) {
        ReportNoMatch(*this, "no matching overload for ", "candidate operator", name, args, source,
                      candidates);
    };
    const ResolvedQuery* resolved = ResolveOverload(*key.row, name, args, earliest_eval_stage,
                                                    nullptr, report, /* keep */ false);
    if (resolved == nullptr) {
        return {};
    }
    // A match has as many parameters as there were arguments, so parameters[0] exists.
    const OverloadMatch& match = resolved->match;
    const UnaryOperator answer{match.return_type, match.parameters[0].type,
                               match.overload->const_eval_fn};
    shape_cache_.AddOperator(overloads, earliest_eval_stage, arg, nullptr, match);
    unary_answers_.Add(key, answer);
    return answer;
}

IntrinsicTable::BinaryOperator IntrinsicTable::Impl::Lookup(
    ast::BinaryOp op,
    const type::Type* lhs,
    const type::Type* rhs,
    sem::EvaluationStage earliest_eval_stage,
    const Source& source,
    bool is_compound) {
    const BinaryOperatorInfo info = BinaryOperatorOf(op);
    // is_compound is left out of the key because it affects only the name in messages. `a + b` and
    // `a += b` on equal types thus share an answer.
    AnswerKey key;
    key.row = &kBinaryOperatorTable[info.row];
    key.args[0] = lhs;
    key.args[1] = rhs;
    key.num_args = 2;
    key.stage = earliest_eval_stage;
    if (const BinaryOperator* answer = binary_answers_.Find(key)) {
        return *answer;
    }
    const OverloadRecord* overloads = key.row->overloads;
    OverloadShapeCache::OperatorMatch shaped;
    if (shape_cache_.FindOperator(overloads, earliest_eval_stage, lhs, rhs, shape_types_, shaped)) {
        const BinaryOperator answer{shaped.result, shaped.lhs, shaped.rhs,
                                    shaped.overload->const_eval_fn};
        binary_answers_.Add(key, answer);
        return answer;
    }
    // The compound form is chosen only if the caller asks for it and the operator has one, so a
    // comparison keeps its plain name even when is_compound is set.
    const char* name = CachedOperatorName<ast::BinaryOp, ast::BinaryOp::kModulo>(
        op, is_compound && info.has_compound);
    utils::Vector<const type::Type*, 2> args{lhs, rhs};
    auto report = [&](utils::VectorRef<Candidate> candidates) {
        ReportNoMatch(*this, "no matching overload for ", "candidate operator", name, args, source,
                      candidates);
    };
    const ResolvedQuery* resolved = ResolveOverload(*key.row, name, args, earliest_eval_stage,
                                                    nullptr, report, /* keep */ false);
    if (resolved == nullptr) {
        return {};
    }
    // Both parameters exist because the match was made for two arguments. Their types can differ
    // from lhs and rhs, and the caller learns from them what each operand converts to.
    const OverloadMatch& match = resolved->match;
    const BinaryOperator answer{match.return_type, match.parameters[0].type,
                                match.parameters[1].type, match.overload->const_eval_fn};
    shape_cache_.AddOperator(overloads, earliest_eval_stage, lhs, rhs, match);
    binary_answers_.Add(key, answer);
    return answer;
}

// Follows the same path as the builtin lookup, with two additions: the explicit template type is
// part of the key, and the flags of the matched overload decide whether the target is a
// constructor or a conversion.
IntrinsicTable::CtorOrConv IntrinsicTable::Impl::Lookup(CtorConvIntrinsic type,
                                                        const type::Type* template_type,
                                                        utils::VectorRef<const type::Type*> args,
                                                        sem::EvaluationStage earliest_eval_stage,
                                                        const Source& source) {
    const auto row_index = static_cast<size_t>(type);
    if (row_index >= kNumConstructorConversionTableRows) {
        VESK_INTERNAL_ERROR(Resolver, builder_.Diagnostics())
            << "unknown constructor or conversion: " << static_cast<int32_t>(type);
        return {};
    }
    const IntrinsicRecord& row = kConstructorConversionTable[row_index];
    const std::optional<AnswerKey> key = KeyOfLookup(row, template_type, args, earliest_eval_stage);
    if (key) {
        if (const CtorOrConv* answer = ctor_conv_answers_.Find(*key)) {
            return *answer;
        }
    }
    const char* name = str(type);

    // Constructors and conversions share a row, so the failed candidates are split by flag into
    // two blocks. Each block keeps the order by score.
    auto report = [&](utils::VectorRef<Candidate> candidates) {
        utils::StringStream ss;
        ss << "no matching constructor for " << FormatCallSignature(name, args, template_type)
           << "\n";
        auto is_constructor = [](const Candidate& c) {
            return c.overload->flags.Contains(OverloadFlags::kConstructor);
        };
        AppendCandidates(*this, ss, candidates, name, "candidate constructor", is_constructor);
        AppendCandidates(*this, ss, candidates, name, "candidate conversion",
                         [&](const Candidate& c) { return !is_constructor(c); });
        builder_.Diagnostics().AddError(diag::System::Resolver, ss.str(), source);
    };
    ResolvedQuery* resolved = ResolveOverload(row, name, args, earliest_eval_stage, template_type,
                                              report, /* keep */ !key.has_value());
    if (resolved == nullptr) {
        return {};
    }

    const OverloadMatch& match = resolved->match;
    const OverloadRecord* overload = match.overload;
    if (resolved->target == nullptr) {
        const sem::EvaluationStage stage = overload->const_eval_fn != nullptr
                                               ? sem::EvaluationStage::kConstant
                                               : sem::EvaluationStage::kRuntime;
        if (overload->flags.Contains(OverloadFlags::kConstructor)) {
            resolved->target = *target_cache_.GetOrCreate(&match, [&]() -> const sem::CallTarget* {
                auto params = MakeParameters(match.parameters);
                return builder_.create<sem::ValueConstructor>(match.return_type, std::move(params),
                                                              stage);
            });
        } else {
            // A conversion: one source parameter.
            resolved->target = *target_cache_.GetOrCreate(&match, [&]() -> const sem::CallTarget* {
                auto* param = builder_.create<sem::Parameter>(
                    /* declaration */ nullptr, /* index */ 0u, match.parameters[0].type,
                    builtin::AddressSpace::kUndefined, builtin::Access::kUndefined,
                    match.parameters[0].usage);
                return builder_.create<sem::ValueConversion>(match.return_type, param, stage);
            });
        }
    }
    const CtorOrConv answer{resolved->target, overload->const_eval_fn};
    if (key) {
        ctor_conv_answers_.Add(*key, answer);
    }
    return answer;
}

// References are printed as the type they refer to, which is also what matching sees. For the name
// "f" with a reference to i32 and an f32 the result is "f(i32, f32)"; with template type i32 it is
// "f<i32>(i32, f32)".
std::string FormatCallSignature(std::string_view name,
                                utils::VectorRef<const type::Type*> args,
                                const type::Type* template_type) {
    utils::StringStream ss;
    ss << name;
    if (template_type != nullptr) {
        ss << "<" << template_type->FriendlyName() << ">";
    }
    ss << "(";
    for (size_t i = 0; i < args.Length(); i++) {
        ss << (i == 0 ? "" : ", ") << args[i]->UnwrapRef()->FriendlyName();
    }
    ss << ")";
    return ss.str();
}

// Writes one line without a line break, in the form "name<T>(usage: type, ...) -> type  where: T
// is ...". Parts that do not apply are left out, such as the arrow for an overload without a
// return value.
void FormatOverload(const IntrinsicTable::Impl& impl,
                    utils::StringStream& ss,
                    const OverloadRecord* overload,
                    std::string_view name) {
    ss << name;
    const bool is_converter = overload->flags.Contains(OverloadFlags::kConverter);
    const bool is_constructor = overload->flags.Contains(OverloadFlags::kConstructor);
    // The template name is printed for converters and for constructors without parameters. In the
    // latter the empty parentheses would give no hint that a template type is involved.
    if (overload->num_template_types > 0 &&
        (is_converter || (is_constructor && overload->num_parameters == 0))) {
        ss << "<" << overload->template_types[0].name << ">";
    }
    ss << "(";
    for (size_t i = 0; i < overload->num_parameters; i++) {
        const ParameterRecord& param = overload->parameters[i];
        if (i > 0) {
            ss << ", ";
        }
        if (param.usage != sem::ParameterUsage::kNone) {
            ss << sem::str(param.usage) << ": ";
        }
        ss << DescribeType(impl, overload, param.matcher_indices);
    }
    ss << ")";
    if (overload->return_matcher_indices != nullptr) {
        ss << " -> " << DescribeType(impl, overload, overload->return_matcher_indices);
    }

    bool first = true;
    // Writes the separator for the next constraint: the heading the first time and a comma
    // afterwards. Both loops share it, so types and numbers form one list, and an overload without
    // constraints gets no heading.
    auto where = [&] {
        ss << (first ? "  where: " : ", ");
        first = false;
    };
    for (size_t i = 0; i < overload->num_template_types; i++) {
        const TemplateTypeRecord& record = overload->template_types[i];
        if (record.matcher_index != kUnconstrainedMatcher) {
            where();
            ss << record.name << " is " << DescribeType(impl, overload, &record.matcher_index);
        }
    }
    for (size_t i = 0; i < overload->num_template_numbers; i++) {
        const TemplateNumberRecord& record = overload->template_numbers[i];
        if (record.matcher_index != kUnconstrainedMatcher) {
            where();
            ss << record.name << " is " << DescribeNumber(impl, overload, &record.matcher_index);
        }
    }
}

}  // namespace vesk::resolver
