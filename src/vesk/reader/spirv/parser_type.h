// Copyright 2026 The vesk Authors
//
// The SPIR-V reader's own type model. Before the reader writes syntax-tree types it describes
// every SPIR-V type it accepts as one of these classes, which keep what the translation needs:
// signedness, component counts, pointer and reference wrappers, array strides, texture kinds and
// the names of structures and aliases.
//
// Reader types are immutable and unique: the ParserTypeStore makes one object per distinct set of
// field values (named types: per name), so two reader types are the same type exactly when they
// are the same object. Fields that name other reader types are non-owning pointers into the same
// store. Nothing but the store creates these objects.

#ifndef SRC_VESK_READER_SPIRV_PARSER_TYPE_H_
#define SRC_VESK_READER_SPIRV_PARSER_TYPE_H_

#include <cstdint>
#include <vector>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/symbol.h"
#include "vesk/type/sampler_kind.h"
#include "vesk/type/texture_dimension.h"
#include "vesk/utils/castable.h"

namespace vesk {
class ProgramBuilder;
}  // namespace vesk
namespace vesk::ast {
class Type;
}  // namespace vesk::ast

namespace vesk::reader::spirv {

/// The base of the reader type classes.
class Type : public utils::Castable<Type> {
  public:
    /// Constructor
    Type();
    /// Copy constructor
    Type(const Type&);
    /// Destructor
    ~Type() override;

    /// Makes new syntax-tree nodes in `b` naming this type. Nothing is cached: every call makes
    /// fresh nodes.
    /// @param b the program builder
    /// @returns the type expression, or a null type for void
    virtual ast::Type Build(ProgramBuilder& b) const = 0;

    // The queries below test the object's own class only: an Alias, Reference or Pointer is
    // never looked through.

    /// @returns true for F32
    bool IsFloatScalar() const;
    /// @returns true for F32 or a vector of F32
    bool IsFloatScalarOrVector() const;
    /// @returns true for a vector of F32
    bool IsFloatVector() const;
    /// @returns true for U32 or I32
    bool IsIntegerScalar() const;
    /// @returns true for U32, I32 or a vector of either
    bool IsIntegerScalarOrVector() const;
    /// @returns true for U32 or a vector of U32
    bool IsUnsignedScalarOrVector() const;
    /// @returns true for I32 or a vector of I32
    bool IsSignedScalarOrVector() const;
    /// @returns true for F32, U32, I32 or Bool
    bool IsScalar() const;
    /// @returns true for a vector of I32
    bool IsSignedIntegerVector() const;
    /// @returns true for a vector of U32
    bool IsUnsignedIntegerVector() const;

    /// @returns the type with every Pointer layer stripped
    const Type* UnwrapPointer() const;
    /// @returns the type with every Reference layer stripped
    const Type* UnwrapReference() const;
    /// @returns the type with every Alias layer stripped
    const Type* UnwrapAlias() const;
    /// @returns the type with Alias and Pointer layers, in any mix, stripped; references stay
    const Type* UnwrapAliasAndPointer() const;
};

/// The list of member types of a structure.
using TypeList = std::vector<const Type*>;

/// The void type.
class Void final : public utils::Castable<Void, Type> {
  public:
    /// Constructor
    Void();
    /// Copy constructor
    Void(const Void&);
    /// Destructor
    ~Void() override;
    /// @returns a null type
    ast::Type Build(ProgramBuilder& b) const override;
};

/// The bool type.
class Bool final : public utils::Castable<Bool, Type> {
  public:
    /// Constructor
    Bool();
    /// Copy constructor
    Bool(const Bool&);
    /// Destructor
    ~Bool() override;
    /// @returns "bool"
    ast::Type Build(ProgramBuilder& b) const override;
};

/// The u32 type.
class U32 final : public utils::Castable<U32, Type> {
  public:
    /// Constructor
    U32();
    /// Copy constructor
    U32(const U32&);
    /// Destructor
    ~U32() override;
    /// @returns "u32"
    ast::Type Build(ProgramBuilder& b) const override;
};

/// The f32 type.
class F32 final : public utils::Castable<F32, Type> {
  public:
    /// Constructor
    F32();
    /// Copy constructor
    F32(const F32&);
    /// Destructor
    ~F32() override;
    /// @returns "f32"
    ast::Type Build(ProgramBuilder& b) const override;
};

/// The i32 type.
class I32 final : public utils::Castable<I32, Type> {
  public:
    /// Constructor
    I32();
    /// Copy constructor
    I32(const I32&);
    /// Destructor
    ~I32() override;
    /// @returns "i32"
    ast::Type Build(ProgramBuilder& b) const override;
};

/// A pointer type.
class Pointer final : public utils::Castable<Pointer, Type> {
  public:
    /// Constructor
    /// @param ty the pointee type
    /// @param sc the address space
    /// @param access the access, undefined when none is given
    Pointer(const Type* ty, builtin::AddressSpace sc, builtin::Access access);
    /// Copy constructor
    Pointer(const Pointer&);
    /// Destructor
    ~Pointer() override;
    /// @returns "ptr<address space, T>" (with the access when it is defined), or the identifier
    /// "invalid_spirv_ptr_type" when the pointee names no type
    ast::Type Build(ProgramBuilder& b) const override;

    /// The pointee type
    const Type* const pointee;
    /// The address space
    const builtin::AddressSpace address_space;
    /// The access; undefined when none is given
    const builtin::Access access;
};

/// A reference type: the type of a memory view that the reader keeps apart from pointers.
/// It names its store type in the syntax tree.
class Reference final : public utils::Castable<Reference, Type> {
  public:
    /// Constructor
    /// @param ty the store type
    /// @param sc the address space
    /// @param access the access, undefined when none is given
    Reference(const Type* ty, builtin::AddressSpace sc, builtin::Access access);
    /// Copy constructor
    Reference(const Reference&);
    /// Destructor
    ~Reference() override;
    /// @returns the store type's build
    ast::Type Build(ProgramBuilder& b) const override;

    /// The store type
    const Type* const store_type;
    /// The address space
    const builtin::AddressSpace address_space;
    /// The access; undefined when none is given
    const builtin::Access access;
};

/// A vector type.
class Vector final : public utils::Castable<Vector, Type> {
  public:
    /// Constructor
    /// @param ty the element type
    /// @param sz the component count
    Vector(const Type* ty, uint32_t sz);
    /// Copy constructor
    Vector(const Vector&);
    /// Destructor
    ~Vector() override;
    /// @returns "vecNi", "vecNu" or "vecNf" for an I32, U32 or F32 element, else "vecN<T>"
    ast::Type Build(ProgramBuilder& b) const override;

    /// The element type
    const Type* const element_type;
    /// The component count
    const uint32_t size;
};

/// A matrix type.
class Matrix final : public utils::Castable<Matrix, Type> {
  public:
    /// Constructor
    /// @param ty the component type of a column
    /// @param c the column count
    /// @param r the row count (components of one column)
    Matrix(const Type* ty, uint32_t c, uint32_t r);
    /// Copy constructor
    Matrix(const Matrix&);
    /// Destructor
    ~Matrix() override;
    /// @returns "matCxRf" for an F32 element, else "matCxR<T>"
    ast::Type Build(ProgramBuilder& b) const override;

    /// The component type of a column
    const Type* const element_type;
    /// The column count
    const uint32_t columns;
    /// The row count
    const uint32_t rows;
};

/// An array type.
class Array final : public utils::Castable<Array, Type> {
  public:
    /// Constructor
    /// @param el the element type
    /// @param sz the element count; 0 for a runtime-sized array
    /// @param st the byte stride; 0 when the array has no explicit stride
    Array(const Type* el, uint32_t sz, uint32_t st);
    /// Copy constructor
    Array(const Array&);
    /// Destructor
    ~Array() override;
    /// @returns "array<T, Nu>" or the runtime-sized "array<T>", carrying "@stride(S)" when
    /// HasStrideAttribute() is true
    ast::Type Build(ProgramBuilder& b) const override;
    /// @returns true when the built array carries a stride attribute: it has an explicit stride
    /// other than the one WGSL gives its elements anyway
    bool HasStrideAttribute() const;

    /// The element type
    const Type* const element_type;
    /// The element count; 0 for a runtime-sized array
    const uint32_t size;
    /// The byte stride; 0 when the array has no explicit stride
    const uint32_t stride;
};

/// A sampler type.
class Sampler final : public utils::Castable<Sampler, Type> {
  public:
    /// Constructor
    /// @param k the sampler kind
    explicit Sampler(type::SamplerKind k);
    /// Copy constructor
    Sampler(const Sampler&);
    /// Destructor
    ~Sampler() override;
    /// @returns "sampler" or "sampler_comparison"
    ast::Type Build(ProgramBuilder& b) const override;

    /// The sampler kind
    const type::SamplerKind kind;
};

/// The base of the texture types.
class Texture : public utils::Castable<Texture, Type> {
  public:
    /// Constructor
    /// @param d the texture dimension
    explicit Texture(type::TextureDimension d);
    /// Copy constructor
    Texture(const Texture&);
    /// Destructor
    ~Texture() override;

    /// The texture dimension
    const type::TextureDimension dimension;
};

/// A depth texture type.
class DepthTexture final : public utils::Castable<DepthTexture, Texture> {
  public:
    /// Constructor
    /// @param d the texture dimension
    explicit DepthTexture(type::TextureDimension d);
    /// Copy constructor
    DepthTexture(const DepthTexture&);
    /// Destructor
    ~DepthTexture() override;
    /// @returns "texture_depth_<dimension>"
    ast::Type Build(ProgramBuilder& b) const override;
};

/// A multisampled depth texture type.
class DepthMultisampledTexture final : public utils::Castable<DepthMultisampledTexture, Texture> {
  public:
    /// Constructor
    /// @param d the texture dimension
    explicit DepthMultisampledTexture(type::TextureDimension d);
    /// Copy constructor
    DepthMultisampledTexture(const DepthMultisampledTexture&);
    /// Destructor
    ~DepthMultisampledTexture() override;
    /// @returns "texture_depth_multisampled_2d"
    ast::Type Build(ProgramBuilder& b) const override;
};

/// A multisampled texture type.
class MultisampledTexture final : public utils::Castable<MultisampledTexture, Texture> {
  public:
    /// Constructor
    /// @param d the texture dimension
    /// @param t the sampled component type
    MultisampledTexture(type::TextureDimension d, const Type* t);
    /// Copy constructor
    MultisampledTexture(const MultisampledTexture&);
    /// Destructor
    ~MultisampledTexture() override;
    /// @returns "texture_multisampled_2d<T>"
    ast::Type Build(ProgramBuilder& b) const override;

    /// The sampled component type
    const Type* const sampled_type;
};

/// A sampled texture type.
class SampledTexture final : public utils::Castable<SampledTexture, Texture> {
  public:
    /// Constructor
    /// @param d the texture dimension
    /// @param t the sampled component type
    SampledTexture(type::TextureDimension d, const Type* t);
    /// Copy constructor
    SampledTexture(const SampledTexture&);
    /// Destructor
    ~SampledTexture() override;
    /// @returns "texture_<dimension><T>"
    ast::Type Build(ProgramBuilder& b) const override;

    /// The sampled component type
    const Type* const sampled_type;
};

/// A storage texture type.
class StorageTexture final : public utils::Castable<StorageTexture, Texture> {
  public:
    /// Constructor
    /// @param d the texture dimension
    /// @param f the texel format
    /// @param a the access
    StorageTexture(type::TextureDimension d, builtin::TexelFormat f, builtin::Access a);
    /// Copy constructor
    StorageTexture(const StorageTexture&);
    /// Destructor
    ~StorageTexture() override;
    /// @returns "texture_storage_<dimension><format, access>"
    ast::Type Build(ProgramBuilder& b) const override;

    /// The texel format
    const builtin::TexelFormat format;
    /// The access
    const builtin::Access access;
};

/// The base of the types declared under a name.
class Named : public utils::Castable<Named, Type> {
  public:
    /// Constructor
    /// @param n the name, a symbol of the reader's program builder
    explicit Named(Symbol n);
    /// Copy constructor
    Named(const Named&);
    /// Destructor
    ~Named() override;

    /// The name
    const Symbol name;
};

/// A type alias. Its declaration is added to the module by the type translation; Build only
/// names it.
class Alias final : public utils::Castable<Alias, Named> {
  public:
    /// Constructor
    /// @param n the alias name
    /// @param t the aliased type
    Alias(Symbol n, const Type* t);
    /// Copy constructor
    Alias(const Alias&);
    /// Destructor
    ~Alias() override;
    /// @returns the identifier of the name
    ast::Type Build(ProgramBuilder& b) const override;

    /// The aliased type
    const Type* const aliased_type;
};

/// A structure type. Its declaration is added to the module by the type translation; Build only
/// names it.
class Struct final : public utils::Castable<Struct, Named> {
  public:
    /// Constructor
    /// @param n the structure name
    /// @param m the member types, one per SPIR-V member in member order
    /// @param natural_size the size WGSL gives the structure, or 0 where it was not worked out
    Struct(Symbol n, TypeList m, uint32_t natural_size = 0);
    /// Copy constructor
    Struct(const Struct&);
    /// Destructor
    ~Struct() override;
    /// @returns the identifier of the name
    ast::Type Build(ProgramBuilder& b) const override;

    /// The member types
    const TypeList members;
    /// The size WGSL gives the structure (and so the stride of an array of it without a stride
    /// attribute), or 0 where it was not worked out
    const uint32_t natural_size;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_PARSER_TYPE_H_
