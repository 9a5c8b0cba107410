// Copyright 2026 The vesk Authors

#include "vesk/resolver/overload_shape_cache.h"

#include <mutex>
#include <utility>

#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/bool.h"
#include "vesk/type/depth_multisampled_texture.h"
#include "vesk/type/depth_texture.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/matrix.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/sampler.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/type/void.h"
#include "vesk/utils/castable.h"
#include "vesk/utils/hash.h"

namespace vesk::resolver {
namespace {

// A shape packs the element kind into bits 0-3, the vector width or matrix row count into
// bits 4-7, the matrix column count into bits 8-11 and the packed flag of the vector (or of
// the matrix column) into bit 12. Zero is no shape; kNullShape stands for an unbound
// template type.
//
// Samplers and textures have kinds of their own in bits 0-3, the sampler kind or texture
// dimension in bits 4-7, the element kind of a sampled texture in bits 8-11, and the texel
// format and access of a storage texture in bits 16-23 and 24-27. The cache never makes them:
// a match's sampler or texture is always one of its query's types.
enum ElementKind : uint32_t {
    // Counting starts at 1 so that no kind equals kNoShape. The last kind, kExternalTexture, is
    // 15, the largest value the four bits of the field hold.
    kBool = 1,
    kI32,
    kU32,
    kF32,
    kF16,
    kAbstractInt,
    kAbstractFloat,
    kVoid,
    // The order of the enumerators matters here: TypeOf() and IsValueShape() take a kind below
    // kSampler as one that can be made from its shape alone.
    kSampler,
    kSampledTexture,
    kMultisampledTexture,
    kDepthTexture,
    kDepthMultisampledTexture,
    kStorageTexture,
    kExternalTexture,
};
constexpr uint32_t kNoShape = 0;
// Bit 31 lies above the fields of the layout, so no type's shape equals this value. Its low four
// bits are zero, so a test for a kind below kSampler lets it through and has to be paired with an
// explicit comparison.
constexpr uint32_t kNullShape = 0x80000000u;
constexpr uint32_t kPackedBit = 1u << 12;

uint32_t ElementShape(const type::Type* ty);

/// @returns the bits of a small enumerator, for a field of a shape
template <typename ENUM>
uint32_t FieldOf(ENUM value) {
    // The mask keeps a value inside eight bits so that it cannot spill into the next field.
    // Callers filling a four-bit field mask again with 0xf.
    return static_cast<uint32_t>(value) & 0xffu;
}

/// @returns the shape of a texture of kind `kind` whose element is `element` (null for none)
uint32_t TextureShape(uint32_t kind, const type::Texture* texture, const type::Type* element) {
    uint32_t shape = kind | (FieldOf(texture->dim()) & 0xfu) << 4;
    if (element != nullptr) {
        const uint32_t element_shape = ElementShape(element);
        // Shifting kNoShape in would leave a nonzero shape that looks like a texture without an
        // element, so the failure has to be passed on before the fields are joined.
        if (element_shape == kNoShape) {
            return kNoShape;
        }
        shape |= element_shape << 8;
    }
    return shape;
}

// Matches the exact class and yields only scalar kinds, at most 7, which fit both bits 0-3 of a
// value and bits 8-11 of a sampled texture. Void is left to ShapeOf(), so it is never accepted as
// an element.
uint32_t ElementShape(const type::Type* ty) {
    if (IsExactly<type::F32>(ty)) {
        return kF32;
    }
    if (IsExactly<type::I32>(ty)) {
        return kI32;
    }
    if (IsExactly<type::U32>(ty)) {
        return kU32;
    }
    if (IsExactly<type::Bool>(ty)) {
        return kBool;
    }
    if (IsExactly<type::F16>(ty)) {
        return kF16;
    }
    if (IsExactly<type::AbstractInt>(ty)) {
        return kAbstractInt;
    }
    if (IsExactly<type::AbstractFloat>(ty)) {
        return kAbstractFloat;
    }
    return kNoShape;
}

uint32_t VectorShape(const type::Vector* vec) {
    const uint32_t element = ElementShape(vec->type());
    if (element == kNoShape) {
        return kNoShape;
    }
    // A vec3 of f32 gives 4 | 3 << 4 = 0x34, and its packed form adds bit 12 to give 0x1034.
    return element | (vec->Width() << 4) | (vec->Packed() ? kPackedBit : 0u);
}

/// @returns the shape of `ty`, kNoShape when it has none
uint32_t ShapeOf(const type::Type* ty) {
    // A null type gets a shape of its own rather than kNoShape, so that a query with an unbound
    // template type can still be keyed.
    if (ty == nullptr) {
        return kNullShape;
    }
    // The most common types first.
    if (auto* vec = AsExactly<type::Vector>(ty)) {
        return VectorShape(vec);
    }
    if (const uint32_t element = ElementShape(ty); element != kNoShape) {
        return element;
    }
    if (auto* mat = AsExactly<type::Matrix>(ty)) {
        const uint32_t column = VectorShape(mat->ColumnType());
        // A matrix is its column's shape with the column count added: two columns of vec4 of f32
        // give 0x44 | 2 << 8 = 0x244. A shapeless column must be caught first, because 0 | 0x200
        // would pass for a shape.
        return column == kNoShape ? kNoShape : column | (mat->Columns() << 8);
    }
    if (IsExactly<type::Void>(ty)) {
        return kVoid;
    }
    if (auto* sampler = AsExactly<type::Sampler>(ty)) {
        return kSampler | (FieldOf(sampler->kind()) & 0xfu) << 4;
    }
    if (auto* tex = AsExactly<type::SampledTexture>(ty)) {
        return TextureShape(kSampledTexture, tex, tex->type());
    }
    if (auto* tex = AsExactly<type::MultisampledTexture>(ty)) {
        return TextureShape(kMultisampledTexture, tex, tex->type());
    }
    if (auto* tex = AsExactly<type::DepthTexture>(ty)) {
        return TextureShape(kDepthTexture, tex, nullptr);
    }
    if (auto* tex = AsExactly<type::DepthMultisampledTexture>(ty)) {
        return TextureShape(kDepthMultisampledTexture, tex, nullptr);
    }
    if (auto* tex = AsExactly<type::StorageTexture>(ty)) {
        // With a null element TextureShape() cannot return kNoShape, so joining the format and
        // access needs no check.
        return TextureShape(kStorageTexture, tex, nullptr) | FieldOf(tex->texel_format()) << 16 |
               (FieldOf(tex->access()) & 0xfu) << 24;
    }
    if (IsExactly<type::ExternalTexture>(ty)) {
        return kExternalTexture;
    }
    return kNoShape;
}

const type::Type* ElementOf(uint32_t element, type::Manager& types) {
    switch (element) {
        case kBool:
            return types.Get<type::Bool>();
        case kI32:
            return types.Get<type::I32>();
        case kU32:
            return types.Get<type::U32>();
        case kF32:
            return types.Get<type::F32>();
        case kF16:
            return types.Get<type::F16>();
        case kAbstractInt:
            return types.Get<type::AbstractInt>();
        case kAbstractFloat:
            return types.Get<type::AbstractFloat>();
        case kVoid:
            return types.Get<type::Void>();
        default:
            return nullptr;
    }
}

/// @returns the type of `shape` made in `types`; null for an unbound template type and for
/// samplers and textures
const type::Type* TypeOf(uint32_t shape, type::Manager& types) {
    // Without this test the dimension of a texture, which sits in bits 4-7, would be read as a
    // vector width.
    if (shape == kNullShape || (shape & 0xfu) >= kSampler) {
        return nullptr;
    }
    const type::Type* element = ElementOf(shape & 0xfu, types);
    const uint32_t width = (shape >> 4) & 0xfu;
    const uint32_t columns = (shape >> 8) & 0xfu;
    // A scalar or void has no width and ends here. Otherwise the type is built from the inside
    // out, because a matrix needs its column vector: 0x244 makes f32, then vec4, then the matrix
    // of two columns.
    if (width == 0) {
        return element;
    }
    auto* vec = types.Get<type::Vector>(element, width, (shape & kPackedBit) != 0);
    if (columns == 0) {
        return vec;
    }
    return types.Get<type::Matrix>(vec, columns);
}

}  // namespace

bool OverloadShapeCache::Key::operator==(const Key& other) const {
    // The counts are compared before the shapes: the loop below reads `num_shapes` entries of both
    // arrays, and entries past that number hold unset values.
    if (overloads != other.overloads || stage != other.stage ||
        num_templates != other.num_templates || num_shapes != other.num_shapes) {
        return false;
    }
    for (size_t i = 0; i < num_shapes; i++) {
        if (shapes[i] != other.shapes[i]) {
            return false;
        }
    }
    return true;
}

// Mixes in the same fields that operator== compares, so equal keys have equal hashes. Entries past
// `num_shapes` are unset and must stay out of it.
uint64_t OverloadShapeCache::Key::HashCode() const {
    uint64_t hash = utils::MixHash(utils::AddressBits(overloads),
                                   (static_cast<uint64_t>(stage) << 9) ^
                                       (static_cast<uint64_t>(num_templates) << 17) ^
                                       (static_cast<uint64_t>(num_shapes) << 25));
    for (size_t i = 0; i < num_shapes; i++) {
        hash = utils::MixHash(hash, shapes[i]);
    }
    return hash ^ (hash >> 29);
}

struct OverloadShapeCache::SharedMatches {
    std::mutex mutex;
    /// Guarded by `mutex`
    utils::Hashmap<Key, Match, 0> matches;
};

OverloadShapeCache::OverloadShapeCache(bool shared) : shared_(shared) {}

OverloadShapeCache::~OverloadShapeCache() = default;

// The cache lives as long as its thread and is used by that thread alone, which is why its own
// matches are searched without a lock.
OverloadShapeCache& OverloadShapeCache::ForThisThread() {
    thread_local OverloadShapeCache cache(/* shared */ true);
    return cache;
}

// C++ initialises a function-local static once even when several threads arrive together, so
// reaching the object needs no lock. Using its matches does.
OverloadShapeCache::SharedMatches& OverloadShapeCache::Shared() {
    // Made on first use and never destroyed, so that threads still running while the process
    // exits can use it.
    static SharedMatches* const shared = new SharedMatches();
    return *shared;
}

const OverloadShapeCache::Match* OverloadShapeCache::Adopt(const Key& key) {
    // A full cache has no room for a copy, so the shared matches are not searched and the query
    // counts as a miss.
    if (matches_.Count() >= kMaxEntries) {
        return nullptr;
    }
    // Declared outside the block so that the lock is released before the copy is added to this
    // thread's own matches.
    Match copy;
    {
        SharedMatches& shared = Shared();
        std::lock_guard<std::mutex> lock(shared.mutex);
        const Match* found = shared.matches.Find(key);
        if (found == nullptr) {
            return nullptr;
        }
        // `found` points into a map that other threads may change, so it is read only while the
        // lock is held.
        copy = *found;
    }
    return matches_.Add(key, std::move(copy)).value;
}

std::optional<OverloadShapeCache::Key> OverloadShapeCache::KeyOf(const OverloadQueryRef& query) {
    // Every path returns `key`, so that it is made in place.
    std::optional<Key> key;
    const size_t num_types = query.types.Length();
    // `shapes` has room for kMaxTypes entries, so this test also keeps the loop below within the
    // array.
    if (num_types > kMaxTypes) {
        return key;
    }
    key.emplace();
    key->overloads = query.overloads;
    key->stage = query.stage;
    key->num_templates = static_cast<uint32_t>(query.num_templates);
    key->num_shapes = static_cast<uint32_t>(num_types);
    for (size_t i = 0; i < num_types; i++) {
        // A query of vec3 of f32 and f32 is stored as 0x34, 0x4. One type without a shape discards
        // the whole key. A query without types is valid and is told apart by its overloads, stage
        // and template count.
        const uint32_t shape = ShapeOf(query.types[i]);
        if (shape == kNoShape) {
            key.reset();
            return key;
        }
        key->shapes[i] = shape;
    }
    return key;
}

// Remembers types in a small table with one candidate slot per shape. A shape that lands on an
// occupied slot replaces what is there, so a miss costs a lookup in the manager but never gives a
// wrong type.
const type::Type* OverloadShapeTypes::Get(uint32_t shape) {
    // The product wraps at 32 bits and its top four bits pick a slot from 0 to 15. Shape 0x4 lands
    // on slot 7 and shape 0x34 on slot 2.
    Slot& slot = slots_[(shape * 0x9e3779b1u) >> 28];
    if (slot.type != nullptr && slot.shape == shape) {
        return slot.type;
    }
    const type::Type* type = TypeOf(shape, types_);
    // A null type marks an empty slot, so a shape that cannot be made is not stored and leaves the
    // remembered type in place.
    if (type != nullptr) {
        slot = Slot{shape, type};
    }
    return type;
}

bool OverloadShapeCache::Find(const Key& key,
                              utils::VectorRef<const type::Type*> query_types,
                              type::Manager& types,
                              OverloadMatch& match) {
    OverloadShapeTypes shape_types(types);
    return Find(key, query_types, shape_types, match);
}

bool OverloadShapeCache::Find(const Key& key,
                              utils::VectorRef<const type::Type*> query_types,
                              OverloadShapeTypes& types,
                              OverloadMatch& match) {
    const Match* found = matches_.Find(key);
    // The lock is taken only after the thread's own matches have failed, and a match adopted once
    // is found without it afterwards.
    if (found == nullptr && shared_) {
        found = Adopt(key);
    }
    if (found == nullptr) {
        return false;
    }
    // The types of a match are mostly those of the query: taking them from there spares the
    // lookups in the type manager, which holds the one type of each shape.
    auto type_of = [&](const ShapedType& ty) {
        // `query_types` must be in the order of the key's shapes. kNotInQuery is the largest
        // uint32_t, so it fails this test, and with an empty list every index does; the type is
        // then made from its shape.
        return ty.query_index < query_types.Length() ? query_types[ty.query_index]
                                                     : types.Get(ty.shape);
    };
    // `match` is written as the lookup goes, so after a false return it may be partly filled and
    // must not be used.
    match.overload = found->overload;
    match.return_type = type_of(found->return_type);
    if (match.return_type == nullptr) {
        return false;
    }
    const size_t num_parameters = found->parameters.Length();
    match.parameters.Resize(num_parameters);
    for (size_t i = 0; i < num_parameters; i++) {
        const Parameter& param = found->parameters[i];
        const type::Type* ty = type_of(param.type);
        if (ty == nullptr) {
            return false;
        }
        match.parameters[i] = MatchedParameter{ty, param.usage};
    }
    return true;
}

void OverloadShapeCache::Add(Key&& key, const OverloadMatch& match) {
    // Returning here also keeps the match from the shared matches, even when those still have
    // room.
    if (matches_.Count() >= kMaxEntries || match.overload == nullptr) {
        return;
    }
    auto shaped_type = [&](const type::Type* ty) {
        ShapedType out;
        // A null type is given kNoShape here, not kNullShape, so it never pairs with an unbound
        // template type of the key and the match is refused below.
        out.shape = ty ? ShapeOf(ty) : kNoShape;
        for (uint32_t i = 0; i < key.num_shapes; i++) {
            // The first equal shape wins. With key shapes 0x4, 0x34, 0x4, an f32 result gets index
            // 0 and a vec3 of f32 gets index 1.
            if (key.shapes[i] == out.shape) {
                out.query_index = i;
                break;
            }
        }
        return out;
    };
    Match shaped;
    shaped.overload = match.overload;
    shaped.return_type = shaped_type(match.return_type);
    if (shaped.return_type.shape == kNoShape) {
        return;
    }
    for (const MatchedParameter& param : match.parameters) {
        const ShapedType ty = shaped_type(param.type);
        if (ty.shape == kNoShape) {
            return;
        }
        shaped.parameters.Push(Parameter{ty, param.usage});
    }
    // The shared matches take copies, so this has to come before `key` and `shaped` are moved into
    // the thread's own matches.
    if (shared_) {
        SharedMatches& shared = Shared();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.matches.Count() < kMaxEntries) {
            shared.matches.Add(key, shaped);
        }
    }
    matches_.Add(std::move(key), std::move(shaped));
}

namespace {

/// @returns true when `shape` describes a scalar, vector or matrix (or void), which the table of
/// a program makes from the shape alone
bool IsValueShape(uint32_t shape) {
    return shape != kNoShape && shape != kNullShape && (shape & 0xfu) < kSampler;
}

}  // namespace

OverloadShapeCache::OperatorSlot* OverloadShapeCache::OperatorSlotOf(
    const OverloadRecord* overloads,
    sem::EvaluationStage stage,
    const type::Type* lhs,
    const type::Type* rhs,
    uint32_t& lhs_shape,
    uint32_t& rhs_shape) {
    lhs_shape = ShapeOf(lhs);
    // kNoShape marks a unary operator, which keeps it apart from a binary one with the same first
    // operand.
    rhs_shape = rhs ? ShapeOf(rhs) : kNoShape;
    if (!IsValueShape(lhs_shape) || (rhs != nullptr && !IsValueShape(rhs_shape))) {
        return nullptr;
    }
    // Value-initialised, so each slot starts with null `overloads`. The table is made by the first
    // lookup of value operands, whether or not an answer is ever added.
    if (!operators_) {
        operators_ = std::make_unique<std::array<OperatorSlot, kOperatorSlots>>();
    }
    // A value shape uses bits 0-12, so after the shifts the first operand fills bits 8-20 and the
    // second bits 36-48 without overlapping.
    uint64_t hash =
        utils::MixHash(utils::AddressBits(overloads), static_cast<uint64_t>(stage) ^
                                                          (static_cast<uint64_t>(lhs_shape) << 8) ^
                                                          (static_cast<uint64_t>(rhs_shape) << 36));
    // The remainder by 1024 depends only on the low ten bits, so bits 29 and up are folded into
    // them first.
    hash ^= hash >> 29;
    return &(*operators_)[static_cast<size_t>(hash % kOperatorSlots)];
}

bool OverloadShapeCache::FindOperator(const OverloadRecord* overloads,
                                      sem::EvaluationStage stage,
                                      const type::Type* lhs,
                                      const type::Type* rhs,
                                      OverloadShapeTypes& types,
                                      OperatorMatch& match) {
    uint32_t lhs_shape = kNoShape;
    uint32_t rhs_shape = kNoShape;
    const OperatorSlot* slot = OperatorSlotOf(overloads, stage, lhs, rhs, lhs_shape, rhs_shape);
    // Different operators can share a slot, so everything that went into the hash is compared
    // before the answer is used.
    if (slot == nullptr || slot->overloads != overloads || slot->stage != stage ||
        slot->lhs != lhs_shape || slot->rhs != rhs_shape) {
        return false;
    }
    // The types of an answer are mostly those of the operands.
    auto type_of = [&](uint32_t shape) {
        // Both operands may have the same shape; the first is then taken for either.
        if (shape == lhs_shape) {
            return lhs;
        }
        if (rhs != nullptr && shape == rhs_shape) {
            return rhs;
        }
        return types.Get(shape);
    };
    match.overload = slot->overload;
    match.result = type_of(slot->result);
    match.lhs = type_of(slot->lhs_param);
    match.rhs = rhs != nullptr ? type_of(slot->rhs_param) : nullptr;
    return match.result != nullptr && match.lhs != nullptr && (rhs == nullptr || match.rhs);
}

void OverloadShapeCache::AddOperator(const OverloadRecord* overloads,
                                     sem::EvaluationStage stage,
                                     const type::Type* lhs,
                                     const type::Type* rhs,
                                     const OverloadMatch& match) {
    const size_t num_operands = rhs != nullptr ? 2 : 1;
    // The parameters are read by position below, so their number has to equal the number of
    // operands.
    if (match.overload == nullptr || match.parameters.Length() != num_operands) {
        return;
    }
    const uint32_t result = ShapeOf(match.return_type);
    const uint32_t lhs_param = ShapeOf(match.parameters[0].type);
    const uint32_t rhs_param = rhs != nullptr ? ShapeOf(match.parameters[1].type) : kNoShape;
    // Tested before the slot is looked up, so a refused answer does not replace one already kept.
    if (!IsValueShape(result) || !IsValueShape(lhs_param) ||
        (rhs != nullptr && !IsValueShape(rhs_param))) {
        return;
    }
    uint32_t lhs_shape = kNoShape;
    uint32_t rhs_shape = kNoShape;
    // Overwrites whatever the slot held. Operator answers stay in this cache and are not added to
    // the shared matches, so each thread gathers its own.
    if (OperatorSlot* slot = OperatorSlotOf(overloads, stage, lhs, rhs, lhs_shape, rhs_shape)) {
        *slot = OperatorSlot{overloads, match.overload, stage,     lhs_shape,
                             rhs_shape, result,         lhs_param, rhs_param};
    }
}

}  // namespace vesk::resolver
