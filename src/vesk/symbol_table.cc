#include "vesk/symbol_table.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk/utils/block_allocator.h"
#include "vesk/utils/ice.h"

namespace vesk {

SymbolTable::SymbolTable(vesk::ProgramID program_id) : program_id_(program_id) {}

SymbolTable::SymbolTable(SymbolTable&& other)
    : next_id_(other.next_id_),
      symbols_by_name_(std::move(other.symbols_by_name_)),
      suffix_by_prefix_(std::move(other.suffix_by_prefix_)),
      program_id_(other.program_id_),
      reserved_names_(other.reserved_names_),
      deferred_from_(other.deferred_from_),
      deferred_map_(std::move(other.deferred_map_)),
      places_(std::move(other.places_)),
      head_(other.head_),
      current_(other.current_),
      position_(other.position_),
      count_(other.count_) {
    other.head_ = nullptr;
    other.current_ = nullptr;
    other.position_ = kBlockSize;
    other.count_ = 0;
    other.deferred_from_ = nullptr;
}

SymbolTable::~SymbolTable() {
    FreeBlocks();
}

SymbolTable& SymbolTable::operator=(const SymbolTable& other) {
    if (this != &other) {
        other.Materialize();
        deferred_from_ = nullptr;
        deferred_map_.clear();
        next_id_ = other.next_id_;
        symbols_by_name_ = other.symbols_by_name_;
        suffix_by_prefix_ = other.suffix_by_prefix_;
        program_id_ = other.program_id_;
        reserved_names_ = other.reserved_names_;
    }
    return *this;
}

SymbolTable& SymbolTable::operator=(SymbolTable&& other) {
    if (this == &other) {
        return *this;
    }
    FreeBlocks();
    next_id_ = other.next_id_;
    symbols_by_name_ = std::move(other.symbols_by_name_);
    suffix_by_prefix_ = std::move(other.suffix_by_prefix_);
    program_id_ = other.program_id_;
    reserved_names_ = other.reserved_names_;
    deferred_from_ = other.deferred_from_;
    deferred_map_ = std::move(other.deferred_map_);
    other.deferred_from_ = nullptr;
    places_ = std::move(other.places_);
    head_ = other.head_;
    current_ = other.current_;
    position_ = other.position_;
    count_ = other.count_;
    other.head_ = nullptr;
    other.current_ = nullptr;
    other.position_ = kBlockSize;
    other.count_ = 0;
    return *this;
}

Symbol SymbolTable::Register(std::string_view name) {
    Materialize();
    VESK_ASSERT(Symbol, !name.empty());
    // One hash serves the lookup and, for a new name, its registration.
    const HashedName hashed{name, NameHasher{}(name)};
    if (auto* symbol = symbols_by_name_.Find(hashed)) {
        return *symbol;
    }
    return RegisterHashed(name, hashed.hash, nullptr);
}

Symbol SymbolTable::RegisterNew(std::string_view name) {
    Materialize();
    VESK_ASSERT(Symbol, !name.empty());
    return RegisterInternal(name);
}

Symbol SymbolTable::Get(std::string_view name) const {
    Materialize();
    if (auto* symbol = symbols_by_name_.Find(name)) {
        return *symbol;
    }
    return Symbol();
}

void SymbolTable::ReserveNames(size_t count) {
    if (deferred_from_ != nullptr || !symbols_by_name_.IsEmpty() || count <= reserved_names_) {
        return;
    }
    symbols_by_name_.Reserve(count);
    reserved_names_ = count;
}

Symbol SymbolTable::New(std::string_view prefix) {
    return NewImpl(prefix, nullptr);
}

Symbol SymbolTable::NewLike(const Symbol& like) {
    return NewImpl(like.NameView(), like.NameView().empty() ? nullptr : &like);
}

Symbol SymbolTable::NewImpl(std::string_view prefix_in, const Symbol* like) {
    Materialize();
    const std::string_view prefix_view =
        prefix_in.empty() ? std::string_view("vesk_symbol") : prefix_in;
    if (!symbols_by_name_.Find(prefix_view)) {
        return RegisterInternal(prefix_view, like);
    }

    // The prefix is looked up by its characters; a std::string is made only for a prefix new to
    // the counter map. Each candidate is hashed once, for its lookup and its registration.
    uint64_t* last = suffix_by_prefix_.Find(prefix_view);
    uint64_t suffix = last ? *last : 0;
    std::string candidate;
    candidate.reserve(prefix_view.size() + 8);
    candidate.append(prefix_view);
    candidate.push_back('_');
    const size_t digits_at = candidate.size();
    uint64_t hash = 0;
    do {
        suffix++;
        candidate.resize(digits_at);
        candidate.append(std::to_string(suffix));
        hash = NameHasher{}(std::string_view(candidate));
    } while (symbols_by_name_.Find(HashedName{candidate, hash}));

    Symbol symbol = RegisterHashed(candidate, hash, nullptr);
    if (last) {
        // Registering the candidate left the counter map alone: `last` still points at the entry.
        *last = suffix;
    } else {
        suffix_by_prefix_.Add(std::string(prefix_view), suffix);
    }
    return symbol;
}

namespace {

/// The names New() makes without a prefix, in the order it tries them
constexpr std::string_view kDefaultName = "vesk_symbol";

/// @returns the `n`th name New() tries without a prefix: "vesk_symbol", then "vesk_symbol_<n>"
std::string DefaultName(uint64_t n) {
    std::string name(kDefaultName);
    if (n != 0) {
        name += "_" + std::to_string(n);
    }
    return name;
}

}  // namespace

SymbolTable::ReservedPlaces& SymbolTable::Places() {
    if (places_ == nullptr) {
        places_ = std::make_unique<ReservedPlaces>();
    }
    return *places_;
}

std::vector<size_t> SymbolTable::ReservedNameLengths() const {
    Materialize();
    if (places_ == nullptr) {
        return {};
    }
    const std::vector<Symbol>& reserved = places_->symbols;
    std::vector<size_t> lengths(reserved.size(), 0);
    uint64_t n = 0;
    for (size_t i = 0; i < reserved.size(); i++) {
        if (!reserved[i].IsValid()) {
            continue;
        }
        for (;; n++) {
            const std::string name = DefaultName(n);
            if (!symbols_by_name_.Find(std::string_view(name))) {
                lengths[i] = name.size();
                n++;
                break;
            }
        }
    }
    return lengths;
}

void SymbolTable::ExpectReservedLengths(std::vector<size_t> lengths) {
    Places().expected_lengths = std::move(lengths);
}

Symbol SymbolTable::Reserve(const void* key) {
    ReservedPlaces& places = Places();
    places.symbols.emplace_back();
    places.keys.push_back(key);
    if (key != nullptr) {
        // Made by Reserved(), if the value is made at all.
        return Symbol();
    }
    return MakeReserved(places.symbols.size() - 1);
}

Symbol SymbolTable::Reserved(const void* key) {
    if (places_ == nullptr) {
        return Symbol();
    }
    const std::vector<const void*>& keys = places_->keys;
    for (size_t i = 0; key != nullptr && i < keys.size(); i++) {
        if (keys[i] == key) {
            if (!places_->symbols[i].IsValid()) {
                MakeReserved(i);
            }
            return places_->symbols[i];
        }
    }
    return Symbol();
}

Symbol SymbolTable::MakeReserved(size_t index) {
    Materialize();
    std::vector<Symbol>& reserved = places_->symbols;
    const std::vector<size_t>& expected = places_->expected_lengths;
    size_t length = index < expected.size() ? expected[index] : 0;
    if (length == 0) {
        // The name New() would give after the names of the symbols made before this one.
        size_t made = 0;
        for (const Symbol& symbol : reserved) {
            made += symbol.IsValid() ? 1 : 0;
        }
        size_t free = 0;
        for (uint64_t n = 0;; n++) {
            const std::string name = DefaultName(n);
            if (!symbols_by_name_.Find(std::string_view(name)) && free++ == made) {
                length = name.size();
                break;
            }
        }
    }
    // A control character is in no name of a program: the placeholder equals no other name. Its
    // number tells the placeholders apart.
    std::string placeholder = "\x01" + std::to_string(index);
    placeholder.resize(std::max(length, placeholder.size()), '\x01');
    reserved[index] = RegisterInternal(placeholder);
    return reserved[index];
}

bool SymbolTable::NameReserved() {
    Materialize();
    if (places_ == nullptr) {
        return true;
    }
    const std::vector<Symbol>& reserved = places_->symbols;
    std::vector<std::string> names(reserved.size());
    uint64_t n = 0;
    uint64_t last = 0;
    for (size_t i = 0; i < reserved.size(); i++) {
        if (!reserved[i].IsValid()) {
            continue;
        }
        for (;; n++) {
            std::string name = DefaultName(n);
            if (!symbols_by_name_.Find(std::string_view(name))) {
                if (name.size() != reserved[i].NameView().size()) {
                    return false;
                }
                names[i] = std::move(name);
                last = n++;
                break;
            }
        }
    }
    for (size_t i = 0; i < reserved.size(); i++) {
        const Symbol& symbol = reserved[i];
        if (!symbol.IsValid()) {
            continue;
        }
        const std::string_view placeholder = symbol.NameView();
        symbols_by_name_.Remove(placeholder);
        // The characters live in this table's blocks: every copy of the symbol views them.
        char* chars = const_cast<char*>(placeholder.data());
        std::memcpy(chars, names[i].data(), names[i].size());
        symbols_by_name_.Add(HashedName{placeholder, NameHasher{}(placeholder)}, symbol);
    }
    // New() goes on after the last name given, as it would after making them itself.
    if (last != 0) {
        uint64_t* counter = suffix_by_prefix_.Find(kDefaultName);
        if (counter == nullptr) {
            suffix_by_prefix_.Add(std::string(kDefaultName), last);
        } else if (*counter < last) {
            *counter = last;
        }
    }
    places_.reset();
    return true;
}

void SymbolTable::RegisterAllLike(const SymbolTable& other, std::vector<Symbol>& map) {
    Materialize();
    auto record = [&map](const Symbol& old, const Symbol& added) {
        const size_t index = old.Value();
        if (index >= map.size()) {
            map.resize(index + 1);
        }
        map[index] = added;
    };
    other.Materialize();
    // The symbols of `other` in the order it registered them, whatever slots its name map gave
    // them: symbols are numbered from 1 in order of registration, so a symbol's value is its
    // place. Each slot keeps the hash of its name.
    using Slot = std::remove_reference_t<decltype(other.symbols_by_name_.SlotAt(0))>;
    std::vector<const Slot*> slots(other.next_id_, nullptr);
    for (size_t i = 0; i < other.symbols_by_name_.SlotCount(); i++) {
        const Slot& slot = other.symbols_by_name_.SlotAt(i);
        if (slot.entry.has_value()) {
            const size_t value = slot.entry->value.Value();
            if (value >= slots.size()) {
                slots.resize(value + 1, nullptr);
            }
            slots[value] = &slot;
        }
    }
    const bool quick = Count() == 0 && CopiesWithoutLookups(other);
    if (quick) {
        // The same reservation, then the same insertions: the slots come out as `other`'s.
        ReserveNames(other.reserved_names_);
    }
    for (const Slot* slot : slots) {
        if (slot == nullptr) {
            continue;
        }
        const Symbol& old = slot->entry->value;
        record(old, quick ? RegisterHashed(old.NameView(), slot->hash, &old) : NewLike(old));
    }
}

bool SymbolTable::CopiesWithoutLookups(const SymbolTable& other) {
    // An empty name registers as a prefix and could then collide with a name of `other`.
    return !other.Get(std::string_view()).IsValid();
}

bool SymbolTable::DeferRegisterAllLike(const SymbolTable& other) {
    if (deferred_from_ != nullptr || !symbols_by_name_.IsEmpty() || !CopiesWithoutLookups(other)) {
        return false;
    }
    other.Materialize();
    deferred_from_ = &other;
    deferred_map_.clear();
    return true;
}

std::vector<Symbol> SymbolTable::TakeDeferredMap() {
    Materialize();
    std::vector<Symbol> map = std::move(deferred_map_);
    deferred_map_.clear();
    return map;
}

void SymbolTable::MaterializeDeferred() const {
    // The registration is part of the table's value, made late: the table changes under const.
    auto* self = const_cast<SymbolTable*>(this);
    const SymbolTable* from = deferred_from_;
    deferred_from_ = nullptr;
    self->deferred_map_.resize(from->Count() + 1);

    // RegisterAllLike() into this empty table, made by copying `from`'s map and characters whole
    // instead of registering each name: registering the symbols one by one in the order of their
    // values into an empty map repeats the insertions that made `from`'s map, which only ever grew
    // by insertions in that same order, so the slots come out the same. Each entry then gets its
    // name's copied characters and this table's program id. Returns false, leaving the table
    // empty, when a name of `from` is not stored in `from`'s own blocks (a table filled by copy
    // assignment views another table's characters).
    auto copy_whole = [self, from] {
        if (!self->symbols_by_name_.IsEmpty() || self->head_ != nullptr || self->next_id_ != 1 ||
            !self->suffix_by_prefix_.IsEmpty() || from->symbols_by_name_.IsEmpty()) {
            return false;
        }
        struct Range {
            const char* begin;
            const char* end;
            char* copy;
        };
        std::vector<Range> ranges;
        for (Block* block = from->head_; block != nullptr; block = block->next) {
            const size_t used = block == from->current_ ? from->position_ : block->capacity;
            void* memory = block->capacity == kBlockSize
                               ? utils::detail::BlockPool::Acquire()
                               : ::operator new(sizeof(Block) + block->capacity);
            Block* copy = new (memory) Block{};
            copy->capacity = block->capacity;
            if (used != 0) {
                std::memcpy(copy->Data(), block->Data(), used);
            }
            if (self->current_) {
                self->current_->next = copy;
            } else {
                self->head_ = copy;
            }
            self->current_ = copy;
            ranges.push_back(Range{block->Data(), block->Data() + used, copy->Data()});
        }
        self->position_ = from->position_;
        self->count_ = from->count_;
        const std::less<const char*> before;
        std::sort(ranges.begin(), ranges.end(),
                  [&](const Range& a, const Range& b) { return before(a.begin, b.begin); });

        self->symbols_by_name_ = from->symbols_by_name_;
        self->reserved_names_ = from->reserved_names_;
        // The range of the previous name: most tables keep all their names in one block.
        const Range* last = nullptr;
        for (auto& entry : self->symbols_by_name_) {
            const std::string_view name = entry.key;
            if (last == nullptr || before(name.data(), last->begin) ||
                !before(name.data() + name.size(), last->end)) {
                // The last range that starts at or before the name's characters
                auto it = std::upper_bound(
                    ranges.begin(), ranges.end(), name.data(),
                    [&](const char* p, const Range& r) { return before(p, r.begin); });
                if (it == ranges.begin() || !before(name.data() + name.size(), (it - 1)->end)) {
                    self->symbols_by_name_ = decltype(self->symbols_by_name_){};
                    self->reserved_names_ = 0;
                    self->FreeBlocks();
                    return false;
                }
                last = &*(it - 1);
            }
            const Range& range = *last;
            const std::string_view copied(range.copy + (name.data() - range.begin), name.size());
            const Symbol symbol(entry.value.Value(), self->program_id_, copied, entry.value);
            if (symbol.Value() >= self->deferred_map_.size()) {
                self->deferred_map_.resize(symbol.Value() + 1);
            }
            self->deferred_map_[symbol.Value()] = symbol;
            entry.key = copied;
            entry.value = symbol;
        }
        self->next_id_ = from->next_id_;
        return true;
    };
    if (!copy_whole()) {
        self->RegisterAllLike(*from, self->deferred_map_);
    }
}

Symbol SymbolTable::RegisterInternal(std::string_view name, const Symbol* like) {
    return RegisterHashed(name, NameHasher{}(name), like);
}

Symbol SymbolTable::RegisterHashed(std::string_view name, uint64_t hash, const Symbol* like) {
    std::string_view stored = Store(name);
    Symbol symbol = like ? Symbol(next_id_, program_id_, stored, *like)
                         : Symbol(next_id_, program_id_, stored, hash);
    next_id_++;
    symbols_by_name_.Add(HashedName{stored, hash}, symbol);
    return symbol;
}

std::string_view SymbolTable::Store(std::string_view name) {
    const size_t needed = name.size() + 1;  // the characters and a zero terminator
    if (position_ + needed > kBlockSize) {
        // Names that do not fit into a regular block get a block of their own, sized to fit.
        // Such a block counts as full, so the next name opens a fresh regular block.
        const size_t capacity = needed > kBlockSize ? needed : kBlockSize;
        void* memory = capacity == kBlockSize ? utils::detail::BlockPool::Acquire()
                                              : ::operator new(sizeof(Block) + capacity);
        Block* block = new (memory) Block{};
        block->capacity = capacity;
        if (current_) {
            current_->next = block;
        } else {
            head_ = block;
        }
        current_ = block;
        position_ = 0;
    }
    char* destination = current_->Data() + position_;
    if (!name.empty()) {
        std::memcpy(destination, name.data(), name.size());
    }
    destination[name.size()] = '\0';
    position_ = needed > kBlockSize ? kBlockSize : position_ + needed;
    count_++;
    return std::string_view(destination, name.size());
}

void SymbolTable::FreeBlocks() {
    Block* block = head_;
    while (block) {
        Block* next = block->next;
        const bool pooled = block->capacity == kBlockSize;
        block->~Block();
        if (pooled) {
            utils::detail::BlockPool::Release(block);
        } else {
            ::operator delete(block);
        }
        block = next;
    }
    head_ = nullptr;
    current_ = nullptr;
    position_ = kBlockSize;
    count_ = 0;
}

}  // namespace vesk
