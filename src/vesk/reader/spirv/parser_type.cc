// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/parser_type.h"

#include <string>
#include <utility>
#include <vector>

#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/type.h"
#include "vesk/program_builder.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::Type);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::Void);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::Bool);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::U32);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::F32);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::I32);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::Pointer);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::Reference);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::Vector);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::Matrix);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::Array);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::Sampler);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::Texture);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::DepthTexture);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::DepthMultisampledTexture);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::MultisampledTexture);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::SampledTexture);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::StorageTexture);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::Named);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::Alias);
VESK_INSTANTIATE_TYPEINFO(vesk::reader::spirv::Struct);

namespace vesk::reader::spirv {
namespace {

/// @returns true when `ty` is a vector whose element is exactly of one of the classes TYPES
template <typename... TYPES>
bool IsVectorOf(const Type* ty) {
    if (!IsExactly<Vector>(ty)) {
        return false;
    }
    const Type* el = static_cast<const Vector*>(ty)->element_type;
    return (IsExactly<TYPES>(el) || ...);
}

// Types nest one inside another through a single inner type each (a pointee, a store type, an
// element or a sampled type), so a type is a chain of such wrappers ending in a type without one.
// BuildChain() builds a chain with a loop rather than by recursion, so that no nesting depth can
// exhaust the stack. It makes the nodes in the order a recursive build would: each wrapper's own
// leading nodes on the way in, then the innermost type, then the wrappers from the inside out.

/// @returns the short identifier of a vector of i32, u32 or f32 ("vec3f") or of a matrix of
/// f32 ("mat2x4f"), or a null type for any other type
ast::Type BuildShortName(const Type* ty, ProgramBuilder& b) {
    // The names of the sizes a module can declare, by size - 2, so that no name is put together
    // for the common case.
    static constexpr const char* kVectorNames[3][3] = {
        {"vec2i", "vec2u", "vec2f"}, {"vec3i", "vec3u", "vec3f"}, {"vec4i", "vec4u", "vec4f"}};
    static constexpr const char* kMatrixNames[3][3] = {{"mat2x2f", "mat2x3f", "mat2x4f"},
                                                       {"mat3x2f", "mat3x3f", "mat3x4f"},
                                                       {"mat4x2f", "mat4x3f", "mat4x4f"}};
    auto in_range = [](uint32_t n) { return n >= 2 && n <= 4; };
    if (IsExactly<Vector>(ty)) {
        auto* vec = static_cast<const Vector*>(ty);
        int kind = -1;
        if (IsExactly<I32>(vec->element_type)) {
            kind = 0;
        } else if (IsExactly<U32>(vec->element_type)) {
            kind = 1;
        } else if (IsExactly<F32>(vec->element_type)) {
            kind = 2;
        }
        if (kind >= 0) {
            if (in_range(vec->size)) {
                return ast::Type{b.Expr(kVectorNames[vec->size - 2][kind])};
            }
            return ast::Type{b.Expr("vec" + std::to_string(vec->size) + "iuf"[kind])};
        }
    } else if (IsExactly<Matrix>(ty)) {
        auto* mat = static_cast<const Matrix*>(ty);
        if (IsExactly<F32>(mat->element_type)) {
            if (in_range(mat->columns) && in_range(mat->rows)) {
                return ast::Type{b.Expr(kMatrixNames[mat->columns - 2][mat->rows - 2])};
            }
            return ast::Type{b.Expr("mat" + std::to_string(mat->columns) + "x" +
                                    std::to_string(mat->rows) + "f")};
        }
    }
    return ast::Type{};
}

/// @returns the inner type that `ty` wraps when `ty` builds around the build of that inner
/// type, else null with `is_wrapper` false
const Type* InnerType(const Type* ty, bool& is_wrapper) {
    is_wrapper = true;
    if (IsExactly<Pointer>(ty)) {
        return static_cast<const Pointer*>(ty)->pointee;
    }
    if (IsExactly<Reference>(ty)) {
        return static_cast<const Reference*>(ty)->store_type;
    }
    if (IsExactly<Vector>(ty)) {
        return static_cast<const Vector*>(ty)->element_type;
    }
    if (IsExactly<Matrix>(ty)) {
        return static_cast<const Matrix*>(ty)->element_type;
    }
    if (IsExactly<Array>(ty)) {
        return static_cast<const Array*>(ty)->element_type;
    }
    if (IsExactly<MultisampledTexture>(ty)) {
        return static_cast<const MultisampledTexture*>(ty)->sampled_type;
    }
    if (IsExactly<SampledTexture>(ty)) {
        return static_cast<const SampledTexture*>(ty)->sampled_type;
    }
    is_wrapper = false;
    return nullptr;
}

/// @returns the stride WGSL gives an array of `element` without a stride attribute, or 0 where
/// it is not worked out here (arrays, aliases, structures whose size was not worked out and
/// other element types)
uint32_t ImplicitStride(const Type* element) {
    auto scalar_32 = [](const Type* ty) {
        return IsExactly<F32>(ty) || IsExactly<I32>(ty) || IsExactly<U32>(ty);
    };
    // A vector of two 32-bit scalars takes 8 bytes; one of three or four is aligned to 16.
    auto vector_stride = [](uint32_t size) -> uint32_t {
        return size == 2 ? 8 : (size == 3 || size == 4) ? 16 : 0;
    };
    if (scalar_32(element)) {
        return 4;
    }
    if (IsExactly<Vector>(element)) {
        auto* vec = static_cast<const Vector*>(element);
        return scalar_32(vec->element_type) ? vector_stride(vec->size) : 0;
    }
    if (IsExactly<Struct>(element)) {
        // A structure's size is a multiple of its alignment already.
        return static_cast<const Struct*>(element)->natural_size;
    }
    if (IsExactly<Matrix>(element)) {
        // Columns follow each other at the stride of the column vector.
        auto* mat = static_cast<const Matrix*>(element);
        const uint32_t column = vector_stride(mat->rows);
        const bool columns_in_range = mat->columns >= 2 && mat->columns <= 4;
        return IsExactly<F32>(mat->element_type) && columns_in_range ? column * mat->columns : 0;
    }
    return 0;
}

/// One wrapper of a chain whose inner type is still to be built.
struct PendingWrapper {
    const Type* ty;
    /// The stride attribute of an array with a stride, made before its element type
    const ast::Attribute* stride = nullptr;
};

/// @returns the type expression of the wrapper `w` around the built inner type `inner`
ast::Type FinishWrapper(const PendingWrapper& w, ast::Type inner, ProgramBuilder& b) {
    if (IsExactly<Pointer>(w.ty)) {
        auto* ptr = static_cast<const Pointer*>(w.ty);
        if (!inner) {
            return ast::Type{b.Expr("invalid_spirv_ptr_type")};
        }
        return b.ty.ptr({}, inner, ptr->address_space, ptr->access);
    }
    if (IsExactly<Reference>(w.ty)) {
        return inner;
    }
    if (IsExactly<Vector>(w.ty)) {
        return b.ty.vec({}, inner, static_cast<const Vector*>(w.ty)->size);
    }
    if (IsExactly<Matrix>(w.ty)) {
        auto* mat = static_cast<const Matrix*>(w.ty);
        return b.ty.mat({}, inner, mat->columns, mat->rows);
    }
    if (IsExactly<Array>(w.ty)) {
        auto* arr = static_cast<const Array*>(w.ty);
        utils::Vector<const ast::Attribute*, 1> attrs;
        if (w.stride != nullptr) {
            attrs.Push(w.stride);
        }
        if (arr->size != 0) {
            return b.ty.array({}, inner, arr->size, std::move(attrs));
        }
        return b.ty.array({}, inner, std::move(attrs));
    }
    if (IsExactly<MultisampledTexture>(w.ty)) {
        auto* tex = static_cast<const MultisampledTexture*>(w.ty);
        return b.ty.multisampled_texture({}, tex->dimension, inner);
    }
    auto* tex = static_cast<const SampledTexture*>(w.ty);
    return b.ty.sampled_texture({}, tex->dimension, inner);
}

/// @returns the type expression of `root` and every type nested in it, built without recursion
ast::Type BuildChain(const Type* root, ProgramBuilder& b) {
    utils::Vector<PendingWrapper, 4> pending;
    const Type* ty = root;
    ast::Type built;
    while (true) {
        if (ty == nullptr) {
            break;
        }
        if (ast::Type short_name = BuildShortName(ty, b)) {
            built = short_name;
            break;
        }
        bool is_wrapper = false;
        const Type* inner = InnerType(ty, is_wrapper);
        if (!is_wrapper) {
            // Types that wrap nothing build without nesting.
            built = ty->Build(b);
            break;
        }
        PendingWrapper w{ty};
        if (IsExactly<Array>(ty)) {
            // A stride the array would have anyway is left out: it means nothing to the
            // resolver, and the clean-up that removes stride attributes then has nothing to do.
            auto* arr = static_cast<const Array*>(ty);
            if (arr->HasStrideAttribute()) {
                w.stride = b.Stride(arr->stride);
            }
        }
        pending.Push(w);
        ty = inner;
    }
    for (size_t i = pending.Length(); i > 0; i--) {
        built = FinishWrapper(pending[i - 1], built, b);
    }
    return built;
}

}  // namespace

Type::Type() = default;
Type::Type(const Type&) = default;
Type::~Type() = default;

bool Type::IsFloatScalar() const {
    return IsExactly<F32>(this);
}

bool Type::IsFloatScalarOrVector() const {
    return IsFloatScalar() || IsFloatVector();
}

bool Type::IsFloatVector() const {
    return IsVectorOf<F32>(this);
}

bool Type::IsIntegerScalar() const {
    return IsExactly<U32>(this) || IsExactly<I32>(this);
}

bool Type::IsIntegerScalarOrVector() const {
    return IsIntegerScalar() || IsVectorOf<U32, I32>(this);
}

bool Type::IsUnsignedScalarOrVector() const {
    return IsExactly<U32>(this) || IsUnsignedIntegerVector();
}

bool Type::IsSignedScalarOrVector() const {
    return IsExactly<I32>(this) || IsSignedIntegerVector();
}

bool Type::IsScalar() const {
    return IsExactly<F32>(this) || IsExactly<U32>(this) || IsExactly<I32>(this) ||
           IsExactly<Bool>(this);
}

bool Type::IsSignedIntegerVector() const {
    return IsVectorOf<I32>(this);
}

bool Type::IsUnsignedIntegerVector() const {
    return IsVectorOf<U32>(this);
}

// Reader types only point at types made before them, so the chains below are finite.

const Type* Type::UnwrapPointer() const {
    const Type* ty = this;
    while (IsExactly<Pointer>(ty)) {
        ty = static_cast<const Pointer*>(ty)->pointee;
    }
    return ty;
}

const Type* Type::UnwrapReference() const {
    const Type* ty = this;
    while (IsExactly<Reference>(ty)) {
        ty = static_cast<const Reference*>(ty)->store_type;
    }
    return ty;
}

const Type* Type::UnwrapAlias() const {
    const Type* ty = this;
    while (IsExactly<Alias>(ty)) {
        ty = static_cast<const Alias*>(ty)->aliased_type;
    }
    return ty;
}

const Type* Type::UnwrapAliasAndPointer() const {
    const Type* ty = this;
    while (true) {
        if (IsExactly<Alias>(ty)) {
            ty = static_cast<const Alias*>(ty)->aliased_type;
        } else if (IsExactly<Pointer>(ty)) {
            ty = static_cast<const Pointer*>(ty)->pointee;
        } else {
            return ty;
        }
    }
}

Void::Void() = default;
Void::Void(const Void&) = default;
Void::~Void() = default;
ast::Type Void::Build(ProgramBuilder&) const {
    return ast::Type{};
}

Bool::Bool() = default;
Bool::Bool(const Bool&) = default;
Bool::~Bool() = default;
ast::Type Bool::Build(ProgramBuilder& b) const {
    return b.ty.bool_();
}

U32::U32() = default;
U32::U32(const U32&) = default;
U32::~U32() = default;
ast::Type U32::Build(ProgramBuilder& b) const {
    return b.ty.u32();
}

F32::F32() = default;
F32::F32(const F32&) = default;
F32::~F32() = default;
ast::Type F32::Build(ProgramBuilder& b) const {
    return b.ty.f32();
}

I32::I32() = default;
I32::I32(const I32&) = default;
I32::~I32() = default;
ast::Type I32::Build(ProgramBuilder& b) const {
    return b.ty.i32();
}

Pointer::Pointer(const Type* ty, builtin::AddressSpace sc, builtin::Access acc)
    : pointee(ty), address_space(sc), access(acc) {}
Pointer::Pointer(const Pointer&) = default;
Pointer::~Pointer() = default;
ast::Type Pointer::Build(ProgramBuilder& b) const {
    return BuildChain(this, b);
}

Reference::Reference(const Type* ty, builtin::AddressSpace sc, builtin::Access acc)
    : store_type(ty), address_space(sc), access(acc) {}
Reference::Reference(const Reference&) = default;
Reference::~Reference() = default;
ast::Type Reference::Build(ProgramBuilder& b) const {
    return BuildChain(this, b);
}

Vector::Vector(const Type* ty, uint32_t sz) : element_type(ty), size(sz) {}
Vector::Vector(const Vector&) = default;
Vector::~Vector() = default;
ast::Type Vector::Build(ProgramBuilder& b) const {
    return BuildChain(this, b);
}

Matrix::Matrix(const Type* ty, uint32_t c, uint32_t r) : element_type(ty), columns(c), rows(r) {}
Matrix::Matrix(const Matrix&) = default;
Matrix::~Matrix() = default;
ast::Type Matrix::Build(ProgramBuilder& b) const {
    return BuildChain(this, b);
}

Array::Array(const Type* el, uint32_t sz, uint32_t st) : element_type(el), size(sz), stride(st) {}
Array::Array(const Array&) = default;
Array::~Array() = default;

bool Array::HasStrideAttribute() const {
    return stride != 0 && stride != ImplicitStride(element_type);
}
ast::Type Array::Build(ProgramBuilder& b) const {
    return BuildChain(this, b);
}

Sampler::Sampler(type::SamplerKind k) : kind(k) {}
Sampler::Sampler(const Sampler&) = default;
Sampler::~Sampler() = default;
ast::Type Sampler::Build(ProgramBuilder& b) const {
    return b.ty.sampler({}, kind);
}

Texture::Texture(type::TextureDimension d) : dimension(d) {}
Texture::Texture(const Texture&) = default;
Texture::~Texture() = default;

DepthTexture::DepthTexture(type::TextureDimension d) : Base(d) {}
DepthTexture::DepthTexture(const DepthTexture&) = default;
DepthTexture::~DepthTexture() = default;
ast::Type DepthTexture::Build(ProgramBuilder& b) const {
    return b.ty.depth_texture({}, dimension);
}

DepthMultisampledTexture::DepthMultisampledTexture(type::TextureDimension d) : Base(d) {}
DepthMultisampledTexture::DepthMultisampledTexture(const DepthMultisampledTexture&) = default;
DepthMultisampledTexture::~DepthMultisampledTexture() = default;
ast::Type DepthMultisampledTexture::Build(ProgramBuilder& b) const {
    return b.ty.depth_multisampled_texture({}, dimension);
}

MultisampledTexture::MultisampledTexture(type::TextureDimension d, const Type* t)
    : Base(d), sampled_type(t) {}
MultisampledTexture::MultisampledTexture(const MultisampledTexture&) = default;
MultisampledTexture::~MultisampledTexture() = default;
ast::Type MultisampledTexture::Build(ProgramBuilder& b) const {
    return BuildChain(this, b);
}

SampledTexture::SampledTexture(type::TextureDimension d, const Type* t)
    : Base(d), sampled_type(t) {}
SampledTexture::SampledTexture(const SampledTexture&) = default;
SampledTexture::~SampledTexture() = default;
ast::Type SampledTexture::Build(ProgramBuilder& b) const {
    return BuildChain(this, b);
}

StorageTexture::StorageTexture(type::TextureDimension d, builtin::TexelFormat f, builtin::Access a)
    : Base(d), format(f), access(a) {}
StorageTexture::StorageTexture(const StorageTexture&) = default;
StorageTexture::~StorageTexture() = default;
ast::Type StorageTexture::Build(ProgramBuilder& b) const {
    return b.ty.storage_texture({}, dimension, format, access);
}

Named::Named(Symbol n) : name(n) {}
Named::Named(const Named&) = default;
Named::~Named() = default;

Alias::Alias(Symbol n, const Type* t) : Base(n), aliased_type(t) {}
Alias::Alias(const Alias&) = default;
Alias::~Alias() = default;
ast::Type Alias::Build(ProgramBuilder& b) const {
    return b.ty.FromSymbol(name);
}

Struct::Struct(Symbol n, TypeList m, uint32_t size)
    : Base(n), members(std::move(m)), natural_size(size) {}
Struct::Struct(const Struct&) = default;
Struct::~Struct() = default;
ast::Type Struct::Build(ProgramBuilder& b) const {
    return b.ty.FromSymbol(name);
}

}  // namespace vesk::reader::spirv
