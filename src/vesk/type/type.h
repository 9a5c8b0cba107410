#ifndef SRC_VESK_TYPE_TYPE_H_
#define SRC_VESK_TYPE_TYPE_H_

#include <cstdint>
#include <initializer_list>
#include <string>

#include "vesk/type/clone_context.h"
#include "vesk/type/unique_node.h"
#include "vesk/utils/cold_assert.h"
#include "vesk/utils/vector.h"

namespace vesk::type {

class Reference;

/// Flag is a property of a type.
enum class Flag : uint8_t {
    /// Values of the type can be constructed.
    kConstructible = 0,
    /// The byte size of the type is fixed when the shader is created.
    kCreationFixedFootprint = 1,
    /// The byte size of the type is fixed at the latest when the pipeline is created.
    kFixedFootprint = 2,
};

/// Flags is a set of Flag values, held in a 64-bit word.
class Flags {
  public:
    /// Constructs an empty set
    constexpr Flags() = default;

    /// Constructs a set holding the given flags
    /// @param flags the flags
    constexpr Flags(std::initializer_list<Flag> flags) {
        for (auto f : flags) {
            bits_ |= Bit(f);
        }
    }

    /// @returns the set of all three flags
    static constexpr Flags All() {
        return Flags{Flag::kConstructible, Flag::kCreationFixedFootprint, Flag::kFixedFootprint};
    }

    /// @param flag the flag to test
    /// @returns true if the set holds `flag`
    constexpr bool Contains(Flag flag) const { return (bits_ & Bit(flag)) != 0; }

    /// Adds `flag` to the set
    /// @param flag the flag to add
    /// @returns this set
    constexpr Flags& Add(Flag flag) {
        bits_ |= Bit(flag);
        return *this;
    }

    /// @returns true if the set is empty
    constexpr bool Empty() const { return bits_ == 0; }

    /// @returns the bits of the set
    constexpr uint64_t Value() const { return bits_; }

    /// @param other the other set
    /// @returns the intersection of the two sets
    constexpr Flags operator&(Flags other) const { return FromBits(bits_ & other.bits_); }

    /// @param other the other set
    /// @returns the union of the two sets
    constexpr Flags operator|(Flags other) const { return FromBits(bits_ | other.bits_); }

    /// @param other the other set
    /// @returns true if the two sets hold the same flags
    constexpr bool operator==(Flags other) const { return bits_ == other.bits_; }

    /// @param other the other set
    /// @returns true if the two sets differ
    constexpr bool operator!=(Flags other) const { return bits_ != other.bits_; }

  private:
    static constexpr uint64_t Bit(Flag flag) { return uint64_t{1} << static_cast<uint8_t>(flag); }
    static constexpr Flags FromBits(uint64_t bits) {
        Flags out;
        out.bits_ = bits;
        return out;
    }

    uint64_t bits_ = 0;
};

/// @param info a class type record
/// @returns true if the class is a scalar type class: f16, f32, u32, i32, bool or one of the
/// abstract numeric classes (or derives from one)
bool IsScalarRecord(const utils::TypeInfo& info);

/// @param info a class type record
/// @returns true if the class is a numeric scalar type class (a scalar class other than bool)
bool IsNumericScalarRecord(const utils::TypeInfo& info);

/// Type is the base class of every type of the type model.
/// Types are unique per type manager, so they are compared by pointer.
class Type : public utils::Castable<Type, UniqueNode> {
  public:
    ~Type() override;

    /// @returns the name of the type as WGSL spells it
    virtual std::string FriendlyName() const = 0;

    /// @returns the size in bytes of the type (0 by default)
    virtual uint32_t Size() const;

    /// @returns the alignment in bytes of the type (0 by default)
    virtual uint32_t Align() const;

    /// @param ctx the clone context
    /// @returns the same type made in the destination type manager of `ctx`
    virtual const Type* Clone(TypeCloneContext& ctx) const = 0;

    /// @returns the flags of the type
    type::Flags Flags() const { return flags_; }

    /// @returns true if values of the type can be constructed
    bool IsConstructible() const { return flags_.Contains(Flag::kConstructible); }

    /// @returns true if the size of the type is fixed when the shader is created
    bool HasCreationFixedFootprint() const {
        return flags_.Contains(Flag::kCreationFixedFootprint);
    }

    /// @returns true if the size of the type is fixed at the latest at pipeline creation
    bool HasFixedFootprint() const { return flags_.Contains(Flag::kFixedFootprint); }

    /// @returns the first type reached by stripping every pointer level
    const Type* UnwrapPtr() const;

    /// @returns the store type of a reference, or this type for any other type
    const Type* UnwrapRef() const {
        // Nearly every caller holds a type that is not a reference: that test stays inline.
        return &TypeInfo() == &utils::TypeInfo::Of<Reference>() ? ReferenceStoreType() : this;
    }

    /// @returns true if this is a scalar (f16, f32, u32, i32, an abstract numeric or bool)
    bool IsScalar() const;
    /// @returns true if this is a numeric scalar (a scalar other than bool)
    bool IsNumericScalar() const;
    /// @returns true if this is f16, f32 or an abstract numeric (abstract-int included)
    bool IsFloatScalar() const;
    /// @returns true if this is a vector of float scalars
    bool IsFloatVector() const;
    /// @returns true if this is a matrix of float scalars
    bool IsFloatMatrix() const;
    /// @returns true if this is a float matrix with as many rows as columns
    bool IsSquareFloatMatrix() const;
    /// @returns true if this is a float scalar or vector
    bool IsFloatScalarOrVector() const;
    /// @returns true if this is a float scalar, vector or matrix
    bool IsFloatScalarOrVectorOrMatrix() const;
    /// @returns true if this is i32 or u32
    bool IsIntegerScalar() const;
    /// @returns true if this is i32 or abstract-int
    bool IsSignedIntegerScalar() const;
    /// @returns true if this is u32
    bool IsUnsignedIntegerScalar() const;
    /// @returns true if this is a vector of i32 or abstract-int
    bool IsSignedIntegerVector() const;
    /// @returns true if this is a vector of u32
    bool IsUnsignedIntegerVector() const;
    /// @returns true if this is a signed integer scalar or vector
    bool IsSignedIntegerScalarOrVector() const;
    /// @returns true if this is u32 or a vector of u32
    bool IsUnsignedIntegerScalarOrVector() const;
    /// @returns true if this is an integer scalar or vector, signed or unsigned
    bool IsIntegerScalarOrVector() const;
    /// @returns true if this is a vector of abstract-int
    bool IsAbstractIntVector() const;
    /// @returns true if this is a vector of abstract-float
    bool IsAbstractFloatVector() const;
    /// @returns true if this is abstract-int or a vector of it
    bool IsAbstractIntScalarOrVector() const;
    /// @returns true if this is abstract-float or a vector of it
    bool IsAbstractFloatScalarOrVector() const;
    /// @returns true if this is a vector of bool
    bool IsBoolVector() const;
    /// @returns true if this is bool or a vector of bool
    bool IsBoolScalarOrVector() const;
    /// @returns true if this is a vector of numeric scalars
    bool IsNumericVector() const;
    /// @returns true if this is a vector of scalars
    bool IsScalarVector() const;
    /// @returns true if this is a numeric scalar or vector
    bool IsNumericScalarOrVector() const;
    /// @returns true if this is a sampler or a texture
    bool IsHandle() const;
    /// @returns true if this type is or contains an abstract numeric type
    bool HoldsAbstract() const;

    /// @param from the source type
    /// @param to the destination type
    /// @returns the cost of the implicit conversion of `from` to `to`, or -1 if there is none
    static int32_t ConversionRank(const Type* from, const Type* to);

    /// @param ty the type
    /// @param count if not null, receives the number of elements (see the implementation)
    /// @returns the element of a composite type, or the type itself for any other type
    static const Type* ElementOf(const Type* ty, uint32_t* count = nullptr);

    /// @param ty the type
    /// @param count if not null, multiplied by the number of innermost elements
    /// @returns the innermost element through nested composites
    static const Type* DeepestElementOf(const Type* ty, uint32_t* count = nullptr);

    /// @param types the types
    /// @returns the type to which every type of `types` converts, or null when there is none
    static const Type* Common(utils::VectorRef<const Type*> types);

  protected:
    /// Constructor; inline, as it runs for every type made
    /// @param hash the unique hash of the type
    /// @param flags the flags of the type
    Type(uint64_t hash, type::Flags flags) : Base(hash), flags_(flags) {
        if (flags.Contains(Flag::kConstructible)) {
            VESK_ASSERT_COLD(Type, HasCreationFixedFootprint());
        }
    }

  private:
    /// @returns the store type of this type, a reference
    const Type* ReferenceStoreType() const;

    const type::Flags flags_;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_TYPE_H_
