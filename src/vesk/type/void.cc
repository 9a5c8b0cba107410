/*
 * Implements void, which has no flags, so it is neither constructible nor of fixed footprint, and
 * which leaves size and alignment to its base.
 */
#include "vesk/type/void.h"

#include "vesk/type/manager.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::Void);

namespace vesk::type {

Void::Void() : Base(utils::TypeInfo::Of<Void>().full_hash, type::Flags{}) {}

Void::~Void() = default;

bool Void::Equals(const UniqueNode& other) const {
    return IsExactly<Void>(&other);
}

std::string Void::FriendlyName() const {
    return "void";
}

const Void* Void::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<Void>();
}

}  // namespace vesk::type
