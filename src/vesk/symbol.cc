#include "vesk/symbol.h"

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

Symbol::Symbol(uint32_t id, vesk::ProgramID program_id, std::string_view name)
    : Symbol(id, program_id, name, utils::KeyHasher<std::string_view>{}(name)) {}

Symbol::Symbol(uint32_t id, vesk::ProgramID program_id, std::string_view name, uint64_t name_hash)
    : id_(id),
      program_id_(program_id),
      name_data_(name.data()),
      name_length_(name.size()),
      word_(kNoWord),
      kind_(0) {
    Classify(name_hash);
}

Symbol::Symbol(uint32_t id, vesk::ProgramID program_id, std::string_view name, const Symbol& like)
    : id_(id),
      program_id_(program_id),
      name_data_(name.data()),
      name_length_(name.size()),
      word_(like.word_),
      kind_(like.kind_) {}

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

/// What each builtin word of the language is; the alternative held tells its kind. Every new
/// name of every program is looked up, by the hash its symbol table computed for it: an open
/// table of a power-of-two size, probed linearly, at most a quarter full, so that a name that is
/// no builtin word (most names) usually meets an empty slot or another hash at once.
class BuiltinWords {
  public:
    /// Adds `word` with `value`, unless the word is in the table already: a word keeps its first
    /// meaning.
    void Add(std::string_view word, Symbol::BuiltinEnumerant value) {
        const uint64_t hash = utils::KeyHasher<std::string_view>{}(word);
        size_t i = static_cast<size_t>(hash) & kMask;
        while (slots_[i].used) {
            if (slots_[i].hash == hash && slots_[i].word == word) {
                return;
            }
            i = (i + 1) & kMask;
        }
        slots_[i] = Slot{true, hash, word, value};
        count_++;
    }

    /// @returns the slot of the word whose hash is `hash`, or kSlots when it is no builtin word
    size_t Find(std::string_view word, uint64_t hash) const {
        for (size_t i = static_cast<size_t>(hash) & kMask; slots_[i].used; i = (i + 1) & kMask) {
            if (slots_[i].hash == hash && slots_[i].word == word) {
                return i;
            }
        }
        return kSlots;
    }

    /// @returns the meaning of the word in slot `slot`, a slot that Find() returned
    const Symbol::BuiltinEnumerant& ValueAt(size_t slot) const { return slots_[slot].value; }

    /// @returns the number of words
    size_t Count() const { return count_; }

    /// The number of slots
    static constexpr size_t kSlots = 2048;

  private:
    static constexpr size_t kMask = kSlots - 1;
    struct Slot {
        bool used = false;
        uint64_t hash = 0;
        std::string_view word;
        Symbol::BuiltinEnumerant value;
    };
    Slot slots_[kSlots];
    size_t count_ = 0;
};

/// Adds every word of `strings` with the value its parser gives it. A word that is already in
/// `words` keeps its first meaning.
template <typename PARSE, size_t N>
void AddWords(BuiltinWords& words, const char* const (&strings)[N], PARSE parse) {
    for (const char* word : strings) {
        words.Add(std::string_view(word), Symbol::BuiltinEnumerant(parse(word)));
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

void Symbol::Classify(uint64_t name_hash) {
    // Each parser knows exactly the words of its list, so one lookup in the union of the lists
    // classifies a name.
    static_assert(BuiltinWords::kSlots <= kNoWord, "a slot of the builtin words fits in word_");
    const BuiltinWords& words = AllBuiltinWords();
    const size_t slot = words.Find(NameView(), name_hash);
    if (slot != BuiltinWords::kSlots) {
        word_ = slot;
        kind_ = words.ValueAt(slot).index();
    }
}

const Symbol::BuiltinEnumerant& Symbol::Enumerant() const {
    static const BuiltinEnumerant kNotAWord;
    return word_ == kNoWord ? kNotAWord : AllBuiltinWords().ValueAt(word_);
}

Symbol::BuiltinKind Symbol::KindOf(std::string_view name) {
    return Symbol(0, vesk::ProgramID{}, name).Kind();
}

std::string Symbol::IdString() const {
    return "$" + std::to_string(id_);
}

}  // namespace vesk
