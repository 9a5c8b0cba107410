// Copyright 2026 The vesk Authors
//
// Texture builtins in the HLSL generator: queries through GetDimensions temporaries, sampling,
// gathering and loading as methods of the texture object, and stores as indexed assignments.

#include <string>

#include "vesk/ast/call_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/constant/value.h"
#include "vesk/program.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/variable.h"
#include "vesk/type/depth_multisampled_texture.h"
#include "vesk/type/i32.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/texture.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/append_vector.h"
#include "vesk/writer/builtin_cases.h"
#include "vesk/writer/hlsl/generator_impl.h"

namespace vesk::writer::hlsl {

// Writes one texture builtin call as HLSL, in one of two ways. Queries for sizes, layers, levels
// or samples put a temporary and a GetDimensions call on lines of their own, and only the
// temporary with a swizzle goes into `out`. The other builtins go straight into `out`: the
// texture, a method name or an opening bracket, the arguments in HLSL's order, and a swizzle that
// trims the result. Where HLSL wants an array index or level inside the coordinates, a new vector
// node is built and EmitBuiltExpression() writes it. On a false return, `out` may already hold
// part of the text.
bool GeneratorImpl::EmitTextureCall(utils::TextStream& out,
                                    const sem::Call* call,
                                    const sem::Builtin* builtin) {
    using Usage = sem::ParameterUsage;
    const sem::CallTargetSignature& signature = builtin->Signature();
    const ast::CallExpression* expr = call->Declaration();

    // Finds an argument by its role, since its position differs between overloads. Null means that
    // the overload has no such parameter or that the call passes fewer arguments, so callers can
    // use it to test for optional arguments.
    auto arg = [&](Usage usage) -> const ast::Expression* {
        int32_t idx = signature.IndexOf(usage);
        if (idx < 0 || static_cast<size_t>(idx) >= expr->args.Length()) {
            return nullptr;
        }
        return expr->args[static_cast<size_t>(idx)];
    };

    const ast::Expression* texture = arg(Usage::kTexture);
    if (texture == nullptr) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_) << "missing texture argument";
        return false;
    }
    // The expression may have a reference type, so the cast is made on the type it refers to.
    auto* texture_type = Sem().GetVal(texture)->Type()->UnwrapRef()->As<type::Texture>();
    if (texture_type == nullptr) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_) << "texture argument is not a texture";
        return false;
    }
    const bool multisampled =
        texture_type->IsAnyOf<type::MultisampledTexture, type::DepthMultisampledTexture>();

    switch (builtin->Type()) {
        case builtin::Function::kTextureDimensions:
        case builtin::Function::kTextureNumLayers:
        case builtin::Function::kTextureNumLevels:
        case builtin::Function::kTextureNumSamples: {
            // `num_dimensions` counts the values that GetDimensions writes and `swizzle` picks the
            // ones the builtin returns. An empty swizzle means the whole temporary. For
            // textureNumLayers on a 2D array that is 3 values (width, height, layers) and ".z".
            int num_dimensions = 0;
            const char* swizzle = "";
            switch (builtin->Type()) {
                case builtin::Function::kTextureDimensions:
                    switch (texture_type->dim()) {
                        case type::TextureDimension::kNone:
                            VESK_INTERNAL_ERROR(Writer, diagnostics_)
                                << "texture dimension is kNone";
                            return false;
                        case type::TextureDimension::k1d:
                            num_dimensions = 1;
                            break;
                        case type::TextureDimension::k2d:
                            // GetDimensions on a multisampled texture also writes the sample
                            // count, so a third component has to be there to receive it, and ".xy"
                            // then drops it.
                            num_dimensions = multisampled ? 3 : 2;
                            swizzle = multisampled ? ".xy" : "";
                            break;
                        case type::TextureDimension::k2dArray:
                            // The layer count follows width and height and is not part of the
                            // size, so ".xy" leaves it out.
                            num_dimensions = multisampled ? 4 : 3;
                            swizzle = ".xy";
                            break;
                        case type::TextureDimension::k3d:
                            num_dimensions = 3;
                            break;
                        case type::TextureDimension::kCube:
                            // A cube reports the width and height of a face, with no third size.
                            num_dimensions = 2;
                            break;
                        case type::TextureDimension::kCubeArray:
                            num_dimensions = 3;
                            swizzle = ".xy";
                            break;
                    }
                    break;
                case builtin::Function::kTextureNumLayers:
                    switch (texture_type->dim()) {
                        case type::TextureDimension::k2dArray:
                            // Layers stay the third value in both forms, as a sample count would
                            // come after them.
                            num_dimensions = multisampled ? 4 : 3;
                            swizzle = ".z";
                            break;
                        case type::TextureDimension::kCubeArray:
                            num_dimensions = 3;
                            swizzle = ".z";
                            break;
                        default:
                            VESK_INTERNAL_ERROR(Writer, diagnostics_)
                                << "texture dimension is not arrayed";
                            return false;
                    }
                    break;
                case builtin::Function::kTextureNumLevels:
                    switch (texture_type->dim()) {
                        // The level count is written last, after the sizes. A 1D texture gives
                        // width and levels, so it sits in ".y".
                        case type::TextureDimension::k1d:
                            num_dimensions = 2;
                            swizzle = ".y";
                            break;
                        case type::TextureDimension::k2d:
                        case type::TextureDimension::kCube:
                            num_dimensions = 3;
                            swizzle = ".z";
                            break;
                        case type::TextureDimension::k2dArray:
                        // Three values come before the level count here: width, height, and then
                        // layers or depth. That puts the count in ".w".
                        case type::TextureDimension::k3d:
                        case type::TextureDimension::kCubeArray:
                            num_dimensions = 4;
                            swizzle = ".w";
                            break;
                        default:
                            VESK_INTERNAL_ERROR(Writer, diagnostics_)
                                << "texture dimension does not support mips";
                            return false;
                    }
                    break;
                case builtin::Function::kTextureNumSamples:
                    switch (texture_type->dim()) {
                        // The sample count comes after the sizes: third for a plain 2D texture,
                        // fourth once a layer count stands before it.
                        case type::TextureDimension::k2d:
                            num_dimensions = 3;
                            swizzle = ".z";
                            break;
                        case type::TextureDimension::k2dArray:
                            num_dimensions = 4;
                            swizzle = ".w";
                            break;
                        default:
                            VESK_INTERNAL_ERROR(Writer, diagnostics_)
                                << "texture dimension does not support multisampling";
                            return false;
                    }
                    break;
                default:
                    VESK_INTERNAL_ERROR(Writer, diagnostics_) << "unexpected builtin";
                    return false;
            }

            const ast::Expression* level = arg(Usage::kLevel);
            if (level != nullptr) {
                // GetDimensions writes the number of levels after the sizes.
                if (*swizzle == '\0') {
                    // Indexed by the number of sizes before the level count is added, so the extra
                    // component is cut off again. A 3D texture with a level picks ".xyz" here and
                    // then grows to a uint4 temporary.
                    static constexpr const char* kFirst[] = {"", ".x", ".xy", ".xyz"};
                    if (num_dimensions >= 0 && num_dimensions < 4) {
                        swizzle = kFirst[num_dimensions];
                    }
                }
                // The temporary is a single vector and HLSL vectors end at four components, so a
                // fourth value leaves no room for the level count.
                if (num_dimensions >= 4) {
                    VESK_INTERNAL_ERROR(Writer, diagnostics_)
                        << "Texture query builtin temporary vector has " << num_dimensions + 1
                        << " dimensions";
                    return false;
                }
                num_dimensions++;
            }

            std::string tmp = UniqueIdentifier("vesk_tmp");
            // A single value is declared as a plain uint, and is passed below by its bare name
            // without a component.
            if (num_dimensions == 1) {
                Line() << "uint " << tmp << ";";
            } else {
                Line() << "uint" << num_dimensions << " " << tmp << ";";
            }
            {
                // GetDimensions returns its results through out parameters, so it cannot stand
                // inside an expression and needs a statement ahead of the one being written.
                auto pre = Line();
                if (!EmitExpression(pre, texture)) {
                    return false;
                }
                pre << ".GetDimensions(";
                // The GetDimensions overloads that report a level count take a mip level first.
                // textureNumLevels has no level argument, so it passes 0, as in
                // `t.GetDimensions(0, vesk_tmp.x, vesk_tmp.y, vesk_tmp.z);` for a 2D texture.
                if (level != nullptr) {
                    if (!EmitExpression(pre, level)) {
                        return false;
                    }
                    pre << ", ";
                } else if (builtin->Type() == builtin::Function::kTextureNumLevels) {
                    pre << "0, ";
                }
                if (num_dimensions == 1) {
                    pre << tmp;
                } else {
                    // `num_dimensions` is at most 4 by now: the table above stops at 4, and the
                    // level step refuses to go past it.
                    static constexpr char kXyzw[] = {'x', 'y', 'z', 'w'};
                    for (int i = 0; i < num_dimensions; i++) {
                        if (i > 0) {
                            pre << ", ";
                        }
                        pre << tmp << "." << kXyzw[i];
                    }
                }
                pre << ");";
            }
            // textureDimensions(t, 1) on a 2D texture ends up as `vesk_tmp.xy` here, with the
            // level count left behind in z.
            out << tmp << swizzle;
            return true;
        }
        default:
            break;
    }

    if (!EmitExpression(out, texture)) {
        return false;
    }

    bool pack_level_in_coords = false;
    // The number of components the HLSL method returns. It is compared with the WGSL return type
    // at the end to decide whether a swizzle is needed.
    uint32_t hlsl_ret_width = 4;
    switch (builtin->Type()) {
        case builtin::Function::kTextureGather:
            out << ".Gather";
            // Only overloads whose first parameter is the component select a channel. The others,
            // such as gathers on depth textures, keep the plain Gather name.
            if (!builtin->Parameters().IsEmpty() &&
                builtin->Parameters()[0]->Usage() == Usage::kComponent) {
                const constant::Value* component =
                    call->Arguments().IsEmpty() ? nullptr : call->Arguments()[0]->ConstantValue();
                // The channel is part of the method name, so it has to be known as a constant: 2
                // gives `.GatherBlue(`. With no constant the value is -1, which takes the default
                // branch and adds nothing to the name.
                switch (component != nullptr ? component->ValueAs<AInt>().value : -1) {
                    case 0:
                        out << "Red";
                        break;
                    case 1:
                        out << "Green";
                        break;
                    case 2:
                        out << "Blue";
                        break;
                    case 3:
                        out << "Alpha";
                        break;
                    default:
                        break;
                }
            }
            out << "(";
            break;
        case builtin::Function::kTextureGatherCompare:
            out << ".GatherCmp(";
            break;
        case builtin::Function::kTextureSample:
            out << ".Sample(";
            break;
        case builtin::Function::kTextureSampleBias:
            out << ".SampleBias(";
            break;
        case builtin::Function::kTextureSampleCompare:
            out << ".SampleCmp(";
            // Comparison sampling returns one float, so a scalar WGSL result needs no swizzle.
            hlsl_ret_width = 1;
            break;
        case builtin::Function::kTextureSampleCompareLevel:
            out << ".SampleCmpLevelZero(";
            hlsl_ret_width = 1;
            break;
        case builtin::Function::kTextureSampleGrad:
            out << ".SampleGrad(";
            break;
        case builtin::Function::kTextureSampleLevel:
            out << ".SampleLevel(";
            break;
        case builtin::Function::kTextureStore:
            // A store has no method. It becomes `t[coords] = value`, and the bracket opened here
            // is closed after the coordinates.
            out << "[";
            break;
        case builtin::Function::kTextureLoad:
            out << ".Load(";
            // HLSL's Load takes the mip level as the last coordinate component.
            pack_level_in_coords = !IsExactly<type::MultisampledTexture>(texture_type);
            break;
        // Written above (the texture queries), lowered by the sanitizer
        // (textureSampleBaseClampToEdge), or not texture builtins, which EmitBuiltinCall() never
        // sends here.
        case builtin::Function::kNone:
        case builtin::Function::kTextureDimensions:
        case builtin::Function::kTextureNumLayers:
        case builtin::Function::kTextureNumLevels:
        case builtin::Function::kTextureNumSamples:
        case builtin::Function::kTextureSampleBaseClampToEdge:
        VESK_ATOMIC_BUILTIN_CASES:
        VESK_BARRIER_BUILTIN_CASES:
        VESK_OTHER_BUILTIN_CASES:
            diagnostics_.AddError(diag::System::Writer,
                                  std::string("Internal compiler error: Unhandled texture "
                                              "builtin '") +
                                      builtin->str() + "'");
            return false;
    }

    // HLSL sampling and gathering methods take the sampler before the coordinates. Loads and
    // stores have none, so nothing is written for them.
    if (const ast::Expression* sampler = arg(Usage::kSampler)) {
        if (!EmitExpression(out, sampler)) {
            return false;
        }
        out << ", ";
    }

    const ast::Expression* coords = arg(Usage::kCoords);
    if (coords == nullptr) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_) << "missing coords argument";
        return false;
    }
    // Records whether `coords` was replaced by a node made here, which decides how it must be
    // written below.
    bool built_coords = false;
    // HLSL has no separate layer parameter: the layer is the last component of the coordinates. A
    // vec2<f32> position and a layer become one float3.
    if (const ast::Expression* array_index = arg(Usage::kArrayIndex)) {
        const sem::Call* packed = AppendVector(&Builder(), coords, array_index);
        if (packed == nullptr) {
            return false;
        }
        coords = packed->Declaration();
        built_coords = true;
    }
    // This runs after the array index was appended, because Load expects the layer before the
    // level. A level load from a 2D array therefore gets four components: x, y, layer, level.
    if (pack_level_in_coords) {
        const ast::Expression* level = arg(Usage::kLevel);
        if (level == nullptr) {
            auto* zero = Builder().create<ast::IntLiteralExpression>(
                Source{}, 0, ast::IntLiteralExpression::Suffix::kI);
            // The new literal gets a semantic entry of type i32, so that its type can be looked up
            // in the builder like that of a parsed expression.
            Builder().Sem().Add(zero, Builder().create<sem::ValueExpression>(
                                          zero, Builder().Types().Get<type::I32>(),
                                          sem::EvaluationStage::kRuntime, call->Stmt(),
                                          /* constant_value */ nullptr,
                                          /* has_side_effects */ false));
            level = zero;
        }
        const sem::Call* packed = AppendVector(&Builder(), coords, level);
        if (packed == nullptr) {
            return false;
        }
        coords = packed->Declaration();
        built_coords = true;
    }
    if (!(built_coords ? EmitBuiltExpression(out, coords) : EmitExpression(out, coords))) {
        return false;
    }

    // The list is in the order of the HLSL parameters, with the offset last. One list serves all
    // the methods because absent arguments are skipped: a gradient sample writes ddx, ddy and
    // offset, and a comparison writes the depth reference and offset. Reordering it would pass
    // values to the wrong parameters.
    for (Usage usage : {Usage::kDepthRef, Usage::kBias, Usage::kLevel, Usage::kDdx, Usage::kDdy,
                        Usage::kSampleIndex, Usage::kOffset}) {
        // The level is already the last coordinate component, so writing it again would add an
        // extra argument.
        if (usage == Usage::kLevel && pack_level_in_coords) {
            continue;
        }
        if (const ast::Expression* e = arg(usage)) {
            out << ", ";
            if (!EmitExpression(out, e)) {
                return false;
            }
        }
    }

    // The stored value is not in the list above because it belongs after the closing bracket, on
    // the right of the assignment.
    if (builtin->Type() == builtin::Function::kTextureStore) {
        out << "] = ";
        const ast::Expression* value = arg(Usage::kValue);
        if (value == nullptr) {
            VESK_INTERNAL_ERROR(Writer, diagnostics_) << "missing value argument";
            return false;
        }
        return EmitExpression(out, value);
    }

    out << ")";

    // A return type that is not a vector counts as width 1. A load from a depth texture returns
    // f32 while Load is counted as four wide, so it gets ".x".
    uint32_t wgsl_ret_width = 1;
    if (auto* vec = builtin->ReturnType()->As<type::Vector>()) {
        wgsl_ret_width = vec->Width();
    }
    if (wgsl_ret_width < hlsl_ret_width) {
        // The WGSL width is below 4 in this branch, so "xyz" holds enough letters: width 3 takes
        // all of them.
        out << "." << std::string("xyz").substr(0, wgsl_ret_width);
    } else if (wgsl_ret_width > hlsl_ret_width) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_)
            << "WGSL return width (" << wgsl_ret_width << ") is wider than HLSL return width ("
            << hlsl_ret_width << ") for " << builtin->str();
        return false;
    }
    return true;
}

// Writes a tree that may mix the program's own nodes with nodes made during writing. Known nodes
// go to EmitExpression() and the rest are spelled out here, argument by argument. In a vector
// built from a parsed `uv` and an appended layer, the outer call is written here while `uv` takes
// the normal path.
bool GeneratorImpl::EmitBuiltExpression(utils::TextStream& out, const ast::Expression* expr) {
    if (program_->Sem().Get(expr) != nullptr) {
        return EmitExpression(out, expr);
    }
    // Nodes made by the writer itself: the vectors that AppendVector builds, the conversions
    // of the appended values and the zero literals.
    if (auto* lit = expr->As<ast::LiteralExpression>()) {
        return EmitLiteral(out, lit);
    }
    // This looks in the builder's semantic information, which also covers nodes added while
    // writing, unlike the program's own that was asked above. Constructors and conversions share
    // one form in HLSL, a type name with arguments in parentheses, so one path writes both.
    auto* call = Sem().Get<sem::Call>(expr);
    if (call == nullptr ||
        !call->Target()->IsAnyOf<sem::ValueConstructor, sem::ValueConversion>()) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_)
            << "unexpected expression built by the writer: " << expr->TypeInfo().name;
        return false;
    }
    if (!EmitType(out, call->Type(), builtin::AddressSpace::kUndefined, builtin::Access::kReadWrite,
                  "")) {
        return false;
    }
    out << "(";
    bool first = true;
    for (const ast::Expression* e : call->Declaration()->args) {
        if (!first) {
            out << ", ";
        }
        first = false;
        if (!EmitBuiltExpression(out, e)) {
            return false;
        }
    }
    out << ")";
    return true;
}

}  // namespace vesk::writer::hlsl
