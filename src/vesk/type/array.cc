/*
 * Implements the array type node, whose identity is its element, count, alignment, size and
 * stride. The constructor hashes these and derives the type flags from the element and the kind of
 * count; `Equals` compares the same five fields, so hash and equality must change together. The
 * implicit stride is stored but takes no part in either.
 */
#include "vesk/type/array.h"

#include "vesk/type/field_hash.h"
#include "vesk/type/manager.h"
#include "vesk/utils/cold_assert.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::Array);

namespace vesk::type {

namespace {

type::Flags FlagsFor(const Type* element, const ArrayCount* count) {
    // This runs in the constructor's initialiser list, before the assertion in the body, so null
    // has to be tolerated here.
    if (element == nullptr || count == nullptr) {
        return type::Flags{};
    }
    if (count->Is<ConstantArrayCount>()) {
        return element->Flags();
    }
    if (count->Is<RuntimeArrayCount>()) {
        return type::Flags{};
    }
    // Override-sized: the size is known once the pipeline is created.
    if (element->HasFixedFootprint()) {
        // Only the fixed footprint carries over; the element's other flags are dropped, unlike
        // with a constant count.
        return type::Flags{Flag::kFixedFootprint};
    }
    return type::Flags{};
}

}  // namespace

Array::Array(const Type* element,
             const ArrayCount* count,
             uint32_t align,
             uint32_t size,
             uint32_t stride,
             uint32_t implicit_stride)
    : Base(FieldHash(utils::TypeInfo::Of<Array>().full_hash, element, count, align, size, stride),
           FlagsFor(element, count)),
      element_(element),
      count_(count),
      align_(align),
      size_(size),
      stride_(stride),
      implicit_stride_(implicit_stride) {
    VESK_ASSERT_COLD(Type, element_);
}

Array::~Array() = default;

bool Array::Equals(const UniqueNode& other) const {
    if (auto* a = other.As<Array>()) {
        // Element and count are compared by address, not by content.
        return a->element_ == element_ && a->count_ == count_ && a->align_ == align_ &&
               a->size_ == size_ && a->stride_ == stride_;
    }
    return false;
}

std::string Array::FriendlyName() const {
    utils::StringStream out;
    if (!IsStrideImplicit()) {
        out << "@stride(" << stride_ << ") ";
    }
    out << "array<" << element_->FriendlyName();
    auto count_name = count_->FriendlyName();
    // A count with an empty name drops the comma too, giving `array<f32>`.
    if (!count_name.empty()) {
        out << ", " << count_name;
    }
    out << ">";
    return out.str();
}

uint32_t Array::Size() const {
    return size_;
}

uint32_t Array::Align() const {
    return align_;
}

std::optional<uint32_t> Array::ConstantCount() const {
    if (auto* c = count_->As<ConstantArrayCount>()) {
        return c->value;
    }
    return std::nullopt;
}

const Array* Array::Clone(TypeCloneContext& ctx) const {
    // Element and count are cloned first because the new array must refer to nodes of the
    // destination, not the source.
    auto* element = element_->Clone(ctx);
    auto* count = count_->Clone(ctx);
    if (count == nullptr) {
        // Override counts cannot be cloned; they have reported the failure already.
        return nullptr;
    }
    return ctx.dst.ty->Get<Array>(element, count, align_, size_, stride_, implicit_stride_);
}

}  // namespace vesk::type
