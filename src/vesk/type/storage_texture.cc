/*
 * Implements the storage texture type, identified by dimension, texel format and access. The
 * element type is passed in alongside the format, and SubtypeFor supplies the matching one, so
 * callers normally resolve it before requesting the texture from a manager.
 */
#include "vesk/type/storage_texture.h"

#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/u32.h"
#include "vesk/utils/hash.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::StorageTexture);

namespace vesk::type {

// The element type is left out of the hash because Equals ignores it too. Two textures that differ
// only in subtype therefore count as the same type.
StorageTexture::StorageTexture(TextureDimension dim,
                               builtin::TexelFormat format,
                               builtin::Access access,
                               const Type* subtype)
    : Base(utils::HashOf(utils::TypeInfo::Of<StorageTexture>().full_hash, dim, format, access),
           dim),
      texel_format_(format),
      access_(access),
      subtype_(subtype) {}

StorageTexture::~StorageTexture() = default;

bool StorageTexture::Equals(const UniqueNode& other) const {
    if (auto* o = other.As<StorageTexture>()) {
        return o->dim() == dim() && o->texel_format_ == texel_format_ && o->access_ == access_;
    }
    return false;
}

std::string StorageTexture::FriendlyName() const {
    utils::StringStream out;
    out << "texture_storage_" << dim() << "<" << texel_format_ << ", " << access_ << ">";
    return out.str();
}

const StorageTexture* StorageTexture::Clone(TypeCloneContext& ctx) const {
    // The subtype may be null, which is what SubtypeFor returns for a format it does not list, so
    // null is passed on instead of being cloned.
    auto* subtype = subtype_ ? subtype_->Clone(ctx) : nullptr;
    return ctx.dst.ty->Get<StorageTexture>(dim(), texel_format_, access_, subtype);
}

// Only the numeric class of the format matters, not its channel count or bit width: kR32Sint and
// kRgba8Sint both give i32. Normalized formats such as kRgba8Unorm give f32, together with the
// float formats.
const Type* StorageTexture::SubtypeFor(builtin::TexelFormat format, Manager& type_mgr) {
    switch (format) {
        case builtin::TexelFormat::kBgra8Unorm:
        case builtin::TexelFormat::kR32Float:
        case builtin::TexelFormat::kRg32Float:
        case builtin::TexelFormat::kRgba16Float:
        case builtin::TexelFormat::kRgba32Float:
        case builtin::TexelFormat::kRgba8Snorm:
        case builtin::TexelFormat::kRgba8Unorm:
            return type_mgr.Get<F32>();

        case builtin::TexelFormat::kR32Sint:
        case builtin::TexelFormat::kRg32Sint:
        case builtin::TexelFormat::kRgba16Sint:
        case builtin::TexelFormat::kRgba32Sint:
        case builtin::TexelFormat::kRgba8Sint:
            return type_mgr.Get<I32>();

        case builtin::TexelFormat::kR32Uint:
        case builtin::TexelFormat::kRg32Uint:
        case builtin::TexelFormat::kRgba16Uint:
        case builtin::TexelFormat::kRgba32Uint:
        case builtin::TexelFormat::kRgba8Uint:
            return type_mgr.Get<U32>();

        // A format added to the enumeration ends up here and yields null until it is listed above.
        default:
            break;
    }
    return nullptr;
}

}  // namespace vesk::type
