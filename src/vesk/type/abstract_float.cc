/*
 * Implements a type node without state of its own: the hash comes from the type's identity alone
 * and equality is an exact type match, so cloning just fetches the destination manager's node.
 */
#include "vesk/type/abstract_float.h"

#include "vesk/type/manager.h"
#include "vesk/utils/hash.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::AbstractFloat);

namespace vesk::type {

AbstractFloat::AbstractFloat()
    : Base(utils::HashOf(utils::TypeInfo::Of<AbstractFloat>().full_hash)) {}

AbstractFloat::~AbstractFloat() = default;

bool AbstractFloat::Equals(const UniqueNode& other) const {
    return IsExactly<AbstractFloat>(&other);
}

std::string AbstractFloat::FriendlyName() const {
    return "abstract-float";
}

const AbstractFloat* AbstractFloat::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<AbstractFloat>();
}

}  // namespace vesk::type
