/*
 * Implements the atomic type as a thin layer over its element: identity rests on the element's
 * address, and size and alignment are forwarded to it.
 */
#include "vesk/type/atomic.h"

#include "vesk/type/field_hash.h"
#include "vesk/type/manager.h"
#include "vesk/type/reference.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::Atomic);

namespace vesk::type {

Atomic::Atomic(const type::Type* subtype)
    : Base(FieldHash(utils::TypeInfo::Of<Atomic>().full_hash, subtype),
           type::Flags{Flag::kCreationFixedFootprint, Flag::kFixedFootprint}),
      subtype_(subtype) {
    if (subtype != nullptr) {
        VESK_ASSERT(AST, !subtype->Is<Reference>());
    }
}

Atomic::~Atomic() = default;

bool Atomic::Equals(const UniqueNode& other) const {
    if (auto* o = other.As<Atomic>()) {
        // Comparing addresses is enough because a manager holds one object per distinct element
        // type.
        return o->subtype_ == subtype_;
    }
    return false;
}

std::string Atomic::FriendlyName() const {
    return "atomic<" + subtype_->FriendlyName() + ">";
}

uint32_t Atomic::Size() const {
    return subtype_->Size();
}

uint32_t Atomic::Align() const {
    return subtype_->Align();
}

const Atomic* Atomic::Clone(TypeCloneContext& ctx) const {
    // The element is cloned first, since the new atomic must point at a type of the destination
    // manager.
    auto* subtype = subtype_->Clone(ctx);
    return ctx.dst.ty->Get<Atomic>(subtype);
}

}  // namespace vesk::type
