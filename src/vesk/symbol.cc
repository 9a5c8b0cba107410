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
#include "vesk/utils/hashmap.h"

namespace vesk {

Symbol::Symbol(uint32_t id, vesk::ProgramID program_id, std::string_view name)
    : id_(id), program_id_(program_id), name_view_(name) {
    Classify();
}

Symbol::Symbol(uint32_t id, vesk::ProgramID program_id, std::string_view name, const Symbol& like)
    : id_(id),
      program_id_(program_id),
      name_view_(name),
      builtin_enumerant_(like.builtin_enumerant_) {}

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

/// What each builtin word of the language is; the alternative held tells its kind.
using BuiltinWords = utils::Hashmap<std::string_view, Symbol::BuiltinEnumerant, 0>;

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
        return map;
    }();
    return *words;
}

}  // namespace

void Symbol::Classify() {
    // Each parser knows exactly the words of its list, so one lookup in the union of the lists
    // classifies a name.
    if (const BuiltinEnumerant* word = AllBuiltinWords().Find(name_view_)) {
        builtin_enumerant_ = *word;
    }
}

Symbol::BuiltinKind Symbol::KindOf(std::string_view name) {
    return Symbol(0, vesk::ProgramID{}, name).Kind();
}

std::string Symbol::IdString() const {
    return "$" + std::to_string(id_);
}

}  // namespace vesk
