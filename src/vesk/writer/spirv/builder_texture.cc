// Copyright 2026 The vesk Authors
//
// Texture builtins: sampled images and the sampling, load, store and query instructions.

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "spirv/unified1/spirv.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/depth_multisampled_texture.h"
#include "vesk/type/depth_texture.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/texture.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/append_vector.h"
#include "vesk/writer/builtin_cases.h"
#include "vesk/writer/spirv/builder.h"

namespace vesk::writer::spirv {
namespace {

/// One optional Image Operand: its mask bit and the id that goes with it.
struct ImageOperandEntry {
    // The mask is a single bit of the SPIR-V Image Operands. Two entries may carry the same bit,
    // as the two gradients of textureSampleGrad do, because Grad takes two ids.
    uint32_t mask;
    Operand operand;
};

}  // namespace

// Joins a texture and a sampler into the value that sampling and gather instructions take. The
// sampled-image type is declared once per texture type and looked up afterwards, but the
// OpSampledImage itself is emitted anew on every call, since SPIR-V requires its result to be used
// in the block that makes it. Returns 0 on failure.
uint32_t Builder::GenerateSampledImage(const type::Type* texture_type,
                                       Operand texture,
                                       Operand sampler) {
    // A depth texture is declared as the f32 sampled texture of its dimension, so both share
    // one sampled-image type.
    if (auto* depth = texture_type->As<type::DepthTexture>()) {
        // The replacement happens before the lookup so that it also changes the map key. Keyed by
        // the depth type, texture_depth_2d and texture_2d<f32> would each push an
        // OpTypeSampledImage over the same image id, and SPIR-V forbids such duplicates.
        texture_type = builder_.Types().Get<type::SampledTexture>(
            depth->dim(), builder_.Types().Get<type::F32>());
    }
    uint32_t sampled_image_type_id = 0;
    if (const uint32_t* id = texture_type_to_sampled_image_type_id_.Find(texture_type)) {
        sampled_image_type_id = *id;
    } else {
        // The id is reserved before the texture type is generated, so it can be lower than the id
        // of the image type it refers to. The instruction order is still right, because the push
        // comes after that type exists.
        sampled_image_type_id = module_.NextId();
        const uint32_t texture_type_id = GenerateTypeIfNeeded(texture_type);
        if (texture_type_id == 0) {
            return 0;
        }
        module_.PushType(SpvOpTypeSampledImage, {sampled_image_type_id, texture_type_id});
        // The id is stored only once its instruction has been pushed, so a texture type that fails
        // to generate leaves no entry behind.
        texture_type_to_sampled_image_type_id_.Replace(texture_type, sampled_image_type_id);
    }
    const uint32_t result = module_.NextId();
    if (!push_function_inst(SpvOpSampledImage, {sampled_image_type_id, result, texture, sampler})) {
        return 0;
    }
    return result;
}

// Translates one texture builtin call into a main instruction and, where the SPIR-V result is
// wider than the WGSL one, a second instruction that narrows it. The switch picks the opcode and
// fills the operands in the order SPIR-V expects: result type and id, image, coordinates, then
// extras. Optional image operands are gathered aside and added after the switch. Argument
// expressions emit their own instructions while operands are being collected, so the main
// instruction is pushed last. Returns false as soon as a checked step fails.
bool Builder::GenerateTextureBuiltin(const sem::Call* call,
                                     const sem::Builtin* builtin,
                                     Operand result_type,
                                     Operand result_id) {
    using Usage = sem::ParameterUsage;
    const sem::CallTargetSignature& signature = builtin->Signature();
    const auto& arguments = call->Arguments();

    // The argument of a role, or nullptr when the builtin or the call has none.
    auto arg = [&](Usage usage) -> const sem::ValueExpression* {
        const int32_t index = signature.IndexOf(usage);
        // A negative index means that this overload has no such parameter. The second test covers
        // a signature with more parameters than the call has arguments.
        if (index < 0 || static_cast<size_t>(index) >= arguments.Length()) {
            return nullptr;
        }
        return arguments[static_cast<size_t>(index)];
    };

    const sem::ValueExpression* texture_arg = arg(Usage::kTexture);
    if (texture_arg == nullptr) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "missing texture argument";
        return false;
    }
    // The argument may have a reference type, as a texture variable does, so the reference is
    // removed before the cast.
    auto* texture_type = texture_arg->Type()->UnwrapRef()->As<type::Texture>();
    if (texture_type == nullptr) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "texture argument is not a texture: " << texture_arg->Type()->FriendlyName();
        return false;
    }

    // OpNop stands for "not chosen yet" and is tested again before the push.
    uint32_t op = SpvOpNop;
    OperandList spirv_operands;
    spirv_operands.reserve(8);
    std::vector<ImageOperandEntry> image_operands;
    image_operands.reserve(4);
    // Runs after the main instruction. It does nothing unless one of the result helpers below
    // replaces it with the step that produces `result_id` from a wider value.
    std::function<bool()> after_emit = [] { return true; };

    // The id of the argument of `usage`, 0 after an internal error when it is missing.
    auto gen_arg = [&](Usage usage) -> uint32_t {
        const sem::ValueExpression* a = arg(usage);
        if (a == nullptr) {
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                << "missing argument " << static_cast<int32_t>(usage);
            return 0;
        }
        // Generating the expression emits its code at this point in the function, so the order of
        // these calls is the order in which the arguments are evaluated in the output. An id of 0
        // means failure.
        return GenerateExpression(a);
    };
    auto append_arg = [&](Usage usage) {
        const uint32_t id = gen_arg(usage);
        if (id == 0) {
            return false;
        }
        spirv_operands.emplace_back(id);
        return true;
    };

    // The coordinates, with an array index merged in as one more component.
    auto append_coords = [&]() {
        const sem::ValueExpression* coords = arg(Usage::kCoords);
        if (coords == nullptr) {
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                << "missing argument " << static_cast<int32_t>(Usage::kCoords);
            return false;
        }
        uint32_t id = 0;
        if (const sem::ValueExpression* array_index = arg(Usage::kArrayIndex)) {
            // WGSL passes the layer separately, while SPIR-V expects it as the last coordinate.
            // For a 2D array, a vec2 and an index become one vec3, built as a new call expression
            // and generated like any other.
            const sem::Call* packed =
                AppendVector(builder_.Builder(), coords->Declaration(), array_index->Declaration());
            id = GenerateExpression(packed);
        } else {
            id = GenerateExpression(coords);
        }
        if (id == 0) {
            return false;
        }
        spirv_operands.emplace_back(id);
        return true;
    };

    auto append_sampled_image_and_coords = [&]() {
        // The sampler is generated before the texture, although OpSampledImage names the texture
        // first. Swapping the two calls would change the order and the ids of the emitted loads.
        const uint32_t sampler_id = gen_arg(Usage::kSampler);
        if (sampler_id == 0) {
            return false;
        }
        const uint32_t texture_id = gen_arg(Usage::kTexture);
        if (texture_id == 0) {
            return false;
        }
        const uint32_t sampled_image = GenerateSampledImage(texture_type, texture_id, sampler_id);
        if (sampled_image == 0) {
            return false;
        }
        spirv_operands.emplace_back(sampled_image);
        return append_coords();
    };

    auto append_result = [&]() {
        // The result type and id lead the operands of an instruction that has a result, so this
        // has to run before anything else is appended.
        spirv_operands.push_back(result_type);
        spirv_operands.push_back(result_id);
    };

    // Depth reads give four components in SPIR-V and one in WGSL: read into a vec4 and take
    // its first component.
    auto append_result_for_read = [&]() {
        if (texture_type->IsAnyOf<type::DepthTexture, type::DepthMultisampledTexture>()) {
            auto* vec4 = builder_.Types().Get<type::Vector>(builder_.Types().Get<type::F32>(), 4u);
            // The main instruction writes to this new id, and the extract then defines
            // `result_id`. For textureLoad on a texture_depth_2d that gives an OpImageFetch of a
            // vec4, followed by an OpCompositeExtract of component 0.
            const uint32_t read_id = module_.NextId();
            // The captures are copies because `read_id` is gone by the time the function runs at
            // the end of the builtin.
            after_emit = [this, result_type, result_id, read_id] {
                return push_function_inst(SpvOpCompositeExtract,
                                          {result_type, result_id, read_id, 0u});
            };
            if (const uint32_t vec4_id = GenerateTypeIfNeeded(vec4)) {
                spirv_operands.emplace_back(vec4_id);
                spirv_operands.emplace_back(read_id);
            }
            return;
        }
        append_result();
    };

    // Size queries give more components than WGSL wants: query into a wider vector and pick.
    auto append_swizzled_result = [&](uint32_t width, std::vector<uint32_t> swizzle) {
        // With nothing to pick, the query result already has the type of the call and goes
        // straight to `result_id`. The width is then unused.
        if (swizzle.empty()) {
            append_result();
            return true;
        }
        // The wide vector must have the component type of the WGSL result, which is the call type
        // itself for a scalar and its element type for a vector.
        const type::Type* elem = call->Type();
        if (auto* vec = elem->As<type::Vector>()) {
            elem = vec->type();
        }
        const uint32_t query_id = module_.NextId();
        auto* query_type = builder_.Types().Get<type::Vector>(elem, width);
        if (swizzle.size() > 1) {
            // OpVectorShuffle takes two vectors, and the query result is passed as both. Indices
            // below the width select from the first, so {0, 1} on a three-component size keeps
            // width and height and drops the layer count.
            after_emit = [this, result_type, result_id, query_id, swizzle] {
                OperandList ops = {result_type, result_id, query_id, query_id};
                for (uint32_t index : swizzle) {
                    ops.emplace_back(index);
                }
                return push_function_inst(SpvOpVectorShuffle, std::move(ops));
            };
        } else {
            // A single component needs OpCompositeExtract, as a shuffle can only produce a vector.
            const uint32_t index = swizzle[0];
            after_emit = [this, result_type, result_id, query_id, index] {
                return push_function_inst(SpvOpCompositeExtract,
                                          {result_type, result_id, query_id, index});
            };
        }
        const uint32_t query_type_id = GenerateTypeIfNeeded(query_type);
        if (query_type_id == 0) {
            return false;
        }
        spirv_operands.emplace_back(query_type_id);
        spirv_operands.emplace_back(query_id);
        return true;
    };

    auto append_constant_i32_zero = [&]() {
        // Serves both as the level for size queries and as the component for depth gathers. It is
        // an i32 constant, so it does not fit where sampling wants a float Lod.
        const uint32_t zero = GenerateConstantIfNeeded(ScalarConstant::I32(0));
        if (zero == 0) {
            return false;
        }
        spirv_operands.emplace_back(zero);
        return true;
    };

    // An Image Operand from the argument of `usage`.
    auto add_image_operand = [&](uint32_t mask, Usage usage) {
        const uint32_t id = gen_arg(usage);
        if (id == 0) {
            return false;
        }
        // The entry is only queued here. The mask word must come before the first of these ids,
        // and it is not known until all of them have been collected.
        image_operands.push_back({mask, Operand(id)});
        return true;
    };

    const type::TextureDimension dim = texture_type->dim();
    const bool arrayed =
        dim == type::TextureDimension::k2dArray || dim == type::TextureDimension::kCubeArray;

    switch (builtin->Type()) {
        case builtin::Function::kTextureDimensions: {
            if (dim == type::TextureDimension::kNone) {
                VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "texture dimension is kNone";
                return false;
            }
            // Arrayed sizes carry the layer count last; WGSL wants width and height.
            if (!append_swizzled_result(
                    3, arrayed ? std::vector<uint32_t>{0, 1} : std::vector<uint32_t>{})) {
                return false;
            }
            if (!append_arg(Usage::kTexture)) {
                return false;
            }
            // Multisampled and storage textures have no choice of level in the query, so they use
            // the form without a Lod operand. The others must name a level, and level 0 stands in
            // when the call gives none.
            if (texture_type->IsAnyOf<type::MultisampledTexture, type::DepthMultisampledTexture,
                                      type::StorageTexture>()) {
                op = SpvOpImageQuerySize;
            } else {
                op = SpvOpImageQuerySizeLod;
                if (arg(Usage::kLevel) != nullptr) {
                    if (!append_arg(Usage::kLevel)) {
                        return false;
                    }
                } else if (!append_constant_i32_zero()) {
                    return false;
                }
            }
            break;
        }
        case builtin::Function::kTextureNumLayers: {
            if (!arrayed) {
                VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "texture is not arrayed";
                return false;
            }
            // The size query returns width, height and layer count, and index 2 picks the last.
            // The same three components apply to cube arrays.
            if (!append_swizzled_result(3, {2})) {
                return false;
            }
            if (!append_arg(Usage::kTexture)) {
                return false;
            }
            // This compares the exact type of the texture. The plain depth and sampled arrays take
            // the other branch, which needs a level operand.
            const utils::TypeInfo* info = &texture_type->TypeInfo();
            if (info == &utils::TypeInfo::Of<type::MultisampledTexture>() ||
                info == &utils::TypeInfo::Of<type::StorageTexture>()) {
                op = SpvOpImageQuerySize;
            } else {
                op = SpvOpImageQuerySizeLod;
                // The layer count is the same at each mip level, so level 0 will do.
                if (!append_constant_i32_zero()) {
                    return false;
                }
            }
            break;
        }
        case builtin::Function::kTextureNumLevels:
            op = SpvOpImageQueryLevels;
            // The query gives a single scalar, as WGSL does, so no narrowing step is needed.
            append_result();
            if (!append_arg(Usage::kTexture)) {
                return false;
            }
            break;
        case builtin::Function::kTextureNumSamples:
            op = SpvOpImageQuerySamples;
            append_result();
            if (!append_arg(Usage::kTexture)) {
                return false;
            }
            break;
        case builtin::Function::kTextureLoad: {
            // Storage textures are read with OpImageRead and the others fetched with OpImageFetch.
            // Neither uses a sampler, so the texture is passed directly and not as a sampled
            // image.
            op = texture_type->Is<type::StorageTexture>() ? SpvOpImageRead : SpvOpImageFetch;
            append_result_for_read();
            if (!append_arg(Usage::kTexture) || !append_coords()) {
                return false;
            }
            // Which of the level and the sample index exists depends on the overload, so each is
            // added only when the call has it.
            if (arg(Usage::kLevel) != nullptr &&
                !add_image_operand(SpvImageOperandsLodMask, Usage::kLevel)) {
                return false;
            }
            if (arg(Usage::kSampleIndex) != nullptr &&
                !add_image_operand(SpvImageOperandsSampleMask, Usage::kSampleIndex)) {
                return false;
            }
            break;
        }
        case builtin::Function::kTextureStore:
            // OpImageWrite produces no value, so no result type or id is appended and `result_id`
            // stays undefined by this call.
            op = SpvOpImageWrite;
            if (!append_arg(Usage::kTexture) || !append_coords() || !append_arg(Usage::kValue)) {
                return false;
            }
            break;
        case builtin::Function::kTextureGather:
            op = SpvOpImageGather;
            // A gather returns four components in WGSL too, even for depth textures, so the result
            // is used as it is.
            append_result();
            if (!append_sampled_image_and_coords()) {
                return false;
            }
            // The test looks at the signature and not at the argument. If the parameter exists but
            // its argument is missing, append_arg() reports an internal error, and no zero is
            // quietly put in its place.
            if (signature.IndexOf(Usage::kComponent) < 0) {
                // Depth textures have no component parameter: gather the only one.
                if (!append_constant_i32_zero()) {
                    return false;
                }
            } else if (!append_arg(Usage::kComponent)) {
                return false;
            }
            break;
        case builtin::Function::kTextureGatherCompare:
            op = SpvOpImageDrefGather;
            append_result();
            // The depth reference is a plain operand of the Dref instructions and has to come
            // right after the coordinates, before any image operand.
            if (!append_sampled_image_and_coords() || !append_arg(Usage::kDepthRef)) {
                return false;
            }
            break;
        case builtin::Function::kTextureSample:
            op = SpvOpImageSampleImplicitLod;
            append_result_for_read();
            if (!append_sampled_image_and_coords()) {
                return false;
            }
            break;
        case builtin::Function::kTextureSampleBias:
            op = SpvOpImageSampleImplicitLod;
            append_result_for_read();
            if (!append_sampled_image_and_coords() ||
                !add_image_operand(SpvImageOperandsBiasMask, Usage::kBias)) {
                return false;
            }
            break;
        case builtin::Function::kTextureSampleLevel: {
            op = SpvOpImageSampleExplicitLod;
            append_result_for_read();
            if (!append_sampled_image_and_coords()) {
                return false;
            }
            const sem::ValueExpression* level = arg(Usage::kLevel);
            const type::Type* level_type = level ? level->Type()->UnwrapRef() : nullptr;
            // A level of another type, such as f32, takes the last branch and is used without
            // conversion.
            if (level_type != nullptr && level_type->IsAnyOf<type::I32, type::U32>()) {
                // An integer level (depth textures) becomes the float Lod SPIR-V wants; an
                // unsigned one is converted as unsigned, so large levels stay positive.
                const uint32_t f32_id = GenerateTypeIfNeeded(builder_.Types().Get<type::F32>());
                if (f32_id == 0) {
                    return false;
                }
                const uint32_t converted = module_.NextId();
                const uint32_t level_id = GenerateExpression(level);
                if (level_id == 0) {
                    return false;
                }
                // As a signed number, 3000000000u would read as -1294967296 and select the base
                // level.
                const uint32_t convert_op =
                    level_type->Is<type::U32>() ? SpvOpConvertUToF : SpvOpConvertSToF;
                // The conversion is pushed at once, since the sampling instruction that uses its
                // result follows at the end.
                if (!push_function_inst(convert_op, {f32_id, converted, level_id})) {
                    return false;
                }
                // The entry is added by hand because add_image_operand() would generate the level
                // expression again and pass the unconverted integer.
                image_operands.push_back({SpvImageOperandsLodMask, Operand(converted)});
            } else if (!add_image_operand(SpvImageOperandsLodMask, Usage::kLevel)) {
                return false;
            }
            break;
        }
        case builtin::Function::kTextureSampleGrad:
            op = SpvOpImageSampleExplicitLod;
            append_result_for_read();
            // Both gradients share the Grad bit, and SPIR-V reads them as dx and then dy. The
            // order of these two calls is therefore the order in the output.
            if (!append_sampled_image_and_coords() ||
                !add_image_operand(SpvImageOperandsGradMask, Usage::kDdx) ||
                !add_image_operand(SpvImageOperandsGradMask, Usage::kDdy)) {
                return false;
            }
            break;
        case builtin::Function::kTextureSampleCompare:
            op = SpvOpImageSampleDrefImplicitLod;
            // A Dref sample returns a scalar in SPIR-V as well, so depth textures need no vec4 and
            // extract here, unlike the plain sampling cases.
            append_result();
            if (!append_sampled_image_and_coords() || !append_arg(Usage::kDepthRef)) {
                return false;
            }
            break;
        case builtin::Function::kTextureSampleCompareLevel: {
            op = SpvOpImageSampleDrefExplicitLod;
            append_result();
            if (!append_sampled_image_and_coords() || !append_arg(Usage::kDepthRef)) {
                return false;
            }
            // This builtin has no level parameter and samples level 0. The explicit form must be
            // given a Lod, and for sampling it has to be a float, so an f32 zero is used.
            const uint32_t zero = GenerateConstantIfNeeded(ScalarConstant::F32(0.0f));
            if (zero == 0) {
                return false;
            }
            image_operands.push_back({SpvImageOperandsLodMask, Operand(zero)});
            break;
        }
        // Not sent here: GenerateBuiltinCall() sends only texture builtins, and the sanitizer
        // lowers textureSampleBaseClampToEdge.
        case builtin::Function::kNone:
        case builtin::Function::kTextureSampleBaseClampToEdge:
        VESK_ATOMIC_BUILTIN_CASES:
        VESK_BARRIER_BUILTIN_CASES:
        VESK_OTHER_BUILTIN_CASES:
            VESK_UNREACHABLE(Writer, builder_.Diagnostics())
                << "unhandled texture builtin " << builtin->str();
            return false;
    }

    // The offset is handled once for all the builtins whose signature has one. ConstOffset
    // requires a constant expression, which matches the WGSL rule for this argument.
    if (arg(Usage::kOffset) != nullptr &&
        !add_image_operand(SpvImageOperandsConstOffsetMask, Usage::kOffset)) {
        return false;
    }

    if (!image_operands.empty()) {
        // The ids must follow the mask in order of rising bits, whatever order they were queued
        // in. The sort has to be stable, because two Grad entries compare equal and dx must stay
        // ahead of dy.
        std::stable_sort(
            image_operands.begin(), image_operands.end(),
            [](const ImageOperandEntry& a, const ImageOperandEntry& b) { return a.mask < b.mask; });
        uint32_t mask = 0;
        for (const ImageOperandEntry& entry : image_operands) {
            // With gradients and an offset the entries have bits 4, 4 and 8. Combining them with
            // OR gives 12, where a sum would count Grad twice and give 16. The operands are then
            // 12, dx, dy and the offset.
            mask |= entry.mask;
        }
        // The mask is written only when there is at least one entry; otherwise the instruction
        // ends with its ordinary operands.
        spirv_operands.emplace_back(mask);
        for (const ImageOperandEntry& entry : image_operands) {
            spirv_operands.push_back(entry.operand);
        }
    }

    if (op == SpvOpNop) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "unable to determine operator for: " << builtin->str();
        return false;
    }
    // The list is moved away here, so nothing may read it afterwards. The follow-up step works
    // from its own captured ids.
    if (!push_function_inst(op, std::move(spirv_operands))) {
        return false;
    }
    // The follow-up uses the value that the main instruction has just defined, so it can only be
    // pushed now. Its result counts too: without it, `result_id` would have no definition for a
    // narrowed read or query.
    return after_emit();
}

}  // namespace vesk::writer::spirv
