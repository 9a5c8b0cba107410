/*
 * Implements a type node with nothing to tell instances apart: hash and equality rest on the
 * type's identity alone, so a clone is simply the destination manager's own node.
 */
#include "vesk/type/abstract_int.h"

#include "vesk/type/manager.h"
#include "vesk/utils/hash.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::AbstractInt);

namespace vesk::type {

AbstractInt::AbstractInt() : Base(utils::HashOf(utils::TypeInfo::Of<AbstractInt>().full_hash)) {}

AbstractInt::~AbstractInt() = default;

bool AbstractInt::Equals(const UniqueNode& other) const {
    return IsExactly<AbstractInt>(&other);
}

std::string AbstractInt::FriendlyName() const {
    return "abstract-int";
}

const AbstractInt* AbstractInt::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<AbstractInt>();
}

}  // namespace vesk::type
