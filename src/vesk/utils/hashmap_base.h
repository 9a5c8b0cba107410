// Copyright 2026 The vesk Authors
//
// utils::HashmapBase: the open-addressing table under utils::Hashmap and
// utils::Hashset. All entries live in one array of slots; collisions are resolved
// by linear probing with Robin-Hood placement. Each slot keeps the full hash of
// its key and its distance from the key's home slot (the hash modulo the slot
// count). The first (N * 150) / 100 slots live inside the object.
//
// The placement rules are exact, since maps iterate in slot order and callers take
// their order from that iteration:
//  * every insertion first grows the table when the slot count is below
//    ((count + 1) * 150) / 100, even when the key turns out to be present;
//  * an entry displaces a resident only when the resident's distance is strictly
//    smaller than the probe distance;
//  * a rehash puts the entries back in their old slot order;
//  * a removal shifts the following entries back by one slot.
// A generation counter advances with every change.

#ifndef SRC_VESK_UTILS_HASHMAP_BASE_H_
#define SRC_VESK_UTILS_HASHMAP_BASE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "vesk/utils/hash.h"
#include "vesk/utils/vector.h"

namespace vesk::utils {

namespace detail {

/// Reports "HashmapBase::Put() looped entire map without finding a slot".
void HashmapPutLoopError();
/// Reports "HashmapBase::IndexOf() looped entire map without finding a slot".
void HashmapIndexOfLoopError();

/// Computes `value % divisor` for a divisor fixed in advance, without a division
/// instruction where 128-bit arithmetic is available (Lemire's direct remainder
/// computation with a 128-bit reciprocal). Exact for every 64-bit value.
class SlotModulo {
  public:
    /// Sets the divisor (not 0).
    void SetDivisor(uint64_t divisor) {
        divisor_ = divisor;
#if defined(__SIZEOF_INT128__)
        if (divisor > 1) {
            unsigned __int128 m = ~static_cast<unsigned __int128>(0);
            m = m / divisor + 1;
            m_low_ = static_cast<uint64_t>(m);
            m_high_ = static_cast<uint64_t>(m >> 64);
        }
#endif
    }

    /// @returns `value` modulo the divisor
    uint64_t Mod(uint64_t value) const {
#if defined(__SIZEOF_INT128__)
        if (divisor_ <= 1) {
            return 0;
        }
        using U128 = unsigned __int128;
        // lowbits = (M * value) mod 2^128
        const U128 m = (static_cast<U128>(m_high_) << 64) | m_low_;
        const U128 lowbits = m * value;
        // (lowbits * divisor) >> 128
        const U128 bottom = (static_cast<U128>(static_cast<uint64_t>(lowbits)) * divisor_) >> 64;
        const U128 top = static_cast<U128>(static_cast<uint64_t>(lowbits >> 64)) * divisor_;
        return static_cast<uint64_t>((bottom + top) >> 64);
#else
        return value % divisor_;
#endif
    }

    /// @returns the divisor
    uint64_t Divisor() const {
        return divisor_;
    }

  private:
    uint64_t divisor_ = 1;
    uint64_t m_low_ = 0;
    uint64_t m_high_ = 0;
};

}  // namespace detail

/// The outcome of an insertion
enum class MapAction : uint32_t {
    /// A new entry was added
    kAdded = 0,
    /// The entry of an equal key was overwritten
    kReplaced = 1,
    /// An equal key was present; nothing changed
    kAlreadyPresent = 2,
};

/// The insertion mode of HashmapBase::Put
enum class PutMode {
    /// Keep an entry whose key is present
    kAdd,
    /// Overwrite an entry whose key is present
    kReplace,
};

/// The result of HashmapBase::IndexOf
struct HashmapIndex {
    /// The slot index of the key (0 when not found)
    uint64_t index = 0;
    /// True when the key was found
    bool found = false;
};

/// An entry of a hash map: a key and its value.
template <typename K, typename V>
struct HashmapEntry {
    /// Constructs the entry from a key and a value
    template <typename K2, typename V2>
    HashmapEntry(K2&& k, V2&& v) : key(std::forward<K2>(k)), value(std::forward<V2>(v)) {}

    /// The key
    K key;
    /// The value
    V value;
};

/// The table shared by hash maps (VALUE is the value type) and hash sets (VALUE is
/// void).
template <typename KEY, typename VALUE, size_t N, typename HASH, typename EQUAL>
class HashmapBase {
  public:
    /// An entry: a HashmapEntry for a map, the key alone for a set
    using Entry = std::conditional_t<std::is_void_v<VALUE>, KEY, HashmapEntry<KEY, VALUE>>;

    /// The number of slots held inside the object
    static constexpr size_t kInlineSlotCount = (N * 150) / 100;
    /// The fewest slots a table has
    static constexpr size_t kMinSlotCount = kInlineSlotCount > 4 ? kInlineSlotCount : 4;

    /// @returns the slot count for a requested capacity
    static constexpr size_t SlotCountFor(size_t capacity) {
        size_t count = (capacity * 150) / 100;
        return count > kMinSlotCount ? count : kMinSlotCount;
    }

    /// One slot of the table
    struct Slot {
        /// Constructor: an empty slot. User-provided, so that making a slot does not first
        /// zero the whole storage of the absent entry.
        Slot() noexcept {}  // NOLINT(modernize-use-equals-default)
        /// The entry; absent in an empty slot
        std::optional<Entry> entry;
        /// The hash of the entry's key; 0 in an empty slot
        uint64_t hash = 0;
        /// The distance from the key's home slot; 0 in an empty slot
        uint64_t distance = 0;
    };

    /// The result of Put
    struct PutResult {
        /// What the insertion did
        MapAction action = MapAction::kAdded;
        /// The value in its slot (always null for a set, and after an internal error)
        VALUE* value = nullptr;
        /// @returns true unless the key was already present
        operator bool() const { return action != MapAction::kAlreadyPresent; }
    };

    /// Iterator over the present entries, in slot order
    template <bool IS_CONST>
    class IteratorT {
      public:
        using SlotPtr = std::conditional_t<IS_CONST, const Slot*, Slot*>;
        using EntryRef = std::conditional_t<IS_CONST, const Entry&, Entry&>;
        using EntryPtr = std::conditional_t<IS_CONST, const Entry*, Entry*>;

        /// @returns the entry
        EntryRef operator*() const { return *current_->entry; }
        /// @returns the entry
        EntryPtr operator->() const { return &*current_->entry; }
        /// Advances to the next present entry
        IteratorT& operator++() {
            ++current_;
            SkipEmpty();
            return *this;
        }
        bool operator==(const IteratorT& other) const { return current_ == other.current_; }
        bool operator!=(const IteratorT& other) const { return current_ != other.current_; }

      private:
        friend class HashmapBase;
        IteratorT(SlotPtr current, SlotPtr end) : current_(current), end_(end) { SkipEmpty(); }
        void SkipEmpty() {
            while (current_ != end_ && !current_->entry.has_value()) {
                ++current_;
            }
        }
        SlotPtr current_;
        SlotPtr end_;
    };

    using Iterator = IteratorT<false>;
    using ConstIterator = IteratorT<true>;

    /// Constructs an empty table of kMinSlotCount slots.
    HashmapBase() { ResizeSlots(kMinSlotCount); }

    /// Copy constructor: copies every slot.
    HashmapBase(const HashmapBase&) = default;

    /// Move constructor: the slots are taken over by the vector's move; the counters
    /// are copied.
    HashmapBase(HashmapBase&& other)
        : slots_(std::move(other.slots_)),
          count_(other.count_),
          generation_(other.generation_),
          modulo_(other.modulo_) {}

    /// Destroys every entry.
    ~HashmapBase() = default;

    /// Copy assignment: copies every slot and the counters.
    HashmapBase& operator=(const HashmapBase&) = default;

    /// Move assignment: destroys this table's entries, takes the other's slots by
    /// the vector's move, copies the counters. Assigning to itself changes nothing.
    HashmapBase& operator=(HashmapBase&& other) {
        if (this != &other) {
            slots_ = std::move(other.slots_);
            count_ = other.count_;
            generation_ = other.generation_;
            modulo_ = other.modulo_;
        }
        return *this;
    }

    /// @returns true when an equal key is present
    template <typename K2 = KEY>
    bool Contains(const K2& key) const {
        return IndexOf(key).found;
    }

    /// Removes the entry of `key`, shifting the following entries back.
    /// @returns true when the key was present
    template <typename K2 = KEY>
    bool Remove(const K2& key) {
        HashmapIndex where = IndexOf(key);
        if (!where.found) {
            return false;
        }
        const uint64_t n = slots_.Length();
        uint64_t p = where.index;
        for (uint64_t step = 0; step < n; step++) {
            uint64_t q = (p + 1 == n) ? 0 : p + 1;
            Slot& next = slots_[q];
            if (next.distance == 0) {
                Slot& slot = slots_[p];
                slot.entry.reset();
                slot.hash = 0;
                slot.distance = 0;
                break;
            }
            Slot& slot = slots_[p];
            *slot.entry = std::move(*next.entry);
            slot.hash = next.hash;
            slot.distance = next.distance - 1;
            p = q;
        }
        count_--;
        generation_++;
        return true;
    }

    /// Grows the table, unless it is as large already, to the slots that `capacity` entries
    /// need: up to `capacity` entries then go in without a rehash. A growth puts the entries back
    /// as any rehash does (one generation for the clear and one for each entry).
    void Reserve(size_t capacity) { Rehash(capacity); }

    /// Removes every entry; keeps the slot storage for later growth.
    void Clear() {
        slots_.Clear();
        ResizeSlots(kMinSlotCount);
        count_ = 0;
        generation_++;
    }

    /// @returns the number of entries
    size_t Count() const { return static_cast<size_t>(count_); }
    /// @returns true when the table holds no entry
    bool IsEmpty() const { return count_ == 0; }
    /// @returns the change counter
    uint64_t Generation() const { return generation_; }
    /// @returns the number of slots
    size_t SlotCount() const { return slots_.Length(); }

    /// Finds the slot of `key`.
    template <typename K2 = KEY>
    HashmapIndex IndexOf(const K2& key) const {
        const uint64_t n = slots_.Length();
        if (n == 0) {
            detail::HashmapIndexOfLoopError();
            return {};
        }
        if (count_ == 0) {
            return {};  // every slot is empty: no need to hash the key
        }
        const uint64_t hash = HASH{}(key);
        uint64_t i = modulo_.Mod(hash);
        for (uint64_t d = 0;;) {
            const Slot& slot = slots_[i];
            if (!slot.entry.has_value()) {
                return {};
            }
            if (slot.hash == hash && EQUAL{}(KeyOf(*slot.entry), key)) {
                return {i, true};
            }
            if (slot.distance < d) {
                return {};
            }
            i = (i + 1 == n) ? 0 : i + 1;
            d++;
            if (d == n) {
                detail::HashmapIndexOfLoopError();
                return {};
            }
        }
    }

    /// @returns the slot at `index` (for tests and diagnostics)
    const Slot& SlotAt(size_t index) const { return slots_[index]; }

    /// @returns an iterator to the first present entry
    Iterator begin() { return Iterator(slots_.begin(), slots_.end()); }
    /// @returns the end iterator
    Iterator end() { return Iterator(slots_.end(), slots_.end()); }
    /// @returns an iterator to the first present entry
    ConstIterator begin() const { return ConstIterator(slots_.begin(), slots_.end()); }
    /// @returns the end iterator
    ConstIterator end() const { return ConstIterator(slots_.end(), slots_.end()); }

  protected:
    /// @returns the key of an entry
    static const KEY& KeyOf(const Entry& entry) {
        if constexpr (std::is_void_v<VALUE>) {
            return entry;
        } else {
            return entry.key;
        }
    }

    /// @returns the value of the slot's entry, or null for a set
    static VALUE* ValueOf(Slot& slot) {
        if constexpr (std::is_void_v<VALUE>) {
            (void)slot;
            return nullptr;
        } else {
            return &slot.entry->value;
        }
    }

    /// The one insertion routine. `args` are the key, then (for a map) the value.
    template <PutMode MODE, typename K2, typename... V2>
    PutResult Put(K2&& key, V2&&... value) {
        if (slots_.Length() < ((count_ + 1) * 150) / 100) {
            Rehash(static_cast<size_t>(2 * (count_ + 1)));
        }
        if (slots_.IsEmpty()) {
            detail::HashmapPutLoopError();
            return {MapAction::kAdded, nullptr};
        }
        const uint64_t hash = HASH{}(key);
        return PutHashed<MODE>(hash, std::forward<K2>(key), std::forward<V2>(value)...);
    }

    /// Put after the growth test, with the key's hash already computed.
    template <PutMode MODE, typename K2, typename... V2>
    PutResult PutHashed(uint64_t hash, K2&& key, V2&&... value) {
        const uint64_t n = slots_.Length();
        uint64_t i = modulo_.Mod(hash);
        for (uint64_t d = 0;;) {
            Slot& slot = slots_[i];
            if (!slot.entry.has_value()) {
                slot.entry.emplace(std::forward<K2>(key), std::forward<V2>(value)...);
                slot.hash = hash;
                slot.distance = d;
                count_++;
                generation_++;
                return {MapAction::kAdded, ValueOf(slot)};
            }
            if (slot.hash == hash && EQUAL{}(KeyOf(*slot.entry), key)) {
                if constexpr (MODE == PutMode::kAdd) {
                    return {MapAction::kAlreadyPresent, ValueOf(slot)};
                } else {
                    Entry replacement(std::forward<K2>(key), std::forward<V2>(value)...);
                    *slot.entry = std::move(replacement);
                    generation_++;
                    return {MapAction::kReplaced, ValueOf(slot)};
                }
            }
            if (slot.distance < d) {
                // Robin-Hood: the new entry takes the slot of the entry closer to its
                // home, which moves on.
                Slot carried;
                carried.entry.emplace(std::move(*slot.entry));
                carried.hash = slot.hash;
                carried.distance = slot.distance;
                slot.entry.reset();
                slot.entry.emplace(std::forward<K2>(key), std::forward<V2>(value)...);
                slot.hash = hash;
                slot.distance = d;
                InsertShifting(i, std::move(carried));
                count_++;
                generation_++;
                return {MapAction::kAdded, ValueOf(slot)};
            }
            i = (i + 1 == n) ? 0 : i + 1;
            d++;
            if (d == n) {
                detail::HashmapPutLoopError();
                return {MapAction::kAdded, nullptr};
            }
        }
    }

    /// Carries a displaced entry on from the slot after `taken` until it settles in
    /// an empty slot, swapping with every resident whose distance is smaller.
    void InsertShifting(uint64_t taken, Slot&& carried) {
        const uint64_t n = slots_.Length();
        uint64_t i = taken;
        for (uint64_t step = 0; step < n; step++) {
            i = (i + 1 == n) ? 0 : i + 1;
            carried.distance++;
            Slot& slot = slots_[i];
            if (!slot.entry.has_value()) {
                slot.entry.emplace(std::move(*carried.entry));
                slot.hash = carried.hash;
                slot.distance = carried.distance;
                return;
            }
            if (slot.distance < carried.distance) {
                std::swap(*slot.entry, *carried.entry);
                std::swap(slot.hash, carried.hash);
                std::swap(slot.distance, carried.distance);
            }
        }
    }

    /// Grows the table to the slot count for `capacity`; never shrinks. The table is
    /// cleared (one generation) and every entry put back in its old slot order (one
    /// generation each).
    void Rehash(size_t capacity) {
        const size_t target = SlotCountFor(capacity);
        if (slots_.Length() >= target) {
            return;
        }
        if (slots_.Capacity() >= target) {
            // The storage is large enough (the table was cleared earlier): keep it, and
            // hold the entries aside meanwhile.
            Vector<Slot, N> scratch;
            if (count_ > N) {
                scratch.Reserve(static_cast<size_t>(count_));
            }
            for (Slot& slot : slots_) {
                if (slot.entry.has_value()) {
                    scratch.Push(std::move(slot));
                }
            }
            Clear();
            ResizeSlots(target);
            PutBack(scratch);
        } else {
            // Take the old slots out whole and put the entries back into new storage.
            Vector<Slot, kInlineSlotCount> old(std::move(slots_));
            slots_.Clear();
            ResizeSlots(target);
            count_ = 0;
            generation_++;
            PutBack(old);
        }
    }

    /// Puts the entries of `slots` back, in order, with their hashes.
    template <typename SLOTS>
    void PutBack(SLOTS& slots) {
        for (Slot& slot : slots) {
            if (slot.entry.has_value()) {
                if constexpr (std::is_void_v<VALUE>) {
                    PutHashed<PutMode::kAdd>(slot.hash, std::move(*slot.entry));
                } else {
                    PutHashed<PutMode::kAdd>(slot.hash, std::move(slot.entry->key),
                                             std::move(slot.entry->value));
                }
            }
        }
    }

    /// Sets the slot count to `n`, filling new slots empty.
    void ResizeSlots(size_t n) {
        slots_.Resize(n);
        modulo_.SetDivisor(n);
    }

    /// The slots; the length is the slot count
    Vector<Slot, kInlineSlotCount> slots_;
    /// The number of present entries
    uint64_t count_ = 0;
    /// The change counter
    uint64_t generation_ = 0;
    /// Computes home slots: the hash modulo the slot count
    detail::SlotModulo modulo_;
};

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_HASHMAP_BASE_H_
