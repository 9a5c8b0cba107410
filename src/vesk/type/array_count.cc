/*
 * Implements the two array counts, one identified by a number and one by its class alone. A
 * manager uses the constructor's hash to find where an existing node may sit and Equals to confirm
 * the match, so nodes that are equal must also hash equally. Clone goes through the destination
 * manager's Get, which reuses a count already held there.
 */
#include "vesk/type/array_count.h"

#include "vesk/type/field_hash.h"
#include "vesk/type/manager.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::ArrayCount);
VESK_INSTANTIATE_TYPEINFO(vesk::type::ConstantArrayCount);
VESK_INSTANTIATE_TYPEINFO(vesk::type::RuntimeArrayCount);

namespace vesk::type {

ArrayCount::ArrayCount(uint64_t hash) : Base(hash) {}

ArrayCount::~ArrayCount() = default;

// The value is part of the hash, so that many distinct counts spread over the manager's table.
ConstantArrayCount::ConstantArrayCount(uint32_t val)
    : Base(FieldHash(utils::TypeInfo::Of<ConstantArrayCount>().full_hash, val)), value(val) {}

ConstantArrayCount::~ConstantArrayCount() = default;

bool ConstantArrayCount::Equals(const UniqueNode& other) const {
    if (auto* v = other.As<ConstantArrayCount>()) {
        return value == v->value;
    }
    return false;
}

std::string ConstantArrayCount::FriendlyName() const {
    return std::to_string(value);
}

const ConstantArrayCount* ConstantArrayCount::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<ConstantArrayCount>(value);
}

// With no field to mix in, the class hash is the whole identity, in step with Equals accepting
// another RuntimeArrayCount.
RuntimeArrayCount::RuntimeArrayCount() : Base(utils::TypeInfo::Of<RuntimeArrayCount>().full_hash) {}

RuntimeArrayCount::~RuntimeArrayCount() = default;

bool RuntimeArrayCount::Equals(const UniqueNode& other) const {
    return other.Is<RuntimeArrayCount>();
}

std::string RuntimeArrayCount::FriendlyName() const {
    return "";
}

const RuntimeArrayCount* RuntimeArrayCount::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<RuntimeArrayCount>();
}

}  // namespace vesk::type
