// Copyright 2026 The vesk Authors
//
// Decorations of variables and structure members as WGSL attributes: builtins, locations,
// interpolation, resource bindings, and the builtins that function bodies treat apart.

#include <utility>

#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {
namespace {

// SPIR-V decorations and built-ins used here.
constexpr uint32_t kDecorationBuiltIn = 11;
// Decoration numbers are compared with the first word of a Decoration. The words after it are its
// operands, so Location 2 is held as {30, 2} and Flat as {14}.
constexpr uint32_t kDecorationNoPerspective = 13;
constexpr uint32_t kDecorationFlat = 14;
constexpr uint32_t kDecorationCentroid = 16;
constexpr uint32_t kDecorationSample = 17;
constexpr uint32_t kDecorationLocation = 30;
constexpr uint32_t kDecorationIndex = 32;
constexpr uint32_t kDecorationBinding = 33;
constexpr uint32_t kDecorationDescriptorSet = 34;

// These built-ins change the store type, are recorded in special_builtin_ids_, or both drop the
// variable and record it. A built-in missing from this list goes straight to enums_.ToBuiltinValue
// with its store type unchanged.
constexpr uint32_t kBuiltInPointSize = 1;
constexpr uint32_t kBuiltInSampleId = 18;
constexpr uint32_t kBuiltInSampleMask = 20;
constexpr uint32_t kBuiltInNumWorkgroups = 24;
constexpr uint32_t kBuiltInWorkgroupId = 26;
constexpr uint32_t kBuiltInLocalInvocationId = 27;
constexpr uint32_t kBuiltInGlobalInvocationId = 28;
constexpr uint32_t kBuiltInLocalInvocationIndex = 29;
constexpr uint32_t kBuiltInVertexIndex = 42;
constexpr uint32_t kBuiltInInstanceIndex = 43;

constexpr uint32_t kOpTypeArray = 28;
constexpr uint32_t kOpTypePointer = 32;
constexpr uint32_t kOpVariable = 59;

// Chooses what ConvertDecorationsForVariable and PipelineDecorationsOfMember collect. Location
// belongs to the set because it takes part in the choice of flat interpolation for integers. An
// empty decoration gives false, so decoration[0] is read only when it exists.
bool IsPipelineDecoration(const Decoration& decoration) {
    if (decoration.empty()) {
        return false;
    }
    switch (decoration[0]) {
        case kDecorationNoPerspective:
        case kDecorationFlat:
        case kDecorationCentroid:
        case kDecorationSample:
        case kDecorationLocation:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Keeps flags in step with list, so the sample mask can be asked for without a walk over the
// attributes. A BuiltinAttribute pushed straight into list would leave the flag unset.
void Attributes::Add(ProgramBuilder& b, const Source& source, builtin::BuiltinValue builtin) {
    list.Push(b.create<ast::BuiltinAttribute>(source, b.Expr(builtin)));
    if (builtin == builtin::BuiltinValue::kSampleMask) {
        flags |= kHasBuiltinSampleMask;
    }
}

// A false result has two meanings: an error was recorded, or the variable is to be dropped
// quietly, as for PointSize, and the parser is still successful. Callers tell them apart by
// success(). Without transfer_pipeline_io the store type stays as it is and only group and binding
// attributes are added, yet built-ins are still checked and recorded in special_builtin_ids_.
// Attributes may already hold entries when the result is false.
bool ParserImpl::ConvertDecorationsForVariable(uint32_t id,
                                               const Type** store_type,
                                               Attributes& attributes,
                                               bool transfer_pipeline_io) {
    DecorationList pipeline_decorations;
    bool is_builtin = false;
    // The operand is widened to 64 bits, so a value above 2147483647 stays positive in the
    // literal.
    auto literal = [&](uint32_t value) {
        return program_builder_.create<ast::IntLiteralExpression>(
            Source{}, int64_t{value}, ast::IntLiteralExpression::Suffix::kNone);
    };
    for (const auto& decoration : DecorationsOf(id)) {
        if (decoration.empty()) {
            return Fail() << "malformed decoration on ID " << id << ": it is empty";
        }
        switch (decoration[0]) {
            case kDecorationBuiltIn: {
                if (decoration.size() < 2) {
                    return Fail() << "malformed BuiltIn decoration on ID " << id
                                  << ": has no operand";
                }
                const uint32_t spv_builtin = decoration[1];
                // Remembered for the whole loop, because the BuiltIn decoration may come before or
                // after the interpolation decorations that it cancels. They are looked at only
                // once the loop has ended.
                is_builtin = true;
                switch (spv_builtin) {
                    case kBuiltInPointSize:
                        // WGSL has no point size: the variable is dropped, without failure.
                        special_builtin_ids_[id] = spv_builtin;
                        return false;
                    case kBuiltInSampleId:
                    case kBuiltInNumWorkgroups:
                    case kBuiltInWorkgroupId:
                    case kBuiltInLocalInvocationId:
                    case kBuiltInGlobalInvocationId:
                    case kBuiltInLocalInvocationIndex:
                    case kBuiltInVertexIndex:
                    case kBuiltInInstanceIndex: {
                        // WGSL declares these unsigned.
                        special_builtin_ids_[id] = spv_builtin;
                        if (transfer_pipeline_io) {
                            // A null result means that no change is needed, so a variable that is
                            // already u32 keeps its type. An i32 vertex index becomes u32, and a
                            // vec3<i32> invocation ID becomes vec3<u32>.
                            if (const Type* unsigned_type = UnsignedTypeFor(*store_type)) {
                                *store_type = unsigned_type;
                            }
                        }
                        break;
                    }
                    case kBuiltInSampleMask: {
                        const auto* size = ArraySizeOfVariable(id);
                        // The length comes from the module and not from *store_type, so the check
                        // works whatever type the caller passes, and it runs without
                        // transfer_pipeline_io too. A length that can't be resolved is refused
                        // like a wrong one. The failure does not leave the function: the ID is
                        // still recorded below, and the final return of succeeded_ gives false.
                        if (size == nullptr || size->GetZeroExtendedValue() != 1) {
                            Fail() << "WGSL supports a sample mask of at most 32 bits. "
                                      "SampleMask must be an array of 1 element.";
                        }
                        special_builtin_ids_[id] = spv_builtin;
                        // SPIR-V declares the mask as an array, while WGSL's sample_mask is a
                        // single u32. The one-element array is therefore replaced by its element
                        // type.
                        if (transfer_pipeline_io) {
                            *store_type = type_store_.U32();
                        }
                        break;
                    }
                    default:
                        break;
                }
                const auto value = enums_.ToBuiltinValue(spv_builtin);
                // No message is added here: for an unknown built-in the lookup itself has reported
                // the error, for example "unknown SPIR-V builtin: HelperInvocation".
                if (value == builtin::BuiltinValue::kUndefined) {
                    return false;
                }
                if (transfer_pipeline_io) {
                    attributes.Add(program_builder_, Source{}, value);
                }
                break;
            }
            // Group and binding do not depend on transfer_pipeline_io, since they describe
            // resources and not pipeline inputs or outputs.
            case kDecorationDescriptorSet:
                if (decoration.size() < 2) {
                    return Fail() << "malformed DescriptorSet decoration on ID " << id
                                  << ": has no operand";
                }
                attributes.list.Push(
                    program_builder_.create<ast::GroupAttribute>(Source{}, literal(decoration[1])));
                break;
            case kDecorationBinding:
                if (decoration.size() < 2) {
                    return Fail() << "malformed Binding decoration on ID " << id
                                  << ": has no operand";
                }
                attributes.list.Push(program_builder_.create<ast::BindingAttribute>(
                    Source{}, literal(decoration[1])));
                break;
            case kDecorationIndex:
                // Index 0 is the only blend source that WGSL's outputs feed.
                if (transfer_pipeline_io && decoration.size() > 1 && decoration[1] != 0) {
                    return Fail() << "dual-source blending is not supported: output variable "
                                  << names_.Name(id) << " (%" << id << ") has the decoration Index "
                                  << decoration[1];
                }
                break;
            default:
                break;
        }
        // Only collected at this point. Location and the interpolation decorations must be judged
        // together, after the whole list has been seen.
        if (transfer_pipeline_io && IsPipelineDecoration(decoration)) {
            pipeline_decorations.push_back(decoration);
        }
    }
    // WGSL takes no interpolation attributes on a built-in value: a producer's interpolation
    // decorations on a built-in input (HLSL `noperspective float4 p : SV_Position`) are dropped.
    if (transfer_pipeline_io && !is_builtin &&
        !InterpolationAttributesFromDecorations(*store_type, pipeline_decorations, attributes)) {
        return false;
    }
    // Returns the parser's state and not plain true, because the sample mask check above records
    // its failure without returning.
    return succeeded_;
}

// Gives the unsigned counterpart of i32 or of a vector of i32, with the vector's size kept. Null
// stands for "nothing to convert" and covers a null input, unsigned types and everything else, so
// callers must keep their own type in that case.
const Type* ParserImpl::UnsignedTypeFor(const Type* type) {
    if (type == nullptr) {
        return nullptr;
    }
    if (type->Is<I32>()) {
        return type_store_.U32();
    }
    if (const auto* vec = type->As<Vector>()) {
        if (vec->element_type->Is<I32>()) {
            return type_store_.Vector(type_store_.U32(), vec->size);
        }
    }
    return nullptr;
}

// Follows the module's definitions from the variable to its pointer type, to the array type and to
// the length constant. For a variable whose pointer type names an array of length %8 = OpConstant
// 1, the result is the constant 1. Null is returned as soon as a step is absent or has another
// opcode, so callers must handle it.
const spvtools::opt::analysis::IntConstant* ParserImpl::ArraySizeOfVariable(uint32_t var_id) {
    if (def_use_ == nullptr || constant_analysis_ == nullptr) {
        return nullptr;
    }
    const Instruction* var = def_use_->GetDef(var_id);
    if (var == nullptr || static_cast<uint32_t>(var->opcode()) != kOpVariable) {
        return nullptr;
    }
    const Instruction* ptr = def_use_->GetDef(var->type_id());
    if (ptr == nullptr || static_cast<uint32_t>(ptr->opcode()) != kOpTypePointer ||
        ptr->NumInOperands() < 2) {
        return nullptr;
    }
    // Operand 0 of OpTypePointer is the storage class and operand 1 the pointee. For OpTypeArray
    // below, operand 0 is the element type and operand 1 the ID of the length, not the length
    // itself.
    const Instruction* arr = def_use_->GetDef(ptr->GetSingleWordInOperand(1));
    if (arr == nullptr || static_cast<uint32_t>(arr->opcode()) != kOpTypeArray ||
        arr->NumInOperands() < 2) {
        return nullptr;
    }
    const auto* constant = constant_analysis_->FindDeclaredConstant(arr->GetSingleWordInOperand(1));
    return constant != nullptr ? constant->AsIntConstant() : nullptr;
}

// Folds the decorations into one interpolation type and one sampling, then adds at most one
// interpolate attribute. NoPerspective with Centroid gives (linear, centroid). When two
// decorations set the same half, the later one wins.
bool ParserImpl::InterpolationAttributesFromDecorations(const Type* store_type,
                                                        const DecorationList& decorations,
                                                        Attributes& attributes) {
    auto type = builtin::InterpolationType::kPerspective;
    auto sampling = builtin::InterpolationSampling::kUndefined;
    // A null store type counts as not integral, so the integer checks below let it pass.
    const bool integral = store_type != nullptr && store_type->IsIntegerScalarOrVector();
    for (const auto& decoration : decorations) {
        VESK_ASSERT(Reader, decoration.size() > 0);
        switch (decoration[0]) {
            case kDecorationLocation: {
                if (decoration.size() != 2) {
                    return Fail()
                           << "malformed Location decoration on ID requires one literal operand";
                }
                const auto* value = program_builder_.create<ast::IntLiteralExpression>(
                    Source{}, int64_t{decoration[1]}, ast::IntLiteralExpression::Suffix::kNone);
                ReplaceOrAddLocationAttribute(
                    attributes, program_builder_.create<ast::LocationAttribute>(Source{}, value));
                // WGSL demands flat interpolation for integers passed between stages, and SPIR-V
                // input may carry Location alone. Location 1 on an i32 therefore gives
                // @location(1) @interpolate(flat).
                if (integral) {
                    type = builtin::InterpolationType::kFlat;
                }
                break;
            }
            case kDecorationFlat:
                type = builtin::InterpolationType::kFlat;
                break;
            case kDecorationNoPerspective:
                if (integral) {
                    return Fail() << "NoPerspective is invalid on integral IO";
                }
                type = builtin::InterpolationType::kLinear;
                break;
            case kDecorationCentroid:
                if (integral) {
                    return Fail() << "Centroid interpolation sampling is invalid on integral IO";
                }
                sampling = builtin::InterpolationSampling::kCentroid;
                break;
            case kDecorationSample:
                if (integral) {
                    return Fail() << "Sample interpolation sampling is invalid on integral IO";
                }
                sampling = builtin::InterpolationSampling::kSample;
                break;
            default:
                break;
        }
    }
    // This waits until the loop has ended, because Flat may come before Location. It searches the
    // attribute list and not the decorations, so a location that the caller had already put there
    // counts as well. Flat alone on an f32 falls back to perspective and, with no sampling set,
    // adds no attribute.
    if (type == builtin::InterpolationType::kFlat) {
        bool has_location = false;
        for (const auto* attribute : attributes.list) {
            has_location = has_location || attribute->Is<ast::LocationAttribute>();
        }
        if (!has_location) {
            type = builtin::InterpolationType::kPerspective;
        }
    }
    if (type == builtin::InterpolationType::kPerspective &&
        sampling == builtin::InterpolationSampling::kUndefined) {
        return succeeded_;  // The WGSL default.
    }
    attributes.list.Push(program_builder_.Interpolate(Source{}, type, sampling));
    return succeeded_;
}

// The old location is overwritten in its own slot, so the other attributes keep their order and no
// second location appears. A null location changes nothing.
void ParserImpl::ReplaceOrAddLocationAttribute(Attributes& attributes,
                                               const ast::Attribute* location) {
    if (location == nullptr) {
        return;
    }
    for (auto& attribute : attributes.list) {
        if (IsExactly<ast::LocationAttribute>(attribute)) {
            attribute = location;
            return;
        }
    }
    attributes.list.Push(location);
}

// The struct's ID is found through its name, so s must be a struct that this parser has registered
// under that name. The result keeps the module's order: Location 2, Offset 0, Flat gives {30, 2},
// {14}.
DecorationList ParserImpl::PipelineDecorationsOfMember(const Struct& s, uint32_t member_index) {
    const uint32_t struct_id = struct_id_by_name_[s.name];
    DecorationList result;
    for (auto& decoration : MemberDecorationsOf(struct_id, member_index)) {
        if (IsPipelineDecoration(decoration)) {
            result.push_back(std::move(decoration));
        }
    }
    return result;
}

}  // namespace vesk::reader::spirv
