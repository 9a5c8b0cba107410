/*
 * Implements u32, a 4-byte type without fields: its hash is that of its class, and being of the
 * same class is enough to make two nodes equal.
 */
#include "vesk/type/u32.h"

#include "vesk/type/manager.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::U32);

namespace vesk::type {

U32::U32() : Base(utils::TypeInfo::Of<U32>().full_hash, type::Flags::All()) {}

U32::~U32() = default;

bool U32::Equals(const UniqueNode& other) const {
    return IsExactly<U32>(&other);
}

std::string U32::FriendlyName() const {
    return "u32";
}

uint32_t U32::Size() const {
    return 4;
}

uint32_t U32::Align() const {
    return 4;
}

const U32* U32::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<U32>();
}

}  // namespace vesk::type
