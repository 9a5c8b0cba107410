/*
 * Implements the pointer type, identified by store type, address space and access. The constructor
 * and Equals go through the static helpers UniqueHashOfArgs and EqualsArgs, so a lookup from bare
 * arguments agrees with a built pointer.
 */
#include "vesk/type/pointer.h"

#include "vesk/type/field_hash.h"
#include "vesk/type/manager.h"
#include "vesk/type/reference.h"
#include "vesk/utils/cold_assert.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::Pointer);

namespace vesk::type {

Pointer::Pointer(const Type* subtype, builtin::AddressSpace address_space, builtin::Access access)
    : Base(UniqueHashOfArgs(subtype, address_space, access), type::Flags{}),
      subtype_(subtype),
      address_space_(address_space),
      access_(access) {
    // A null subtype skips this check, as Is needs an object to query.
    if (subtype != nullptr) {
        VESK_ASSERT_COLD(Type, !subtype->Is<Reference>());
    }
    VESK_ASSERT_COLD(Type, access != builtin::Access::kUndefined);
}

Pointer::~Pointer() = default;

bool Pointer::Equals(const UniqueNode& other) const {
    return EqualsArgs(other, subtype_, address_space_, access_);
}

std::string Pointer::FriendlyName() const {
    utils::StringStream out;
    out << "ptr<";
    // An undefined address space is left out of the name, giving for example "ptr<f32,
    // read_write>".
    if (address_space_ != builtin::AddressSpace::kUndefined) {
        out << address_space_ << ", ";
    }
    out << subtype_->FriendlyName() << ", " << access_ << ">";
    return out.str();
}

const Pointer* Pointer::Clone(TypeCloneContext& ctx) const {
    auto* subtype = subtype_->Clone(ctx);
    return ctx.dst.ty->Get<Pointer>(subtype, address_space_, access_);
}

}  // namespace vesk::type
