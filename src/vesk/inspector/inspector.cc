// Copyright 2026 The vesk Authors

#include "vesk/inspector/inspector.h"

#include <limits>
#include <unordered_map>
#include <variant>

#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/extension.h"
#include "vesk/ast/function.h"
#include "vesk/ast/id_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/module.h"
#include "vesk/ast/override.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/struct_member.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/extension.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/constant/value.h"
#include "vesk/number.h"
#include "vesk/program.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/module.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/variable.h"
#include "vesk/type/bool.h"
#include "vesk/type/depth_multisampled_texture.h"
#include "vesk/type/depth_texture.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/texture.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/type/void.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"
#include "vesk/utils/unique_vector.h"

namespace vesk::inspector {
namespace {

/// Adds to the inspector's diagnostics the internal errors reported during one query, which
/// Error() then shows.
class IceGuard {
  public:
    explicit IceGuard(diag::List& diagnostics) : diagnostics_(diagnostics) {}
    // Runs on each way out of a query, early returns included. The destructor body executes before
    // the members are destroyed, so `ices_` is still alive when its errors are copied out. Declare
    // the guard first in a query so that it covers the whole body.
    ~IceGuard() { ices_.AddTo(diagnostics_); }

  private:
    diag::List& diagnostics_;
    IceScope ices_;
};

/// The largest byte count the size queries report.
constexpr uint64_t kMaxStorageSize = std::numeric_limits<uint32_t>::max();

/// @returns the first attribute of `attributes` that is exactly a T, or null
template <typename T>
const T* FirstAttribute(utils::VectorRef<const ast::Attribute*> attributes) {
    for (const ast::Attribute* attr : attributes) {
        if (auto* found = AsExactly<T>(attr)) {
            return found;
        }
    }
    return nullptr;
}

/// @returns the binding point of a module-scope variable or parameter, {0, 0} when it has none
BindingPoint BindingPointOf(const sem::Variable* var) {
    // A null variable skips both branches and ends at the default binding point. Callers cannot
    // tell that result from a variable really bound at group 0, binding 0.
    if (auto* global = var ? var->As<sem::GlobalVariable>() : nullptr) {
        return global->BindingPoint().value_or(BindingPoint{});
    }
    if (auto* param = var ? var->As<sem::Parameter>() : nullptr) {
        return param->BindingPoint().value_or(BindingPoint{});
    }
    return BindingPoint{};
}

/// @returns the entry points that reach a statement of `func`: `func` itself when it is an entry
/// point, else the entry points from which it is called
std::vector<const sem::Function*> EntryPointsOf(const sem::Function* func) {
    // Callers pass null for a call that belongs to no statement or function. The empty list then
    // means that no entry point is affected.
    if (func == nullptr || func->Declaration() == nullptr) {
        return {};
    }
    if (func->Declaration()->IsEntryPoint()) {
        return {func};
    }
    return func->AncestorEntryPoints();
}

/// @returns the default value of an override from the constant value of its initializer
Scalar OverrideDefault(const constant::Value* value) {
    // An override with no initializer, or with one that has no constant value, gets a
    // default-constructed Scalar. That differs from the typed zeros below, which are for a value
    // that holds neither an integer nor a float.
    if (value == nullptr) {
        return Scalar();
    }
    const type::Type* ty = value->Type();
    const constant::Value::ScalarVariant v = value->ScalarValue();
    // At most one of these two pointers is non-null. The type of the value picks the kind of
    // Scalar, and the alternative held only decides which conversion is needed, so a float held
    // for an integer type is still converted.
    const auto* as_int = std::get_if<AInt>(&v);
    const auto* as_float = std::get_if<AFloat>(&v);
    if (IsExactly<type::I32>(ty)) {
        if (as_int) {
            // Going through uint32_t keeps the low 32 bits: -1 becomes 4294967295 and then -1
            // again.
            return Scalar(static_cast<int32_t>(static_cast<uint32_t>(as_int->value)));
        }
        if (as_float) {
            return Scalar(static_cast<int32_t>(as_float->value));
        }
        return Scalar(int32_t{0});
    }
    if (IsExactly<type::U32>(ty)) {
        if (as_int) {
            return Scalar(static_cast<uint32_t>(as_int->value));
        }
        if (as_float) {
            // Converting a negative float straight to an unsigned type is undefined, so the value
            // passes through int64_t first: -1.0 becomes -1 and then 4294967295.
            return Scalar(static_cast<uint32_t>(static_cast<int64_t>(as_float->value)));
        }
        return Scalar(uint32_t{0});
    }
    if (IsExactly<type::F32>(ty) || IsExactly<type::F16>(ty)) {
        float f = 0.0f;
        if (as_int) {
            f = static_cast<float>(as_int->value);
        } else if (as_float) {
            f = static_cast<float>(as_float->value);
        }
        // An f16 default is returned as a float, but only after it has been reduced to a value
        // that f16 can hold, so the caller sees the value the shader would use.
        if (IsExactly<type::F16>(ty)) {
            f = f16::Quantize(f);
        }
        return Scalar(f);
    }
    if (IsExactly<type::Bool>(ty)) {
        if (as_int) {
            return Scalar(as_int->value != 0);
        }
        if (as_float) {
            // Both 0.0 and -0.0 give false; other values, NaN included, give true.
            return Scalar(!(as_float->value == 0.0));
        }
        return Scalar(false);
    }
    return Scalar();
}

}  // namespace

////////////////////////////////////////////////////////////////////////////////
// Frame and entry points
////////////////////////////////////////////////////////////////////////////////

std::pair<ComponentType, CompositionType> ComponentAndCompositionOf(const type::Type* type) {
    VESK_ASSERT(Inspector, type->IsNumericScalarOrVector());

    ComponentType component = ComponentType::kUnknown;
    // A scalar and a vector take the same path here, because the element is looked up first and
    // the width is handled separately below. A three-wide vector of f32 ends as {kF32, kVec3}, a
    // lone u32 as {kU32, kScalar}.
    const type::Type* element = type::Type::DeepestElementOf(type);
    if (IsExactly<type::F32>(element)) {
        component = ComponentType::kF32;
    } else if (IsExactly<type::F16>(element)) {
        component = ComponentType::kF16;
    } else if (IsExactly<type::I32>(element)) {
        component = ComponentType::kI32;
    } else if (IsExactly<type::U32>(element)) {
        component = ComponentType::kU32;
    } else {
        // This is a free function without access to an inspector's diagnostics, so the report
        // needs a list of its own. `component` stays kUnknown.
        diag::List diagnostics;
        VESK_UNREACHABLE(Inspector, diagnostics) << "unhandled component type";
    }

    // A type that is not a vector keeps this value; the precondition above leaves scalars as the
    // only other case.
    CompositionType composition = CompositionType::kScalar;
    if (auto* vec = type->As<type::Vector>()) {
        switch (vec->Width()) {
            case 2:
                composition = CompositionType::kVec2;
                break;
            case 3:
                composition = CompositionType::kVec3;
                break;
            case 4:
                composition = CompositionType::kVec4;
                break;
            default: {
                composition = CompositionType::kUnknown;
                diag::List diagnostics;
                VESK_UNREACHABLE(Inspector, diagnostics) << "unhandled composition type";
                break;
            }
        }
    }
    return {component, composition};
}

/// The sampler/texture pairs of every entry point, by entry-point name, each list without
/// duplicates in the order the pairs were first found.
struct Inspector::SamplerTargetCache {
    /// The pairs by entry-point name
    std::unordered_map<std::string, utils::UniqueVector<SamplerTextureBinding, 4>> pairs;
};

// Nothing is analysed at construction. Each query reads the program when it is called, without a
// null check, so `program` must not be null. The sampler and texture pairs are computed on the
// first request for them.
Inspector::Inspector(const Program* program) : program_(program) {}

// Defined here, where SamplerTargetCache is a complete type, because destroying the owned cache
// needs its full definition.
Inspector::~Inspector() = default;

std::string Inspector::Error() const {
    // Queries add to this list and none of them clears it, so the text can include errors from
    // earlier queries on the same inspector.
    return diagnostics_.Str();
}

const ast::Function* Inspector::FindEntryPointByName(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    const Symbol sym = program_->Symbols().Get(name);
    // A name that the symbol table does not know gives an invalid symbol, which is treated like a
    // known symbol that names no function. Both end in the "was not found!" error; a function that
    // exists but is no entry point gets its own message below.
    const ast::Function* func = sym.IsValid() ? program_->AST().Functions().Find(sym) : nullptr;
    if (func == nullptr) {
        diagnostics_.AddError(diag::System::Inspector, name + " was not found!");
        return nullptr;
    }
    if (!func->IsEntryPoint()) {
        diagnostics_.AddError(diag::System::Inspector, name + " is not an entry point!");
        return nullptr;
    }
    return func;
}

std::vector<EntryPoint> Inspector::GetEntryPoints() {
    const IceGuard ice_guard(diagnostics_);
    std::vector<EntryPoint> result;
    // Entry points come out in the order in which the module lists its functions. A module without
    // any gives an empty list and no error.
    for (const ast::Function* func : program_->AST().Functions()) {
        if (func->IsEntryPoint()) {
            result.push_back(GetEntryPoint(func));
        }
    }
    return result;
}

EntryPoint Inspector::GetEntryPoint(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    const ast::Function* func = FindEntryPointByName(name);
    if (func == nullptr) {
        // A failed lookup returns a record with an empty name and the stage kVertex, so the stage
        // alone does not show failure. The lookup has already added the error that Error()
        // reports.
        return EntryPoint();
    }
    return GetEntryPoint(func);
}

EntryPoint Inspector::GetEntryPoint(const ast::Function* func) {
    EntryPoint entry_point;
    VESK_ASSERT(Inspector, func != nullptr);
    // Repeats the assertion's condition so that a null function still gives an empty record if
    // execution continues past the assertion.
    if (func == nullptr) {
        return entry_point;
    }
    VESK_ASSERT(Inspector, func->IsEntryPoint());

    const sem::Function* sem_func = program_->Sem().Get(func);
    entry_point.name = func->name->symbol.Name();
    entry_point.second_name = entry_point.name;

    switch (func->PipelineStage()) {
        case ast::PipelineStage::kVertex:
            entry_point.stage = PipelineStage::kVertex;
            break;
        case ast::PipelineStage::kFragment:
            entry_point.stage = PipelineStage::kFragment;
            break;
        case ast::PipelineStage::kCompute: {
            entry_point.stage = PipelineStage::kCompute;
            if (sem_func != nullptr) {
                const sem::WorkgroupSize& size = sem_func->WorkgroupSize();
                // The three dimensions are separate optionals. If one is missing the whole size
                // stays unset, so a caller never sees a size filled in part.
                if (size[0].has_value() && size[1].has_value() && size[2].has_value()) {
                    entry_point.workgroup_size = WorkgroupSize{*size[0], *size[1], *size[2]};
                }
            }
            break;
        }
        default:
            VESK_UNREACHABLE(Inspector, diagnostics_)
                << "invalid pipeline stage for entry point '" << entry_point.name << "'";
            break;
    }

    // The name and the stage come from the syntax tree and are already set. Everything that
    // follows needs semantic information, so without it the record is returned with its lists
    // empty and its flags false.
    if (sem_func == nullptr) {
        return entry_point;
    }

    for (const sem::Parameter* param : sem_func->Parameters()) {
        const ast::Parameter* decl = param->Declaration();
        if (decl == nullptr) {
            continue;
        }
        const AttributeList attributes = decl->attributes;
        // The location comes from the semantic parameter, where it is already a number, while the
        // attributes come from the declaration. For a structure the walk ignores this location and
        // uses the ones on its members.
        AddStageVariables(decl->name->symbol.Name(), param->Type(), attributes, param->Location(),
                          entry_point.input_variables);
        // The flags are or-ed because each parameter can set them: a builtin found on the first
        // parameter must survive a second one without it. The return value below is a single item,
        // so plain assignment is enough there.
        entry_point.reads_position |=
            CarriesBuiltin(builtin::BuiltinValue::kPosition, param->Type(), attributes);
        entry_point.reads_front_facing |=
            CarriesBuiltin(builtin::BuiltinValue::kFrontFacing, param->Type(), attributes);
        entry_point.reads_sample_index |=
            CarriesBuiltin(builtin::BuiltinValue::kSampleIndex, param->Type(), attributes);
        entry_point.reads_sample_mask |=
            CarriesBuiltin(builtin::BuiltinValue::kSampleMask, param->Type(), attributes);
        entry_point.reads_num_workgroups |=
            CarriesBuiltin(builtin::BuiltinValue::kNumWorkgroups, param->Type(), attributes);
    }

    const type::Type* ret = sem_func->ReturnType();
    // A void entry point has no outputs; its output list stays empty and both write flags stay
    // false.
    if (ret != nullptr && !ret->Is<type::Void>()) {
        const AttributeList attributes = func->return_type_attributes;
        AddStageVariables("<retval>", ret, attributes, sem_func->ReturnLocation(),
                          entry_point.output_variables);
        entry_point.writes_sample_mask =
            CarriesBuiltin(builtin::BuiltinValue::kSampleMask, ret, attributes);
        entry_point.writes_frag_depth =
            CarriesBuiltin(builtin::BuiltinValue::kFragDepth, ret, attributes);
    }

    // The list covers globals used by called functions too, so an override read only in a helper
    // is still reported. Module-scope variables that were not declared as overrides are filtered
    // out by the declaration's type.
    for (const sem::GlobalVariable* global : sem_func->TransitivelyReferencedGlobals()) {
        const auto* decl = AsExactly<ast::Override>(global->Declaration());
        if (!IsExactly<sem::GlobalVariable>(global) || decl == nullptr) {
            continue;
        }
        OverrideInfo info;
        info.name = decl->name->symbol.Name();
        info.id = global->OverrideId();

        const type::Type* type = global->Type()->UnwrapRef();
        VESK_ASSERT(Inspector, type->IsScalar());
        if (type->IsBoolScalarOrVector()) {
            info.type = OverrideInfo::Type::kBool;
        } else if (type->IsFloatScalar()) {
            // The float test accepts both widths, so f16 has to be told apart from f32 here.
            info.type = type->Is<type::F16>() ? OverrideInfo::Type::kF16 : OverrideInfo::Type::kF32;
        } else if (type->IsSignedIntegerScalar()) {
            info.type = OverrideInfo::Type::kI32;
        } else if (type->IsUnsignedIntegerScalar()) {
            info.type = OverrideInfo::Type::kU32;
        } else {
            VESK_UNREACHABLE(Inspector, diagnostics_);
        }

        info.has_initializer = decl->initializer != nullptr;
        info.has_id_attribute = false;
        for (const ast::Attribute* attr : decl->attributes) {
            if (attr->Is<ast::IdAttribute>()) {
                info.has_id_attribute = true;
                break;
            }
        }
        entry_point.overrides.push_back(std::move(info));
    }

    return entry_point;
}

void Inspector::AddStageVariables(const std::string& name,
                                  const type::Type* type,
                                  AttributeList attributes,
                                  std::optional<uint32_t> location,
                                  std::vector<StageVariable>& out) const {
    // Structures nest: walk them with an explicit work list so that no input, however deep,
    // costs a native stack frame per level. Members are visited in member order.
    struct Item {
        std::string name;
        const type::Type* type;
        AttributeList attributes;
        std::optional<uint32_t> location;
    };
    std::vector<Item> pending;
    pending.push_back(Item{name, type, attributes, location});
    while (!pending.empty()) {
        Item item = std::move(pending.back());
        // The item was moved out before the pop, because popping destroys the slot it lived in and
        // the pushes below can reallocate the list.
        pending.pop_back();

        // This test has to come before the structure and location handling: a builtin value has no
        // location, and letting it through would trip the assertion further down.
        if (FirstAttribute<ast::BuiltinAttribute>(item.attributes) != nullptr) {
            continue;  // builtin values are reported by the flags of the entry point
        }

        if (auto* str = AsExactly<sem::Struct>(item.type->UnwrapRef())) {
            const auto& members = str->Members();
            // The list is last in, first out, so members are pushed from last to first. For a
            // parameter `p` with members a and b, p.b is pushed, then p.a; p.a is popped first and
            // the output reads p.a, p.b. If a is itself a structure, its members all come out
            // before p.b.
            for (size_t i = members.Length(); i-- > 0;) {
                auto* member = members[i]->As<sem::StructMember>();
                if (member == nullptr) {
                    continue;
                }
                // The name grows by one part per level, for example "p.inner.x". Attributes and
                // location are the member's own; nothing is inherited from the enclosing
                // structure.
                pending.push_back(Item{item.name + "." + member->Name().Name(), member->Type(),
                                       member->Declaration()->attributes,
                                       member->Attributes().location});
            }
            continue;
        }

        StageVariable var;
        var.name = item.name;
        std::tie(var.component_type, var.composition_type) = ComponentAndCompositionOf(item.type);
        VESK_ASSERT(Inspector, item.location.has_value());
        var.has_location = true;
        // A missing location has already failed the assertion; the fallback keeps the read of the
        // optional valid if execution goes on.
        var.location = item.location.value_or(0);
        std::tie(var.interpolation_type, var.interpolation_sampling) =
            InterpolationOf(item.type, item.attributes);
        out.push_back(std::move(var));
    }
}

bool Inspector::CarriesBuiltin(builtin::BuiltinValue builtin,
                               const type::Type* type,
                               AttributeList attributes) const {
    // Nested structures are walked with an explicit work list.
    struct Item {
        const type::Type* type;
        AttributeList attributes;
    };
    std::vector<Item> pending;
    pending.push_back(Item{type, attributes});
    while (!pending.empty()) {
        Item item = pending.back();
        pending.pop_back();
        // Structures are opened before attributes are looked at, so only the attributes of
        // non-structure values are tested. The order of the visit does not matter, since the
        // answer is true as soon as one value matches.
        if (auto* str = AsExactly<sem::Struct>(item.type->UnwrapRef())) {
            const auto& members = str->Members();
            for (size_t i = members.Length(); i-- > 0;) {
                if (auto* member = members[i]->As<sem::StructMember>()) {
                    pending.push_back(Item{member->Type(), member->Declaration()->attributes});
                }
            }
            continue;
        }
        const auto* attr = FirstAttribute<ast::BuiltinAttribute>(item.attributes);
        if (attr == nullptr) {
            continue;
        }
        // The attribute holds an expression, not a value, so the builtin it names has to be
        // fetched from the semantic information. An expression with no such record counts as no
        // match and the search goes on.
        auto* value =
            program_->Sem().Get<sem::BuiltinEnumExpression<builtin::BuiltinValue>>(attr->builtin);
        if (value != nullptr && value->Value() == builtin) {
            return true;
        }
    }
    return false;
}

std::pair<InterpolationType, InterpolationSampling> Inspector::InterpolationOf(
    const type::Type* type,
    AttributeList attributes) const {
    const auto* attr = FirstAttribute<ast::InterpolateAttribute>(attributes);

    // Tested before the attribute is used, so integers report flat interpolation without sampling
    // whatever their attribute says. A vector of u32 gives {kFlat, kNone}.
    if (type->IsIntegerScalarOrVector()) {
        return {InterpolationType::kFlat, InterpolationSampling::kNone};
    }
    // A float value with no attribute gets perspective interpolation sampled at the centre.
    if (attr == nullptr) {
        return {InterpolationType::kPerspective, InterpolationSampling::kCenter};
    }

    // Both values start as undefined and stay so when their expression cannot be resolved. An
    // undefined type ends as kUnknown in the first switch below, but an undefined sampling has a
    // meaning of its own in the second.
    builtin::InterpolationType t = builtin::InterpolationType::kUndefined;
    if (auto* expr = program_->Sem().Get<sem::BuiltinEnumExpression<builtin::InterpolationType>>(
            attr->type)) {
        t = expr->Value();
    }
    builtin::InterpolationSampling s = builtin::InterpolationSampling::kUndefined;
    if (attr->sampling != nullptr) {
        if (auto* expr =
                program_->Sem().Get<sem::BuiltinEnumExpression<builtin::InterpolationSampling>>(
                    attr->sampling)) {
            s = expr->Value();
        }
    }

    InterpolationType type_out = InterpolationType::kUnknown;
    switch (t) {
        case builtin::InterpolationType::kFlat:
            type_out = InterpolationType::kFlat;
            break;
        case builtin::InterpolationType::kLinear:
            type_out = InterpolationType::kLinear;
            break;
        case builtin::InterpolationType::kPerspective:
            type_out = InterpolationType::kPerspective;
            break;
        default:
            break;
    }

    InterpolationSampling sampling_out = InterpolationSampling::kUnknown;
    switch (s) {
        case builtin::InterpolationSampling::kUndefined:
            // The attribute gave no sampling, so the default depends on the type: flat alone gives
            // {kFlat, kNone}, linear alone gives {kLinear, kCenter}.
            sampling_out = t == builtin::InterpolationType::kFlat ? InterpolationSampling::kNone
                                                                  : InterpolationSampling::kCenter;
            break;
        case builtin::InterpolationSampling::kCenter:
            sampling_out = InterpolationSampling::kCenter;
            break;
        case builtin::InterpolationSampling::kCentroid:
            sampling_out = InterpolationSampling::kCentroid;
            break;
        case builtin::InterpolationSampling::kSample:
            sampling_out = InterpolationSampling::kSample;
            break;
        default:
            break;
    }
    return {type_out, sampling_out};
}

////////////////////////////////////////////////////////////////////////////////
// Resource bindings
////////////////////////////////////////////////////////////////////////////////

std::vector<ResourceBinding> Inspector::GetResourceBindings(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    // The name is checked once up front. Each collector looks it up again, so without this early
    // return a wrong name would add the same error once more for each collector.
    if (FindEntryPointByName(name) == nullptr) {
        return {};
    }
    using Collector = std::vector<ResourceBinding> (Inspector::*)(const std::string&);
    // The order of this table is the order of the result: uniform buffers first, external textures
    // last. A new kind of resource needs its own collector here to show up in the combined list.
    static constexpr Collector kCollectors[] = {
        &Inspector::UniformBufferBindings,         &Inspector::StorageBufferBindings,
        &Inspector::ReadOnlyStorageBufferBindings, &Inspector::SamplerBindings,
        &Inspector::ComparisonSamplerBindings,     &Inspector::SampledTextureBindings,
        &Inspector::MultisampledTextureBindings,   &Inspector::StorageTextureBindings,
        &Inspector::DepthTextureBindings,          &Inspector::DepthMultisampledTextureBindings,
        &Inspector::ExternalTextureBindings,
    };
    std::vector<ResourceBinding> result;
    for (Collector collector : kCollectors) {
        std::vector<ResourceBinding> part = (this->*collector)(name);
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

namespace {

/// @returns the record of a buffer variable with its sizes
ResourceBinding BufferBinding(const sem::Function::VariableBindingPoint& entry,
                              ResourceBinding::ResourceType resource_type) {
    ResourceBinding binding;
    binding.resource_type = resource_type;
    binding.group = entry.second.group;
    binding.binding = entry.second.binding;
    // The variable's type can be a reference; the sizes wanted are those of the type it refers to.
    const type::Type* type = entry.first->Type()->UnwrapRef();
    binding.size = type->Size();
    // Only a structure has a separate size without padding. For other types both fields hold the
    // same number: an array of 64 bytes reports 64 and 64.
    if (auto* str = AsExactly<sem::Struct>(type)) {
        binding.size_without_padding = str->SizeNoPadding();
    } else {
        binding.size_without_padding = binding.size;
    }
    return binding;
}

/// @returns a record of `resource_type` with the binding point of `entry` and no other detail
ResourceBinding PlainBinding(const sem::Function::VariableBindingPoint& entry,
                             ResourceBinding::ResourceType resource_type) {
    ResourceBinding binding;
    binding.resource_type = resource_type;
    binding.group = entry.second.group;
    binding.binding = entry.second.binding;
    return binding;
}

/// @returns the semantic function of `func`
const sem::Function* SemFunction(const Program* program, const ast::Function* func) {
    // A null `func` passes straight through, so callers need one null check for both a failed name
    // lookup and a function without semantic information.
    return func ? program->Sem().Get(func) : nullptr;
}

}  // namespace

// Walks the uniform variables that the entry point references directly or through the functions it
// calls. An unknown name gives an empty list plus the error added by the lookup, and the other
// binding queries follow the same pattern.
std::vector<ResourceBinding> Inspector::UniformBufferBindings(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    const sem::Function* func = SemFunction(program_, FindEntryPointByName(name));
    if (func == nullptr) {
        return {};
    }
    std::vector<ResourceBinding> result;
    for (const auto& entry : func->TransitivelyReferencedUniformVariables()) {
        result.push_back(BufferBinding(entry, ResourceBinding::ResourceType::kUniformBuffer));
    }
    return result;
}

std::vector<ResourceBinding> Inspector::StorageBufferBindings(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    // Asks for the buffers whose access is anything other than read;
    // ReadOnlyStorageBufferBindings() asks for the rest.
    return CollectStorageBuffers(name, false);
}

std::vector<ResourceBinding> Inspector::ReadOnlyStorageBufferBindings(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    return CollectStorageBuffers(name, true);
}

std::vector<ResourceBinding> Inspector::CollectStorageBuffers(const std::string& name,
                                                              bool read_only) {
    const sem::Function* func = SemFunction(program_, FindEntryPointByName(name));
    if (func == nullptr) {
        return {};
    }
    const auto resource_type = read_only ? ResourceBinding::ResourceType::kReadOnlyStorageBuffer
                                         : ResourceBinding::ResourceType::kStorageBuffer;
    std::vector<ResourceBinding> result;
    for (const auto& entry : func->TransitivelyReferencedStorageBufferVariables()) {
        // Skips a buffer when the wanted kind and the actual kind differ. With `read_only` false
        // and a buffer of access kRead the test is false != true, so it is left out here and
        // reported by the read-only query. Each storage buffer thus lands in exactly one of the
        // two lists.
        if (read_only != (entry.first->Access() == builtin::Access::kRead)) {
            continue;
        }
        result.push_back(BufferBinding(entry, resource_type));
    }
    return result;
}

std::vector<ResourceBinding> Inspector::SamplerBindings(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    const sem::Function* func = SemFunction(program_, FindEntryPointByName(name));
    if (func == nullptr) {
        return {};
    }
    std::vector<ResourceBinding> result;
    // Comparison samplers are not part of this result as they have a query and a resource type of
    // their own.
    for (const auto& entry : func->TransitivelyReferencedSamplerVariables()) {
        result.push_back(PlainBinding(entry, ResourceBinding::ResourceType::kSampler));
    }
    return result;
}

std::vector<ResourceBinding> Inspector::ComparisonSamplerBindings(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    const sem::Function* func = SemFunction(program_, FindEntryPointByName(name));
    if (func == nullptr) {
        return {};
    }
    std::vector<ResourceBinding> result;
    for (const auto& entry : func->TransitivelyReferencedComparisonSamplerVariables()) {
        result.push_back(PlainBinding(entry, ResourceBinding::ResourceType::kComparisonSampler));
    }
    return result;
}

std::vector<ResourceBinding> Inspector::SampledTextureBindings(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    return CollectSampledTextures(name, false);
}

std::vector<ResourceBinding> Inspector::MultisampledTextureBindings(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    return CollectSampledTextures(name, true);
}

std::vector<ResourceBinding> Inspector::CollectSampledTextures(const std::string& name,
                                                               bool multisampled) {
    const sem::Function* func = SemFunction(program_, FindEntryPointByName(name));
    if (func == nullptr) {
        return {};
    }
    const auto resource_type = multisampled ? ResourceBinding::ResourceType::kMultisampledTexture
                                            : ResourceBinding::ResourceType::kSampledTexture;
    // The same flag selects both the source list and the resource type, which keeps the two in
    // step.
    const auto entries = multisampled ? func->TransitivelyReferencedMultisampledTextureVariables()
                                      : func->TransitivelyReferencedSampledTextureVariables();
    std::vector<ResourceBinding> result;
    for (const auto& entry : entries) {
        ResourceBinding binding = PlainBinding(entry, resource_type);
        const type::Type* type = entry.first->Type()->UnwrapRef();
        // The dimension is read through the common texture base class, so one branch serves both
        // kinds. The element type is declared on the concrete classes and needs the two casts
        // below.
        if (auto* texture = type->As<type::Texture>()) {
            binding.dim = TypeTextureDimensionToResourceBindingTextureDimension(texture->dim());
        }
        const type::Type* element = nullptr;
        if (auto* sampled = type->As<type::SampledTexture>()) {
            element = sampled->type();
        } else if (auto* ms = type->As<type::MultisampledTexture>()) {
            element = ms->type();
        }
        binding.sampled_kind = BaseTypeToSampledKind(element);
        result.push_back(binding);
    }
    return result;
}

std::vector<ResourceBinding> Inspector::StorageTextureBindings(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    return CollectStorageTextures(name);
}

std::vector<ResourceBinding> Inspector::CollectStorageTextures(const std::string& name) {
    const sem::Function* func = SemFunction(program_, FindEntryPointByName(name));
    if (func == nullptr) {
        return {};
    }
    std::vector<ResourceBinding> result;
    for (const auto& entry : func->TransitivelyReferencedVariablesOfType<type::StorageTexture>()) {
        ResourceBinding binding =
            PlainBinding(entry, ResourceBinding::ResourceType::kWriteOnlyStorageTexture);
        // The dimension, the sampled kind and the texel format are all part of the texture's type,
        // so nothing has to be looked up on the variable besides its binding point.
        if (auto* texture = entry.first->Type()->UnwrapRef()->As<type::StorageTexture>()) {
            binding.dim = TypeTextureDimensionToResourceBindingTextureDimension(texture->dim());
            binding.sampled_kind = BaseTypeToSampledKind(texture->type());
            binding.image_format =
                TypeTexelFormatToResourceBindingTexelFormat(texture->texel_format());
        }
        result.push_back(binding);
    }
    return result;
}

std::vector<ResourceBinding> Inspector::DepthTextureBindings(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    // The texture class is passed as runtime type information, which lets the depth, multisampled
    // depth and external queries share one collector.
    return CollectTexturesOfType(name, &utils::TypeInfo::Of<type::DepthTexture>(),
                                 ResourceBinding::ResourceType::kDepthTexture);
}

std::vector<ResourceBinding> Inspector::DepthMultisampledTextureBindings(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    return CollectTexturesOfType(name, &utils::TypeInfo::Of<type::DepthMultisampledTexture>(),
                                 ResourceBinding::ResourceType::kDepthMultisampledTexture);
}

std::vector<ResourceBinding> Inspector::ExternalTextureBindings(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    return CollectTexturesOfType(name, &utils::TypeInfo::Of<type::ExternalTexture>(),
                                 ResourceBinding::ResourceType::kExternalTexture);
}

std::vector<ResourceBinding> Inspector::CollectTexturesOfType(
    const std::string& name,
    const utils::TypeInfo* texture_type,
    ResourceBinding::ResourceType resource_type) {
    const sem::Function* func = SemFunction(program_, FindEntryPointByName(name));
    if (func == nullptr) {
        return {};
    }
    std::vector<ResourceBinding> result;
    // The filter uses the type information chosen by the caller. These textures report no sampled
    // kind or image format, so those fields keep their initial values and only the dimension is
    // added.
    for (const auto& entry : func->TransitivelyReferencedVariablesOfType(texture_type)) {
        ResourceBinding binding = PlainBinding(entry, resource_type);
        if (auto* texture = entry.first->Type()->UnwrapRef()->As<type::Texture>()) {
            binding.dim = TypeTextureDimensionToResourceBindingTextureDimension(texture->dim());
        }
        result.push_back(binding);
    }
    return result;
}

////////////////////////////////////////////////////////////////////////////////
// Sampler and texture pairs
////////////////////////////////////////////////////////////////////////////////

/// OriginTracer follows the texture and sampler arguments of texture builtin calls back through
/// the call sites of the functions whose parameters they are, to the module-scope variables they
/// come from.
///
/// A pair of origins (texture root, sampler root), each a module-scope variable or a parameter,
/// determines everything that tracing finds from it, so each pair that involves a parameter is
/// traced once and its findings are remembered. The findings are kept in the order in which an
/// enumeration of every call path would first meet them; a diamond of calls costs one visit per
/// pair instead of one per path. Call chains are walked with an explicit stack.
class Inspector::OriginTracer {
  public:
    /// Constructor
    /// @param inspector the inspector whose program is traced and whose diagnostics receive the
    /// internal errors
    explicit OriginTracer(Inspector& inspector) : inspector_(inspector) {}

    /// Traces the texture and sampler arguments of one builtin call.
    /// @param call the builtin call
    /// @param texture the texture argument
    /// @param sampler the sampler argument
    /// @param cache the cache that receives the pairs
    void TraceCall(const sem::Call* call,
                   const ast::Expression* texture,
                   const ast::Expression* sampler,
                   SamplerTargetCache& cache) {
        // Tracing depends on semantic information being present for the whole call graph, so an
        // invalid program is reported and nothing is recorded.
        if (!inspector_.program_->IsValid()) {
            VESK_INTERNAL_ERROR(Inspector, inspector_.diagnostics_)
                << "attempting to get originating resources in invalid program";
            return;
        }
        Roots roots;
        // When an origin cannot be resolved RootOf() has already reported it, and the call then
        // contributes no pairs.
        if (!RootsOf(texture, sampler, roots)) {
            return;
        }
        const sem::Function* where = call->Stmt() ? call->Stmt()->Function() : nullptr;
        // One builtin call can yield findings for several entry points, each filed under its own
        // name. The set drops a pair that an earlier call already recorded for that entry point,
        // which keeps the list in first-found order.
        for (const Finding& finding : Trace(roots, where)) {
            const std::string name = finding.entry_point->Declaration()->name->symbol.Name();
            cache.pairs[name].Add(finding.binding);
        }
    }

  private:
    /// The origins of a texture argument and of a sampler argument: each a module-scope
    /// variable or a parameter.
    struct Roots {
        const sem::Variable* texture = nullptr;
        const sem::Variable* sampler = nullptr;

        bool operator==(const Roots& rhs) const {
            // Origins are compared by the identity of the variable, not by binding point, so two
            // variables that share a binding point are traced separately.
            return texture == rhs.texture && sampler == rhs.sampler;
        }
        bool IsLeaf() const {
            // With both sides at module scope no call site can change the pair, so this is where
            // tracing stops. Both pointers must be set before this is called.
            return texture->Is<sem::GlobalVariable>() && sampler->Is<sem::GlobalVariable>();
        }
    };

    struct RootsHash {
        size_t operator()(const Roots& roots) const {
            // Hashes the same two pointers that the comparison uses; the two must be changed
            // together or lookups in the maps will miss.
            return static_cast<size_t>(utils::HashOf(roots.texture, roots.sampler));
        }
    };

    /// A pair found for one entry point.
    struct Finding {
        const sem::Function* entry_point = nullptr;
        SamplerTextureBinding binding;

        bool operator==(const Finding& rhs) const {
            return entry_point == rhs.entry_point && binding == rhs.binding;
        }
        // Has to cover the same fields as the comparison above, so that equal findings get equal
        // hashes and duplicates are recognised.
        uint64_t HashCode() const { return utils::HashOf(entry_point, binding); }
    };

    /// The findings of a pair of origins, without duplicates, in first-found order.
    using Findings = utils::UniqueVector<Finding, 4>;

    /// @returns the module-scope variable or parameter that `expr` originates from, or null
    /// after an internal error
    const sem::Variable* RootOf(const ast::Expression* expr) {
        const sem::ValueExpression* value = inspector_.program_->Sem().GetVal(expr);
        const sem::Variable* root = value ? value->RootIdentifier() : nullptr;
        // A root of another kind, such as a variable declared inside a function, cannot be tied to
        // a binding point or to a call argument, so it is reported as an internal error.
        if (IsExactly<sem::GlobalVariable>(root) || IsExactly<sem::Parameter>(root)) {
            return root;
        }
        VESK_INTERNAL_ERROR(Inspector, inspector_.diagnostics_)
            << "cannot resolve originating resource with expression type "
            << (expr ? expr->TypeInfo().name : "<null>");
        return nullptr;
    }

    /// Sets `roots` to the origins of `texture` and `sampler`.
    /// @returns false after an internal error
    bool RootsOf(const ast::Expression* texture, const ast::Expression* sampler, Roots& roots) {
        roots.texture = RootOf(texture);
        // Stops before looking at the sampler, so a call with two unresolvable arguments reports
        // one error, not two.
        if (roots.texture == nullptr) {
            return false;
        }
        roots.sampler = RootOf(sampler);
        return roots.sampler != nullptr;
    }

    /// Adds the pair of the module-scope variables `roots` for every entry point that reaches
    /// function `where`.
    static void AddLeaf(const Roots& roots, const sem::Function* where, Findings& out) {
        // The record lists the sampler first and the texture second, the reverse of the order in
        // Roots.
        const SamplerTextureBinding binding{BindingPointOf(roots.sampler),
                                            BindingPointOf(roots.texture)};
        for (const sem::Function* entry_point : EntryPointsOf(where)) {
            out.Add(Finding{entry_point, binding});
        }
    }

    /// @returns the calls through which the parameters among `roots` receive their arguments;
    /// empty when a parameter's function is never called
    static utils::UniqueVector<const sem::Call*, 8> CallSitesOf(const Roots& roots) {
        utils::UniqueVector<const sem::Call*, 8> calls;
        // When both origins are parameters of the same function the second round finds the same
        // calls again, and the set keeps one of each. A module-scope origin adds no calls.
        for (const sem::Variable* root : {roots.texture, roots.sampler}) {
            auto* param = root->As<sem::Parameter>();
            if (param == nullptr) {
                continue;
            }
            auto* owner = As<sem::Function>(param->Owner());
            // One parameter that can never receive an argument makes the whole pair impossible, so
            // calls already gathered for the other origin are dropped as well.
            if (owner == nullptr || owner->CallSites().empty()) {
                return {};
            }
            for (const sem::Call* call : owner->CallSites()) {
                calls.Add(call);
            }
        }
        return calls;
    }

    /// Replaces the parameters among `roots` by the origins of the arguments that `call` passes
    /// to them.
    /// @returns false when the call path cannot be followed (after an internal error when an
    /// argument has no module-scope or parameter origin)
    bool Substitute(const Roots& roots, const sem::Call* call, Roots& out) {
        const ast::CallExpression* decl = call->Declaration();
        auto argument = [&](const sem::Variable* root) -> const ast::Expression* {
            auto* param = root->As<sem::Parameter>();
            // Returns null for a call without a declaration or with too few arguments; the caller
            // gives up on this path without adding an error.
            if (param == nullptr || decl == nullptr || param->Index() >= decl->args.Length()) {
                return nullptr;
            }
            return decl->args[param->Index()];
        };
        // Starting from a copy leaves a module-scope side as it is. For a function f(t) that uses
        // parameter t with a module-scope sampler S, the call f(T) turns {t, S} into {T, S}. If
        // the caller passes on its own parameter u, the result is {u, S} and needs another step.
        out = roots;
        for (const sem::Variable** root : {&out.texture, &out.sampler}) {
            if (!(*root)->Is<sem::Parameter>()) {
                continue;
            }
            const ast::Expression* arg = argument(*root);
            if (arg == nullptr) {
                return false;
            }
            *root = RootOf(arg);
            if (*root == nullptr) {
                return false;
            }
        }
        return true;
    }

    /// @returns the findings of `roots`, whose expressions are in function `where`
    Findings Trace(const Roots& roots, const sem::Function* where) {
        Findings out;
        // `where` matters only for this case. Once a parameter is involved, the entry points
        // follow from the functions that contain the call sites, not from the function that holds
        // the builtin call.
        if (roots.IsLeaf()) {
            AddLeaf(roots, where, out);
        } else {
            Append(Resolve(roots), out);
        }
        return out;
    }

    /// Appends `from` to `to`, skipping findings already there.
    static void Append(const Findings& from, Findings& to) {
        for (const Finding& finding : from) {
            to.Add(finding);
        }
    }

    /// @returns the remembered findings of `roots`, of which at least one is a parameter,
    /// tracing them first when needed
    const Findings& Resolve(const Roots& start) {
        // Works up the call graph from `start`. Say f(t, s) samples its parameters, main_a calls
        // f(T1, S) and main_b calls f(T2, S). The frame for {t, s} then has two calls, each giving
        // a module-scope pair, and the findings are (main_a, S with T1) and (main_b, S with T2). A
        // second builtin call on t and s in f gets the same answer from the memo.
        if (const Findings* done = Memo(start)) {
            return *done;
        }

        // One pair under work: the calls that can supply its parameters, the position of the next
        // call to follow, and what has been found so far.
        struct Frame {
            Roots roots;
            utils::UniqueVector<const sem::Call*, 8> calls;
            size_t next = 0;
            Findings findings;
        };
        std::vector<Frame> stack;
        auto push = [&](const Roots& roots) {
            // The pair is marked before its calls are followed, so that a chain leading back to it
            // is noticed and not pushed a second time.
            in_progress_.emplace(roots, true);
            stack.push_back(Frame{roots, CallSitesOf(roots), 0, {}});
        };
        push(start);

        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.calls.Length()) {
                // Copied because the frame is destroyed by the pop below while the key is still
                // needed to clear the mark.
                const Roots roots = frame.roots;
                // References into an unordered_map survive later insertions, so `done` stays valid
                // here, and so does the reference this method returns to its caller.
                const Findings& done =
                    memo_.emplace(roots, std::move(frame.findings)).first->second;
                in_progress_.erase(roots);
                stack.pop_back();
                if (!stack.empty()) {
                    // Passes the result down to the frame that asked for this pair, right after
                    // that frame's own earlier findings. This keeps the first-found order across
                    // nested pairs.
                    Append(done, stack.back().findings);
                }
                continue;
            }

            // The position moves on before the call is examined. Both a skipped call and a push of
            // a new frame therefore resume at the following call and never repeat this one.
            const sem::Call* call = frame.calls[frame.next++];
            Roots next;
            if (!Substitute(frame.roots, call, next)) {
                continue;
            }
            if (next.IsLeaf()) {
                // The entry points are those that reach the function containing this call, since
                // that is where the module-scope variables were passed in. A call outside any
                // statement yields none.
                AddLeaf(next, call->Stmt() ? call->Stmt()->Function() : nullptr, frame.findings);
            } else if (const Findings* done = Memo(next)) {
                // The pair was finished earlier, perhaps for another call path or another builtin
                // call, so its findings are copied without walking its callers again.
                Append(*done, frame.findings);
            } else if (in_progress_.count(next) == 0) {
                push(next);  // invalidates `frame`
            }
            // A pair already being traced further up is a call cycle; it adds nothing.
        }
        // `start` was pushed first and is popped last, so its entry exists once the stack is
        // empty.
        return memo_.at(start);
    }

    /// @returns the remembered findings of `roots`, or null
    const Findings* Memo(const Roots& roots) const {
        auto it = memo_.find(roots);
        return it != memo_.end() ? &it->second : nullptr;
    }

    Inspector& inspector_;
    // Lives as long as the tracer, which serves all builtin calls of one computation, so work done
    // for one call is reused for the next.
    std::unordered_map<Roots, Findings, RootsHash> memo_;
    // Used as a set: only the presence of a key is tested, and the mapped value is never read.
    std::unordered_map<Roots, bool, RootsHash> in_progress_;
};

utils::VectorRef<SamplerTextureBinding> Inspector::GetSamplerTextureTargets(
    const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    const ast::Function* func = FindEntryPointByName(name);
    if (func == nullptr) {
        return {};
    }
    // The first successful lookup computes the pairs for the whole program, not just for `name`;
    // later calls, for this or another entry point, read the cache.
    ComputeSamplerTextureTargets();
    auto it = sampler_target_cache_->pairs.find(name);
    // The cache holds names that have at least one pair, so a missing name is a normal result for
    // an entry point that samples nothing, not an error.
    if (it == sampler_target_cache_->pairs.end()) {
        return {};
    }
    return it->second;
}

void Inspector::ComputeSamplerTextureTargets() {
    // The presence of the cache, even an empty one, means the work is done. It is created before
    // the walk, so calls that failed to trace are not tried again and their errors are not added
    // twice.
    if (sampler_target_cache_ != nullptr) {
        return;
    }
    sampler_target_cache_ = std::make_unique<SamplerTargetCache>();
    OriginTracer tracer(*this);

    // Scans the flat list of syntax nodes, so calls nested in other expressions are found without
    // descending into them. The order of this list also sets the order in which pairs are first
    // recorded.
    for (const ast::Node* node : program_->ASTNodes().Objects()) {
        const auto* call_expr = AsExactly<ast::CallExpression>(node);
        if (call_expr == nullptr) {
            continue;
        }
        const sem::ValueExpression* value = program_->Sem().GetVal(call_expr);
        // A call's value can be wrapped in a conversion to a concrete type; the call underneath is
        // the one of interest.
        const sem::ValueExpression* unwrapped = value ? value->UnwrapMaterialize() : nullptr;
        const auto* call = AsExactly<sem::Call>(unwrapped);
        if (call == nullptr || !IsExactly<sem::Builtin>(call->Target())) {
            continue;
        }
        const sem::CallTargetSignature& signature = call->Target()->Signature();
        const int32_t sampler_index = signature.IndexOf(sem::ParameterUsage::kSampler);
        const int32_t texture_index = signature.IndexOf(sem::ParameterUsage::kTexture);
        // A negative index means the builtin has no such parameter, as with a texture read that
        // takes no sampler. That test must come before the casts, which would turn -1 into a huge
        // number.
        if (sampler_index < 0 || texture_index < 0 ||
            static_cast<size_t>(sampler_index) >= call_expr->args.Length() ||
            static_cast<size_t>(texture_index) >= call_expr->args.Length()) {
            continue;
        }
        const sem::Function* where = call->Stmt() ? call->Stmt()->Function() : nullptr;
        // Calls in functions that no entry point reaches are dropped before tracing. They could
        // not yield a pair, and tracing them might report errors about code that is never run.
        if (EntryPointsOf(where).empty()) {
            continue;
        }
        tracer.TraceCall(call, call_expr->args[static_cast<size_t>(texture_index)],
                         call_expr->args[static_cast<size_t>(sampler_index)],
                         *sampler_target_cache_);
    }
}

std::vector<SamplerTextureBinding> Inspector::GetSamplerTexturePairs(
    const std::string& name,
    const BindingPoint& placeholder) {
    const IceGuard ice_guard(diagnostics_);
    const sem::Function* func = SemFunction(program_, FindEntryPointByName(name));
    if (func == nullptr) {
        return {};
    }
    std::vector<SamplerTextureBinding> result;
    // Takes the pairs stored on the semantic function instead of tracing calls, so it neither
    // needs nor fills the cache used by GetSamplerTextureTargets().
    for (const auto& pair : func->TextureSamplerPairs()) {
        SamplerTextureBinding binding;
        binding.texture = BindingPointOf(pair.first);
        // A texture used without a sampler has no module-scope sampler in its pair. It gets the
        // caller's placeholder, which should be a binding point that no real sampler uses if the
        // two are to be told apart.
        binding.sampler =
            IsExactly<sem::GlobalVariable>(pair.second) ? BindingPointOf(pair.second) : placeholder;
        result.push_back(binding);
    }
    return result;
}

////////////////////////////////////////////////////////////////////////////////
// Overrides, storage sizes and extensions
////////////////////////////////////////////////////////////////////////////////

std::map<uint16_t, Scalar> Inspector::GetOverrideDefaults() {
    const IceGuard ice_guard(diagnostics_);
    std::map<uint16_t, Scalar> result;
    for (const ast::Variable* var : program_->AST().GlobalVariables()) {
        // The module's globals include variables that are not overrides; those have no default to
        // report and are skipped.
        const auto* global = AsExactly<sem::GlobalVariable>(program_->Sem().Get(var));
        if (global == nullptr || !IsExactly<ast::Override>(var)) {
            continue;
        }
        const uint16_t id = global->OverrideId();
        // The first declaration with a given id wins. The check must come before the assignment
        // below, which would otherwise replace the earlier default.
        if (result.count(id) != 0) {
            continue;
        }
        const sem::ValueExpression* init = global->Initializer();
        // An override without an initializer still gets an entry, holding an empty Scalar, so its
        // id is listed even though the value has to be supplied elsewhere.
        result[id] = OverrideDefault(init ? init->ConstantValue() : nullptr);
    }
    return result;
}

std::map<std::string, uint16_t> Inspector::GetOverrideIdsByName() {
    const IceGuard ice_guard(diagnostics_);
    std::map<std::string, uint16_t> result;
    // Covers the overrides of the whole module, whether or not an entry point uses them, unlike
    // the list in an EntryPoint record. The result is sorted by name because of the map.
    for (const ast::Variable* var : program_->AST().GlobalVariables()) {
        const auto* global = AsExactly<sem::GlobalVariable>(program_->Sem().Get(var));
        if (global == nullptr || !IsExactly<ast::Override>(var)) {
            continue;
        }
        result[var->name->symbol.Name()] = global->OverrideId();
    }
    return result;
}

uint64_t Inspector::GetBufferStorageSize(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    const sem::Function* func = SemFunction(program_, FindEntryPointByName(name));
    if (func == nullptr) {
        return 0;
    }
    uint64_t total = 0;
    for (const auto& entry : func->TransitivelyReferencedUniformVariables()) {
        // Sizes are added as they are, without rounding each one up to its alignment as the
        // workgroup query does.
        total += entry.first->Type()->UnwrapRef()->Size();
    }
    // This list holds both read-only and writable storage buffers, so neither kind needs separate
    // handling.
    for (const auto& entry : func->TransitivelyReferencedStorageBufferVariables()) {
        total += entry.first->Type()->UnwrapRef()->Size();
    }
    // Clamped to the 32-bit maximum: a total of 5000000000 bytes is reported as 4294967295.
    return total > kMaxStorageSize ? kMaxStorageSize : total;
}

uint32_t Inspector::GetWorkgroupStorageSize(const std::string& name) {
    const IceGuard ice_guard(diagnostics_);
    const sem::Function* func = SemFunction(program_, FindEntryPointByName(name));
    if (func == nullptr) {
        return 0;
    }
    // Summed in 64 bits: each term is below 2^33, so the sum of any realistic number of
    // variables cannot wrap before it is clamped.
    uint64_t total = 0;
    for (const sem::GlobalVariable* global : func->TransitivelyReferencedGlobals()) {
        // The referenced globals span several address spaces, and only workgroup variables take up
        // this kind of storage.
        if (global->AddressSpace() != builtin::AddressSpace::kWorkgroup) {
            continue;
        }
        const type::Type* type = global->Type()->UnwrapRef();
        const uint64_t align = type->Align();
        const uint64_t size = type->Size();
        // Guards the remainder below, which would divide by zero.
        if (align == 0) {
            total += size;
        } else {
            // Rounds the size up to the next multiple of the alignment. Size 12 with alignment 16
            // gives 27 - 27 % 16 = 27 - 11 = 16, while size 16 gives 31 - 15 = 16 and stays
            // unchanged.
            total += (size + align - 1) - ((size + align - 1) % align);
        }
        // Checked after each variable, so the running sum never grows far beyond the limit and the
        // cast to 32 bits at the end loses nothing.
        if (total > kMaxStorageSize) {
            return static_cast<uint32_t>(kMaxStorageSize);
        }
    }
    return static_cast<uint32_t>(total);
}

std::vector<std::string> Inspector::GetExtensionNames() {
    const IceGuard ice_guard(diagnostics_);
    std::vector<std::string> result;
    const sem::Module* module = program_->Sem().Module();
    if (module == nullptr) {
        return result;
    }
    // Reports what the resolved module records as enabled, as plain names.
    // GetEnableDirectiveExtensions() reads the syntax tree instead and also gives source
    // positions.
    for (builtin::Extension ext : module->Extensions()) {
        utils::StringStream ss;
        ss << ext;
        result.push_back(ss.str());
    }
    return result;
}

std::vector<std::pair<std::string, Source>> Inspector::GetEnableDirectiveExtensions() {
    const IceGuard ice_guard(diagnostics_);
    std::vector<std::pair<std::string, Source>> result;
    for (const ast::Node* decl : program_->AST().GlobalDeclarations()) {
        const auto* enable = AsExactly<ast::Enable>(decl);
        if (enable == nullptr) {
            continue;
        }
        // One directive can name several extensions, and each gets its own entry with its own
        // source position, not the directive's. Repeated names are kept, so an extension enabled
        // twice appears twice.
        for (const ast::Extension* ext : enable->extensions) {
            utils::StringStream ss;
            ss << ext->name;
            result.emplace_back(ss.str(), ext->source);
        }
    }
    return result;
}

}  // namespace vesk::inspector
