#ifndef SRC_VESK_SYMBOL_H_
#define SRC_VESK_SYMBOL_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include "vesk/program_id.h"

namespace vesk::builtin {
enum class Function : int32_t;
enum class Builtin : int32_t;
enum class BuiltinValue : int32_t;
enum class AddressSpace : int32_t;
enum class TexelFormat : int32_t;
enum class Access : int32_t;
enum class InterpolationType : int32_t;
enum class InterpolationSampling : int32_t;
}  // namespace vesk::builtin

namespace vesk {

/// The interned form of a name, handed out by a SymbolTable: one symbol per distinct name per
/// table. Symbols compare by their id alone; they also carry a view of their name (owned by the
/// table) and the classification of the name as a builtin word of the language.
/// A symbol is two words long: its id and program id, then the address of the name's first
/// character packed with the name's length and the number of its builtin word. A name too long
/// for the length field is read up to the zero character that the table stores after it.
class Symbol {
  public:
    /// The classification of a symbol's name as a builtin word.
    enum class BuiltinKind : uint32_t {
        kNone = 0,
        kFunction = 1,
        kType = 2,
        kBuiltinValue = 3,
        kAddressSpace = 4,
        kTexelFormat = 5,
        kAccess = 6,
        kInterpolationType = 7,
        kInterpolationSampling = 8,
    };

    /// The builtin word that the name is; the index of the held alternative always equals the
    /// BuiltinKind.
    using BuiltinEnumerant = std::variant<std::monostate,
                                          builtin::Function,
                                          builtin::Builtin,
                                          builtin::BuiltinValue,
                                          builtin::AddressSpace,
                                          builtin::TexelFormat,
                                          builtin::Access,
                                          builtin::InterpolationType,
                                          builtin::InterpolationSampling>;

    /// The id of the invalid symbol.
    static constexpr uint32_t kInvalidId = 0xFFFFFFFFu;

    /// The invalid symbol.
    Symbol() = default;

    /// A symbol with the given id, program and name; classifies the name. Only SymbolTable calls
    /// it. A name of kLongName characters or more must be followed by a zero character and hold
    /// none itself, as the names a table stores are.
    Symbol(uint32_t id, vesk::ProgramID program_id, std::string_view name);

    /// Constructor for a name whose hash the caller has: `name_hash` is
    /// utils::KeyHasher<std::string_view> of `name`, as the symbol table computes it.
    Symbol(uint32_t id, vesk::ProgramID program_id, std::string_view name, uint64_t name_hash);

    /// @returns the classification a symbol named `name` gets: kNone unless `name` is a builtin
    /// word of the language
    static BuiltinKind KindOf(std::string_view name);

    /// A symbol with the given id, program and name, classified as `like`, whose name must
    /// equal `name`. Lets SymbolTable copy a classification instead of repeating it.
    Symbol(uint32_t id, vesk::ProgramID program_id, std::string_view name, const Symbol& like);

    Symbol(const Symbol&) = default;
    Symbol(Symbol&&) = default;
    ~Symbol() = default;
    Symbol& operator=(const Symbol&) = default;
    Symbol& operator=(Symbol&&) = default;

    /// Comparison by id. Comparing symbols of two different valid programs is an internal error.
    bool operator==(const Symbol& other) const {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Symbol, program_id_, other.program_id_);
        return id_ == other.id_;
    }
    bool operator!=(const Symbol& other) const {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Symbol, program_id_, other.program_id_);
        return id_ != other.id_;
    }
    bool operator<(const Symbol& other) const {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Symbol, program_id_, other.program_id_);
        return id_ < other.id_;
    }

    /// @returns the symbol's number in its table
    uint32_t Value() const { return id_; }

    /// @returns the id of the program whose table made the symbol
    vesk::ProgramID ProgramID() const { return program_id_; }

    /// @returns true unless this is the invalid symbol
    bool IsValid() const { return id_ != kInvalidId; }

    /// @returns true unless this is the invalid symbol
    explicit operator bool() const { return IsValid(); }

    /// @returns "$" followed by the id in decimal
    std::string IdString() const;

    /// @returns a view of the name, valid as long as the table that holds it
    std::string_view NameView() const {
        const char* data =
            reinterpret_cast<const char*>(static_cast<uintptr_t>(bits_ & kAddressMask));
        const size_t length = static_cast<size_t>(bits_ >> kLengthShift);
        if (length == kLongName) {
            return std::string_view(data, std::strlen(data));
        }
        return std::string_view(data, length);
    }

    /// @returns a copy of the name (empty for the invalid symbol)
    std::string Name() const { return std::string(NameView()); }

    /// @returns the builtin classification of the name
    BuiltinKind Kind() const { return static_cast<BuiltinKind>(Enumerant().index()); }

    /// @returns the builtin word that the name is
    const BuiltinEnumerant& Enumerant() const { return word_values_[Word()]; }

    /// @returns a pointer to the builtin word as a T, or null when the name is not one of T
    template <typename T>
    const T* EnumerantAs() const {
        return std::get_if<T>(&Enumerant());
    }

    /// The length field of a name of this many characters or more holds kLongName, and the
    /// name's view is found by its zero terminator.
    static constexpr size_t kLongName = 127;

    /// The most builtin words a symbol can number; word 0 is no word.
    static constexpr size_t kMaxWords = 511;

    /// @returns the hash of the symbol as a hash-map key: its id
    uint64_t HashCode() const { return id_; }

  private:
    friend class SymbolWords;

    /// @returns the number of the builtin word `name`, whose hash is `name_hash`, or 0
    static uint64_t Classify(std::string_view name, uint64_t name_hash);

    /// @returns the packed address, length and word of a symbol named `name` whose builtin word
    /// is `word`
    static uint64_t Pack(std::string_view name, uint64_t word);

    /// @returns the number of the builtin word that the name is, 0 when it is none
    size_t Word() const { return static_cast<size_t>((bits_ >> kWordShift) & kWordMask); }

    /// The layout of `bits_`: the name's address in the low 48 bits (the user half of every
    /// address space the library runs in), then the builtin word, then the length.
    static constexpr unsigned kAddressBits = 48;
    static constexpr unsigned kWordBits = 9;
    static constexpr unsigned kWordShift = kAddressBits;
    static constexpr unsigned kLengthShift = kAddressBits + kWordBits;
    static constexpr uint64_t kAddressMask = (uint64_t{1} << kAddressBits) - 1;
    static constexpr uint64_t kWordMask = (uint64_t{1} << kWordBits) - 1;
    static_assert(kMaxWords == kWordMask, "the word field numbers every word");
    static_assert(kLongName == (uint64_t{1} << (64 - kLengthShift)) - 1,
                  "kLongName fills the length field");

    /// What each builtin word is, by its number; entry 0, no word, holds std::monostate. Filled
    /// once, before any symbol is given a word.
    static BuiltinEnumerant word_values_[kMaxWords + 1];

    uint32_t id_ = kInvalidId;
    vesk::ProgramID program_id_;
    /// The name's address, builtin word and length (see kAddressBits)
    uint64_t bits_ = 0;
};

// Syntax-tree and semantic nodes hold a great many symbols: two words each.
static_assert(sizeof(Symbol) == 16 || sizeof(void*) < 8, "a symbol takes two words");

/// @returns the program id of the symbol
inline ProgramID ProgramIDFor(const Symbol& symbol) {
    return symbol.ProgramID();
}

}  // namespace vesk

#endif  // SRC_VESK_SYMBOL_H_
