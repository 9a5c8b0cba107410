#ifndef SRC_VESK_TYPE_STRUCT_H_
#define SRC_VESK_TYPE_STRUCT_H_

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/symbol.h"
#include "vesk/type/node.h"
#include "vesk/type/type.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::type {
class StructMember;
}  // namespace vesk::type

namespace vesk::type {

/// UsageSet is a set of the values of a small enumeration (values 0 to 63), held as one bit per
/// value: a structure records its uses without allocating. It answers the questions a
/// std::unordered_set would (`count`, `size`, `empty`).
template <typename ENUM>
class UsageSet {
  public:
    /// Adds `value`; a value outside 0 to 63 is no value of the enumerations kept here.
    void insert(ENUM value) {
        const auto bit = static_cast<uint64_t>(value);
        if (bit < 64) {
            bits_ |= uint64_t{1} << bit;
        }
    }
    /// @returns 1 when `value` is in the set, else 0
    size_t count(ENUM value) const {
        const auto bit = static_cast<uint64_t>(value);
        return bit < 64 ? static_cast<size_t>((bits_ >> bit) & 1u) : 0u;
    }
    /// @returns the number of values in the set
    size_t size() const { return std::bitset<64>(bits_).count(); }
    /// @returns true when the set holds no value
    bool empty() const { return bits_ == 0; }

  private:
    uint64_t bits_ = 0;
};

/// PipelineStageUsage is a use of a structure as the input or output of an entry point.
enum class PipelineStageUsage : uint32_t {
    kVertexInput = 0,
    kVertexOutput = 1,
    kFragmentInput = 2,
    kFragmentOutput = 3,
    kComputeInput = 4,
    kComputeOutput = 5,
};

/// Interpolation is the interpolation type and sampling of a structure member.
struct Interpolation {
    /// The interpolation type
    builtin::InterpolationType type = builtin::InterpolationType::kUndefined;
    /// The interpolation sampling
    builtin::InterpolationSampling sampling = builtin::InterpolationSampling::kUndefined;
};

/// StructMemberAttributes holds the shader-interface attributes of a structure member.
struct StructMemberAttributes {
    /// The value of a location attribute
    std::optional<uint32_t> location;
    /// The value of a builtin attribute
    std::optional<builtin::BuiltinValue> builtin;
    /// The value of an interpolate attribute
    std::optional<type::Interpolation> interpolation;
    /// True if the member is invariant
    bool invariant = false;
};

/// Struct is a structure type: a name, the members with their byte layout, and the size and
/// alignment of the structure. The resolver adds where the structure is used and which concrete
/// structures it converts to.
class Struct : public utils::Castable<Struct, Type> {
  public:
    /// Constructor
    /// @param name the name of the structure
    /// @param members the members in declaration order
    /// @param align the byte alignment of the structure
    /// @param size the byte size of the structure
    /// @param size_no_padding the byte size without the trailing padding
    Struct(Symbol name,
           utils::VectorRef<const StructMember*> members,
           uint32_t align,
           uint32_t size,
           uint32_t size_no_padding);
    ~Struct() override;

    /// @param other the other node
    /// @returns true if `other` is a structure (of any structure class) with the same name
    bool Equals(const UniqueNode& other) const override;

    /// @returns the name of the structure
    std::string FriendlyName() const override;

    /// @returns the byte size of the structure
    uint32_t Size() const override;

    /// @returns the byte alignment of the structure
    uint32_t Align() const override;

    /// Clones the structure into another program: the name and members are registered and cloned
    /// again. The result is a plain Struct, without usages or concrete types; when the destination
    /// holds a structure of the name already, that structure is returned.
    /// @param ctx the clone context
    /// @returns the structure in the destination type manager
    const Struct* Clone(TypeCloneContext& ctx) const override;

    /// @returns the name of the structure
    Symbol Name() const { return name_; }

    /// @returns the unique hash of a structure named `name`
    static uint64_t UniqueHashOf(Symbol name);

    /// @returns true when `node` is a structure named `name`: a structure of that name equals it
    static bool IsNamed(const UniqueNode& node, Symbol name);

    /// @returns the members in declaration order
    const utils::Vector<const StructMember*, 4>& Members() const { return members_; }

    /// @param name the member name to look for
    /// @returns the first member with the name, or null when there is none
    const StructMember* FindMember(Symbol name) const;

    /// @returns the byte size without the trailing padding
    uint32_t SizeNoPadding() const { return size_no_padding_; }

    /// Records a use of the structure in an address space.
    /// @param usage the address space
    void AddUsage(builtin::AddressSpace usage) const { address_space_usage_.insert(usage); }

    /// @returns the address spaces in which the structure is used
    const UsageSet<builtin::AddressSpace>& AddressSpaceUsage() const {
        return address_space_usage_;
    }

    /// @param usage the address space
    /// @returns true if the structure is used in the address space
    bool UsedAs(builtin::AddressSpace usage) const { return address_space_usage_.count(usage) > 0; }

    /// Records a use of the structure as an entry-point input or output.
    /// @param usage the pipeline stage usage
    void AddUsage(PipelineStageUsage usage) const { pipeline_stage_uses_.insert(usage); }

    /// @returns the entry-point uses of the structure
    const UsageSet<PipelineStageUsage>& PipelineStageUses() const { return pipeline_stage_uses_; }

    /// Replaces the list of structures this structure converts to, in order of preference.
    /// @param types the concrete structures
    void SetConcreteTypes(utils::VectorRef<const Struct*> types) const {
        concrete_types_ = std::move(types);
    }

    /// @returns the structures this structure converts to, in order of preference
    const utils::Vector<const Struct*, 2>& ConcreteTypes() const { return concrete_types_; }

    /// @returns the layout listing of the structure: one line per member with its offset,
    /// alignment and size, and a line for each implicit padding. Empty for a structure without
    /// members.
    std::string Layout() const;

  private:
    const Symbol name_;
    const utils::Vector<const StructMember*, 4> members_;
    const uint32_t align_;
    const uint32_t size_;
    const uint32_t size_no_padding_;
    mutable UsageSet<builtin::AddressSpace> address_space_usage_;
    mutable UsageSet<PipelineStageUsage> pipeline_stage_uses_;
    mutable utils::Vector<const Struct*, 2> concrete_types_;
};

/// StructMember is a member of a structure. It is not unique: every structure has its own.
class StructMember : public utils::Castable<StructMember, Node> {
  public:
    /// Constructor
    /// @param name the member name
    /// @param type the member type
    /// @param index the position of the member in its structure, from 0
    /// @param offset the byte offset from the start of the structure
    /// @param align the byte alignment of the member
    /// @param size the byte size of the member
    /// @param attributes the shader-interface attributes of the member
    StructMember(Symbol name,
                 const type::Type* type,
                 uint32_t index,
                 uint32_t offset,
                 uint32_t align,
                 uint32_t size,
                 const StructMemberAttributes& attributes);
    ~StructMember() override;

    /// @returns the member name
    Symbol Name() const { return name_; }

    /// @returns the member type
    const type::Type* Type() const { return type_; }

    /// @returns the position of the member in its structure, from 0
    uint32_t Index() const { return index_; }

    /// @returns the byte offset from the start of the structure
    uint32_t Offset() const { return offset_; }

    /// @returns the byte alignment of the member
    uint32_t Align() const { return align_; }

    /// @returns the byte size of the member
    uint32_t Size() const { return size_; }

    /// @returns the shader-interface attributes of the member
    const StructMemberAttributes& Attributes() const { return attributes_; }

    /// @returns the structure that holds the member, null until it is set
    const type::Struct* Owner() const { return owner_; }

    /// Sets the structure that holds the member. Called by the creator of the structure once the
    /// type manager has returned it.
    /// @param owner the structure
    void SetOwner(const type::Struct* owner) { owner_ = owner; }

    /// Clones the member: its name is registered in the destination symbol table, its type cloned,
    /// and a new member made in the destination type manager. The owner is not set.
    /// @param ctx the clone context
    /// @returns the new member
    StructMember* Clone(TypeCloneContext& ctx) const;

  private:
    const Symbol name_;
    const type::Type* const type_;
    const uint32_t index_;
    const uint32_t offset_;
    const uint32_t align_;
    const uint32_t size_;
    const StructMemberAttributes attributes_;
    const type::Struct* owner_ = nullptr;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_STRUCT_H_
