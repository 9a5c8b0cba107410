/*
 * Implements the i32 type, a node without fields that takes 4 bytes; the class hash is its whole
 * identity, so Clone just requests the destination manager's I32.
 */
#include "vesk/type/i32.h"

#include "vesk/type/manager.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::I32);

namespace vesk::type {

I32::I32() : Base(utils::TypeInfo::Of<I32>().full_hash, type::Flags::All()) {}

I32::~I32() = default;

bool I32::Equals(const UniqueNode& other) const {
    return IsExactly<I32>(&other);
}

std::string I32::FriendlyName() const {
    return "i32";
}

uint32_t I32::Size() const {
    return 4;
}

uint32_t I32::Align() const {
    return 4;
}

const I32* I32::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<I32>();
}

}  // namespace vesk::type
