// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_PARSER_TYPE_STORE_H_
#define SRC_VESK_READER_SPIRV_PARSER_TYPE_STORE_H_

#include <cstdint>
#include <memory>

#include "vesk/reader/spirv/parser_type.h"

namespace vesk::reader::spirv {

/// Creates and owns the reader types of one parser. Each operation returns the one object with
/// the given values, creating it on the first request, so reader types compare by address.
/// Every object lives until the store is destroyed. Named types (aliases and structures) are
/// keyed by name alone: a later request under a used name returns the first object unchanged.
class ParserTypeStore {
  public:
    /// Constructor: an empty store
    ParserTypeStore();
    /// Destructor: destroys every type the store made
    ~ParserTypeStore();

    ParserTypeStore(const ParserTypeStore&) = delete;
    ParserTypeStore& operator=(const ParserTypeStore&) = delete;

    /// @returns the void type
    const spirv::Void* Void();
    /// @returns the bool type
    const spirv::Bool* Bool();
    /// @returns the u32 type
    const spirv::U32* U32();
    /// @returns the f32 type
    const spirv::F32* F32();
    /// @returns the i32 type
    const spirv::I32* I32();

    /// @param ty the pointee type
    /// @param address_space the address space
    /// @param access the access, undefined for none
    /// @returns the pointer type
    const spirv::Pointer* Pointer(const Type* ty,
                                  builtin::AddressSpace address_space,
                                  builtin::Access access = builtin::Access::kUndefined);
    /// @param ty the store type
    /// @param address_space the address space
    /// @param access the access, undefined for none
    /// @returns the reference type
    const spirv::Reference* Reference(const Type* ty,
                                      builtin::AddressSpace address_space,
                                      builtin::Access access = builtin::Access::kUndefined);
    /// @param ty the element type
    /// @param size the component count
    /// @returns the vector type
    const spirv::Vector* Vector(const Type* ty, uint32_t size);
    /// @param ty the component type of a column
    /// @param columns the column count
    /// @param rows the row count
    /// @returns the matrix type
    const spirv::Matrix* Matrix(const Type* ty, uint32_t columns, uint32_t rows);
    /// @param ty the element type
    /// @param size the element count, 0 for a runtime-sized array
    /// @param stride the byte stride, 0 for none
    /// @returns the array type
    const spirv::Array* Array(const Type* ty, uint32_t size, uint32_t stride);
    /// @param name the alias name
    /// @param ty the aliased type; ignored when the name is already used
    /// @returns the alias type
    const spirv::Alias* Alias(Symbol name, const Type* ty);
    /// @param name the structure name
    /// @param members the member types; dropped when the name is already used
    /// @param natural_size the size WGSL gives the structure, or 0 where it was not worked out;
    /// dropped when the name is already used
    /// @returns the structure type
    const spirv::Struct* Struct(Symbol name, TypeList members, uint32_t natural_size = 0);
    /// @param kind the sampler kind
    /// @returns the sampler type
    const spirv::Sampler* Sampler(type::SamplerKind kind);
    /// @param dims the texture dimension
    /// @returns the depth texture type
    const spirv::DepthTexture* DepthTexture(type::TextureDimension dims);
    /// @param dims the texture dimension
    /// @returns the multisampled depth texture type
    const spirv::DepthMultisampledTexture* DepthMultisampledTexture(type::TextureDimension dims);
    /// @param dims the texture dimension
    /// @param ty the sampled component type
    /// @returns the multisampled texture type
    const spirv::MultisampledTexture* MultisampledTexture(type::TextureDimension dims,
                                                          const Type* ty);
    /// @param dims the texture dimension
    /// @param ty the sampled component type
    /// @returns the sampled texture type
    const spirv::SampledTexture* SampledTexture(type::TextureDimension dims, const Type* ty);
    /// @param dims the texture dimension
    /// @param format the texel format
    /// @param access the access
    /// @returns the storage texture type
    const spirv::StorageTexture* StorageTexture(type::TextureDimension dims,
                                                builtin::TexelFormat format,
                                                builtin::Access access);

    /// @param ty a reader type, or null
    /// @returns the unsigned integer type of the same shape as `ty` when `ty` is exactly an
    /// integer scalar or a vector of one, else null. Aliases, references and pointers are not
    /// looked through.
    const Type* UnsignedTypeOfShape(const Type* ty);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_PARSER_TYPE_STORE_H_
