// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/parser_type_store.h"

#include <cstddef>
#include <unordered_set>
#include <utility>

#include "vesk/utils/block_allocator.h"
#include "vesk/utils/hash.h"

namespace vesk::reader::spirv {
namespace {

// The key of each kind: the fields that decide whether two objects are the same type, and
// the hash of those fields. Reader-type fields compare by address, other fields by value.

uint64_t KeyHash(const Pointer& t) {
    return utils::HashOf(t.pointee, t.address_space, t.access);
}
bool KeyEquals(const Pointer& a, const Pointer& b) {
    return a.pointee == b.pointee && a.address_space == b.address_space && a.access == b.access;
}

uint64_t KeyHash(const Reference& t) {
    return utils::HashOf(t.store_type, t.address_space, t.access);
}
bool KeyEquals(const Reference& a, const Reference& b) {
    return a.store_type == b.store_type && a.address_space == b.address_space &&
           a.access == b.access;
}

uint64_t KeyHash(const Vector& t) {
    return utils::HashOf(t.element_type, t.size);
}
bool KeyEquals(const Vector& a, const Vector& b) {
    return a.element_type == b.element_type && a.size == b.size;
}

uint64_t KeyHash(const Matrix& t) {
    return utils::HashOf(t.element_type, t.columns, t.rows);
}
bool KeyEquals(const Matrix& a, const Matrix& b) {
    return a.element_type == b.element_type && a.columns == b.columns && a.rows == b.rows;
}

uint64_t KeyHash(const Array& t) {
    return utils::HashOf(t.element_type, t.size, t.stride);
}
bool KeyEquals(const Array& a, const Array& b) {
    return a.element_type == b.element_type && a.size == b.size && a.stride == b.stride;
}

uint64_t KeyHash(const Named& t) {
    return static_cast<uint64_t>(t.name.Value());
}
bool KeyEquals(const Named& a, const Named& b) {
    return a.name == b.name;
}

uint64_t KeyHash(const Sampler& t) {
    return utils::ValueHash<type::SamplerKind>{}(t.kind);
}
bool KeyEquals(const Sampler& a, const Sampler& b) {
    return a.kind == b.kind;
}

uint64_t KeyHash(const DepthTexture& t) {
    return utils::ValueHash<type::TextureDimension>{}(t.dimension);
}
bool KeyEquals(const DepthTexture& a, const DepthTexture& b) {
    return a.dimension == b.dimension;
}

uint64_t KeyHash(const DepthMultisampledTexture& t) {
    return utils::ValueHash<type::TextureDimension>{}(t.dimension);
}
bool KeyEquals(const DepthMultisampledTexture& a, const DepthMultisampledTexture& b) {
    return a.dimension == b.dimension;
}

uint64_t KeyHash(const MultisampledTexture& t) {
    return utils::HashOf(t.dimension, t.sampled_type);
}
bool KeyEquals(const MultisampledTexture& a, const MultisampledTexture& b) {
    return a.dimension == b.dimension && a.sampled_type == b.sampled_type;
}

uint64_t KeyHash(const SampledTexture& t) {
    return utils::HashOf(t.dimension, t.sampled_type);
}
bool KeyEquals(const SampledTexture& a, const SampledTexture& b) {
    return a.dimension == b.dimension && a.sampled_type == b.sampled_type;
}

uint64_t KeyHash(const StorageTexture& t) {
    return utils::HashOf(t.dimension, t.format, t.access);
}
bool KeyEquals(const StorageTexture& a, const StorageTexture& b) {
    return a.dimension == b.dimension && a.format == b.format && a.access == b.access;
}

/// The objects of one keyed kind T, found by key. The objects live in the allocator shared by
/// every kind, which outlives the table.
template <typename T>
class Table {
  public:
    /// Constructor
    /// @param allocator the allocator that owns the objects
    explicit Table(utils::BlockAllocator<Type>& allocator) : allocator_(allocator) {}

    /// Returns the object whose key equals that of `probe`, or, when there is none, the object
    /// that `make` creates in `allocator`.
    /// @param probe a value of the kind carrying the key of the request
    /// @param make called with the allocator when the key is new; returns the new object
    /// @returns the object
    template <typename MAKE>
    const T* GetOrCreate(const T& probe, MAKE&& make) {
        const uint64_t hash = KeyHash(probe);
        auto it = set_.find(Entry{hash, &probe});
        if (it != set_.end()) {
            return it->object;
        }
        const T* object = make(allocator_);
        set_.insert(Entry{hash, object});
        return object;
    }

    /// Returns the object made from `args`, creating it when its key is new.
    /// @param args the constructor arguments of T
    /// @returns the object
    template <typename... ARGS>
    const T* Get(const ARGS&... args) {
        return GetOrCreate(T(args...), [&](utils::BlockAllocator<Type>& allocator) {
            return allocator.Create<T>(args...);
        });
    }

  private:
    struct Entry {
        uint64_t hash;
        const T* object;
    };
    struct EntryHash {
        size_t operator()(const Entry& e) const { return static_cast<size_t>(e.hash); }
    };
    struct EntryEquals {
        bool operator()(const Entry& a, const Entry& b) const {
            return KeyEquals(*a.object, *b.object);
        }
    };

    utils::BlockAllocator<Type>& allocator_;
    std::unordered_set<Entry, EntryHash, EntryEquals> set_;
};

}  // namespace

/// The store's objects. All of them, singletons and keyed kinds alike, live in one allocator,
/// so a module's few types share its blocks. The allocator is declared first: it goes last,
/// after the tables, and destroys the objects in creation order. No destructor of a reader
/// type reads another reader type.
struct ParserTypeStore::State {
    /// Owns every object of the store
    utils::BlockAllocator<Type> objects;
    const spirv::Void* void_ = nullptr;
    const spirv::Bool* bool_ = nullptr;
    const spirv::U32* u32_ = nullptr;
    const spirv::F32* f32_ = nullptr;
    const spirv::I32* i32_ = nullptr;

    Table<spirv::Pointer> pointers{objects};
    Table<spirv::Reference> references{objects};
    Table<spirv::Vector> vectors{objects};
    Table<spirv::Matrix> matrices{objects};
    Table<spirv::Array> arrays{objects};
    Table<spirv::Alias> aliases{objects};
    Table<spirv::Struct> structs{objects};
    Table<spirv::Sampler> samplers{objects};
    Table<spirv::DepthTexture> depth_textures{objects};
    Table<spirv::DepthMultisampledTexture> depth_multisampled_textures{objects};
    Table<spirv::MultisampledTexture> multisampled_textures{objects};
    Table<spirv::SampledTexture> sampled_textures{objects};
    Table<spirv::StorageTexture> storage_textures{objects};

    /// @returns the singleton held in `slot`, creating it first when it does not exist yet
    template <typename T>
    const T* Singleton(const T*& slot) {
        if (slot == nullptr) {
            slot = objects.Create<T>();
        }
        return slot;
    }
};

ParserTypeStore::ParserTypeStore() : state_(std::make_unique<State>()) {}

ParserTypeStore::~ParserTypeStore() = default;

const spirv::Void* ParserTypeStore::Void() {
    return state_->Singleton(state_->void_);
}

const spirv::Bool* ParserTypeStore::Bool() {
    return state_->Singleton(state_->bool_);
}

const spirv::U32* ParserTypeStore::U32() {
    return state_->Singleton(state_->u32_);
}

const spirv::F32* ParserTypeStore::F32() {
    return state_->Singleton(state_->f32_);
}

const spirv::I32* ParserTypeStore::I32() {
    return state_->Singleton(state_->i32_);
}

const spirv::Pointer* ParserTypeStore::Pointer(const Type* ty,
                                               builtin::AddressSpace address_space,
                                               builtin::Access access) {
    return state_->pointers.Get(ty, address_space, access);
}

const spirv::Reference* ParserTypeStore::Reference(const Type* ty,
                                                   builtin::AddressSpace address_space,
                                                   builtin::Access access) {
    return state_->references.Get(ty, address_space, access);
}

const spirv::Vector* ParserTypeStore::Vector(const Type* ty, uint32_t size) {
    return state_->vectors.Get(ty, size);
}

const spirv::Matrix* ParserTypeStore::Matrix(const Type* ty, uint32_t columns, uint32_t rows) {
    return state_->matrices.Get(ty, columns, rows);
}

const spirv::Array* ParserTypeStore::Array(const Type* ty, uint32_t size, uint32_t stride) {
    return state_->arrays.Get(ty, size, stride);
}

const spirv::Alias* ParserTypeStore::Alias(Symbol name, const Type* ty) {
    return state_->aliases.Get(name, ty);
}

const spirv::Struct* ParserTypeStore::Struct(Symbol name, TypeList members, uint32_t natural_size) {
    // The key is the name alone, so the probe needs no copy of the member list.
    return state_->structs.GetOrCreate(
        spirv::Struct(name, TypeList{}), [&](utils::BlockAllocator<Type>& allocator) {
            return allocator.Create<spirv::Struct>(name, std::move(members), natural_size);
        });
}

const spirv::Sampler* ParserTypeStore::Sampler(type::SamplerKind kind) {
    return state_->samplers.Get(kind);
}

const spirv::DepthTexture* ParserTypeStore::DepthTexture(type::TextureDimension dims) {
    return state_->depth_textures.Get(dims);
}

const spirv::DepthMultisampledTexture* ParserTypeStore::DepthMultisampledTexture(
    type::TextureDimension dims) {
    return state_->depth_multisampled_textures.Get(dims);
}

const spirv::MultisampledTexture* ParserTypeStore::MultisampledTexture(type::TextureDimension dims,
                                                                       const Type* ty) {
    return state_->multisampled_textures.Get(dims, ty);
}

const spirv::SampledTexture* ParserTypeStore::SampledTexture(type::TextureDimension dims,
                                                             const Type* ty) {
    return state_->sampled_textures.Get(dims, ty);
}

const spirv::StorageTexture* ParserTypeStore::StorageTexture(type::TextureDimension dims,
                                                             builtin::TexelFormat format,
                                                             builtin::Access access) {
    return state_->storage_textures.Get(dims, format, access);
}

const Type* ParserTypeStore::UnsignedTypeOfShape(const Type* ty) {
    if (IsExactly<spirv::I32>(ty)) {
        return U32();
    }
    if (IsExactly<spirv::U32>(ty)) {
        return ty;
    }
    if (IsExactly<spirv::Vector>(ty)) {
        auto* vec = static_cast<const spirv::Vector*>(ty);
        if (IsExactly<spirv::I32>(vec->element_type)) {
            return Vector(U32(), vec->size);
        }
        if (IsExactly<spirv::U32>(vec->element_type)) {
            return ty;
        }
    }
    return nullptr;
}

}  // namespace vesk::reader::spirv
