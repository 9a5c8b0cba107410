#ifndef SRC_VESK_SYMBOL_TABLE_H_
#define SRC_VESK_SYMBOL_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/program_id.h"
#include "vesk/symbol.h"
#include "vesk/utils/block_allocator.h"
#include "vesk/utils/hashmap.h"

namespace vesk {

/// Interns the names of one program: every distinct name gets exactly one Symbol, numbered from 1
/// in order of registration. The characters of each name are copied once into blocks owned by the
/// table, so symbols can carry a plain view of their name.
class SymbolTable {
  public:
    /// The number of characters of a regular storage block.
    static constexpr size_t kBlockSize = 65536;

    /// An empty table whose symbols carry `program_id`.
    explicit SymbolTable(vesk::ProgramID program_id);

    /// Takes over the maps, the blocks, the next id and the program id of `other`. `other` keeps
    /// its next id and program id, but loses its maps and blocks.
    SymbolTable(SymbolTable&& other);

    /// Copying a table is only offered as assignment (see below).
    SymbolTable(const SymbolTable&) = delete;

    /// Frees the blocks. Symbols handed out before keep their ids, but their names dangle.
    ~SymbolTable();

    /// Copies the next id, both maps and the program id of `other`. The copied entries keep viewing
    /// the characters stored in `other`, which therefore must outlive this table; names registered
    /// afterwards are stored in this table's own blocks.
    SymbolTable& operator=(const SymbolTable& other);

    /// Move assignment; see the move constructor.
    SymbolTable& operator=(SymbolTable&& other);

    /// @returns the symbol for `name`, registering it when it is new. An empty name is an internal
    /// error, after which it is registered like any other.
    Symbol Register(std::string_view name);

    /// Register() of a name the caller knows is not registered, without looking it up. A caller
    /// that keeps its own map of the names it registered can know this while the table holds no
    /// other names (Count() equals the size of its map).
    /// @returns the new symbol for `name`
    Symbol RegisterNew(std::string_view name);

    /// @returns the symbol for `name`, or the invalid symbol when it is not registered
    Symbol Get(std::string_view name) const;

    /// Makes room for `count` names, so that registering up to that many grows nothing. Only a
    /// table that holds nothing yet, not even a deferred registration, takes the reservation; it
    /// is then kept, and a table that copies this one's symbols makes it too, so that its name map
    /// has the same slots. A table that holds names ignores the call.
    void ReserveNames(size_t count);

    /// @returns a newly registered symbol whose name was unused: `prefix` itself when it is free
    /// ("vesk_symbol" when `prefix` is empty), otherwise `prefix` + "_" + the next value of a
    /// per-prefix counter that is not taken yet.
    Symbol New(std::string_view prefix = "");

    /// @returns New(`like`'s name). A symbol registered under that very name takes the builtin
    /// classification of `like` instead of classifying the name again.
    Symbol NewLike(const Symbol& like);

    /// Registers a new symbol for every symbol of `other`, in the order `other` registered them
    /// (by value), exactly as NewLike() of each would in that order, and records each new one at
    /// `map[old.Value()]` (`map` grows to hold every id of `other`). In an empty table, where
    /// the names of `other` cannot collide, this skips the lookups NewLike() makes.
    /// @param other the table whose symbols are copied; not this table
    /// @param map the new symbol of each symbol of `other`, by the old symbol's value
    void RegisterAllLike(const SymbolTable& other, std::vector<Symbol>& map);

    /// RegisterAllLike(`other`) for an empty table, made when the table is first used (by any
    /// member function): a builder that a transform drops because it has nothing to do never
    /// copies the names. The symbols, their values and their order are those RegisterAllLike()
    /// would have made at once. `other` must stay alive until then.
    /// @returns false, registering nothing, when the table is not empty, already defers a
    /// registration or `other` holds an empty name; the caller then registers at once
    bool DeferRegisterAllLike(const SymbolTable& other);

    /// @returns true when the table holds nothing but a deferred registration not made yet
    bool OnlyDeferred() const { return deferred_from_ != nullptr && symbols_by_name_.IsEmpty(); }

    /// @returns the map of the deferred registration (see RegisterAllLike()), making the
    /// registration first if it is still deferred; the map is handed over and not kept
    std::vector<Symbol> TakeDeferredMap();

    /// Makes a deferred registration now.
    void Materialize() const {
        if (deferred_from_ != nullptr) {
            MaterializeDeferred();
        }
    }

    /// Reserves the next place in the order in which NameReserved() names symbols.
    /// @param key null for a symbol made at once; else the key of a symbol made when Reserved()
    /// is first asked for it, by an edit that makes the value the name is for after the edit
    /// that reserved its place. A place whose symbol is never made is named nothing.
    /// @returns the symbol made at once: a newly registered symbol whose placeholder name no other
    /// name can equal, as long as the name it is expected to get (the length
    /// ExpectReservedLengths() set for its place, else that of the name New() would give after the
    /// reserved symbols made before it); or, for a key, the invalid symbol
    Symbol Reserve(const void* key = nullptr);

    /// @returns the symbol of the place reserved for `key`, made on the first call, or the
    /// invalid symbol when no place not named yet has that key
    /// @param key the key given to Reserve()
    Symbol Reserved(const void* key);

    /// Gives every reserved symbol, in the order of the reserved places, the name New() would give
    /// it in a table that holds every other name: "vesk_symbol" when free, else "vesk_symbol_" and
    /// the lowest free number. The characters of each placeholder are overwritten, so every copy
    /// of the symbol reads its name.
    /// @returns false, naming nothing, when a name differs in length from its placeholder; the
    /// lengths of the names (ReservedNameLengths()) then let a new table reserve them rightly
    bool NameReserved();

    /// @returns true when the table holds reserved places that NameReserved() has not named
    bool HasReserved() const { return places_ != nullptr && !places_->symbols.empty(); }

    /// @returns the length of the name NameReserved() would give the symbol of each reserved
    /// place now, in the order of the places; 0 for a place whose symbol was not made
    std::vector<size_t> ReservedNameLengths() const;

    /// Sets the lengths of the placeholders of the symbols of the places reserved from now on.
    /// @param lengths the lengths by place, from ReservedNameLengths() of a table that made the
    /// same names and reserved the same places
    void ExpectReservedLengths(std::vector<size_t> lengths);

    /// Calls `callback` with every registered symbol, in the slot order of the name map.
    template <typename F>
    void Foreach(F&& callback) const {
        Materialize();
        for (auto& it : symbols_by_name_) {
            callback(it.value);
        }
    }

    /// @returns the number of registered symbols
    size_t Count() const {
        Materialize();
        return symbols_by_name_.Count();
    }

    /// @returns the id of the program the table belongs to
    vesk::ProgramID ProgramID() const { return program_id_; }

  private:
    /// A block of character storage: the header, followed by `capacity` characters.
    struct Block {
        Block* next = nullptr;
        size_t capacity = 0;
        char* Data() { return reinterpret_cast<char*>(this + 1); }
    };
    // A regular block comes from the pool of the block allocators.
    static_assert(sizeof(Block) + kBlockSize <= utils::detail::BlockPool::kChunkSize);

    /// A name together with the hash the name map gives it, known beforehand.
    struct HashedName {
        std::string_view name;
        uint64_t hash;
        operator std::string_view() const { return name; }  // NOLINT(runtime/explicit)
    };

    /// The name map's hasher: the hash of a name's characters, or the one a HashedName brings.
    struct NameHasher : utils::KeyHasher<std::string_view> {
        using utils::KeyHasher<std::string_view>::operator();
        uint64_t operator()(const HashedName& name) const { return name.hash; }
    };

    /// Registers `name`, which is known not to be registered. With `like`, whose name equals
    /// `name`, the new symbol copies its classification.
    Symbol RegisterInternal(std::string_view name, const Symbol* like = nullptr);

    /// RegisterInternal() of a name whose hash is known.
    Symbol RegisterHashed(std::string_view name, uint64_t hash, const Symbol* like);

    /// New() and NewLike()
    Symbol NewImpl(std::string_view prefix, const Symbol* like);

    /// Makes the deferred registration.
    void MaterializeDeferred() const;

    /// @returns true when an empty table can take every symbol of `other` without the lookups
    /// NewLike() makes (RegisterAllLike's quick path, and the condition to defer it)
    static bool CopiesWithoutLookups(const SymbolTable& other);

    /// @returns a copy of `name`, zero-terminated, in the table's blocks
    std::string_view Store(std::string_view name);

    /// Frees every block and resets the storage to its empty state.
    void FreeBlocks();

    /// The inline capacity of the maps: room for their first slots (the fewest a table has)
    /// inside the table, so that a table that stays empty, as the builder of a transform with
    /// nothing to do, or that is about to take another's maps, allocates nothing. The slot
    /// counts, and so the order of the entries, are those of a map without inline slots.
    static constexpr size_t kInlineEntries = 3;

    uint32_t next_id_ = 1;
    utils::Hashmap<std::string_view, Symbol, kInlineEntries, NameHasher> symbols_by_name_;
    utils::Hashmap<std::string, uint64_t, kInlineEntries> suffix_by_prefix_;
    static_assert(decltype(symbols_by_name_)::kInlineSlotCount ==
                      decltype(symbols_by_name_)::kMinSlotCount,
                  "the inline slots are exactly the first slots of a map");
    vesk::ProgramID program_id_;
    /// The count of the reservation ReserveNames() made, or 0
    size_t reserved_names_ = 0;
    /// The table whose symbols are still to be registered, or null
    mutable const SymbolTable* deferred_from_ = nullptr;
    /// The map of the deferred registration, filled when it is made
    mutable std::vector<Symbol> deferred_map_;

    /// Makes the symbol of the reserved place `index`.
    Symbol MakeReserved(size_t index);

    /// The reserved places not named yet, and the lengths expected for their names
    struct ReservedPlaces {
        /// The symbols of the places (invalid where not made), in order
        std::vector<Symbol> symbols;
        /// The places' keys
        std::vector<const void*> keys;
        /// The expected lengths of the names of the places, by place
        std::vector<size_t> expected_lengths;
    };

    /// @returns the reserved places, made empty on first use
    ReservedPlaces& Places();

    /// The reserved places, or null: made when first used, as few tables reserve any
    std::unique_ptr<ReservedPlaces> places_;

    Block* head_ = nullptr;
    Block* current_ = nullptr;
    size_t position_ = kBlockSize;
    size_t count_ = 0;
};

}  // namespace vesk

#endif  // SRC_VESK_SYMBOL_TABLE_H_
