/*
 * Implements the bool type, which has no fields: the class hash is its whole identity, so Clone
 * only has to request the destination manager's own Bool.
 */
#include "vesk/type/bool.h"

#include "vesk/type/manager.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::Bool);

namespace vesk::type {

Bool::Bool() : Base(utils::TypeInfo::Of<Bool>().full_hash, type::Flags::All()) {}

Bool::~Bool() = default;

bool Bool::Equals(const UniqueNode& other) const {
    return IsExactly<Bool>(&other);
}

std::string Bool::FriendlyName() const {
    return "bool";
}

uint32_t Bool::Size() const {
    return 4;
}

uint32_t Bool::Align() const {
    return 4;
}

const Bool* Bool::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<Bool>();
}

}  // namespace vesk::type
