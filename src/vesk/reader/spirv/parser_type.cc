// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/parser_type.h"

#include <string>
#include <utility>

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

/// @returns true when `ty` is an object of exactly the class T
template <typename T>
bool IsExactly(const Type* ty) {
    return ty != nullptr && &ty->TypeInfo() == &utils::TypeInfo::Of<T>();
}

/// @returns true when `ty` is a vector whose element is exactly of one of the classes TYPES
template <typename... TYPES>
bool IsVectorOf(const Type* ty) {
    if (!IsExactly<Vector>(ty)) {
        return false;
    }
    const Type* el = static_cast<const Vector*>(ty)->element_type;
    return (IsExactly<TYPES>(el) || ...);
}

/// @returns the build of `ty`, or a null type when `ty` is null
ast::Type BuildOrNull(const Type* ty, ProgramBuilder& b) {
    return ty != nullptr ? ty->Build(b) : ast::Type{};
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
    ast::Type el = BuildOrNull(pointee, b);
    if (!el) {
        return ast::Type{b.Expr("invalid_spirv_ptr_type")};
    }
    return b.ty.ptr({}, el, address_space, access);
}

Reference::Reference(const Type* ty, builtin::AddressSpace sc, builtin::Access acc)
    : store_type(ty), address_space(sc), access(acc) {}
Reference::Reference(const Reference&) = default;
Reference::~Reference() = default;
ast::Type Reference::Build(ProgramBuilder& b) const {
    return BuildOrNull(store_type, b);
}

Vector::Vector(const Type* ty, uint32_t sz) : element_type(ty), size(sz) {}
Vector::Vector(const Vector&) = default;
Vector::~Vector() = default;
ast::Type Vector::Build(ProgramBuilder& b) const {
    const char* suffix = nullptr;
    if (IsExactly<I32>(element_type)) {
        suffix = "i";
    } else if (IsExactly<U32>(element_type)) {
        suffix = "u";
    } else if (IsExactly<F32>(element_type)) {
        suffix = "f";
    }
    if (suffix != nullptr) {
        return ast::Type{b.Expr("vec" + std::to_string(size) + suffix)};
    }
    return b.ty.vec({}, BuildOrNull(element_type, b), size);
}

Matrix::Matrix(const Type* ty, uint32_t c, uint32_t r) : element_type(ty), columns(c), rows(r) {}
Matrix::Matrix(const Matrix&) = default;
Matrix::~Matrix() = default;
ast::Type Matrix::Build(ProgramBuilder& b) const {
    if (IsExactly<F32>(element_type)) {
        return ast::Type{
            b.Expr("mat" + std::to_string(columns) + "x" + std::to_string(rows) + "f")};
    }
    return b.ty.mat({}, BuildOrNull(element_type, b), columns, rows);
}

Array::Array(const Type* el, uint32_t sz, uint32_t st) : element_type(el), size(sz), stride(st) {}
Array::Array(const Array&) = default;
Array::~Array() = default;
ast::Type Array::Build(ProgramBuilder& b) const {
    utils::Vector<const ast::Attribute*, 1> attrs;
    if (stride != 0) {
        attrs.Push(b.Stride(stride));
    }
    ast::Type el = BuildOrNull(element_type, b);
    if (size != 0) {
        return b.ty.array({}, el, size, std::move(attrs));
    }
    return b.ty.array({}, el, std::move(attrs));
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
    ast::Type el = BuildOrNull(sampled_type, b);
    return b.ty.multisampled_texture({}, dimension, el);
}

SampledTexture::SampledTexture(type::TextureDimension d, const Type* t)
    : Base(d), sampled_type(t) {}
SampledTexture::SampledTexture(const SampledTexture&) = default;
SampledTexture::~SampledTexture() = default;
ast::Type SampledTexture::Build(ProgramBuilder& b) const {
    ast::Type el = BuildOrNull(sampled_type, b);
    return b.ty.sampled_texture({}, dimension, el);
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

Struct::Struct(Symbol n, TypeList m) : Base(n), members(std::move(m)) {}
Struct::Struct(const Struct&) = default;
Struct::~Struct() = default;
ast::Type Struct::Build(ProgramBuilder& b) const {
    return b.ty.FromSymbol(name);
}

}  // namespace vesk::reader::spirv
