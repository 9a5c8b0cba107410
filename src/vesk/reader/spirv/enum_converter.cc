// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/enum_converter.h"

#include "source/ext_inst.h"
#include "source/opcode.h"
#include "source/operand.h"
#include "source/table.h"

namespace vesk::reader::spirv {

namespace {

// The grammar of the newest SPIR-V version knows every name a module may use.
constexpr spv_target_env kGrammarEnv = SPV_ENV_UNIVERSAL_1_6;

// @returns the grammar's name of `value` among the operands of `type`, or null
const char* OperandName(spv_operand_type_t type, uint32_t value) {
    // Both pointers are filled in by the lookups below, and the table has to be fetched before it
    // can be searched, which the short-circuiting condition ensures. The returned name belongs to
    // the grammar table, so callers copy it into a string.
    spv_operand_table operands = nullptr;
    spv_operand_desc operand = nullptr;
    if (spvOperandTableGet(&operands, kGrammarEnv) == SPV_SUCCESS &&
        spvOperandTableValueLookup(kGrammarEnv, operands, type, value, &operand) == SPV_SUCCESS) {
        return operand->name;
    }
    return nullptr;
}

}  // namespace

// Turns a raw SPIR-V number into text for messages. Most kinds set `name` and leave the switch;
// opcodes and memory masks build their own string and return early. A number the grammar does not
// know is no error: it comes back as decimal digits, so a message can still show it.
std::string SpirvEnumName(SpirvEnum kind, uint32_t value) {
    const char* name = nullptr;
    switch (kind) {
        case SpirvEnum::kOpcode: {
            spv_opcode_table opcodes = nullptr;
            spv_opcode_desc opcode = nullptr;
            if (spvOpcodeTableGet(&opcodes, kGrammarEnv) == SPV_SUCCESS &&
                spvOpcodeTableValueLookup(kGrammarEnv, opcodes, static_cast<spv::Op>(value),
                                          &opcode) == SPV_SUCCESS) {
                // The table stores opcode names without their prefix, so value 61, stored as
                // "Load", becomes "OpLoad". The joined text is a temporary string, which is why it
                // is returned here instead of being kept through the `name` pointer.
                return std::string("Op") + opcode->name;
            }
            // A failed lookup leaves `name` null, so the opcode is printed as its number.
            break;
        }
        case SpirvEnum::kExecutionModel:
            name = OperandName(SPV_OPERAND_TYPE_EXECUTION_MODEL, value);
            break;
        case SpirvEnum::kStorageClass:
            name = OperandName(SPV_OPERAND_TYPE_STORAGE_CLASS, value);
            break;
        case SpirvEnum::kDecoration:
            name = OperandName(SPV_OPERAND_TYPE_DECORATION, value);
            break;
        case SpirvEnum::kBuiltIn:
            name = OperandName(SPV_OPERAND_TYPE_BUILT_IN, value);
            break;
        case SpirvEnum::kDim:
            name = OperandName(SPV_OPERAND_TYPE_DIMENSIONALITY, value);
            break;
        case SpirvEnum::kImageFormat:
            name = OperandName(SPV_OPERAND_TYPE_SAMPLER_IMAGE_FORMAT, value);
            break;
        case SpirvEnum::kScope:
            name = OperandName(SPV_OPERAND_TYPE_SCOPE_ID, value);
            break;
        // Extended instructions have their own number space and table: 31 means Sqrt here, whereas
        // the same number as a core opcode means something else. The name gets no prefix.
        case SpirvEnum::kGlslStd450: {
            spv_ext_inst_table instructions = nullptr;
            spv_ext_inst_desc instruction = nullptr;
            if (spvExtInstTableGet(&instructions, kGrammarEnv) == SPV_SUCCESS &&
                spvExtInstTableValueLookup(instructions, SPV_EXT_INST_TYPE_GLSL_STD_450, value,
                                           &instruction) == SPV_SUCCESS) {
                name = instruction->name;
            }
            break;
        }
        case SpirvEnum::kMemorySemantics: {
            // Zero has no bit set, so the loop below would produce an empty text. It is looked up
            // as a value of its own instead, with the decimal "0" as the fallback.
            if (value == 0) {
                name = OperandName(SPV_OPERAND_TYPE_MEMORY_SEMANTICS_ID, 0);
                break;
            }
            std::string names;
            // Memory semantics is a bit mask, so each set bit is looked up separately, from the
            // lowest up. For 264 (0x108), bit 3 gives "AcquireRelease" and bit 8 gives
            // "WorkgroupMemory", joined as "AcquireRelease|WorkgroupMemory". The unsigned 1 keeps
            // the shift to bit 31 well defined.
            for (uint32_t bit = 0; bit < 32; bit++) {
                const uint32_t mask = 1u << bit;
                if ((value & mask) == 0) {
                    continue;
                }
                const char* bit_name = OperandName(SPV_OPERAND_TYPE_MEMORY_SEMANTICS_ID, mask);
                // One unnamed bit discards the names gathered so far, so the result is either a
                // complete list of names or the plain number, not a mix that hides a bit.
                if (bit_name == nullptr) {
                    return std::to_string(value);  // A bit without a name: the whole mask.
                }
                // The separator goes in front of every name but the first, so no trailing bar has
                // to be removed.
                names += names.empty() ? "" : "|";
                names += bit_name;
            }
            return names;
        }
    }
    // Shared exit for the kinds that go through `name`. A null pointer must not reach the
    // std::string constructor, hence the test before the conversion.
    return name != nullptr ? std::string(name) : std::to_string(value);
}

EnumConverter::EnumConverter(const FailureStream& fail_stream) : fail_stream_(fail_stream) {}

EnumConverter::~EnumConverter() = default;

// Accepts three execution models. Others fail even when the grammar can name them: model 3 reports
// "unknown SPIR-V execution model: Geometry" and yields kNone, a result no accepted model gives.
ast::PipelineStage EnumConverter::ToPipelineStage(uint32_t model) {
    switch (model) {
        case 0:  // Vertex
            return ast::PipelineStage::kVertex;
        case 4:  // Fragment
            return ast::PipelineStage::kFragment;
        case 5:  // GLCompute
            return ast::PipelineStage::kCompute;
        default:
            break;
    }
    Fail() << "unknown SPIR-V execution model: "
           << SpirvEnumName(SpirvEnum::kExecutionModel, model);
    return ast::PipelineStage::kNone;
}

// Maps the storage class number alone. A class without a case is reported by name, so 5 ends the
// message with "CrossWorkgroup".
builtin::AddressSpace EnumConverter::ToAddressSpace(uint32_t storage_class) {
    switch (storage_class) {
        // This class is accepted, yet it gives the same kUndefined as the failure path below. The
        // returned value alone therefore does not tell success from failure; the difference is
        // that nothing is reported here.
        case 0:  // UniformConstant
            return builtin::AddressSpace::kUndefined;
        case 1:  // Input
            return builtin::AddressSpace::kIn;
        case 2:  // Uniform
            return builtin::AddressSpace::kUniform;
        case 3:  // Output
            return builtin::AddressSpace::kOut;
        case 4:  // Workgroup
            return builtin::AddressSpace::kWorkgroup;
        case 6:  // Private
            return builtin::AddressSpace::kPrivate;
        case 7:  // Function
            return builtin::AddressSpace::kFunction;
        case 12:  // StorageBuffer
            return builtin::AddressSpace::kStorage;
        default:
            break;
    }
    Fail() << "unknown SPIR-V storage class: "
           << SpirvEnumName(SpirvEnum::kStorageClass, storage_class);
    return builtin::AddressSpace::kUndefined;
}

// Translates builtin ids that have a direct counterpart. The rest fail, including PointSize (id
// 1), so a caller has to deal with such a variable before asking for its builtin value.
builtin::BuiltinValue EnumConverter::ToBuiltinValue(uint32_t builtin_id) {
    switch (builtin_id) {
        // Two ids share one result: the vertex position output and the fragment coordinate input.
        // The mapping cannot be reversed from the result alone, so code that needs to tell them
        // apart must keep the SPIR-V id.
        case 0:   // Position
        case 15:  // FragCoord
            return builtin::BuiltinValue::kPosition;
        case 17:  // FrontFacing
            return builtin::BuiltinValue::kFrontFacing;
        case 18:  // SampleId
            return builtin::BuiltinValue::kSampleIndex;
        case 20:  // SampleMask
            return builtin::BuiltinValue::kSampleMask;
        case 22:  // FragDepth
            return builtin::BuiltinValue::kFragDepth;
        case 24:  // NumWorkgroups
            return builtin::BuiltinValue::kNumWorkgroups;
        case 26:  // WorkgroupId
            return builtin::BuiltinValue::kWorkgroupId;
        case 27:  // LocalInvocationId
            return builtin::BuiltinValue::kLocalInvocationId;
        case 28:  // GlobalInvocationId
            return builtin::BuiltinValue::kGlobalInvocationId;
        case 29:  // LocalInvocationIndex
            return builtin::BuiltinValue::kLocalInvocationIndex;
        case 42:  // VertexIndex
            return builtin::BuiltinValue::kVertexIndex;
        case 43:  // InstanceIndex
            return builtin::BuiltinValue::kInstanceIndex;
        default:
            break;
    }
    Fail() << "unknown SPIR-V builtin: " << SpirvEnumName(SpirvEnum::kBuiltIn, builtin_id);
    return builtin::BuiltinValue::kUndefined;
}

// Arrayed and plain images use separate tables because fewer dimensions can be arrayed. Dim 1
// gives k2dArray when `arrayed` is true and k2d when it is false.
type::TextureDimension EnumConverter::ToTextureDimension(uint32_t dim, bool arrayed) {
    // Every path in this branch returns, so an arrayed image with an unsupported dimension cannot
    // slip through to the plain table and lose its array layer. Arrayed 1D (dim 0) is reported as
    // "Got 1D", although plain 1D is accepted.
    if (arrayed) {
        switch (dim) {
            case 1:  // 2D
                return type::TextureDimension::k2dArray;
            case 3:  // Cube
                return type::TextureDimension::kCubeArray;
            default:
                break;
        }
        Fail() << "arrayed dimension must be 2D or Cube. Got "
               << SpirvEnumName(SpirvEnum::kDim, dim);
        return type::TextureDimension::kNone;
    }
    switch (dim) {
        case 0:  // 1D
            return type::TextureDimension::k1d;
        case 1:  // 2D
            return type::TextureDimension::k2d;
        case 2:  // 3D
            return type::TextureDimension::k3d;
        case 3:  // Cube
            return type::TextureDimension::kCube;
        default:
            break;
    }
    // Dimensions such as Buffer (5) end here and are reported by name, with kNone as the result.
    Fail() << "invalid dimension: " << SpirvEnumName(SpirvEnum::kDim, dim);
    return type::TextureDimension::kNone;
}

// The numbers are SPIR-V image format values, and the gaps between cases are formats without a
// mapping. Format 7, for instance, reports "invalid image format: Rg16f". A new case needs the
// matching channel count, width and numeric type on both sides.
builtin::TexelFormat EnumConverter::ToTexelFormat(uint32_t format) {
    switch (format) {
        // Unknown is a legal format for an image that declares none, so it gives kUndefined
        // without a failure. An unmapped format returns the same value but is reported first.
        case 0:  // Unknown
            return builtin::TexelFormat::kUndefined;
        case 1:  // Rgba32f
            return builtin::TexelFormat::kRgba32Float;
        case 2:  // Rgba16f
            return builtin::TexelFormat::kRgba16Float;
        case 3:  // R32f
            return builtin::TexelFormat::kR32Float;
        case 4:  // Rgba8
            return builtin::TexelFormat::kRgba8Unorm;
        case 5:  // Rgba8Snorm
            return builtin::TexelFormat::kRgba8Snorm;
        case 6:  // Rg32f
            return builtin::TexelFormat::kRg32Float;
        case 21:  // Rgba32i
            return builtin::TexelFormat::kRgba32Sint;
        case 22:  // Rgba16i
            return builtin::TexelFormat::kRgba16Sint;
        case 23:  // Rgba8i
            return builtin::TexelFormat::kRgba8Sint;
        case 24:  // R32i
            return builtin::TexelFormat::kR32Sint;
        case 25:  // Rg32i
            return builtin::TexelFormat::kRg32Sint;
        case 30:  // Rgba32ui
            return builtin::TexelFormat::kRgba32Uint;
        case 31:  // Rgba16ui
            return builtin::TexelFormat::kRgba16Uint;
        case 32:  // Rgba8ui
            return builtin::TexelFormat::kRgba8Uint;
        case 33:  // R32ui
            return builtin::TexelFormat::kR32Uint;
        case 35:  // Rg32ui
            return builtin::TexelFormat::kRg32Uint;
        default:
            break;
    }
    Fail() << "invalid image format: " << SpirvEnumName(SpirvEnum::kImageFormat, format);
    return builtin::TexelFormat::kUndefined;
}

}  // namespace vesk::reader::spirv
