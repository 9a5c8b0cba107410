#ifndef SRC_VESK_TYPE_REFERENCE_H_
#define SRC_VESK_TYPE_REFERENCE_H_

#include <string>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/type/field_hash.h"
#include "vesk/type/type.h"

namespace vesk::type {

/// Reference is the type of a memory view, such as a variable or a member access, before it is
/// loaded: ref<address space, T, access>.
class Reference final : public utils::Castable<Reference, Type> {
  public:
    /// Constructor
    /// @param subtype the store type, never a reference
    /// @param address_space the address space of the reference
    /// @param access the access of the reference, never undefined
    Reference(const Type* subtype, builtin::AddressSpace address_space, builtin::Access access);
    ~Reference() override;

    /// @returns the unique hash of the reference the constructor arguments make, without making it
    static uint64_t UniqueHashOfArgs(const Type* subtype,
                                     builtin::AddressSpace address_space,
                                     builtin::Access access) {
        return FieldHash(utils::TypeInfo::Of<Reference>().full_hash, address_space, subtype,
                         access);
    }

    /// @returns true if `node` equals the reference the constructor arguments make
    static bool EqualsArgs(const UniqueNode& node,
                           const Type* subtype,
                           builtin::AddressSpace address_space,
                           builtin::Access access) {
        auto* o = node.As<Reference>();
        return o != nullptr && o->address_space_ == address_space && o->subtype_ == subtype &&
               o->access_ == access;
    }

    /// @param other the other node
    /// @returns true if `other` is a Reference with the same address space, store type and access
    bool Equals(const UniqueNode& other) const override;

    /// @returns the name of the reference, for example "ref<function, f32, read_write>"
    std::string FriendlyName() const override;

    /// @param ctx the clone context
    /// @returns the reference made in the destination type manager
    const Reference* Clone(TypeCloneContext& ctx) const override;

    /// @returns the store type
    const Type* StoreType() const { return subtype_; }

    /// @returns the address space
    builtin::AddressSpace AddressSpace() const { return address_space_; }

    /// @returns the access
    builtin::Access Access() const { return access_; }

  private:
    const Type* const subtype_;
    const builtin::AddressSpace address_space_;
    const builtin::Access access_;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_REFERENCE_H_
