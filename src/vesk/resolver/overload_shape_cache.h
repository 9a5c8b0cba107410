// Copyright 2026 The vesk Authors
//
// resolver::OverloadShapeCache: the overloads chosen so far on this thread, for every
// program. A program's own cache of matches is keyed by its type objects and dies with
// it; this one describes the types by their shape (scalar kind, vector width, matrix
// columns), so a program resolved again after a transform, or the next program of a
// batch, takes the match without scoring the overloads again. Only queries and matches
// made of scalars, vectors, matrices, void, samplers and textures are kept; anything else
// is resolved as before. Samplers and textures are never made by the cache: a match whose
// sampler or texture is not one of its query's types is resolved as before.
//
// A shape describes no program, so a match found on one thread holds on every other. The
// caches of the threads therefore share what they keep: a thread's cache is searched without
// a lock, and only a key it lacks is looked up, under a lock, in the matches kept by every
// thread, and copied from there. A new thread of a process that has compiled before thus
// starts with the overloads chosen so far instead of scoring them again.

#ifndef SRC_VESK_RESOLVER_OVERLOAD_SHAPE_CACHE_H_
#define SRC_VESK_RESOLVER_OVERLOAD_SHAPE_CACHE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "vesk/resolver/intrinsic_table_impl.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"

namespace vesk::type {
class Manager;
}  // namespace vesk::type

namespace vesk::resolver {

class OverloadShapeCache {
  public:
    /// The most entries a thread keeps; once full, new matches are not kept.
    static constexpr size_t kMaxEntries = 16384;

    /// The most types a key holds: those of a matrix constructor taking sixteen scalars, and its
    /// template type. Longer queries are not kept.
    static constexpr size_t kMaxTypes = 17;

    /// A query with its types described by shape.
    struct Key {
        /// Constructor: the entries of `shapes` are left unset; only the first `num_shapes` of
        /// them are ever read
        Key() {}  // NOLINT(modernize-use-equals-default)
        /// The overloads of the row searched
        const OverloadRecord* overloads = nullptr;
        /// The earliest evaluation stage of the call
        sem::EvaluationStage stage = sem::EvaluationStage::kRuntime;
        /// The number of leading entries of `shapes` that are template types
        uint32_t num_templates = 0;
        /// The number of entries of `shapes`
        uint32_t num_shapes = 0;
        /// The shapes of the template types, then of the argument types
        std::array<uint32_t, kMaxTypes> shapes;

        /// @returns true when every field is equal
        bool operator==(const Key& other) const;
        /// @returns the hash of the key
        uint64_t HashCode() const;
    };

    /// Constructor
    /// @param shared true when the cache takes part in the process-wide sharing: it then looks
    /// the keys it lacks up in the matches kept by every sharing cache, and adds what it keeps
    /// to them
    explicit OverloadShapeCache(bool shared = false);

    /// Destructor
    ~OverloadShapeCache();

    /// @returns the cache of the calling thread; it shares
    static OverloadShapeCache& ForThisThread();

    /// Sets whether the cache shares; tests turn it off to score every query of a thread.
    void SetShared(bool shared) { shared_ = shared; }

    /// @returns the key of `query`, or nothing when a type has no shape the cache describes
    static std::optional<Key> KeyOf(const OverloadQueryRef& query);

    /// Looks the match of `key` up.
    /// @param key the key
    /// @param query_types empty, or the types of the query of `key`: a type of the match with
    /// the shape of one of them is that type, and is not looked up in `types`
    /// @param types the type manager of the program
    /// @param match receives the cached match, its types made in `types`
    /// @returns true when `match` was filled; false when the key is absent (from this cache and,
    /// for a sharing cache, from the shared matches) or the match holds a sampler or texture
    /// that is not one of `query_types`
    bool Find(const Key& key,
              utils::VectorRef<const type::Type*> query_types,
              type::Manager& types,
              OverloadMatch& match);

    /// Find() taking the types of the match that are not of the query from `types`.
    bool Find(const Key& key,
              utils::VectorRef<const type::Type*> query_types,
              OverloadShapeTypes& types,
              OverloadMatch& match);

    /// Keeps `match` for `key` when its types all have a shape and the cache has room; a
    /// sharing cache also adds it to the shared matches.
    void Add(Key&& key, const OverloadMatch& match);

    /// @returns the number of entries
    size_t Count() const { return matches_.Count(); }

    /// The answer of an operator found by FindOperator()
    struct OperatorMatch {
        /// The chosen overload
        const OverloadRecord* overload = nullptr;
        /// The result type
        const type::Type* result = nullptr;
        /// The type of the first parameter
        const type::Type* lhs = nullptr;
        /// The type of the second parameter; null for a unary operator
        const type::Type* rhs = nullptr;
    };

    /// Looks up the answer of an operator kept by AddOperator(). Operators are the most common
    /// lookups and take only scalars, vectors and matrices: their answers are kept apart from the
    /// other matches, in a fixed table searched by one comparison.
    /// @param overloads the overloads of the operator's row
    /// @param stage the earliest evaluation stage of the operation
    /// @param lhs the type of the (first) operand
    /// @param rhs the type of the second operand; null for a unary operator
    /// @param types the types of the program
    /// @param match receives the answer, its types those of the operands or made in `types`
    /// @returns true when `match` was filled
    bool FindOperator(const OverloadRecord* overloads,
                      sem::EvaluationStage stage,
                      const type::Type* lhs,
                      const type::Type* rhs,
                      OverloadShapeTypes& types,
                      OperatorMatch& match);

    /// Keeps `match`, the match of the operator lookup of FindOperator()'s parameters, when its
    /// operands and its types all have the shape of a scalar, vector or matrix. A later answer of
    /// the same place of the table replaces it.
    void AddOperator(const OverloadRecord* overloads,
                     sem::EvaluationStage stage,
                     const type::Type* lhs,
                     const type::Type* rhs,
                     const OverloadMatch& match);

  private:
    /// A type of a match: its shape, and the index of the first type of the key with that
    /// shape, which a program's match takes from the program's query
    struct ShapedType {
        /// The `query_index` of a type with the shape of none of the key's types
        static constexpr uint32_t kNotInQuery = ~0u;
        uint32_t shape = 0;
        uint32_t query_index = kNotInQuery;
    };
    /// A parameter of a match
    struct Parameter {
        ShapedType type;
        sem::ParameterUsage usage = sem::ParameterUsage::kNone;
    };
    /// A match described by shapes
    struct Match {
        const OverloadRecord* overload = nullptr;
        ShapedType return_type;
        utils::Vector<Parameter, 8> parameters;
    };

    /// The matches kept by every sharing cache of the process
    struct SharedMatches;
    /// @returns the process's shared matches
    static SharedMatches& Shared();
    /// Copies the shared match of `key`, if any, into this cache.
    /// @returns the copy, or null when no sharing cache has kept `key`
    const Match* Adopt(const Key& key);

    /// An operator answer kept by AddOperator(), described by shapes
    struct OperatorSlot {
        /// The overloads of the row; null for a slot never used
        const OverloadRecord* overloads = nullptr;
        const OverloadRecord* overload = nullptr;
        sem::EvaluationStage stage = sem::EvaluationStage::kRuntime;
        /// The shapes of the operands; `rhs` is kNoShape for a unary operator
        uint32_t lhs = 0;
        uint32_t rhs = 0;
        /// The shapes of the result and of the parameters
        uint32_t result = 0;
        uint32_t lhs_param = 0;
        uint32_t rhs_param = 0;
    };
    /// The number of slots of the operator table
    static constexpr size_t kOperatorSlots = 1024;
    /// @returns the slot of an operator lookup, made with the table on first use; null when an
    /// operand has no shape of a scalar, vector or matrix. `lhs_shape` and `rhs_shape` receive
    /// the shapes of the operands.
    OperatorSlot* OperatorSlotOf(const OverloadRecord* overloads,
                                 sem::EvaluationStage stage,
                                 const type::Type* lhs,
                                 const type::Type* rhs,
                                 uint32_t& lhs_shape,
                                 uint32_t& rhs_shape);

    utils::Hashmap<Key, Match, 0> matches_;
    bool shared_ = false;
    std::unique_ptr<std::array<OperatorSlot, kOperatorSlots>> operators_;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_OVERLOAD_SHAPE_CACHE_H_
