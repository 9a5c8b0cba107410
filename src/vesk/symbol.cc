#include "vesk/symbol.h"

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
      builtin_kind_(like.builtin_kind_),
      builtin_enumerant_(like.builtin_enumerant_) {}

namespace {

/// What a builtin word of the language is.
struct BuiltinWord {
    Symbol::BuiltinKind kind;
    Symbol::BuiltinEnumerant enumerant;
};

using BuiltinWords = utils::Hashmap<std::string_view, BuiltinWord, 0>;

/// Adds every word of `strings` with the value its parser gives it. A word that is already in
/// `words` keeps its first meaning.
template <typename PARSE, size_t N>
void AddWords(BuiltinWords& words,
              const char* const (&strings)[N],
              PARSE parse,
              Symbol::BuiltinKind kind) {
    for (const char* word : strings) {
        words.Add(std::string_view(word), BuiltinWord{kind, parse(word)});
    }
}

/// @returns every builtin word by name, built once from the word lists and their parsers
const BuiltinWords& AllBuiltinWords() {
    static const BuiltinWords* const words = [] {
        using Kind = Symbol::BuiltinKind;
        auto* map = new BuiltinWords;
        AddWords(*map, builtin::kFunctionStrings, builtin::ParseFunction, Kind::kFunction);
        AddWords(*map, builtin::kBuiltinStrings, builtin::ParseBuiltin, Kind::kType);
        AddWords(*map, builtin::kBuiltinValueStrings, builtin::ParseBuiltinValue,
                 Kind::kBuiltinValue);
        AddWords(*map, builtin::kAddressSpaceStrings, builtin::ParseAddressSpace,
                 Kind::kAddressSpace);
        AddWords(*map, builtin::kTexelFormatStrings, builtin::ParseTexelFormat, Kind::kTexelFormat);
        AddWords(*map, builtin::kAccessStrings, builtin::ParseAccess, Kind::kAccess);
        AddWords(*map, builtin::kInterpolationTypeStrings, builtin::ParseInterpolationType,
                 Kind::kInterpolationType);
        AddWords(*map, builtin::kInterpolationSamplingStrings, builtin::ParseInterpolationSampling,
                 Kind::kInterpolationSampling);
        return map;
    }();
    return *words;
}

}  // namespace

void Symbol::Classify() {
    // Each parser knows exactly the words of its list, so one lookup in the union of the lists
    // classifies a name.
    if (const BuiltinWord* word = AllBuiltinWords().Find(name_view_)) {
        builtin_kind_ = word->kind;
        builtin_enumerant_ = word->enumerant;
    }
}

Symbol::BuiltinKind Symbol::KindOf(std::string_view name) {
    return Symbol(0, vesk::ProgramID{}, name).Kind();
}

std::string Symbol::IdString() const {
    return "$" + std::to_string(id_);
}

}  // namespace vesk
