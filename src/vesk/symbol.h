#ifndef SRC_VESK_SYMBOL_H_
#define SRC_VESK_SYMBOL_H_

#include <cstdint>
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
    Symbol() : name_length_(0), word_(kNoWord), kind_(0) {}

    /// A symbol with the given id, program and name; classifies the name. Only SymbolTable calls
    /// it.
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
        return std::string_view(name_data_, static_cast<size_t>(name_length_));
    }

    /// @returns a copy of the name (empty for the invalid symbol)
    std::string Name() const { return std::string(NameView()); }

    /// @returns the builtin classification of the name
    BuiltinKind Kind() const { return static_cast<BuiltinKind>(kind_); }

    /// @returns the builtin word that the name is
    const BuiltinEnumerant& Enumerant() const;

    /// @returns a pointer to the builtin word as a T, or null when the name is not one of T
    template <typename T>
    const T* EnumerantAs() const {
        return kind_ == 0 ? nullptr : std::get_if<T>(&Enumerant());
    }

    /// @returns the hash of the symbol as a hash-map key: its id
    uint64_t HashCode() const { return id_; }

  private:
    /// Sets the builtin enumerant of the name, whose hash is `name_hash`.
    void Classify(uint64_t name_hash);

    /// The `word_` of a name that is no builtin word
    static constexpr uint32_t kNoWord = 0xFFF;

    uint32_t id_ = kInvalidId;
    vesk::ProgramID program_id_;
    /// The name, held by the table: its first character and its length. The length shares a
    /// word with the classification, which keeps a symbol three words long.
    const char* name_data_ = nullptr;
    uint64_t name_length_ : 48;
    /// The slot of the name in the table of builtin words, or kNoWord
    uint64_t word_ : 12;
    /// The BuiltinKind of the name: the index of the alternative that the word's slot holds
    uint64_t kind_ : 4;
};

/// @returns the program id of the symbol
inline ProgramID ProgramIDFor(const Symbol& symbol) {
    return symbol.ProgramID();
}

}  // namespace vesk

#endif  // SRC_VESK_SYMBOL_H_
