#ifndef SRC_VESK_TYPE_MANAGER_H_
#define SRC_VESK_TYPE_MANAGER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk/symbol.h"
#include "vesk/type/node.h"
#include "vesk/type/type.h"
#include "vesk/type/unique_node.h"
#include "vesk/utils/block_allocator.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/ice.h"

namespace vesk::type {

/// UniqueAllocator owns unique nodes of the base class T and hands out one object per distinct
/// node: a node is found by its unique hash and the virtual Equals.
template <typename T>
class UniqueAllocator {
  public:
    /// Constructor
    UniqueAllocator() = default;

    /// Move constructor: takes the objects and the set of `other`, which is left empty.
    /// @param other the allocator to move
    UniqueAllocator(UniqueAllocator&& other)
        : objects_(std::move(other.objects_)),
          set_(std::move(other.set_)),
          plain_(other.plain_),
          plain_count_(other.plain_count_),
          recent_(std::move(other.recent_)) {
        other.set_.clear();
        other.plain_count_ = 0;
    }

    /// Move assignment: destroys the objects held, then takes those of `other`, which is left
    /// empty.
    /// @param other the allocator to move
    /// @returns this allocator
    UniqueAllocator& operator=(UniqueAllocator&& other) {
        if (this != &other) {
            set_ = std::move(other.set_);
            other.set_.clear();
            plain_ = other.plain_;
            plain_count_ = other.plain_count_;
            other.plain_count_ = 0;
            recent_ = std::move(other.recent_);
            objects_ = std::move(other.objects_);
        }
        return *this;
    }

    /// @returns a new allocator whose set is a copy of `other`'s set, with no objects of its own
    /// @param other the allocator whose set is copied
    static UniqueAllocator WrapSet(const UniqueAllocator& other) {
        UniqueAllocator out;
        out.set_ = other.set_;
        out.plain_ = other.plain_;
        out.plain_count_ = other.plain_count_;
        return out;
    }

    /// @param args the constructor arguments of TYPE
    /// @returns the unique TYPE for `args`, made on the first request. A node found under the
    /// arguments that is not a TYPE (a structure of another class of the same name) is an internal
    /// error, and the result is null.
    template <typename TYPE, typename... ARGS>
    const TYPE* Get(ARGS&&... args) {
        if constexpr (sizeof...(ARGS) == 0) {
            // A class without arguments has one node: remembered by class, it needs no probe.
            const utils::TypeInfo* info = &utils::TypeInfo::Of<TYPE>();
            for (size_t i = 0; i < plain_count_; i++) {
                if (plain_[i].first == info) {
                    return static_cast<const TYPE*>(plain_[i].second);
                }
            }
            const TYPE* node = GetUnique<TYPE>();
            if (node != nullptr && plain_count_ < plain_.size()) {
                plain_[plain_count_++] = {info, node};
            }
            return node;
        } else if constexpr (sizeof...(ARGS) <= kRecentArgs && (IsPlainArg<ARGS>() && ...)) {
            // Arguments that are pointers, numbers and enumerators: a recent request with the
            // same arguments gave the node, found without a probe or a hash of the fields.
            const utils::TypeInfo* info = &utils::TypeInfo::Of<TYPE>();
            const std::array<uint64_t, kRecentArgs> bits = ArgBits(args...);
            Recent& slot = RecentSlot(info, bits);
            if (slot.info == info && slot.count == sizeof...(ARGS) && slot.args == bits) {
                return static_cast<const TYPE*>(slot.node);
            }
            const TYPE* node = GetUnique<TYPE>(std::forward<ARGS>(args)...);
            if (node != nullptr) {
                slot = Recent{info, sizeof...(ARGS), bits, node};
            }
            return node;
        } else {
            return GetUnique<TYPE>(std::forward<ARGS>(args)...);
        }
    }

    /// @returns the number of distinct nodes visible through this allocator
    size_t Count() const { return set_.size(); }

    /// GetUnique() for a class whose nodes are told apart by fields that the caller hashes and
    /// compares without making a node: a node is made only when none is found.
    /// @param hash the unique hash a TYPE made from `args` has
    /// @param equals true for a node that a TYPE made from `args` equals
    /// @param args the constructor arguments of TYPE
    /// @returns the node found, or a new TYPE
    template <typename TYPE, typename EQUALS, typename... ARGS>
    const TYPE* GetUniqueBy(uint64_t hash, EQUALS&& equals, ARGS&&... args) {
        if (const T* found = set_.FindIf(hash, equals)) {
            auto* out = found->template As<TYPE>();
            VESK_ASSERT(Type, out != nullptr);
            return out;
        }
        TYPE* node = objects_.template Create<TYPE>(std::forward<ARGS>(args)...);
        VESK_ASSERT(Type, node->unique_hash == hash);
        set_.insert(node);
        return node;
    }

  private:
    /// The most arguments of a request that `recent_` remembers
    static constexpr size_t kRecentArgs = 3;
    /// The number of entries of `recent_`
    static constexpr size_t kRecentSlots = 64;

    /// A request remembered with its node
    struct Recent {
        const utils::TypeInfo* info = nullptr;
        size_t count = 0;
        std::array<uint64_t, kRecentArgs> args{};
        const T* node = nullptr;
    };

    /// @returns true when an argument of type A is remembered by its bits
    template <typename A>
    static constexpr bool IsPlainArg() {
        using D = std::decay_t<A>;
        return std::is_pointer_v<D> || std::is_integral_v<D> || std::is_enum_v<D>;
    }

    /// @returns the bits of `arg`
    template <typename A>
    static uint64_t Bits(const A& arg) {
        using D = std::decay_t<A>;
        if constexpr (std::is_pointer_v<D>) {
            return utils::AddressBits(arg);
        } else if constexpr (std::is_enum_v<D>) {
            return static_cast<uint64_t>(static_cast<std::underlying_type_t<D>>(arg));
        } else {
            return static_cast<uint64_t>(arg);
        }
    }

    /// @returns the bits of `args`, then zeros for the missing arguments
    template <typename... ARGS>
    static std::array<uint64_t, kRecentArgs> ArgBits(const ARGS&... args) {
        std::array<uint64_t, kRecentArgs> bits{};
        size_t i = 0;
        ((bits[i++] = Bits(args)), ...);
        return bits;
    }

    /// @returns the entry of `recent_` for a request, made on first use
    Recent& RecentSlot(const utils::TypeInfo* info, const std::array<uint64_t, kRecentArgs>& bits) {
        if (!recent_) {
            recent_ = std::make_unique<std::array<Recent, kRecentSlots>>();
        }
        uint64_t mix = utils::AddressBits(info);
        for (uint64_t b : bits) {
            mix = utils::MixHash(mix, b);
        }
        return (*recent_)[static_cast<size_t>(mix >> 58)];
    }

    /// True when the final class TYPE hashes and compares its constructor arguments `ARGS`
    /// itself (static UniqueHashOfArgs() and EqualsArgs()), so it is found without a probe
    template <typename VOID, typename TYPE, typename... ARGS>
    struct FindsByArgs : std::false_type {};
    template <typename TYPE, typename... ARGS>
    struct FindsByArgs<std::void_t<decltype(TYPE::UniqueHashOfArgs(std::declval<const ARGS&>()...)),
                                   decltype(TYPE::EqualsArgs(std::declval<const T&>(),
                                                             std::declval<const ARGS&>()...))>,
                       TYPE,
                       ARGS...> : std::bool_constant<std::is_final_v<TYPE>> {};

    template <typename TYPE, typename... ARGS>
    const TYPE* GetUnique(ARGS&&... args) {
        if constexpr (FindsByArgs<void, TYPE, ARGS...>::value) {
            // The class hashes and compares the arguments: a node is made only when none is
            // found, and its constructor runs the checks then.
            return GetUniqueBy<TYPE>(
                TYPE::UniqueHashOfArgs(args...),
                [&](const T& node) { return TYPE::EqualsArgs(node, args...); },
                std::forward<ARGS>(args)...);
        } else {
            // The probe lives on the stack; it computes the hash once and runs the checks of the
            // constructor.
            TYPE probe(args...);
            if (const T* found = Find(probe)) {
                auto* out = found->template As<TYPE>();
                VESK_ASSERT(Type, out != nullptr);
                return out;
            }
            TYPE* node = objects_.template Create<TYPE>(std::forward<ARGS>(args)...);
            set_.insert(node);
            return node;
        }
    }

    /// The interned nodes by their unique hash: an open-addressing table of pointers with
    /// linear probing, kept at most half full. It is only probed and added to, never walked,
    /// so its layout decides nothing but the cost of a lookup.
    class Set {
      public:
        size_t size() const { return count_; }
        void clear() {
            slots_.clear();
            count_ = 0;
        }
        void insert(const T* node) {
            if ((count_ + 1) * 2 > slots_.size()) {
                Grow();
            }
            Place(node);
            count_++;
        }
        const T* Find(const T& probe) const {
            return FindIf(probe.unique_hash, [&](const T& node) { return probe.Equals(node); });
        }
        template <typename EQUALS>
        const T* FindIf(uint64_t hash, EQUALS&& equals) const {
            if (slots_.empty()) {
                return nullptr;
            }
            const size_t mask = slots_.size() - 1;
            for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
                const T* node = slots_[i];
                if (node == nullptr) {
                    return nullptr;
                }
                if (node->unique_hash == hash && equals(*node)) {
                    return node;
                }
            }
        }

      private:
        void Place(const T* node) {
            const size_t mask = slots_.size() - 1;
            size_t i = static_cast<size_t>(node->unique_hash) & mask;
            while (slots_[i] != nullptr) {
                i = (i + 1) & mask;
            }
            slots_[i] = node;
        }
        void Grow() {
            std::vector<const T*> old = std::move(slots_);
            slots_.assign(old.empty() ? 64 : old.size() * 2, nullptr);
            for (const T* node : old) {
                if (node != nullptr) {
                    Place(node);
                }
            }
        }

        std::vector<const T*> slots_;
        size_t count_ = 0;
    };

    const T* Find(const T& probe) const { return set_.Find(probe); }

    // Declared before the set: the set is destroyed first.
    utils::BlockAllocator<T> objects_;
    Set set_;
    /// The nodes of the classes without constructor arguments met so far, by class
    std::array<std::pair<const utils::TypeInfo*, const T*>, 12> plain_{};
    size_t plain_count_ = 0;
    /// Recent requests with plain arguments, by a mix of their class and arguments; made on the
    /// first such request, and never copied to another allocator
    std::unique_ptr<std::array<Recent, kRecentSlots>> recent_;
};

/// Manager owns every type-model node of one program and makes types unique: requesting a type
/// twice with equal identifying fields returns the same object, so types are compared by pointer.
class Manager {
  public:
    /// Constructor
    Manager();

    /// Move constructor: takes every object of `other`, which is left empty.
    /// @param other the manager to move
    Manager(Manager&& other);

    /// Move assignment: destroys every object held, then takes those of `other`.
    /// @param other the manager to move
    /// @returns this manager
    Manager& operator=(Manager&& other);

    /// Destructor: destroys the plain nodes, then the unique non-type nodes, then the types.
    ~Manager();

    /// @param inner the manager to continue
    /// @returns a manager that finds the nodes of `inner` but owns only the nodes made afterwards.
    /// `inner` must outlive the returned manager.
    static Manager Wrap(const Manager& inner);

    /// @param args the constructor arguments of T
    /// @returns the unique T for `args`. Structures are unique by name alone: a structure of a
    /// name already held is returned whatever the other arguments are.
    template <typename T, typename... ARGS>
    const T* Get(ARGS&&... args) {
        static_assert(std::is_base_of_v<UniqueNode, T>, "T must be a unique node");
        if constexpr (std::is_base_of_v<Type, T>) {
            return types_.Get<T>(std::forward<ARGS>(args)...);
        } else {
            return unique_nodes_.Get<T>(std::forward<ARGS>(args)...);
        }
    }

    /// Get() for a structure class T (type::Struct or a class derived from it). Structures are
    /// unique by name, so the name alone finds one held already, and a T is made only when none
    /// is, without first making one to search with.
    /// @param name the name of the structure, as `args` give it
    /// @param args the constructor arguments of T
    /// @returns the unique structure of `name`
    template <typename T, typename... ARGS>
    const T* GetStruct(Symbol name, ARGS&&... args) {
        return types_.template GetUniqueBy<T>(
            T::UniqueHashOf(name), [&](const Type& node) { return T::IsNamed(node, name); },
            std::forward<ARGS>(args)...);
    }

    /// @param args the constructor arguments of T
    /// @returns a new T, owned by the manager; every call makes a new object
    template <typename T, typename... ARGS>
    T* Create(ARGS&&... args) {
        static_assert(std::is_base_of_v<Node, T>, "T must be a type-model node");
        static_assert(!std::is_base_of_v<UniqueNode, T>, "unique nodes are made by Get()");
        return nodes_.Create<T>(std::forward<ARGS>(args)...);
    }

  private:
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Destroyed in reverse order: plain nodes, unique nodes, types.
    UniqueAllocator<Type> types_;
    UniqueAllocator<UniqueNode> unique_nodes_;
    utils::BlockAllocator<Node> nodes_;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_MANAGER_H_
