// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/namer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/function.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/reader/wgsl/keywords.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {
namespace {

// Names that no bound name may take besides the keywords and reserved words of WGSL and the names
// of the builtin tables (see IsReservedName): the stage and IO attribute names and other words of
// earlier WGSL versions.
const char* const kOtherReservedNames[] = {
    "bf16",        "binding",          "block",  "builtin", "compute", "elseif",
    "entry_point", "fragment",         "i16",    "i64",     "i8",      "image",
    "in",          "location",         "offset", "out",     "u16",     "u64",
    "u8",          "uniform_constant", "vertex", "void",
};

bool IsIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// A fixed set of words, looked up often: open addressing over one small table of 4-byte slots,
/// each holding a word's index and 16 bits of its hash, so that a name that is not in the set is
/// told from the slots alone and a few cache lines serve every lookup.
class WordSet {
  public:
    /// Adds `word`, unless it is in the set already. The characters must outlive the set.
    void Add(std::string_view word) {
        if (Contains(word)) {
            return;
        }
        VESK_ASSERT(Reader, words_.size() < 0xffff);  // an index fits a slot
        if ((words_.size() + 1) * 4 > slots_.size()) {
            Grow();
        }
        words_.push_back(word);
        Place(static_cast<uint16_t>(words_.size()), Hash(word));
    }

    /// @returns true when `name` is in the set
    bool Contains(std::string_view name) const {
        if (slots_.empty()) {
            return false;
        }
        const uint32_t hash = Hash(name);
        const uint16_t tag = static_cast<uint16_t>(hash >> 16);
        for (size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            const Slot& slot = slots_[i];
            if (slot.word == 0) {
                return false;
            }
            if (slot.tag == tag && words_[slot.word - 1] == name) {
                return true;
            }
        }
    }

  private:
    struct Slot {
        /// The word's index plus one; 0 for an empty slot
        uint16_t word = 0;
        /// The high 16 bits of the word's hash
        uint16_t tag = 0;
    };

    static uint32_t Hash(std::string_view s) {
        uint32_t hash = 2166136261u;  // FNV-1a
        for (char c : s) {
            hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
        }
        return hash;
    }

    size_t Mask() const { return slots_.size() - 1; }

    void Place(uint16_t word, uint32_t hash) {
        size_t i = hash & Mask();
        while (slots_[i].word != 0) {
            i = (i + 1) & Mask();
        }
        slots_[i] = {word, static_cast<uint16_t>(hash >> 16)};
    }

    void Grow() {
        slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, Slot{});
        for (size_t w = 0; w < words_.size(); w++) {
            Place(static_cast<uint16_t>(w + 1), Hash(words_[w]));
        }
    }

    std::vector<std::string_view> words_;
    /// A power of two in size, at most a quarter full
    std::vector<Slot> slots_;
};

/// The names that no bound name may take: the keywords and reserved words of WGSL, the names of
/// kOtherReservedNames and the names of the builtin tables that the reader's output may spell (a
/// builtin function, a predeclared type, a builtin value, an address space, an access mode, a
/// texel format or an interpolation type or sampling). Internal names
/// (those that start with "__") are left out: a bound name never starts with an underscore. The
/// reserved words and the table names share one set, built once for every namer; keywords are
/// told by the WGSL lexer's keyword test.
bool IsReservedName(std::string_view name) {
    static const WordSet* const kReserved = [] {
        auto* set = new WordSet;
        auto add = [set](const auto& words) {
            for (const auto& word : words) {
                if (std::string_view(word).substr(0, 2) != "__") {
                    set->Add(std::string_view(word));
                }
            }
        };
        add(kOtherReservedNames);
        add(builtin::kFunctionStrings);
        add(builtin::kBuiltinStrings);
        add(builtin::kBuiltinValueStrings);
        add(builtin::kAddressSpaceStrings);
        add(builtin::kAccessStrings);
        add(builtin::kTexelFormatStrings);
        add(builtin::kInterpolationTypeStrings);
        add(builtin::kInterpolationSamplingStrings);
        for (std::string_view word : wgsl::ReservedWords()) {
            set->Add(word);
        }
        return set;
    }();
    return kReserved->Contains(name) || wgsl::KeywordToken(name) != wgsl::Token::Type::kIdentifier;
}

}  // namespace

Namer::Namer(const FailureStream& fail_stream) : fail_stream_(fail_stream) {}

Namer::~Namer() = default;

std::string Namer::MakeValidIdentifier(std::string_view suggestion) {
    if (suggestion.empty()) {
        return "empty";
    }
    // Most suggestions are valid already and are copied whole.
    if (IsAsciiLetter(suggestion[0]) &&
        std::all_of(suggestion.begin(), suggestion.end(), IsIdentifierChar)) {
        return std::string(suggestion);
    }
    std::string result;
    result.reserve(suggestion.size() + 1);
    if (!IsAsciiLetter(suggestion[0])) {
        result += 'x';
    }
    for (char c : suggestion) {
        result += IsIdentifierChar(c) ? c : '_';
    }
    return result;
}

bool Namer::IsWgslWord(const std::string& name) const {
    return wgsl::IsKeywordOrReservedWord(name);
}

bool Namer::IsRegistered(const std::string& name) const {
    return name_to_id_.Find(std::string_view(name)) != nullptr || IsReservedName(name);
}

const std::string* Namer::NameOf(uint32_t id) const {
    if (id < dense_names_.size()) {
        return dense_names_[id];
    }
    if (id < kDenseIdLimit) {
        return nullptr;
    }
    const std::string* const* found = sparse_names_.Find(id);
    return found ? *found : nullptr;
}

void Namer::SetNameOf(uint32_t id, const std::string* name) {
    if (id >= kDenseIdLimit) {
        sparse_names_.Add(id, name);
        return;
    }
    if (id >= dense_names_.size()) {
        dense_names_.resize(
            std::min<size_t>(std::max<size_t>(size_t(id) + 1, dense_names_.size() * 2),
                             kDenseIdLimit),
            nullptr);
    }
    dense_names_[id] = name;
}

const std::string& Namer::Store(std::string name) {
    return names_.emplace_back(std::move(name));
}

bool Namer::Register(const std::string& name) {
    if (IsRegistered(name)) {
        return Fail() << "internal error: name already registered: " << name;
    }
    name_to_id_.Add(std::string_view(Store(name)), 0u);
    return true;
}

bool Namer::BindIdName(uint32_t id, const std::string& name) {
    if (const std::string* found = NameOf(id)) {
        return Fail() << "internal error: ID " << id << " already has registered name: " << *found;
    }
    if (!Register(name)) {
        return false;
    }
    // Register() stored the name last, without an id.
    const std::string& stored = names_.back();
    *name_to_id_.Find(std::string_view(stored)) = id;
    SetNameOf(id, &stored);
    return true;
}

const std::string& Namer::Bind(uint32_t id, std::string name) {
    const std::string& stored = Store(std::move(name));
    name_to_id_.Add(std::string_view(stored), id);
    SetNameOf(id, &stored);
    return stored;
}

std::string Namer::DeriveUnusedName(const std::string& base) {
    std::string name;
    DeriveUnused(base, name);
    return name;
}

bool Namer::DeriveUnused(const std::string& base, std::string& name) {
    // A base gets a counter only once it is taken: a free base is the name, and most are.
    uint32_t* counter = next_unused_derived_name_.Find(base);
    if (counter == nullptr) {
        if (!IsRegistered(base)) {
            name = base;
            return true;
        }
        counter = next_unused_derived_name_.Add(base, 1u).value;
    }
    // IsRegistered() leaves the counters alone, so `counter` stays where it is.
    while (*counter != std::numeric_limits<uint32_t>::max()) {
        name = *counter == 0 ? base : base + "_" + std::to_string(*counter);
        if (!IsRegistered(name)) {
            return true;
        }
        (*counter)++;
    }
    VESK_ASSERT(Reader, false);
    name = "<u32 overflow>";
    return false;
}

std::string Namer::MakeDerivedName(const std::string& base) {
    std::string result = DeriveUnusedName(base);
    const bool registered = Register(result);
    VESK_ASSERT(Reader, registered);
    return result;
}

bool Namer::SuggestName(uint32_t id, std::string_view suggestion) {
    if (NameOf(id) != nullptr) {
        return false;
    }
    return BindDerivedName(id, MakeValidIdentifier(suggestion)) != nullptr;
}

const std::string* Namer::BindDerivedName(uint32_t id, std::string base) {
    // Most bases are free and have no counter: such a base is stored and bound as it is, its
    // name hashed once, by the insertion that finds it untaken.
    if (next_unused_derived_name_.Find(base) == nullptr && !IsReservedName(base)) {
        const std::string& stored = Store(std::move(base));
        if (name_to_id_.Add(std::string_view(stored), id)) {
            SetNameOf(id, &stored);
            return &stored;
        }
        // Taken: the base is derived from below like any other.
        base = std::move(names_.back());
        names_.pop_back();
    }
    std::string name;
    if (!DeriveUnused(base, name)) {
        if (!BindIdName(id, name)) {
            return nullptr;
        }
        return NameOf(id);
    }
    // Neither the id nor the derived name is taken: BindIdName() would find nothing to refuse.
    return &Bind(id, std::move(name));
}

const std::string& Namer::Name(uint32_t id) {
    if (const std::string* found = NameOf(id)) {
        return *found;
    }
    // `x_` and decimal digits make a valid identifier already, and one that no WGSL word or
    // builtin name is spelt like: only a name bound before may have taken it, as an earlier id's
    // name or as a base with a counter. Otherwise it is stored and bound as it is, as
    // BindDerivedName() would, without looking it up among the reserved words.
    std::string base = "x_" + std::to_string(id);
    if (next_unused_derived_name_.Find(base) == nullptr) {
        const std::string& stored = Store(std::move(base));
        if (name_to_id_.Add(std::string_view(stored), id)) {
            SetNameOf(id, &stored);
            return stored;
        }
        base = std::move(names_.back());
        names_.pop_back();
    }
    if (const std::string* name = BindDerivedName(id, std::move(base))) {
        return *name;
    }
    // A failed binding leaves the id without a name; hand out an empty one rather than nothing.
    // The empty name is not taken by that.
    const std::string& empty = Store(std::string());
    SetNameOf(id, &empty);
    return empty;
}

bool Namer::SuggestMemberName(uint32_t struct_id,
                              uint32_t member_index,
                              std::string_view suggestion) {
    auto& names = struct_member_names_[struct_id];
    if (names.size() <= member_index) {
        names.resize(size_t(member_index) + 1);
    }
    if (!names[member_index].empty()) {
        return false;
    }
    names[member_index] = MakeValidIdentifier(suggestion);
    return true;
}

void Namer::FinishStructMemberNames(uint32_t struct_id, uint32_t num_members) {
    auto& names = struct_member_names_[struct_id];
    names.resize(num_members);
    // The names given so far, as views of the member names: each is final when it is added, and
    // the list does not grow meanwhile.
    utils::Hashset<std::string_view, 8> used;
    auto taken = [&](const std::string& name) {
        return used.Contains(std::string_view(name)) || IsWgslWord(name);
    };
    auto unique = [&](const std::string& base) {
        if (!taken(base)) {
            return base;
        }
        for (uint32_t i = 1;; i++) {
            std::string candidate = base + "_" + std::to_string(i);
            if (!taken(candidate)) {
                return candidate;
            }
        }
    };
    for (auto& name : names) {
        if (!name.empty()) {
            name = unique(name);
            used.Add(std::string_view(name));
        }
    }
    for (size_t i = 0; i < names.size(); i++) {
        if (names[i].empty()) {
            names[i] = unique("field" + std::to_string(i));
            used.Add(std::string_view(names[i]));
        }
    }
}

std::string Namer::GetMemberName(uint32_t struct_id, uint32_t member_index) const {
    auto found = struct_member_names_.find(struct_id);
    if (found == struct_member_names_.end() || member_index >= found->second.size()) {
        return "";
    }
    return found->second[member_index];
}

}  // namespace vesk::reader::spirv
