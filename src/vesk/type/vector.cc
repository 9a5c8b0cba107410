/*
 * Implements vectors, whose constructor and Equals share the static hash and comparison helpers,
 * so a lookup by arguments agrees with a finished vector.
 */
#include "vesk/type/vector.h"

#include "vesk/type/field_hash.h"
#include "vesk/type/manager.h"
#include "vesk/utils/cold_assert.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::Vector);

namespace vesk::type {

Vector::Vector(const Type* subtype, uint32_t width, bool packed)
    : Base(UniqueHashOfArgs(subtype, width, packed), type::Flags::All()),
      subtype_(subtype),
      width_(width),
      packed_(packed) {
    VESK_ASSERT_COLD(Type, width_ > 1);
    VESK_ASSERT_COLD(Type, width_ < 5);
}

Vector::~Vector() = default;

bool Vector::Equals(const UniqueNode& other) const {
    return EqualsArgs(other, subtype_, width_, packed_);
}

std::string Vector::FriendlyName() const {
    utils::StringStream out;
    if (packed_) {
        out << "__packed_";
    }
    out << "vec" << width_ << "<" << subtype_->FriendlyName() << ">";
    return out.str();
}

uint32_t Vector::Size() const {
    return subtype_->Size() * width_;
}

// Three elements align as four unless packed: for f32 that is 16, or 4 when packed. A width
// outside 2 to 4 gives 0.
uint32_t Vector::Align() const {
    switch (width_) {
        case 2:
            return subtype_->Size() * 2;
        case 3:
            return subtype_->Size() * (packed_ ? 1 : 4);
        case 4:
            return subtype_->Size() * 4;
    }
    return 0;
}

const Vector* Vector::Clone(TypeCloneContext& ctx) const {
    // The element is cloned first because vectors compare element types by address, so the new one
    // must refer to the destination's element.
    auto* subtype = subtype_->Clone(ctx);
    return ctx.dst.ty->Get<Vector>(subtype, width_, packed_);
}

}  // namespace vesk::type
