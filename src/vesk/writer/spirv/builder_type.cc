// Copyright 2026 The vesk Authors
//
// Types and their decorations, address-space and builtin conversions.

#include <utility>

#include "spirv/unified1/spirv.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/sem/struct.h"
#include "vesk/transform/add_block_attribute.h"
#include "vesk/type/array.h"
#include "vesk/type/atomic.h"
#include "vesk/type/bool.h"
#include "vesk/type/depth_multisampled_texture.h"
#include "vesk/type/depth_texture.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/matrix.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/sampler.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/type/void.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/spirv/builder.h"

namespace vesk::writer::spirv {

// Returns the id of the SPIR-V type for `type`, declaring it on the first request and reading
// type_to_id_ after that. The Generate...Type() helpers call back into this method for their
// element, column, member and store types, so those are pushed before the type that uses them, as
// SPIR-V requires. A result of 0 means failure, and callers have to pass it on rather than use it
// as an id.
uint32_t Builder::GenerateTypeIfNeeded(const type::Type* type) {
    // SPIR-V has no atomic type; atomicity belongs to the instructions. Unwrapping before the
    // lookup makes atomic<u32> and u32 share one id.
    while (auto* atomic = As<type::Atomic>(type)) {
        type = atomic->Type();
    }
    // GenerateTextureType() relies on this check: a texture kind for which it finds no sampled
    // type arrives here as null. Nothing is stored for null, so each such request reports again.
    if (type == nullptr) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "attempting to generate type from null type";
        return 0;
    }

    // The entry found may be 0, left by an earlier failure. The caller then fails too, without the
    // same error being reported a second time.
    if (const uint32_t* id = type_to_id_.Find(type)) {
        return *id;
    }

    // Depth textures are declared as the f32 sampled textures of their dimension, and a
    // pointer's access (or being a reference) makes no SPIR-V type of its own.
    type::Manager& types = builder_.Types();
    // Keeps the type as requested, because the chain below may replace `type` and both have to end
    // up in the map.
    const type::Type* declared = type;
    if (auto* depth = type->As<type::DepthTexture>()) {
        // For example, texture_depth_2d becomes texture_2d<f32>, so the two share one OpTypeImage.
        type = types.Get<type::SampledTexture>(depth->dim(), types.Get<type::F32>());
    } else if (auto* depth_ms = type->As<type::DepthMultisampledTexture>()) {
        type = types.Get<type::MultisampledTexture>(depth_ms->dim(), types.Get<type::F32>());
    } else if (auto* ptr = type->As<type::Pointer>()) {
        // SPIR-V treats types with different ids as different types. Without one common access, a
        // read pointer and a read_write pointer to the same store type would not be
        // interchangeable.
        type = types.Get<type::Pointer>(ptr->StoreType(), ptr->AddressSpace(),
                                        builtin::Access::kReadWrite);
    } else if (auto* ref = type->As<type::Reference>()) {
        // A reference takes the same form as a pointer, so a ref and a ptr with equal store type
        // and address space get one id.
        type = types.Get<type::Pointer>(ref->StoreType(), ref->AddressSpace(),
                                        builtin::Access::kReadWrite);
    } else {
        // Only an expression that is never evaluated may keep an abstract type: it is written in
        // the default concrete type (see WrittenType()).
        type = WrittenType(type);
    }
    // Compares addresses, which depends on the type manager returning the same object for the same
    // arguments. A pointer that is already kReadWrite comes back as itself and goes on to be
    // declared; a kRead one differs, recurses once with the kReadWrite form and stops there.
    if (type != declared) {
        // Later requests of the same type find the id without deriving its SPIR-V form again.
        const uint32_t id = GenerateTypeIfNeeded(type);
        return *type_to_id_.Add(declared, id).value;
    }

    // Taken before the helpers run, so a composite can have a lower id than its parts. If a
    // vec4<f32> takes id 5 and f32 is new, f32 gets 6, yet OpTypeFloat %6 is pushed before
    // OpTypeVector %5. Position in the module, not id order, is what SPIR-V requires.
    const uint32_t id = module_.NextId();
    const Operand result = Word(id);
    bool ok = true;
    if (type->Is<type::Bool>()) {
        module_.PushType(SpvOpTypeBool, {result});
    } else if (type->Is<type::F32>()) {
        module_.PushType(SpvOpTypeFloat, {result, Word(32)});
    } else if (type->Is<type::F16>()) {
        module_.PushType(SpvOpTypeFloat, {result, Word(16)});
    } else if (type->Is<type::I32>()) {
        // The last operand is the signedness: 1 for i32 here, 0 for u32 below. It keeps the two
        // apart as types of the same width.
        module_.PushType(SpvOpTypeInt, {result, Word(32), Word(1)});
    } else if (type->Is<type::U32>()) {
        module_.PushType(SpvOpTypeInt, {result, Word(32), Word(0)});
    } else if (type->Is<type::Void>()) {
        module_.PushType(SpvOpTypeVoid, {result});
    } else if (auto* vec = type->As<type::Vector>()) {
        ok = GenerateVectorType(vec, result);
    } else if (auto* mat = type->As<type::Matrix>()) {
        ok = GenerateMatrixType(mat, result);
    } else if (auto* arr = type->As<type::Array>()) {
        ok = GenerateArrayType(arr, result);
    } else if (auto* ptr = type->As<type::Pointer>()) {
        ok = GeneratePointerType(ptr, result);
    } else if (auto* str = type->As<type::Struct>()) {
        ok = GenerateStructType(str, result);
    } else if (auto* tex = type->As<type::Texture>()) {
        ok = GenerateTextureType(tex, result);
        // The other accesses are registered only after success, so they cannot point at an id
        // whose declaration was not pushed.
        if (ok) {
            if (auto* storage = tex->As<type::StorageTexture>()) {
                // The access lives on the variable: all three accesses share one image type.
                for (builtin::Access access : {builtin::Access::kRead, builtin::Access::kWrite,
                                               builtin::Access::kReadWrite}) {
                    // For a write texture, the kWrite pass adds the very type being generated. The
                    // Add() at the end of the method then meets an entry that already holds the
                    // same id.
                    type_to_id_.Add(
                        types.Get<type::StorageTexture>(storage->dim(), storage->texel_format(),
                                                        access, storage->type()),
                        id);
                }
            }
        }
    } else if (auto* sampler = type->As<type::Sampler>()) {
        module_.PushType(SpvOpTypeSampler, {result});
        // Both sampler kinds are one OpTypeSampler.
        const type::SamplerKind other = sampler->IsComparison()
                                            ? type::SamplerKind::kSampler
                                            : type::SamplerKind::kComparisonSampler;
        // The requested kind itself is added at the end of the method. Without this entry, a
        // shader using both kinds would declare OpTypeSampler twice, which SPIR-V forbids for
        // identical non-aggregate types.
        type_to_id_.Add(types.Get<type::Sampler>(other), id);
    } else {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "unable to convert type: " << type->FriendlyName();
        ok = false;
    }

    // A failure is stored as 0, so later requests for this type fail at the lookup above instead
    // of running the helper again.
    const uint32_t value = ok ? id : 0;
    return *type_to_id_.Add(type, value).value;
}

// Declares the element type, then the length constant, then the array, since each has to exist
// before it is referred to. Returning false makes GenerateTypeIfNeeded() record 0 for the array.
bool Builder::GenerateArrayType(const type::Array* arr, const Operand& result) {
    const uint32_t elem_type = GenerateTypeIfNeeded(arr->ElemType());
    if (elem_type == 0) {
        return false;
    }
    // OpDecorate needs the plain id, so it is taken back out of the operand. std::get throws if
    // the operand holds another alternative, so `result` must be made from a uint32_t id, as the
    // caller does with Word(id).
    const uint32_t result_id = std::get<uint32_t>(result);
    if (arr->Count()->Is<type::RuntimeArrayCount>()) {
        module_.PushType(SpvOpTypeRuntimeArray, {result, elem_type});
    } else if (auto count = arr->ConstantCount()) {
        // OpTypeArray takes its length as the id of a constant, not as a literal. For array<f32,
        // 4> this makes the u32 constant 4 and passes its id.
        const uint32_t len_id = GenerateConstantIfNeeded(ScalarConstant::U32(*count));
        if (len_id == 0) {
            return false;
        }
        module_.PushType(SpvOpTypeArray, {result, elem_type, len_id});
    } else {
        // Reached when the count is neither runtime-sized nor known as a constant.
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "array size is an override-expression, when expected a constant-expression.\n"
               "Was the SubstituteOverride transform run?";
        return false;
    }
    // The stride is in bytes and includes padding: an array of vec3<f32> has 12-byte elements
    // aligned to 16, so its stride is 16. Coming last, it is skipped on all the failure paths
    // above, which leaves no decoration on an undeclared array.
    module_.PushAnnot(SpvOpDecorate, {result_id, Word(SpvDecorationArrayStride), arr->Stride()});
    return true;
}

// SPIR-V builds a matrix from column vectors. For mat3x2<f32>, Rows() is 2 and Columns() is 3, so
// the column type is vec2<f32> and the matrix is declared with a count of 3.
bool Builder::GenerateMatrixType(const type::Matrix* mat, const Operand& result) {
    auto* col_type = builder_.Types().Get<type::Vector>(mat->type(), mat->Rows());
    const uint32_t col_type_id = GenerateTypeIfNeeded(col_type);
    // Looks at the whole diagnostics list rather than at the returned id, so an error reported by
    // an earlier step also makes this matrix fail. GenerateVectorType() does the same.
    if (builder_.Diagnostics().ContainsErrors()) {
        return false;
    }
    module_.PushType(SpvOpTypeMatrix, {result, col_type_id, mat->Columns()});
    return true;
}

// The store type is declared first because OpTypePointer refers to it by id. The access of `ptr`
// is not read here; it has no place in the SPIR-V type.
bool Builder::GeneratePointerType(const type::Pointer* ptr, const Operand& result) {
    const uint32_t subtype_id = GenerateTypeIfNeeded(ptr->StoreType());
    if (subtype_id == 0) {
        return false;
    }
    const uint32_t storage_class = ConvertAddressSpace(ptr->AddressSpace());
    // ConvertAddressSpace() signals an address space it cannot map with this value and reports
    // nothing itself, so the error is raised here.
    if (storage_class == SpvStorageClassMax) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "invalid address space for pointer";
        return false;
    }
    module_.PushType(SpvOpTypePointer, {result, storage_class, subtype_id});
    return true;
}

// Pushes the struct's name and decorations, lets GenerateStructMember() do the same for each
// member while collecting the type ids, and pushes OpTypeStruct last. Names and decorations may
// refer to the struct id before it is declared, but the member types have to come first.
bool Builder::GenerateStructType(const type::Struct* str, const Operand& result) {
    const uint32_t struct_id = std::get<uint32_t>(result);
    // Stays null for a struct that is not a sem::Struct. Such a struct has no source position for
    // errors and no attributes to look at, so it is not decorated as a Block here.
    const ast::Struct* decl = nullptr;
    if (auto* sem_str = str->As<sem::Struct>()) {
        decl = sem_str->Declaration();
    }
    const Source source = decl ? decl->source : Source{};
    const auto& members = str->Members();
    // Runs before any name, decoration or member type is pushed, so a struct over the limit adds
    // nothing to the module.
    if (!CheckLimit(
            members.Length(), kMaxStructMembers,
            [&] { return "the number of members of structure '" + str->FriendlyName() + "'"; },
            source)) {
        return false;
    }
    // A struct without a valid name is not an error: the first test fails and it just goes without
    // an OpName.
    if (str->Name().IsValid() &&
        !PushName(SpvOpName, {struct_id, str->Name().Name()}, decl ? decl->name->source : source)) {
        return false;
    }
    if (decl) {
        // Vulkan requires Block on the struct type of a uniform or storage buffer. The loop stops
        // at the first match so that the decoration is applied once.
        for (const ast::Attribute* attr : decl->attributes) {
            if (attr->Is<transform::AddBlockAttribute::BlockAttribute>()) {
                module_.PushAnnot(SpvOpDecorate, {struct_id, Word(SpvDecorationBlock)});
                break;
            }
        }
    }
    // Holds the result id followed by one type id per member in declaration order. A struct of an
    // f32 and a vec4<f32> gives {struct, f32, vec4}. The position in this list is the member index
    // that the decorations use, so the two must stay in step.
    OperandList ops = {result};
    for (uint32_t i = 0; i < members.Length(); i++) {
        const uint32_t mem_id = GenerateStructMember(struct_id, i, members[i]);
        if (mem_id == 0) {
            return false;
        }
        ops.emplace_back(mem_id);
    }
    // Comes after the member loop, so a struct nested in a member has already been through its own
    // check when the outer one is tested.
    if (!CheckStructDepth(str, source)) {
        return false;
    }
    module_.PushType(SpvOpTypeStruct, std::move(ops));
    return true;
}

// Pushes the name and layout decorations of member `idx` and returns the id of its type, or 0 on
// failure. GenerateStructType() appends that id to the operands of the struct.
uint32_t Builder::GenerateStructMember(uint32_t struct_id,
                                       uint32_t idx,
                                       const type::StructMember* member) {
    const ast::StructMember* decl = nullptr;
    if (auto* sem_member = member->As<sem::StructMember>()) {
        decl = sem_member->Declaration();
    }
    if (!PushName(SpvOpMemberName, {struct_id, idx, member->Name().Name()},
                  decl ? decl->name->source : Source{})) {
        return 0;
    }
    // A byte offset from the start of the struct. SPIR-V does not work out a layout for buffer
    // structs, so the offset has to be written out.
    module_.PushAnnot(SpvOpMemberDecorate,
                      {struct_id, idx, Word(SpvDecorationOffset), member->Offset()});

    const type::Type* ty = member->Type();
    // Matrix layout is decorated on the struct member even when the matrix sits inside arrays. For
    // array<array<mat4x4<f32>, 2>, 3> the loop runs twice and ends at the matrix.
    while (auto* arr = ty->As<type::Array>()) {
        ty = arr->ElemType();
    }
    if (auto* mat = ty->As<type::Matrix>()) {
        const uint32_t elem_size = mat->type()->Size();
        // Bytes from one column to the next. A two-row column takes two elements, while a
        // three-row column is padded to the size of four. With f32 that gives 8 for two rows and
        // 16 for three or four; with f16 it gives 4 and 8.
        const uint32_t stride = mat->Rows() == 2 ? elem_size * 2 : elem_size * 4;
        module_.PushAnnot(SpvOpMemberDecorate, {struct_id, idx, Word(SpvDecorationColMajor)});
        module_.PushAnnot(SpvOpMemberDecorate,
                          {struct_id, idx, Word(SpvDecorationMatrixStride), stride});
    }
    // Uses the member's own type, not `ty`, which by now may be the innermost array element.
    return GenerateTypeIfNeeded(member->Type());
}

// Declares the component type before the vector. The width is passed as a literal, unlike an array
// length, which is the id of a constant.
bool Builder::GenerateVectorType(const type::Vector* vec, const Operand& result) {
    const uint32_t type_id = GenerateTypeIfNeeded(vec->type());
    if (builder_.Diagnostics().ContainsErrors()) {
        return false;
    }
    module_.PushType(SpvOpTypeVector, {result, type_id, vec->Width()});
    return true;
}

// Works out the operands of OpTypeImage and requests the capabilities they need.
// GenerateTypeIfNeeded() has already turned depth textures into sampled or multisampled f32 ones,
// so no depth case appears here.
bool Builder::GenerateTextureType(const type::Texture* texture, const Operand& result) {
    // An external texture has no single OpTypeImage to map to; a transform has to replace it
    // before the writer runs.
    if (texture->Is<type::ExternalTexture>()) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "Multiplanar external texture transform was not run.";
        return false;
    }
    const type::TextureDimension dim = texture->dim();
    // Also the result for 2d and 2d_array, which take the default case below. What tells those two
    // apart is the arrayed operand.
    uint32_t spv_dim = SpvDim2D;
    switch (dim) {
        case type::TextureDimension::k1d:
            spv_dim = SpvDim1D;
            // SPIR-V has separate capabilities for 1D images read through a sampler and 1D storage
            // images, so the kind of texture decides which one is requested.
            if (texture->Is<type::SampledTexture>()) {
                module_.PushCapability(SpvCapabilitySampled1D);
            } else if (texture->Is<type::StorageTexture>()) {
                module_.PushCapability(SpvCapabilityImage1D);
            }
            break;
        case type::TextureDimension::k3d:
            spv_dim = SpvDim3D;
            break;
        case type::TextureDimension::kCube:
        case type::TextureDimension::kCubeArray:
            spv_dim = SpvDimCube;
            break;
        default:
            break;
    }
    // SPIR-V has no dimension of its own for array textures. A cube array is Dim Cube with this
    // flag set, and a 2d array is Dim 2D with it set.
    const uint32_t arrayed =
        (dim == type::TextureDimension::k2dArray || dim == type::TextureDimension::kCubeArray) ? 1u
                                                                                               : 0u;
    const uint32_t ms = texture->Is<type::MultisampledTexture>() ? 1u : 0u;
    // 1 marks an image used with a sampler or fetched from, 2 a storage image that is read and
    // written without one.
    const uint32_t sampled = texture->Is<type::StorageTexture>() ? 2u : 1u;
    // Covers depth cube arrays as well, since they arrive here as sampled f32 textures.
    if (dim == type::TextureDimension::kCubeArray && texture->Is<type::SampledTexture>()) {
        module_.PushCapability(SpvCapabilitySampledCubeArray);
    }

    const type::Type* sampled_type = nullptr;
    if (auto* s = texture->As<type::SampledTexture>()) {
        sampled_type = s->type();
    } else if (auto* m = texture->As<type::MultisampledTexture>()) {
        sampled_type = m->type();
    } else if (auto* st = texture->As<type::StorageTexture>()) {
        sampled_type = st->type();
    }
    // If none of the three kinds matched, `sampled_type` is still null; the call then reports an
    // error and returns 0.
    const uint32_t sampled_type_id = GenerateTypeIfNeeded(sampled_type);
    if (sampled_type_id == 0) {
        return false;
    }

    uint32_t format = SpvImageFormatUnknown;
    if (auto* st = texture->As<type::StorageTexture>()) {
        // May also request a capability, so this call does more than translate the value. Textures
        // that are not storage textures keep the Unknown format.
        format = ConvertTexelFormatToSpv(st->texel_format());
    }
    // The literal 0 after the dimension says that this is not a depth image, and it is used for
    // WGSL depth textures too, which lets them share the type. A texture_2d_array<f32> gets 2D,
    // depth 0, arrayed 1, multisampled 0, sampled 1 and format Unknown.
    module_.PushType(SpvOpTypeImage,
                     {result, sampled_type_id, spv_dim, Word(0), arrayed, ms, sampled, format});
    return true;
}

// Maps an address space to its storage class. An unmapped one gives SpvStorageClassMax without a
// diagnostic, so callers have to test for that value before using the result.
uint32_t Builder::ConvertAddressSpace(builtin::AddressSpace address_space) {
    switch (address_space) {
        case builtin::AddressSpace::kIn:
            return SpvStorageClassInput;
        case builtin::AddressSpace::kOut:
            return SpvStorageClassOutput;
        case builtin::AddressSpace::kFunction:
            return SpvStorageClassFunction;
        case builtin::AddressSpace::kHandle:
            return SpvStorageClassUniformConstant;
        case builtin::AddressSpace::kPrivate:
            return SpvStorageClassPrivate;
        case builtin::AddressSpace::kPushConstant:
            return SpvStorageClassPushConstant;
        case builtin::AddressSpace::kStorage:
            return SpvStorageClassStorageBuffer;
        case builtin::AddressSpace::kUniform:
            return SpvStorageClassUniform;
        case builtin::AddressSpace::kWorkgroup:
            return SpvStorageClassWorkgroup;
        default:
            return SpvStorageClassMax;
    }
}

// Maps a WGSL builtin to its SPIR-V one. It is more than a lookup: the sample index also requests
// a capability. SpvBuiltInMax stands for no mapping and must not reach a decoration.
uint32_t Builder::ConvertBuiltin(builtin::BuiltinValue builtin,
                                 builtin::AddressSpace address_space) {
    switch (builtin) {
        case builtin::BuiltinValue::kPointSize:
            return SpvBuiltInPointSize;
        case builtin::BuiltinValue::kFragDepth:
            return SpvBuiltInFragDepth;
        case builtin::BuiltinValue::kFrontFacing:
            return SpvBuiltInFrontFacing;
        case builtin::BuiltinValue::kGlobalInvocationId:
            return SpvBuiltInGlobalInvocationId;
        case builtin::BuiltinValue::kInstanceIndex:
            return SpvBuiltInInstanceIndex;
        case builtin::BuiltinValue::kLocalInvocationId:
            return SpvBuiltInLocalInvocationId;
        case builtin::BuiltinValue::kLocalInvocationIndex:
            return SpvBuiltInLocalInvocationIndex;
        case builtin::BuiltinValue::kNumWorkgroups:
            return SpvBuiltInNumWorkgroups;
        case builtin::BuiltinValue::kPosition:
            // WGSL uses one `position` builtin for two things. As an input it is the fragment's
            // coordinate, FragCoord; as an output it is the vertex position. Any other address
            // space is an internal error.
            if (address_space == builtin::AddressSpace::kIn) {
                return SpvBuiltInFragCoord;
            }
            if (address_space == builtin::AddressSpace::kOut) {
                return SpvBuiltInPosition;
            }
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                << "invalid address space for builtin";
            return SpvBuiltInMax;
        case builtin::BuiltinValue::kSampleIndex:
            // SPIR-V allows SampleId only in modules that declare SampleRateShading.
            module_.PushCapability(SpvCapabilitySampleRateShading);
            return SpvBuiltInSampleId;
        case builtin::BuiltinValue::kSampleMask:
            return SpvBuiltInSampleMask;
        case builtin::BuiltinValue::kVertexIndex:
            return SpvBuiltInVertexIndex;
        case builtin::BuiltinValue::kWorkgroupId:
            return SpvBuiltInWorkgroupId;
        // Unlike the bad address space above, an unmapped builtin adds no diagnostic here, so the
        // returned value is the only sign of it.
        default:
            return SpvBuiltInMax;
    }
}

// The two switches are independent, so one variable can receive a decoration from each: linear
// with centroid gives NoPerspective and Centroid.
void Builder::AddInterpolationDecorations(uint32_t id,
                                          builtin::InterpolationType type,
                                          builtin::InterpolationSampling sampling) {
    switch (type) {
        case builtin::InterpolationType::kFlat:
            module_.PushAnnot(SpvOpDecorate, {id, Word(SpvDecorationFlat)});
            break;
        case builtin::InterpolationType::kLinear:
            module_.PushAnnot(SpvOpDecorate, {id, Word(SpvDecorationNoPerspective)});
            break;
        // Perspective-correct interpolation is what SPIR-V does for an undecorated variable, so it
        // needs no decoration. The same holds for sampling at the pixel center in the second
        // switch.
        default:
            break;
    }
    switch (sampling) {
        case builtin::InterpolationSampling::kSample:
            // The Sample decoration depends on this capability; Centroid does not need it.
            module_.PushCapability(SpvCapabilitySampleRateShading);
            module_.PushAnnot(SpvOpDecorate, {id, Word(SpvDecorationSample)});
            break;
        case builtin::InterpolationSampling::kCentroid:
            module_.PushAnnot(SpvOpDecorate, {id, Word(SpvDecorationCentroid)});
            break;
        default:
            break;
    }
}

// Translates the format of a storage texture for GenerateTextureType(). The two-channel 32-bit
// formats also request StorageImageExtendedFormats, while the other mapped formats need nothing
// beyond the Shader capability.
uint32_t Builder::ConvertTexelFormatToSpv(builtin::TexelFormat format) {
    switch (format) {
        // SPIR-V has no image format with BGRA channel order. The default case also returns
        // Unknown, so the diagnostic is what sets this case apart.
        case builtin::TexelFormat::kBgra8Unorm:
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                << "bgra8unorm should have been polyfilled to rgba8unorm";
            return SpvImageFormatUnknown;
        case builtin::TexelFormat::kR32Float:
            return SpvImageFormatR32f;
        case builtin::TexelFormat::kR32Sint:
            return SpvImageFormatR32i;
        case builtin::TexelFormat::kR32Uint:
            return SpvImageFormatR32ui;
        case builtin::TexelFormat::kRg32Float:
            module_.PushCapability(SpvCapabilityStorageImageExtendedFormats);
            return SpvImageFormatRg32f;
        case builtin::TexelFormat::kRg32Sint:
            module_.PushCapability(SpvCapabilityStorageImageExtendedFormats);
            return SpvImageFormatRg32i;
        case builtin::TexelFormat::kRg32Uint:
            module_.PushCapability(SpvCapabilityStorageImageExtendedFormats);
            return SpvImageFormatRg32ui;
        case builtin::TexelFormat::kRgba16Float:
            return SpvImageFormatRgba16f;
        case builtin::TexelFormat::kRgba16Sint:
            return SpvImageFormatRgba16i;
        case builtin::TexelFormat::kRgba16Uint:
            return SpvImageFormatRgba16ui;
        case builtin::TexelFormat::kRgba32Float:
            return SpvImageFormatRgba32f;
        case builtin::TexelFormat::kRgba32Sint:
            return SpvImageFormatRgba32i;
        case builtin::TexelFormat::kRgba32Uint:
            return SpvImageFormatRgba32ui;
        case builtin::TexelFormat::kRgba8Sint:
            return SpvImageFormatRgba8i;
        case builtin::TexelFormat::kRgba8Snorm:
            return SpvImageFormatRgba8Snorm;
        case builtin::TexelFormat::kRgba8Uint:
            return SpvImageFormatRgba8ui;
        case builtin::TexelFormat::kRgba8Unorm:
            return SpvImageFormatRgba8;
        default:
            return SpvImageFormatUnknown;
    }
}

}  // namespace vesk::writer::spirv
