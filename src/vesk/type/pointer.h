#ifndef SRC_VESK_TYPE_POINTER_H_
#define SRC_VESK_TYPE_POINTER_H_

#include <string>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/type/field_hash.h"
#include "vesk/type/type.h"

namespace vesk::type {

/// Pointer is the type ptr<address space, T, access>.
class Pointer final : public utils::Castable<Pointer, Type> {
  public:
    /// Constructor
    /// @param subtype the store type, never a reference
    /// @param address_space the address space of the pointer
    /// @param access the access of the pointer, never undefined
    Pointer(const Type* subtype, builtin::AddressSpace address_space, builtin::Access access);
    ~Pointer() override;

    /// @returns the unique hash of the pointer the constructor arguments make, without making it
    static uint64_t UniqueHashOfArgs(const Type* subtype,
                                     builtin::AddressSpace address_space,
                                     builtin::Access access) {
        return FieldHash(utils::TypeInfo::Of<Pointer>().full_hash, address_space, subtype, access);
    }

    /// @returns true if `node` equals the pointer the constructor arguments make
    static bool EqualsArgs(const UniqueNode& node,
                           const Type* subtype,
                           builtin::AddressSpace address_space,
                           builtin::Access access) {
        auto* o = node.As<Pointer>();
        return o != nullptr && o->address_space_ == address_space && o->subtype_ == subtype &&
               o->access_ == access;
    }

    /// @param other the other node
    /// @returns true if `other` is a Pointer with the same address space, store type and access
    bool Equals(const UniqueNode& other) const override;

    /// @returns the name of the pointer, for example "ptr<function, f32, read_write>"
    std::string FriendlyName() const override;

    /// @param ctx the clone context
    /// @returns the pointer made in the destination type manager
    const Pointer* Clone(TypeCloneContext& ctx) const override;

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

#endif  // SRC_VESK_TYPE_POINTER_H_
