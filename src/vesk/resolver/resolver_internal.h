// Copyright 2026 The vesk Authors
//
// Small helpers shared by the resolver's source files. Not part of the resolver's interface.
#ifndef SRC_VESK_RESOLVER_RESOLVER_INTERNAL_H_
#define SRC_VESK_RESOLVER_RESOLVER_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/resolver/resolver.h"
#include "vesk/sem/value_expression.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/reference.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/castable.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"

namespace vesk::resolver::detail {

/// @returns `value` truncated toward zero and saturated to the signed 64-bit range; 0 for NaN
inline int64_t TruncateToInt64(double value) {
    if (value != value) {
        return 0;
    }
    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (value >= kTwoTo63) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value < -kTwoTo63) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

/// @returns the access mode of a variable or pointer in `address_space` when none is written
inline builtin::Access DefaultAccess(builtin::AddressSpace address_space) {
    switch (address_space) {
        case builtin::AddressSpace::kHandle:
        case builtin::AddressSpace::kStorage:
        case builtin::AddressSpace::kUniform:
            return builtin::Access::kRead;
        default:
            return builtin::Access::kReadWrite;
    }
}

/// Saves a member on construction and puts the saved value back on destruction, so that every
/// exit of a scope restores it.
template <typename T>
class Restore {
  public:
    /// Constructor
    /// @param member the member to save and restore
    explicit Restore(T& member) : member_(member), saved_(member) {}
    /// Destructor: restores the member
    ~Restore() { member_ = saved_; }

    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

  private:
    T& member_;
    const T saved_;
};

/// Records the first element of each key of a list met element by element, and gives back the
/// first one's value when a key is met again. A list of up to kMaxLinear elements (the usual
/// attribute, parameter or member list) is searched one by one, without hashing or a table to
/// set up; a longer one goes through a hash table, so that the cost stays linear in the list.
template <typename KEY, typename VALUE>
class FirstOfKey {
  public:
    /// Constructor
    /// @param length the number of elements that will be added
    explicit FirstOfKey(size_t length) {
        if (length > kMaxLinear) {
            table_ = std::make_unique<utils::Hashmap<KEY, VALUE, 8>>();
        }
    }

    /// Records `value` for `key` unless `key` was added before.
    /// @returns the value added first for `key`, or null when `key` is new
    const VALUE* Add(const KEY& key, const VALUE& value) {
        if (table_) {
            auto added = table_->Add(key, value);
            return added ? nullptr : added.value;
        }
        for (const auto& entry : linear_) {
            if (entry.first == key) {
                return &entry.second;
            }
        }
        linear_.Push(std::make_pair(key, value));
        return nullptr;
    }

  private:
    static constexpr size_t kMaxLinear = 8;
    utils::Vector<std::pair<KEY, VALUE>, kMaxLinear> linear_;
    std::unique_ptr<utils::Hashmap<KEY, VALUE, 8>> table_;
};

/// The address spaces offered for a misspelt address space
inline constexpr const char* kAddressSpaceNames[] = {
    "__in", "__out", "function", "private", "push_constant", "storage", "uniform", "workgroup",
};

/// The access modes offered for a misspelt access mode
inline constexpr const char* kAccessNames[] = {"read", "read_write", "write"};

/// The texel formats offered for a misspelt texel format
inline constexpr const char* kTexelFormatNames[] = {
    "bgra8unorm", "r32float",    "r32sint",    "r32uint",    "rg32float",   "rg32sint",
    "rg32uint",   "rgba16float", "rgba16sint", "rgba16uint", "rgba32float", "rgba32sint",
    "rgba32uint", "rgba8sint",   "rgba8snorm", "rgba8uint",  "rgba8unorm",
};

/// The builtin values offered for a misspelt builtin value
inline constexpr const char* kBuiltinValueNames[] = {
    "__point_size",           "frag_depth",     "front_facing",
    "global_invocation_id",   "instance_index", "local_invocation_id",
    "local_invocation_index", "num_workgroups", "position",
    "sample_index",           "sample_mask",    "vertex_index",
    "workgroup_id",
};

/// The interpolation samplings offered for a misspelt sampling
inline constexpr const char* kInterpolationSamplingNames[] = {"center", "centroid", "sample"};

/// The interpolation types offered for a misspelt interpolation type
inline constexpr const char* kInterpolationTypeNames[] = {"flat", "linear", "perspective"};

/// @returns `value` as lower-case hexadecimal digits without leading zeros
std::string ToHex(uint64_t value);

/// @returns true when `ty` is a concrete scalar or a vector of one: the most common types of
/// values, which are never materialized, and whose element is concrete
inline bool IsConcreteScalarOrVector(const type::Type* ty) {
    if (auto* vec = AsExactly<type::Vector>(ty)) {
        ty = vec->type();
    }
    return IsExactly<type::F32>(ty) || IsExactly<type::I32>(ty) || IsExactly<type::U32>(ty) ||
           IsExactly<type::Bool>(ty) || IsExactly<type::F16>(ty);
}

}  // namespace vesk::resolver::detail

namespace vesk::resolver {

inline const sem::ValueExpression* Resolver::Materialize(const sem::ValueExpression* expr,
                                                         const type::Type* target) {
    if (expr == nullptr || detail::IsConcreteScalarOrVector(expr->Type())) {
        return expr;
    }
    return MaterializeValue(expr, target);
}

inline const sem::ValueExpression* Resolver::Load(const sem::ValueExpression* expr) {
    if (expr == nullptr || !IsExactly<type::Reference>(expr->Type())) {
        return expr;
    }
    return LoadReference(expr);
}

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_RESOLVER_INTERNAL_H_
