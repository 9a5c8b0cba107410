// Copyright 2026 The vesk Authors
//
// Image instructions of the function emitter: the operands of the texture builtins (texture
// and sampler variables, coordinates, array layers, texels) and the sampling, fetch, gather,
// read, write and query instructions.

#include <cmath>
#include <string>
#include <utility>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/failure_stream.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/namer.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_type.h"
#include "vesk/reader/spirv/parser_type_store.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {

namespace {

using Instruction = spvtools::opt::Instruction;

// Image Operands bits.
constexpr uint32_t kBias = 0x1;
// The values of these operands follow the mask word in order of rising bit. TranslateImageAccess
// therefore tests the bits in that same order and moves arg_index past one value for each, or two
// for the gradients. Testing them in another order would pair a bit with the wrong value.
constexpr uint32_t kLod = 0x2;
constexpr uint32_t kGrad = 0x4;
constexpr uint32_t kConstOffset = 0x8;
constexpr uint32_t kConstOffsets = 0x20;
// A bit that has no constant here, such as 0x10, is not cleared from the mask by any branch, so an
// instruction that sets it ends in a failure instead of silently losing an operand.
constexpr uint32_t kSample = 0x40;

// These opcodes take a sampled image, which joins an image and a sampler, as their first operand.
// The answer decides whether a sampler argument follows the texture in the WGSL call, and whether
// the texture must have a float component type.
bool IsSampledAccess(spv::Op opcode) {
    switch (opcode) {
        case spv::Op::OpImageSampleImplicitLod:
        case spv::Op::OpImageSampleExplicitLod:
        case spv::Op::OpImageSampleDrefImplicitLod:
        case spv::Op::OpImageSampleDrefExplicitLod:
        case spv::Op::OpImageSampleProjImplicitLod:
        case spv::Op::OpImageSampleProjExplicitLod:
        case spv::Op::OpImageSampleProjDrefImplicitLod:
        case spv::Op::OpImageSampleProjDrefExplicitLod:
        case spv::Op::OpImageGather:
        case spv::Op::OpImageDrefGather:
        case spv::Op::OpImageQueryLod:
            return true;
        default:
            return false;
    }
}

// In these forms the coordinate vector carries one more component, q, right after the axes.
// ImageCoordinates then requires that extra component and divides the axes by it, and the
// depth-compare forms divide their reference by it as well.
bool IsProjective(spv::Op opcode) {
    switch (opcode) {
        case spv::Op::OpImageSampleProjImplicitLod:
        case spv::Op::OpImageSampleProjExplicitLod:
        case spv::Op::OpImageSampleProjDrefImplicitLod:
        case spv::Op::OpImageSampleProjDrefExplicitLod:
            return true;
        default:
            return false;
    }
}

// The number of coordinate components of a texture dimension, without the array layer.
uint32_t AxesOf(type::TextureDimension dims) {
    switch (dims) {
        case type::TextureDimension::k1d:
            return 1;
        case type::TextureDimension::k2d:
        case type::TextureDimension::k2dArray:
            return 2;
        case type::TextureDimension::k3d:
        // A cube is addressed by a direction vector, hence three components although each face is
        // flat.
        case type::TextureDimension::kCube:
        case type::TextureDimension::kCubeArray:
            return 3;
        default:
            // Zero stands for a dimension without known axes; ImageCoordinates turns it into a
            // failure before it builds any swizzle.
            return 0;
    }
}

// An arrayed texture keeps its layer in the coordinate component just after the axes: index 2 (z)
// for a 2D array, index 3 (w) for a cube array. Size queries use the same answer to decide whether
// a layer count is appended.
bool IsArrayed(type::TextureDimension dims) {
    return dims == type::TextureDimension::k2dArray || dims == type::TextureDimension::kCubeArray;
}

// A call of `name` with `args`.
const ast::CallExpression* CallOf(ProgramBuilder& b,
                                  const char* name,
                                  utils::VectorRef<const ast::Expression*> args) {
    return b.Call(Source{}, b.Expr(name), std::move(args));
}

// The value constructor of `type` over `args`.
const ast::CallExpression* ConstructOf(ProgramBuilder& b,
                                       const Type* type,
                                       utils::VectorRef<const ast::Expression*> args) {
    return b.Call(Source{}, type->Build(b).expr, std::move(args));
}

}  // namespace

// Traces the first operand of an image instruction back to the memory object declaration it came
// from. A null result means that a failure has been reported here, so callers return at once
// without adding a message of their own.
const Instruction* FunctionEmitter::ImageDeclarationOf(const Instruction& inst) {
    if (inst.NumInOperands() == 0) {
        Fail() << "not an image access instruction: " << inst.PrettyPrint();
        return nullptr;
    }
    // The flag asks for the image behind the handle; SamplerExpressionOf passes false on the same
    // operand to get the sampler. One sampled image operand can thus lead to two different
    // declarations.
    const Instruction* image =
        parser_.GetMemoryObjectDeclarationForHandle(inst.GetSingleWordInOperand(0), true);
    if (image == nullptr) {
        Fail() << "internal error: couldn't find image for " << inst.PrettyPrint();
        return nullptr;
    }
    return image;
}

// Gives the texture type behind a declaration, with aliases, pointers and references removed. A
// null declaration passes through quietly, since ImageDeclarationOf has reported it; a type that
// is not a texture is a failure.
const Texture* FunctionEmitter::TextureTypeOf(const Instruction* image_decl) {
    if (image_decl == nullptr) {
        return nullptr;
    }
    const Type* type = parser_.GetHandleTypeForSpirvHandle(*image_decl);
    if (!parser_.success()) {
        Fail();
        return nullptr;
    }
    VESK_ASSERT(Reader, type != nullptr);
    const Type* unwrapped = type ? type->UnwrapAliasAndPointer()->UnwrapReference() : nullptr;
    const auto* texture = unwrapped ? unwrapped->As<Texture>() : nullptr;
    if (texture == nullptr) {
        Fail() << "invalid texture type for " << image_decl->PrettyPrint();
        return nullptr;
    }
    return texture;
}

// WGSL cannot keep a texture in a local variable, so the expression names the declaration itself
// and not the loaded handle that the instruction refers to. Each call builds a new expression,
// which lets TranslateImageQuery use the same texture in two builtin calls.
const ast::Expression* FunctionEmitter::ImageExpressionOf(const Instruction& inst) {
    const Instruction* image = ImageDeclarationOf(inst);
    if (image == nullptr) {
        return nullptr;
    }
    const Source source = parser_.SourceOfInstruction(&inst);
    return builder_.Expr(builder_.Ident(source, namer_.Name(image->result_id())));
}

// The sampler counterpart of ImageExpressionOf. An instruction without operands is treated like
// one whose sampler cannot be traced, so both cases share one failure message.
const ast::Expression* FunctionEmitter::SamplerExpressionOf(const Instruction& inst) {
    const Instruction* sampler =
        inst.NumInOperands() == 0
            ? nullptr
            : parser_.GetMemoryObjectDeclarationForHandle(inst.GetSingleWordInOperand(0), false);
    if (sampler == nullptr) {
        Fail() << "internal error: couldn't find sampler for " << inst.PrettyPrint();
        return nullptr;
    }
    const Source source = parser_.SourceOfInstruction(&inst);
    return builder_.Expr(builder_.Ident(source, namer_.Name(sampler->result_id())));
}

// Splits the packed SPIR-V coordinate operand into WGSL arguments: one expression for most
// textures, or the coordinates and then the layer for arrayed ones. An empty vector means failure,
// so callers must test for it before they use the result. The checks on dimension and component
// count come first because the swizzles built later rely on them.
utils::Vector<const ast::Expression*, 8> FunctionEmitter::ImageCoordinates(
    const Instruction& inst) {
    if (!parser_.success()) {
        Fail();
        return {};
    }
    const Instruction* image = ImageDeclarationOf(inst);
    if (image == nullptr) {
        return {};
    }
    if (inst.NumInOperands() < 2) {
        Fail() << "image access is missing a coordinate parameter: " << inst.PrettyPrint();
        return {};
    }
    const TypedExpression raw = OperandValue(inst, 1);
    if (!raw) {
        return {};
    }
    const Texture* texture = TextureTypeOf(image);
    if (texture == nullptr) {
        return {};
    }
    const uint32_t num_axes = AxesOf(texture->dimension);
    const bool is_arrayed = IsArrayed(texture->dimension);
    if (num_axes == 0 || num_axes > 3) {
        // No member access can be made for these: stop here.
        Fail() << "unsupported image dimensionality for " << texture->TypeInfo().name
               << " prompted by " << inst.PrettyPrint();
        return {};
    }
    const bool is_proj = IsProjective(inst.opcode());
    // Axes, layer and q add up: a 2D texture needs 2 components, a 2D array 2 + 1 = 3, a
    // projective 2D sample 2 + 1 = 3, and a cube array 3 + 1 = 4.
    const uint32_t required = num_axes + (is_arrayed ? 1 : 0) + (is_proj ? 1 : 0);

    // From here on component_type is reduced to a scalar: a scalar operand counts as one
    // component, a vector as its size with its element type. A type that is neither leaves
    // supplied at 0 and fails below. The scalar type is needed later to choose how the layer is
    // converted.
    const Type* component_type = raw.type ? raw.type->UnwrapReference() : nullptr;
    uint32_t supplied = 0;
    if (component_type != nullptr &&
        (component_type->IsFloatScalar() || component_type->IsIntegerScalar())) {
        supplied = 1;
    } else if (const auto* vec = component_type ? component_type->As<Vector>() : nullptr) {
        supplied = vec->size;
        component_type = vec->element_type;
    }
    if (supplied == 0) {
        Fail() << "bad or unsupported coordinate type for image access: " << inst.PrettyPrint();
        return {};
    }
    // Only a shortage is an error. SPIR-V lets the coordinate vector be longer than needed, with
    // the unused components at the end, so a four-component vector is accepted for a 2D texture
    // and cut down to its first two.
    if (required > supplied) {
        Fail() << "image access required " << required << " coordinate components, but only "
               << supplied << " provided, in: " << inst.PrettyPrint();
        return {};
    }

    // Builds the axis part of the coordinates from the leading components, without layer or q.
    // With two axes it gives raw.xy, and raw.xy / raw.z for a projective sample. The type is
    // worked out beside the expression because AsSignedIfUnsigned decides by type.
    auto prefix = [&]() -> const ast::Expression* {
        const Type* type =
            num_axes == 1 ? component_type : type_store_.Vector(component_type, num_axes);
        const ast::Identifier* swizzle = PrefixSwizzleOf(num_axes);
        if (swizzle == nullptr) {
            return nullptr;
        }
        const ast::Expression* expr =
            builder_.create<ast::MemberAccessorExpression>(Source{}, raw.expr, swizzle);
        if (is_proj) {
            // The index of q equals the number of axes, as components count from 0. For a 2D
            // sample at (4, 6, 2) the divisor is z = 2, and dividing the vector by that scalar
            // gives (2, 3).
            const ast::Identifier* divisor = SwizzleComponent(num_axes);
            if (divisor == nullptr) {
                return nullptr;
            }
            expr = builder_.create<ast::BinaryExpression>(
                Source{}, ast::BinaryOp::kDivide, expr,
                builder_.create<ast::MemberAccessorExpression>(Source{}, raw.expr, divisor));
        }
        return AsSignedIfUnsigned({type, expr}).expr;
    };

    utils::Vector<const ast::Expression*, 8> result;
    // SPIR-V packs the layer into the coordinate vector while WGSL takes it as a separate integer
    // argument. For a 2D array and a float vector c, the two results are c.xy and i32(round(c.z)).
    if (is_arrayed) {
        const ast::Expression* coords = prefix();
        const ast::Identifier* layer_member = SwizzleComponent(num_axes);
        if (coords == nullptr || layer_member == nullptr) {
            return {};
        }
        const ast::Expression* layer =
            builder_.create<ast::MemberAccessorExpression>(Source{}, raw.expr, layer_member);
        // The i32 conversion drops the fraction, so without rounding first a layer of 1.7 would
        // select layer 1 instead of layer 2. Integer layers, as used by fetches, reads and writes,
        // skip this step.
        if (component_type->IsFloatScalar()) {
            // Array layers are rounded to the nearest integer.
            layer = CallOf(builder_, "round", utils::Vector<const ast::Expression*, 1>{layer});
        }
        const ast::Expression* index = AsI32({component_type, layer}).expr;
        if (index == nullptr) {
            return {};
        }
        // The order matters: the WGSL texture builtins expect the array index directly after the
        // coordinates, and TranslateImageAccess appends these entries as they come.
        result.Push(coords);
        result.Push(index);
    } else if (is_proj || supplied != required) {
        // A swizzle is needed here to drop surplus components or to split off q. The operand is a
        // vector in either case, because a scalar supplies one component and can only match a
        // plain 1D access, which takes the branch below. No member access is thus made on a
        // scalar.
        const ast::Expression* coords = prefix();
        if (coords == nullptr) {
            return {};
        }
        result.Push(coords);
    } else {
        // The operand has exactly the components required, so it is used whole; this is also the
        // path of a scalar 1D coordinate.
        const ast::Expression* coords = AsSignedIfUnsigned(raw).expr;
        if (coords == nullptr) {
            return {};
        }
        result.Push(coords);
    }
    return result;
}

// Adapts a texel to the four-component value that textureStore takes whatever the format's channel
// count. A scalar x written to a one-channel float format becomes vec4<f32>(x, 0, 0, 0). It
// returns null after a failure, including that of an empty texel.
const ast::Expression* FunctionEmitter::TexelForStorageWrite(const Instruction& inst,
                                                             TypedExpression texel,
                                                             const Texture* texture_type) {
    const auto* storage = texture_type ? texture_type->As<StorageTexture>() : nullptr;
    if (storage == nullptr) {
        Fail() << "writing to other than storage texture: " << inst.PrettyPrint();
        return nullptr;
    }
    if (!texel) {
        return nullptr;
    }
    const Type* src_type = texel.type ? texel.type->UnwrapReference() : nullptr;
    const Type* dest_type = parser_.TexelTypeOfFormat(storage->format);
    if (dest_type == nullptr || src_type == nullptr) {
        Fail();
        return nullptr;
    }
    constexpr uint32_t dest_count = 4;
    VESK_ASSERT(Reader, dest_type->Is<Vector>() && dest_type->As<Vector>()->size == dest_count);
    VESK_ASSERT(Reader, dest_type->IsFloatVector() || dest_type->IsUnsignedIntegerVector() ||
                            dest_type->IsSignedIntegerVector());
    if (src_type == dest_type) {
        return texel.expr;
    }
    // The component kind must agree as it stands: no conversion or bitcast is tried, so a signed
    // texel for an unsigned format fails.
    const bool kinds_match =
        (src_type->IsFloatScalarOrVector() && dest_type->IsFloatVector()) ||
        (src_type->IsUnsignedScalarOrVector() && dest_type->IsUnsignedIntegerVector()) ||
        (src_type->IsSignedScalarOrVector() && dest_type->IsSignedIntegerVector());
    if (!kinds_match) {
        Fail() << "invalid texel type for storage texture write: component must be float, "
                  "signed integer, or unsigned integer to match the texture channel type: "
               << inst.PrettyPrint();
        return nullptr;
    }
    const uint32_t required_count = parser_.ChannelCountOfTexelFormat(storage->format);
    VESK_ASSERT(Reader, 0 < required_count && required_count <= 4);
    const auto* src_vector = src_type->As<Vector>();
    const uint32_t supplied = src_vector ? src_vector->size : 1;
    // The texel must cover the channels of the format but may exceed them. Two components for a
    // four-channel format fail, while three components for a two-channel format pass and are then
    // padded to four.
    if (supplied < required_count) {
        Fail() << "texel has too few components for storage texture: " << supplied
               << " provided but " << required_count << " required, in: " << inst.PrettyPrint();
        return nullptr;
    }
    if (supplied == dest_count) {
        return texel.expr;
    }
    const Type* component = src_vector ? src_vector->element_type : src_type;
    utils::Vector<const ast::Expression*, 4> args{texel.expr};
    // Fills up with zeros of the texel's own component type, so that the constructor's arguments
    // agree. A two-component texel t gives i = 2 and 3, hence a four-component vector of t, 0, 0.
    for (uint32_t i = supplied; i < dest_count; i++) {
        const TypedExpression zero = parser_.MakeNullExpression(component);
        if (!zero) {
            return nullptr;
        }
        args.Push(zero.expr);
    }
    return ConstructOf(builder_, type_store_.Vector(component, dest_count), std::move(args));
}

// Tells whether an id is a constant that can become an integer level without changing its value:
// 2.0 qualifies, 2.5 does not. An id that is not a declared constant gives false, as its value is
// unknown during translation. A null constant counts as 0, and a float wider than one word is
// refused.
bool FunctionEmitter::IsWholeFloatConstant(uint32_t id) {
    const auto* constant = constant_mgr_->FindDeclaredConstant(id);
    if (constant == nullptr) {
        return false;
    }
    if (constant->AsNullConstant() != nullptr) {
        return true;
    }
    const auto* float_constant = constant->AsFloatConstant();
    if (float_constant == nullptr || float_constant->words().size() != 1) {
        return false;
    }
    const float value = float_constant->GetFloatValue();
    // Levels beyond the range of i32 are never whole levels of a texture.
    return std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 2147483648.0f;
}

// Wraps a value in i32() unless it already has that type. An empty or untyped value comes back
// unchanged, so callers can chain this onto an operand lookup and test only the resulting
// expression for null.
TypedExpression FunctionEmitter::AsI32(TypedExpression value) {
    if (!value || value.type == nullptr || value.type->Is<I32>()) {
        return value;
    }
    return {type_store_.I32(),
            CallOf(builder_, "i32", utils::Vector<const ast::Expression*, 1>{value.expr})};
}

TypedExpression FunctionEmitter::AsU32(TypedExpression value) {
    if (!value || value.type == nullptr || value.type->Is<U32>()) {
        return value;
    }
    return {type_store_.U32(),
            CallOf(builder_, "u32", utils::Vector<const ast::Expression*, 1>{value.expr})};
}

// Decides whether a level operand can be left out because the WGSL builtin implies it. The value
// must be known during translation, so anything but a declared constant gives false. A null
// constant counts as zero, and so does -0.0, which compares equal to 0.0.
bool FunctionEmitter::IsFloatZeroConstant(uint32_t id) {
    const auto* constant = constant_mgr_->FindDeclaredConstant(id);
    if (constant == nullptr) {
        return false;
    }
    if (constant->AsNullConstant() != nullptr) {
        return true;
    }
    if (const auto* float_constant = constant->AsFloatConstant()) {
        if (float_constant->words().size() == 1) {
            return float_constant->GetFloatValue() == 0.0f;
        }
    }
    return false;
}

// Translates an image access into one builtin call. Arguments are gathered in WGSL order: texture,
// sampler, coordinates and layer, then the reference or texel, then the values selected by the
// image operands mask. The builtin's name grows along the way from a base and a suffix. The result
// is emitted as a statement or bound to the result id, after its shape and signedness are matched
// to the SPIR-V type.
bool FunctionEmitter::TranslateImageAccess(const Instruction& inst) {
    const Instruction* image = ImageDeclarationOf(inst);
    if (image == nullptr) {
        return false;
    }
    const spv::Op opcode = inst.opcode();
    utils::Vector<const ast::Expression*, 8> args;
    args.Push(ImageExpressionOf(inst));
    if (IsSampledAccess(opcode)) {
        const ast::Expression* sampler = SamplerExpressionOf(inst);
        if (sampler == nullptr) {
            return false;
        }
        args.Push(sampler);
    }
    const Type* handle_type = parser_.GetHandleTypeForSpirvHandle(*image);
    const Texture* texture = handle_type ? handle_type->As<Texture>() : nullptr;
    if (texture == nullptr) {
        return Fail();
    }
    // A read-only storage image is read as a sampled texture, but WGSL loads no texel of a cube.
    if (opcode == spv::Op::OpImageRead &&
        (texture->dimension == type::TextureDimension::kCube ||
         texture->dimension == type::TextureDimension::kCubeArray)) {
        return Fail() << "WGSL has no cube storage textures: storage image "
                      << namer_.Name(image->result_id()) << " has dimension Cube"
                      << (texture->dimension == type::TextureDimension::kCubeArray ? " (arrayed): "
                                                                                   : ": ")
                      << inst.PrettyPrint();
    }

    uint32_t arg_index = 1;
    auto coords = ImageCoordinates(inst);
    if (coords.IsEmpty()) {
        return false;
    }
    for (const ast::Expression* coord : coords) {
        args.Push(coord);
    }
    // Operands 0 and 1 were the image and the coordinate. From here arg_index names the next
    // unread operand, so each branch that uses or skips one must advance it, or the mask would be
    // read from the wrong word.
    arg_index = 2;
    const uint32_t num_args = inst.NumInOperands();

    std::string builtin_name;
    bool is_dref_sample = false;
    bool is_gather = false;
    bool is_non_dref_sample = false;
    // The sampling builtins have separate names for an explicit level, as in textureSampleLevel.
    // textureLoad takes the level as a plain argument, so its case turns the suffix off, as does
    // that of textureStore.
    bool use_level_suffix = true;
    switch (opcode) {
        case spv::Op::OpImageSampleImplicitLod:
        case spv::Op::OpImageSampleExplicitLod:
        case spv::Op::OpImageSampleProjImplicitLod:
        case spv::Op::OpImageSampleProjExplicitLod:
            is_non_dref_sample = true;
            builtin_name = "textureSample";
            break;
        case spv::Op::OpImageSampleDrefImplicitLod:
        case spv::Op::OpImageSampleDrefExplicitLod:
        case spv::Op::OpImageSampleProjDrefImplicitLod:
        case spv::Op::OpImageSampleProjDrefExplicitLod:
        case spv::Op::OpImageDrefGather:
            if (opcode == spv::Op::OpImageDrefGather) {
                is_gather = true;
                builtin_name = "textureGatherCompare";
            } else {
                is_dref_sample = true;
                builtin_name = "textureSampleCompare";
            }
            if (arg_index >= num_args) {
                return Fail() << "image depth-compare instruction is missing a Dref operand: "
                              << inst.PrettyPrint();
            }
            {
                const ast::Expression* dref = OperandValue(inst, arg_index).expr;
                if (dref != nullptr && IsProjective(opcode)) {
                    // A projective compare divides the reference by q as it does the
                    // coordinates: q follows the coordinates.
                    const TypedExpression raw = OperandValue(inst, 1);
                    // The number of axes is the index of q, so a 2D compare at (u, v, q) with
                    // reference 1 and q = 2 compares against 0.5. A null reference skips this
                    // division and is caught by the scan of the arguments further down.
                    const ast::Identifier* q = SwizzleComponent(AxesOf(texture->dimension));
                    if (!raw || q == nullptr) {
                        return false;
                    }
                    dref = builder_.create<ast::BinaryExpression>(
                        Source{}, ast::BinaryOp::kDivide, dref,
                        builder_.create<ast::MemberAccessorExpression>(Source{}, raw.expr, q));
                }
                args.Push(dref);
            }
            arg_index++;
            break;
        case spv::Op::OpImageGather:
            is_gather = true;
            builtin_name = "textureGather";
            // WGSL gathers from a depth texture without a component argument, so the operand is
            // dropped there, yet arg_index still moves past it. Inserting at the front shifts the
            // texture to index 1; the later use of args[1] as coordinates is not affected, since
            // it applies to fetches only.
            if (!texture->Is<DepthTexture>() && arg_index < num_args) {
                // The component comes first, before the texture.
                args.Insert(0, AsI32(OperandValue(inst, arg_index)).expr);
            }
            arg_index++;
            break;
        case spv::Op::OpImageFetch:
        case spv::Op::OpImageRead:
            builtin_name = "textureLoad";
            use_level_suffix = false;
            break;
        case spv::Op::OpImageWrite:
            builtin_name = "textureStore";
            use_level_suffix = false;
            if (arg_index >= num_args) {
                return Fail() << "image write is missing a Texel operand: " << inst.PrettyPrint();
            }
            {
                const ast::Expression* texel =
                    TexelForStorageWrite(inst, OperandValue(inst, arg_index), texture);
                if (texel == nullptr) {
                    return false;
                }
                args.Push(texel);
            }
            arg_index++;
            break;
        default:
            return Fail() << "internal error: unrecognized image access: " << inst.PrettyPrint();
    }

    // The mask is optional, and zero makes the tests below fall through. Each branch that handles
    // an operand clears its bit. A bit whose value is absent stays set, so a truncated instruction
    // reaches the check for leftover bits and fails there.
    uint32_t image_operands_mask = 0;
    if (arg_index < num_args) {
        image_operands_mask = inst.GetSingleWordInOperand(arg_index);
        arg_index++;
    }
    const bool is_depth_texture = texture->Is<DepthTexture>();
    if (is_non_dref_sample && texture->dimension == type::TextureDimension::k1d &&
        (image_operands_mask & (kBias | kLod | kGrad)) != 0) {
        return Fail() << "WGSL samples 1d textures only with implicit derivatives, without a "
                         "bias, a level or gradients: "
                      << inst.PrettyPrint();
    }
    if ((image_operands_mask & kConstOffsets) != 0) {
        return Fail() << "WGSL has no gather with four offsets (ConstOffsets): "
                      << inst.PrettyPrint();
    }
    if ((image_operands_mask & kBias) != 0 && arg_index < num_args) {
        if (is_dref_sample) {
            return Fail() << "WGSL does not support depth-reference sampling with "
                             "level-of-detail bias: "
                          << inst.PrettyPrint();
        }
        if (is_gather) {
            return Fail() << "WGSL does not support image gather with level-of-detail bias: "
                          << inst.PrettyPrint();
        }
        if (is_depth_texture) {
            return Fail() << "WGSL has no depth texture sampling with a level-of-detail bias: "
                          << inst.PrettyPrint();
        }
        builtin_name += "Bias";
        args.Push(OperandValue(inst, arg_index).expr);
        arg_index++;
        image_operands_mask &= ~kBias;
    }
    bool lod_consumed = false;
    if ((image_operands_mask & kLod) != 0 && arg_index < num_args) {
        if (use_level_suffix) {
            builtin_name += "Level";
        }
        if (is_dref_sample || is_gather) {
            // The test takes the operand's id and not its translated expression, because the level
            // must be proven zero during translation. A level computed at run time is refused even
            // if it would turn out to be 0.0.
            if (!IsFloatZeroConstant(inst.GetSingleWordInOperand(arg_index))) {
                return Fail() << "WGSL comparison sampling without derivatives requires "
                                 "level-of-detail 0.0"
                              << inst.PrettyPrint();
            }
            // The level 0.0 is implied by the builtin; no argument is passed.
        } else {
            TypedExpression lod = OperandValue(inst, arg_index);
            // WGSL takes an integer level for depth textures where a SPIR-V sample gives a float.
            // Converting 1.5 would silently sample level 1, so a float level must be a whole
            // constant: 2.0 becomes i32(2.0). The integer level of a fetch is not subject to this
            // test.
            if (is_depth_texture && lod.type != nullptr &&
                lod.type->UnwrapReference()->IsFloatScalar() &&
                !IsWholeFloatConstant(inst.GetSingleWordInOperand(arg_index))) {
                return Fail() << "WGSL takes only whole levels of depth textures: the level of "
                                 "this sample is not a constant whole number: "
                              << inst.PrettyPrint();
            }
            if (is_depth_texture) {
                lod = AsI32(lod);
            }
            args.Push(lod.expr);
        }
        arg_index++;
        image_operands_mask &= ~kLod;
        lod_consumed = true;
    }
    // The flag is needed because the level's bit has been cleared by now. The default must be
    // added at this point, before a sample index, as the level directly follows the coordinates
    // and layer.
    if (!lod_consumed && (opcode == spv::Op::OpImageFetch || opcode == spv::Op::OpImageRead) &&
        !texture->Is<DepthMultisampledTexture>() && !texture->Is<MultisampledTexture>()) {
        // textureLoad takes an explicit level for textures that are not multisampled.
        args.Push(parser_.MakeNullValue(type_store_.I32()));
    }
    // Gradients are two values, one for x and one for y, so both must be present before either is
    // read.
    if ((image_operands_mask & kGrad) != 0 && arg_index + 1 < num_args) {
        if (is_dref_sample) {
            return Fail() << "WGSL does not support depth-reference sampling with explicit "
                             "gradient: "
                          << inst.PrettyPrint();
        }
        if (is_gather) {
            return Fail() << "WGSL does not support image gather with explicit gradient: "
                          << inst.PrettyPrint();
        }
        if (is_depth_texture) {
            return Fail() << "WGSL has no depth texture sampling with explicit gradients: "
                          << inst.PrettyPrint();
        }
        builtin_name += "Grad";
        args.Push(OperandValue(inst, arg_index).expr);
        args.Push(OperandValue(inst, arg_index + 1).expr);
        arg_index += 2;
        image_operands_mask &= ~kGrad;
    }
    if ((image_operands_mask & kConstOffset) != 0 && arg_index < num_args) {
        // The range comparison relies on the sampling opcodes, from the plain implicit form to the
        // projective compare form, being numbered consecutively in SPIR-V. The two gather opcodes
        // lie outside that range and are listed separately.
        const bool offset_allowed = (opcode >= spv::Op::OpImageSampleImplicitLod &&
                                     opcode <= spv::Op::OpImageSampleProjDrefExplicitLod) ||
                                    opcode == spv::Op::OpImageGather ||
                                    opcode == spv::Op::OpImageDrefGather;
        if (opcode == spv::Op::OpImageFetch) {
            // textureLoad takes no offset: it is added to the integer coordinates, which
            // follow the texture.
            const ast::Expression* offset = AsSignedIfUnsigned(OperandValue(inst, arg_index)).expr;
            if (offset == nullptr || args[1] == nullptr) {
                return false;
            }
            // For arrayed textures the layer is a separate argument at index 2, so the offset
            // reaches the axes alone. Both sides went through AsSignedIfUnsigned, which keeps
            // their signedness equal. Coordinates (5, 7) with offset (1, -1) load the texel at (6,
            // 6).
            args[1] = builder_.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kAdd, args[1],
                                                             offset);
            arg_index++;
            image_operands_mask &= ~kConstOffset;
        } else {
            if (!offset_allowed) {
                return Fail() << "ConstOffset is only permitted for sampling, gather, or "
                                 "depth-reference gather operations: "
                              << inst.PrettyPrint();
            }
            switch (texture->dimension) {
                case type::TextureDimension::k2d:
                case type::TextureDimension::k2dArray:
                case type::TextureDimension::k3d:
                    break;
                default:
                    return Fail() << "ConstOffset is only permitted for 2D, 2D Arrayed, and 3D "
                                     "textures: "
                                  << inst.PrettyPrint();
            }
            // WGSL places the offset last in the sampling and gather builtins, after any bias,
            // level or gradients, which is why it is pushed after them.
            args.Push(AsSignedIfUnsigned(OperandValue(inst, arg_index)).expr);
            arg_index++;
            image_operands_mask &= ~kConstOffset;
        }
    }
    // For a multisampled texture the sample index takes the place that the level has in other
    // loads; no default level was added for it above.
    if ((image_operands_mask & kSample) != 0 && arg_index < num_args) {
        args.Push(AsI32(OperandValue(inst, arg_index)).expr);
        arg_index++;
        image_operands_mask &= ~kSample;
    }
    if (image_operands_mask != 0) {
        return Fail() << "unsupported image operands (" << image_operands_mask
                      << "): " << inst.PrettyPrint();
    }
    // Several operands were pushed without a check, so this scan must come before the call is
    // built; otherwise a null argument would end up in the syntax tree.
    for (const ast::Expression* arg : args) {
        if (arg == nullptr) {
            return false;  // the operand's failure was reported
        }
    }
    if (!parser_.success()) {
        return false;
    }

    const ast::CallExpression* call = CallOf(builder_, builtin_name.c_str(), std::move(args));
    // An instruction without a result type, such as an image write, has no id to bind, so its call
    // becomes a statement of its own.
    if (inst.type_id() == 0) {
        AppendStatement(builder_.create<ast::CallStatement>(Source{}, call));
        return parser_.success();
    }

    const Type* result_type = parser_.ConvertType(inst.type_id());
    if (result_type == nullptr) {
        return false;
    }
    const auto* result_vector = result_type->As<Vector>();
    const Type* result_component_type = result_vector ? result_vector->element_type : result_type;
    const ast::Expression* value = call;
    // SPIR-V gives four components for these instructions even on a depth texture, while WGSL
    // gives a single f32 d; the result becomes vec4<f32>(d, 0, 0, 0). Compare samples are left out
    // since both sides give a scalar, and gathers since both give four values.
    if ((texture->Is<DepthTexture>() || texture->Is<DepthMultisampledTexture>()) &&
        (is_non_dref_sample || opcode == spv::Op::OpImageFetch)) {
        // The builtin gives a scalar: it fills the first component of the SPIR-V result.
        utils::Vector<const ast::Expression*, 4> parts{call};
        for (int i = 0; i < 3; i++) {
            const ast::Expression* zero = parser_.MakeNullValue(result_component_type);
            if (zero == nullptr) {
                return false;
            }
            parts.Push(zero);
        }
        value = ConstructOf(builder_, result_type, std::move(parts));
    }
    const Instruction* image_type = parser_.SpirvImageOrSamplerTypeOf(image);
    if (image_type == nullptr || image_type->opcode() != spv::Op::OpTypeImage) {
        return Fail() << "invalid image type for image memory object declaration "
                      << image->PrettyPrint();
    }
    // The component type declared by the SPIR-V image type is what the builtin returns, while the
    // instruction may declare a result of other signedness. With an unsigned image and a signed
    // result, the load is wrapped in a bitcast to vec4<i32>.
    const Type* expected_component_type =
        parser_.ConvertType(image_type->GetSingleWordInOperand(0));
    if (expected_component_type == nullptr) {
        return false;
    }
    if (expected_component_type != result_component_type) {
        // Signed against unsigned: the texture's texels keep their bits.
        value =
            builder_.create<ast::BitcastExpression>(Source{}, result_type->Build(builder_), call);
    }
    // WGSL gathers texels of every component type, and samples only float ones.
    if (!expected_component_type->Is<F32>() && IsSampledAccess(opcode) &&
        opcode != spv::Op::OpImageGather) {
        return Fail() << "sampled image must have float component type";
    }
    return EmitDefinitionOrHoistedWrite(inst, {result_type, value});
}

// Translates size, level count and sample count queries. The WGSL builtins answer in u32, whereas
// the SPIR-V result may be declared signed, so each branch compares with the declared type and
// converts where needed. Level-of-detail queries and unknown opcodes fail.
bool FunctionEmitter::TranslateImageQuery(const Instruction& inst) {
    const Instruction* image = ImageDeclarationOf(inst);
    if (image == nullptr) {
        return false;
    }
    const Texture* texture = TextureTypeOf(image);
    if (texture == nullptr) {
        return false;
    }
    const spv::Op opcode = inst.opcode();
    switch (opcode) {
        case spv::Op::OpImageQuerySize:
        case spv::Op::OpImageQuerySizeLod: {
            utils::Vector<const ast::Expression*, 2> dims_args{ImageExpressionOf(inst)};
            // This form names the mip level whose size is wanted, and textureDimensions takes it
            // as its second argument.
            if (opcode == spv::Op::OpImageQuerySizeLod) {
                if (inst.NumInOperands() < 2) {
                    return Fail() << "unhandled image query: " << inst.PrettyPrint();
                }
                dims_args.Push(OperandValue(inst, 1).expr);
            }
            for (const ast::Expression* arg : dims_args) {
                if (arg == nullptr) {
                    return false;
                }
            }
            const ast::Expression* dims_call =
                CallOf(builder_, "textureDimensions", std::move(dims_args));
            if (texture->dimension == type::TextureDimension::kCube ||
                texture->dimension == type::TextureDimension::kCubeArray) {
                dims_call = builder_.create<ast::MemberAccessorExpression>(Source{}, dims_call,
                                                                           builder_.Ident("xy"));
            }
            utils::Vector<const ast::Expression*, 2> parts{dims_call};
            // SPIR-V returns the layer count as the last component of the size, but WGSL has a
            // separate builtin for it. A 2D array of 256 by 128 texels with 6 layers yields (256,
            // 128, 6).
            if (IsArrayed(texture->dimension)) {
                parts.Push(
                    CallOf(builder_, "textureNumLayers",
                           utils::Vector<const ast::Expression*, 1>{ImageExpressionOf(inst)}));
            }
            const Type* result_type = parser_.ConvertType(inst.type_id());
            if (result_type == nullptr) {
                return false;
            }
            // The parts are unsigned, and WGSL has no constructor that makes a signed vector from
            // unsigned pieces. They are therefore joined in an unsigned vector of the result's
            // shape first, and that vector is converted as a whole if the module declares signed
            // sizes.
            const Type* unsigned_type = type_store_.UnsignedTypeOfShape(result_type);
            if (unsigned_type == nullptr) {
                return Fail() << "unhandled image query: " << inst.PrettyPrint();
            }
            // Without a layer count there is nothing to join, so the dimensions are used as they
            // are, whether scalar or vector.
            const ast::Expression* value =
                parts.Length() == 1 ? parts[0] : ConstructOf(builder_, unsigned_type, parts);
            if (unsigned_type == result_type) {
                // The module declares the unsigned sizes that textureDimensions gives.
                return EmitDefinitionOrHoistedWrite(inst, {result_type, value});
            }
            return EmitDefinitionOrHoistedWrite(inst, AsSignedIfUnsigned({unsigned_type, value}));
        }
        case spv::Op::OpImageQueryLod:
            return Fail() << "WGSL does not support querying the level of detail of an image: "
                          << inst.PrettyPrint();
        case spv::Op::OpImageQueryLevels:
        case spv::Op::OpImageQuerySamples: {
            const char* name =
                opcode == spv::Op::OpImageQueryLevels ? "textureNumLevels" : "textureNumSamples";
            const ast::Expression* value = CallOf(
                builder_, name, utils::Vector<const ast::Expression*, 1>{ImageExpressionOf(inst)});
            const Type* result_type = parser_.ConvertType(inst.type_id());
            if (result_type == nullptr) {
                return false;
            }
            // Both builtins return u32, so a result declared as i32 is wrapped as i32(value), and
            // a u32 result needs no conversion.
            if (!result_type->Is<U32>()) {
                value = ConstructOf(builder_, result_type,
                                    utils::Vector<const ast::Expression*, 1>{value});
            }
            return EmitDefinitionOrHoistedWrite(inst, {result_type, value});
        }
        default:
            return Fail() << "unhandled image query: " << inst.PrettyPrint();
    }
}

}  // namespace vesk::reader::spirv
