#include "vesk/symbol.h"

#include <cstring>
#include <type_traits>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/function.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/ice.h"

namespace vesk {

Symbol::BuiltinEnumerant Symbol::word_values_[Symbol::kMaxWords + 1];

/// Fills the table of what each numbered builtin word is.
class SymbolWords {
  public:
    /// Makes `value` the meaning of builtin word number `word`.
    static void Set(size_t word, const Symbol::BuiltinEnumerant& value) {
        Symbol::word_values_[word] = value;
    }
};

namespace {

/// @returns the length field of `name`, whose address does not fit the address field (an internal
/// error) or whose length does not fit the length field, `long_name`: such a name is read back
/// by its zero terminator, which must end the name and only the name.
[[gnu::cold, gnu::noinline]] uint64_t UnusualNameLength(std::string_view name,
                                                        bool address_fits,
                                                        uint64_t long_name) {
    VESK_ASSERT(Symbol, address_fits);
    if (name.size() < long_name) {
        return name.size();
    }
    VESK_ASSERT(Symbol, std::strlen(name.data()) == name.size());
    return long_name;
}

}  // namespace

inline uint64_t Symbol::Pack(std::string_view name, uint64_t word) {
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name.data()));
    const bool address_fits = (address & ~kAddressMask) == 0;
    uint64_t length = name.size();
    if (__builtin_expect(!address_fits || length >= kLongName, 0)) {
        length = UnusualNameLength(name, address_fits, kLongName);
    }
    return (address & kAddressMask) | (word << kWordShift) | (length << kLengthShift);
}

namespace {

/// True when the kind `K` is the index of the alternative `T` of a builtin enumerant.
template <Symbol::BuiltinKind K, typename T>
constexpr bool kKindIndexes =
    std::is_same_v<std::variant_alternative_t<static_cast<size_t>(K), Symbol::BuiltinEnumerant>, T>;
// Kind() reads the kind off the held alternative.
static_assert(
    kKindIndexes<Symbol::BuiltinKind::kNone, std::monostate> &&
    kKindIndexes<Symbol::BuiltinKind::kFunction, builtin::Function> &&
    kKindIndexes<Symbol::BuiltinKind::kType, builtin::Builtin> &&
    kKindIndexes<Symbol::BuiltinKind::kBuiltinValue, builtin::BuiltinValue> &&
    kKindIndexes<Symbol::BuiltinKind::kAddressSpace, builtin::AddressSpace> &&
    kKindIndexes<Symbol::BuiltinKind::kTexelFormat, builtin::TexelFormat> &&
    kKindIndexes<Symbol::BuiltinKind::kAccess, builtin::Access> &&
    kKindIndexes<Symbol::BuiltinKind::kInterpolationType, builtin::InterpolationType> &&
    kKindIndexes<Symbol::BuiltinKind::kInterpolationSampling, builtin::InterpolationSampling>);

/// What each builtin word of the language is, and its number; the alternative held tells its kind.
/// The words are numbered from 1 in the order they are added. Every new
/// name of every program is looked up, by the hash its symbol table computed for it: an open
/// table of a power-of-two size, probed linearly, at most a quarter full, so that a name that is
/// no builtin word (most names) usually meets an empty slot or another hash at once.
class BuiltinWords {
  public:
    /// Adds `word` with `value`, unless the word is in the table already: a word keeps its first
    /// meaning. @returns false when the word would be numbered beyond Symbol::kMaxWords
    bool Add(std::string_view word, const Symbol::BuiltinEnumerant& value) {
        const uint64_t hash = utils::KeyHasher<std::string_view>{}(word);
        size_t i = static_cast<size_t>(hash) & kMask;
        while (slots_[i].used) {
            if (slots_[i].hash == hash && slots_[i].word == word) {
                return true;
            }
            i = (i + 1) & kMask;
        }
        if (count_ >= Symbol::kMaxWords) {
            return false;
        }
        count_++;
        slots_[i] = Slot{true, static_cast<uint16_t>(count_), hash, word};
        SymbolWords::Set(count_, value);
        return true;
    }

    /// @returns the number of the word whose hash is `hash`, or 0 when it is no builtin word
    size_t Find(std::string_view word, uint64_t hash) const {
        for (size_t i = static_cast<size_t>(hash) & kMask; slots_[i].used; i = (i + 1) & kMask) {
            if (slots_[i].hash == hash && slots_[i].word == word) {
                return slots_[i].number;
            }
        }
        return 0;
    }

    /// @returns the number of words
    size_t Count() const { return count_; }

    /// The number of slots
    static constexpr size_t kSlots = 2048;

  private:
    static constexpr size_t kMask = kSlots - 1;
    struct Slot {
        bool used = false;
        uint16_t number = 0;
        uint64_t hash = 0;
        std::string_view word;
    };
    Slot slots_[kSlots];
    size_t count_ = 0;
};

/// Adds every word of `strings` with the value its parser gives it. A word that is already in
/// `words` keeps its first meaning.
template <typename PARSE, size_t N>
void AddWords(BuiltinWords& words, const char* const (&strings)[N], PARSE parse) {
    for (const char* word : strings) {
        const bool added = words.Add(std::string_view(word), Symbol::BuiltinEnumerant(parse(word)));
        VESK_ASSERT(Symbol, added);
    }
}

/// @returns every builtin word by name, built once from the word lists and their parsers
const BuiltinWords& AllBuiltinWords() {
    static const BuiltinWords* const words = [] {
        auto* map = new BuiltinWords;
        AddWords(*map, builtin::kFunctionStrings, builtin::ParseFunction);
        AddWords(*map, builtin::kBuiltinStrings, builtin::ParseBuiltin);
        AddWords(*map, builtin::kBuiltinValueStrings, builtin::ParseBuiltinValue);
        AddWords(*map, builtin::kAddressSpaceStrings, builtin::ParseAddressSpace);
        AddWords(*map, builtin::kTexelFormatStrings, builtin::ParseTexelFormat);
        AddWords(*map, builtin::kAccessStrings, builtin::ParseAccess);
        AddWords(*map, builtin::kInterpolationTypeStrings, builtin::ParseInterpolationType);
        AddWords(*map, builtin::kInterpolationSamplingStrings, builtin::ParseInterpolationSampling);
        VESK_ASSERT(Symbol, map->Count() * 4 <= BuiltinWords::kSlots);
        return map;
    }();
    return *words;
}

}  // namespace

uint64_t Symbol::Classify(std::string_view name, uint64_t name_hash) {
    // Each parser knows exactly the words of its list, so one lookup in the union of the lists
    // classifies a name.
    return AllBuiltinWords().Find(name, name_hash);
}

Symbol::Symbol(uint32_t id, vesk::ProgramID program_id, std::string_view name)
    : Symbol(id, program_id, name, utils::KeyHasher<std::string_view>{}(name)) {}

Symbol::Symbol(uint32_t id, vesk::ProgramID program_id, std::string_view name, uint64_t name_hash)
    : id_(id), program_id_(program_id), bits_(Pack(name, Classify(name, name_hash))) {}

Symbol::Symbol(uint32_t id, vesk::ProgramID program_id, std::string_view name, const Symbol& like)
    : id_(id), program_id_(program_id), bits_(Pack(name, like.Word())) {}

Symbol::BuiltinKind Symbol::KindOf(std::string_view name) {
    const size_t word = Classify(name, utils::KeyHasher<std::string_view>{}(name));
    return static_cast<BuiltinKind>(word_values_[word].index());
}

std::string Symbol::IdString() const {
    return "$" + std::to_string(id_);
}

}  // namespace vesk
