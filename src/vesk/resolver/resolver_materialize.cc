// Copyright 2026 The vesk Authors
//
// Materialization of abstract values, loads from references, the preparation of call
// arguments (both of these) and address-space usage.

#include <algorithm>
#include <string>

#include "vesk/ast/expression.h"
#include "vesk/ast/struct_member.h"
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/call_target.h"
#include "vesk/sem/load.h"
#include "vesk/sem/materialize.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/variable.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/reference.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

namespace vesk::resolver {

using detail::IsConcreteScalarOrVector;

// A null type from MaterializedType means the expression is already concrete, and it comes back
// unchanged. A null result of this method means failure, so callers must test for it. Otherwise
// the value is converted to the concrete type and wrapped. For the literal 1 that type is the
// target, say u32, or i32 when there is no target.
const sem::ValueExpression* Resolver::MaterializeValue(const sem::ValueExpression* expr,
                                                       const type::Type* target) {
    const ast::Expression* decl = expr->Declaration();
    const type::Type* concrete = MaterializedType(expr->Type(), target, decl->source);
    if (concrete == nullptr) {
        return expr;
    }
    // MaterializedType hands back most targets without comparing them to the source type, so the
    // pair is checked here before any conversion is tried.
    if (!validator_.CheckMaterialization(concrete, expr->Type(), decl->source)) {
        return nullptr;
    }

    const constant::Value* value = nullptr;
    // An unevaluated expression, such as the right side of a short-circuited `&&`, has no constant
    // to convert. It still gets its concrete type, with a null value.
    if (!IsUnevaluated(decl)) {
        const constant::Value* constant = expr->ConstantValue();
        if (constant == nullptr) {
            VESK_INTERNAL_ERROR(Resolver, diagnostics_)
                << decl->source << "Materialize(" << decl->TypeInfo().name
                << ") called on expression with no constant value";
            return nullptr;
        }
        auto converted = const_eval_.ConvertValue(concrete, constant, decl->source);
        if (!converted) {
            return nullptr;
        }
        value = converted.Get();
        if (value == nullptr) {
            VESK_INTERNAL_ERROR(Resolver, diagnostics_)
                << decl->source << "ConvertValue(" << constant->Type()->FriendlyName() << " -> "
                << concrete->FriendlyName() << ") returned invalid value";
            return nullptr;
        }
    }

    auto* materialized =
        builder_->create<sem::Materialize>(expr, current_statement_, concrete, value);
    // From here on a lookup by the declaration finds the wrapper instead of the abstract
    // expression. SwitchStatement relies on this for its condition: it drops the returned node and
    // keeps only the replacement.
    builder_->Sem().Replace(decl, materialized);
    return materialized;
}

// Arguments are rewritten in place, so a false result can leave the earlier ones already wrapped
// and the later ones untouched. References aside, an argument that is already a concrete scalar or
// vector, or whose parameter is itself abstract, goes through as it is.
bool Resolver::PrepareArguments(CallContext& call, const sem::CallTarget* target) {
    const auto& params = target->Parameters();
    const size_t count = std::min(params.Length(), call.args.Length());
    for (size_t i = 0; i < count; i++) {
        const type::Type* param_ty = params[i]->Type();
        const sem::ValueExpression* arg = call.args[i];
        const type::Type* arg_ty = arg->Type();
        if (IsExactly<type::Reference>(arg_ty)) {
            // A reference is never abstract. It is loaded unless the parameter takes it.
            if (!param_ty->Is<type::Reference>()) {
                arg = Load(arg);
            }
        } else if (!IsConcreteScalarOrVector(arg_ty) && HasConcreteElement(param_ty)) {
            // A value that may be abstract takes the parameter's type when that is concrete.
            arg = Materialize(arg, param_ty);
        }
        if (arg == nullptr) {
            return false;
        }
        call.args[i] = arg;
    }
    return true;
}

// The new node takes the reference's place in the semantic info, so a later lookup by declaration
// yields the loaded value. The root variable is asked of the original reference, and it is that
// reference, not the load, which goes into the access event.
const sem::ValueExpression* Resolver::LoadReference(const sem::ValueExpression* expr) {
    auto* load = builder_->create<sem::Load>(expr, current_statement_);
    builder_->Sem().Replace(expr->Declaration(), load);

    // Only reads of module-scope variables and of parameters are recorded; a function's record
    // is made when it first has one.
    const sem::Variable* root = expr->RootIdentifier();
    if (auto* global = AsExactly<sem::GlobalVariable>(root)) {
        VariableAccessesFor(current_function_).events.Push({nullptr, global, expr, false});
    } else if (auto* param = AsExactly<sem::Parameter>(root)) {
        VariableAccessesFor(current_function_).parameter_reads.Add(param);
    }
    return load;
}

// Every variable, value and parameter comes here, and most types are neither structures nor
// arrays: the structures, the array counts and the errors are handled out of line, so that the
// common case stays a short loop.
bool Resolver::ApplyAddressSpaceUsage(builtin::AddressSpace address_space,
                                      const type::Type* ty,
                                      const Source& usage) {
    // Arrays are followed by the loop; structures recurse once per nesting level, which the
    // structure nesting limit bounds.
    for (const type::Type* type = ty; type != nullptr;) {
        type = type->UnwrapRef();

        if (auto* str = AsExactly<sem::Struct>(type)) {
            return ApplyAddressSpaceUsageToStruct(address_space, str);
        }

        if (auto* arr = AsExactly<type::Array>(type)) {
            // Storage is exempt from the count limits, so a runtime-sized array passes there. For
            // array<array<f32, 4>, 8> in another space the loop checks 8, then 4, and then falls
            // through to f32.
            if (address_space != builtin::AddressSpace::kStorage &&
                !CheckArrayCountOfAddressSpace(arr, usage)) {
                return false;
            }
            type = arr->ElemType();
            continue;
        }

        if (address_space == builtin::AddressSpace::kPushConstant ||
            address_space == builtin::AddressSpace::kStorage ||
            address_space == builtin::AddressSpace::kUniform) {
            if (!validator_.IsHostShareable(type)) {
                return ReportNotHostShareable(address_space, type, usage);
            }
        }
        return true;
    }
    return true;
}

bool Resolver::ApplyAddressSpaceUsageToStruct(builtin::AddressSpace address_space,
                                              const sem::Struct* str) {
    // The usage set doubles as a record of visited structures. The mark is set before the members
    // are walked, so a structure shared by many variables is walked once per address space and its
    // errors are not repeated.
    if (str->UsedAs(address_space)) {
        return true;
    }
    str->AddUsage(address_space);
    for (const type::StructMember* member : str->Members()) {
        auto* sem_member = member->As<sem::StructMember>();
        const ast::StructMember* member_decl = sem_member ? sem_member->Declaration() : nullptr;
        if (member_decl == nullptr) {
            continue;
        }
        if (!ApplyAddressSpaceUsage(address_space, member->Type(),
                                    member_decl->type.expr->source)) {
            // Nested structures each add their note as the failure returns, innermost member
            // first.
            AddNote("while analyzing structure member " + sem_.TypeName(str) + "." +
                        member->Name().Name(),
                    member_decl->source);
            return false;
        }
    }
    return true;
}

bool Resolver::CheckArrayCountOfAddressSpace(const type::Array* arr, const Source& usage) {
    if (arr->Count()->Is<type::RuntimeArrayCount>()) {
        AddError("runtime-sized arrays can only be used in the <storage> address space", usage);
        return false;
    }
    // 65535 is the largest count accepted and 65536 is refused. A count that is neither
    // runtime-sized nor constant passes, as its value is not looked at here.
    if (auto* count = arr->Count()->As<type::ConstantArrayCount>()) {
        constexpr uint32_t kMaxArrayCount = 65536;
        if (count->value >= kMaxArrayCount) {
            AddError("array count (" + std::to_string(count->value) + ") must be less than " +
                         std::to_string(kMaxArrayCount),
                     usage);
            return false;
        }
    }
    return true;
}

// The result is false on every call, so that the caller can report and return in one statement.
bool Resolver::ReportNotHostShareable(builtin::AddressSpace address_space,
                                      const type::Type* type,
                                      const Source& usage) {
    utils::StringStream msg;
    msg << "Type '" << sem_.TypeName(type) << "' cannot be used in address space '" << address_space
        << "' as it is non-host-shareable";
    AddError(msg.str(), usage);
    return false;
}

// Null means there is nothing to materialize. A target is returned as given for scalars, vectors,
// matrices and structures, without a test that the conversion is allowed; MaterializeValue has
// that checked afterwards. Without a target, abstract integers become i32 and abstract floats
// become f32.
const type::Type* Resolver::MaterializedType(const type::Type* type,
                                             const type::Type* target,
                                             const Source& source) {
    if (type == nullptr) {
        return nullptr;
    }
    type::Manager& types = builder_->Types();
    if (IsExactly<type::AbstractInt>(type)) {
        return target ? target : types.Get<type::I32>();
    }
    if (IsExactly<type::AbstractFloat>(type)) {
        return target ? target : types.Get<type::F32>();
    }
    if (auto* vec = type->As<type::Vector>()) {
        if (IsExactly<type::AbstractInt>(vec->type())) {
            return target ? target : types.Get<type::Vector>(types.Get<type::I32>(), vec->Width());
        }
        if (IsExactly<type::AbstractFloat>(vec->type())) {
            return target ? target : types.Get<type::Vector>(types.Get<type::F32>(), vec->Width());
        }
        return nullptr;
    }
    if (auto* mat = AsExactly<type::Matrix>(type)) {
        if (IsExactly<type::AbstractFloat>(mat->type())) {
            if (target) {
                return target;
            }
            // A matrix type is built from its column type: 3 columns by 2 rows of abstract floats
            // give a vec2<f32> column, repeated 3 times.
            auto* column = types.Get<type::Vector>(types.Get<type::F32>(), mat->Rows());
            return types.Get<type::Matrix>(column, mat->Columns());
        }
        return nullptr;
    }
    if (auto* arr = AsExactly<type::Array>(type)) {
        // The element type is settled by recursion and the count stays the array's own, even if
        // the target's differs. Four abstract integers aimed at array<u32, 4> become array<u32,
        // 4>; with a target that is not an array they fall back to i32 elements.
        const type::Type* target_el = nullptr;
        if (auto* target_arr = As<type::Array>(target)) {
            target_el = target_arr->ElemType();
        }
        const type::Type* el = MaterializedType(arr->ElemType(), target_el, source);
        if (el == nullptr) {
            return nullptr;
        }
        return Array(source, source, source, el, arr->Count(), /* explicit_stride */ 0);
    }
    if (auto* str = type->As<type::Struct>()) {
        if (!str->ConcreteTypes().IsEmpty()) {
            return target ? target : str->ConcreteTypes()[0];
        }
    }
    return nullptr;
}

// Callers use this to decide whether to materialize: an abstract parameter type leaves the operand
// abstract. array<vec2<f32>, 3> gives true through its deepest element, and a type with no deepest
// element gives false.
bool Resolver::HasConcreteElement(const type::Type* type) {
    if (IsConcreteScalarOrVector(type)) {
        return true;
    }
    const type::Type* el = type::Type::DeepestElementOf(type);
    return el != nullptr && !el->Is<type::AbstractNumeric>();
}

// `value` is both input and output: it is replaced on success and keeps its old constant when the
// conversion fails.
bool Resolver::ConvertConstant(const constant::Value*& value,
                               const type::Type* target,
                               const Source& source) {
    auto converted = const_eval_.ConvertValue(target, value, source);
    if (!converted) {
        return false;
    }
    value = converted.Get();
    return true;
}

}  // namespace vesk::resolver
