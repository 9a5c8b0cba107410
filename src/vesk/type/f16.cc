/*
 * Implements the f16 type, a node without fields that takes 2 bytes; the class hash is its whole
 * identity, so Clone just requests the destination manager's F16.
 */
#include "vesk/type/f16.h"

#include "vesk/type/manager.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::F16);

namespace vesk::type {

F16::F16() : Base(utils::TypeInfo::Of<F16>().full_hash, type::Flags::All()) {}

F16::~F16() = default;

bool F16::Equals(const UniqueNode& other) const {
    return IsExactly<F16>(&other);
}

std::string F16::FriendlyName() const {
    return "f16";
}

uint32_t F16::Size() const {
    return 2;
}

uint32_t F16::Align() const {
    return 2;
}

const F16* F16::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<F16>();
}

}  // namespace vesk::type
