/*
 * Implements the f32 type, a node without fields that takes 4 bytes; the class hash is its whole
 * identity, so Clone just requests the destination manager's F32.
 */
#include "vesk/type/f32.h"

#include "vesk/type/manager.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::F32);

namespace vesk::type {

F32::F32() : Base(utils::TypeInfo::Of<F32>().full_hash, type::Flags::All()) {}

F32::~F32() = default;

bool F32::Equals(const UniqueNode& other) const {
    return IsExactly<F32>(&other);
}

std::string F32::FriendlyName() const {
    return "f32";
}

uint32_t F32::Size() const {
    return 4;
}

uint32_t F32::Align() const {
    return 4;
}

const F32* F32::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<F32>();
}

}  // namespace vesk::type
