// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_ENUM_CONVERTER_H_
#define SRC_VESK_READER_SPIRV_ENUM_CONVERTER_H_

#include <cstdint>
#include <string>

#include "vesk/ast/pipeline_stage.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/reader/spirv/failure_stream.h"
#include "vesk/type/texture_dimension.h"

namespace vesk::reader::spirv {

/// The SPIR-V enumerations that messages name.
enum class SpirvEnum {
    kOpcode,
    kExecutionModel,
    kStorageClass,
    kDecoration,
    kBuiltIn,
    kDim,
    kImageFormat,
    kScope,
    /// A mask: the names of its bits, joined by '|'
    kMemorySemantics,
    /// The instructions of the GLSL.std.450 extended instruction set
    kGlslStd450,
};

/// @param kind an enumeration
/// @param value a value of it
/// @returns the value's name in the SPIR-V grammar ("OpKill", "PushConstant", "ViewIndex"), or
/// the value in decimal when the grammar has no name for it
std::string SpirvEnumName(SpirvEnum kind, uint32_t value);

/// Maps SPIR-V enumerants onto the program's own enumerations. An enumerant that WGSL cannot
/// express fails the parse through the converter's copy of the parser's failure stream, and the
/// enumeration's fallback value is returned: none for pipeline stages and texture dimensions,
/// undefined for address spaces, builtin values and texel formats.
class EnumConverter {
  public:
    /// Constructor
    /// @param fail_stream the parser's failure stream; the converter keeps a copy
    explicit EnumConverter(const FailureStream& fail_stream);
    /// Destructor
    ~EnumConverter();

    /// @param model a SPIR-V execution model
    /// @returns the pipeline stage; none after a failure
    ast::PipelineStage ToPipelineStage(uint32_t model);

    /// @param storage_class a SPIR-V storage class
    /// @returns the address space; undefined for UniformConstant and after a failure
    builtin::AddressSpace ToAddressSpace(uint32_t storage_class);

    /// @param builtin_id a SPIR-V built-in
    /// @returns the builtin value; undefined after a failure
    builtin::BuiltinValue ToBuiltinValue(uint32_t builtin_id);

    /// @param dim a SPIR-V image dimension
    /// @param arrayed true for an arrayed image
    /// @returns the texture dimension; none after a failure
    type::TextureDimension ToTextureDimension(uint32_t dim, bool arrayed);

    /// @param format a SPIR-V image format
    /// @returns the texel format; undefined for Unknown and after a failure
    builtin::TexelFormat ToTexelFormat(uint32_t format);

  private:
    /// Clears the success flag.
    /// @returns the failure stream, to append the message to
    FailureStream& Fail() { return fail_stream_.Fail(); }

    FailureStream fail_stream_;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_ENUM_CONVERTER_H_
