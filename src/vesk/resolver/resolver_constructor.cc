// Copyright 2026 The vesk Authors
//
// Value constructors and conversions: scalars, vectors and matrices through the intrinsic table,
// arrays and structures through constructors made here and shared through two caches.

#include <string>

#include "vesk/ast/call_expression.h"
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/intrinsic_table.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/call.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/variable.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

namespace {

// Turns a call whose callee is a type into a semantic call node. ConstructOrConvert picks the
// route by type: IntrinsicConstructOrConvert looks up an overload, while CompositeConstructorCall
// takes a constructor fetched from array_ctors_ or struct_ctors_ under a CtorConvKey. Both routes
// prepare the arguments, settle the evaluation stage, fold a constant value where they can, and
// create the node. InferredArrayConstructor first works out an array type from the arguments and
// then joins the same path. A null result means the call failed.
constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr uint64_t kGoldenRatio = 0x9e3779b97f4a1892ull;

/// @returns the 64-bit FNV-1a hash of the `size` low bytes of `value`, least significant first
uint64_t Fnv1a(uint64_t value, size_t size) {
    uint64_t hash = kFnvOffsetBasis;
    for (size_t i = 0; i < size; i++) {
        // The byte is mixed in before the multiplication, which is what makes this the 1a variant.
        // For value 0x0102 and size 2, 0x02 goes in first and then 0x01. Size must not exceed 8,
        // as a shift by 64 or more bits is undefined.
        hash ^= (value >> (8 * i)) & 0xff;
        hash *= kFnvPrime;
    }
    return hash;
}

/// Mixes the hash of one more field into `hash`.
uint64_t Combine(uint64_t hash, uint64_t field_hash) {
    // The running hash is shifted and mixed with itself, so the order in which fields are combined
    // affects the result. Callers must keep one fixed order.
    return hash ^ (((hash >> 2) ^ kGoldenRatio) + field_hash);
}

/// @returns the later of two evaluation stages
sem::EvaluationStage LaterStage(sem::EvaluationStage a, sem::EvaluationStage b) {
    // Relies on the enumerators of EvaluationStage being declared from earliest to latest, since
    // they are compared by value.
    return a > b ? a : b;
}

}  // namespace

// Computes the hash once, from type, count and stage in that order. The fields must not change
// afterwards, or the stored hash no longer matches them. The type enters by address, so two
// distinct type objects hash as different types even if they look alike.
Resolver::CtorConvKey::CtorConvKey(sem::EvaluationStage s, uint64_t count, const type::Type* ty)
    : stage(s), arg_count(count), type(ty) {
    uint64_t h = Fnv1a(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ty)), 8);
    h = (h ^ (h >> 4)) + kGoldenRatio;
    h = Combine(h, Fnv1a(count, 8));
    h = Combine(h, Fnv1a(static_cast<uint32_t>(s), 4));
    hash = h ^ 0x19213;
}

// Tests the type against one kind after another and returns from the first branch that matches.
// The scalar branches pass a null template type, while vectors and matrices pass their element
// type to the overload lookup.
const sem::Call* Resolver::ConstructOrConvert(CallContext& call, const type::Type* ty) {
    if (ty != nullptr) {
        if (IsExactly<type::I32>(ty)) {
            return IntrinsicConstructOrConvert(call, CtorConvIntrinsic::kI32, nullptr);
        }
        if (IsExactly<type::U32>(ty)) {
            return IntrinsicConstructOrConvert(call, CtorConvIntrinsic::kU32, nullptr);
        }
        if (IsExactly<type::F32>(ty)) {
            return IntrinsicConstructOrConvert(call, CtorConvIntrinsic::kF32, nullptr);
        }
        if (IsExactly<type::F16>(ty)) {
            // The extension check comes before the lookup, so a refused f16 ends the call without
            // a second error about overloads.
            if (!validator_.F16NeedsExtension(call.expr->source)) {
                return nullptr;
            }
            return IntrinsicConstructOrConvert(call, CtorConvIntrinsic::kF16, nullptr);
        }
        if (IsExactly<type::Bool>(ty)) {
            return IntrinsicConstructOrConvert(call, CtorConvIntrinsic::kBool, nullptr);
        }
        if (auto* vec = ty->As<type::Vector>()) {
            // Packed vectors must be caught before the width arithmetic below, which would map
            // them to the plain vector of the same width. Width 3 is the one packed form with an
            // intrinsic.
            if (vec->Packed()) {
                VESK_ASSERT(Resolver, vec->Width() == 3u);
                return IntrinsicConstructOrConvert(call, CtorConvIntrinsic::kPackedVec3,
                                                   vec->type());
            }
            // The vector enumerators must be consecutive and start at kVec2: width 4 gives kVec2 +
            // 4 - 2, two places after kVec2.
            const auto intrinsic =
                static_cast<CtorConvIntrinsic>(static_cast<int32_t>(CtorConvIntrinsic::kVec2) +
                                               static_cast<int32_t>(vec->Width()) - 2);
            return IntrinsicConstructOrConvert(call, intrinsic, vec->type());
        }
        if (auto* mat = AsExactly<type::Matrix>(ty)) {
            // The enumerator value is computed directly, so the matrix enumerators must keep
            // matching values, grouped by columns and then by rows. Two columns and two rows give
            // 2 + 3 * 2 = 8, four columns and three rows give 3 + 3 * 4 = 15, and four by four
            // gives 16.
            const auto intrinsic = static_cast<CtorConvIntrinsic>(
                static_cast<int32_t>(mat->Rows() + 3 * mat->Columns()));
            return IntrinsicConstructOrConvert(call, intrinsic, mat->type());
        }
        if (auto* arr = AsExactly<type::Array>(ty)) {
            // The argument count belongs to the key because it sets the length of the parameter
            // list, and the stage because the constructor stores it. Calls that agree on all three
            // share one constructor.
            const CtorConvKey key(call.stage, call.args.Length(), arr);
            const sem::ValueConstructor* ctor = *array_ctors_.GetOrCreate(key, [&] {
                utils::Vector<const sem::Parameter*, 8> params;
                for (size_t i = 0; i < call.args.Length(); i++) {
                    params.Push(builder_->create<sem::Parameter>(
                        nullptr, static_cast<uint32_t>(i), arr->ElemType(),
                        builtin::AddressSpace::kUndefined, builtin::Access::kUndefined));
                }
                return builder_->create<sem::ValueConstructor>(arr, std::move(params), call.stage);
            });
            const sem::Call* result = CompositeConstructorCall(call, arr, ctor);
            // The constructor was made with one parameter per argument, so matching arguments to
            // parameters cannot reveal a wrong element count. The array validator therefore has to
            // run as well.
            if (result == nullptr || !validator_.ArrayConstructor(call.expr, arr)) {
                return nullptr;
            }
            return result;
        }
        // As is used instead of an exact match because the structure may be a sem::Struct, which
        // is looked for below.
        if (auto* str = ty->As<type::Struct>()) {
            const CtorConvKey key(call.stage, call.args.Length(), str);
            const sem::ValueConstructor* ctor = *struct_ctors_.GetOrCreate(key, [&] {
                utils::Vector<const sem::Parameter*, 8> params;
                const auto& members = str->Members();
                // Both bounds are needed. One argument for three members makes one parameter, and
                // five arguments for two members make two, without reading past the member list.
                for (size_t i = 0; i < members.Length() && i < call.args.Length(); i++) {
                    params.Push(builder_->create<sem::Parameter>(
                        nullptr, static_cast<uint32_t>(i), members[i]->Type(),
                        builtin::AddressSpace::kUndefined, builtin::Access::kUndefined));
                }
                return builder_->create<sem::ValueConstructor>(str, std::move(params), call.stage);
            });
            const sem::Call* result = CompositeConstructorCall(call, str, ctor);
            if (result == nullptr) {
                return nullptr;
            }
            // Structures that are not a sem::Struct skip this validation and keep the result as it
            // is.
            if (auto* sem_str = str->As<sem::Struct>()) {
                if (!validator_.StructureConstructor(call.expr, sem_str)) {
                    return nullptr;
                }
            }
            return result;
        }
    }
    // Reached for a null type and for types that no branch above accepts.
    AddError("type is not constructible", call.expr->source);
    return nullptr;
}

const sem::Call* Resolver::IntrinsicConstructOrConvert(CallContext& call,
                                                       CtorConvIntrinsic intrinsic,
                                                       const type::Type* template_type) {
    utils::Vector<const type::Type*, 8> arg_types;
    for (const sem::ValueExpression* arg : call.args) {
        arg_types.Push(arg->Type());
    }
    auto overload = intrinsic_table_->Lookup(intrinsic, template_type, arg_types, call.stage,
                                             call.expr->source);
    const sem::CallTarget* target = overload.target;
    if (target == nullptr) {
        return nullptr;
    }
    if (!PrepareArguments(call, target)) {
        return nullptr;
    }

    // A constant call can still end at a later stage: if the target's own stage is runtime, the
    // result is runtime and the folding below is skipped.
    sem::EvaluationStage stage = LaterStage(call.stage, target->Stage());
    const constant::Value* value = nullptr;
    if (stage == sem::EvaluationStage::kConstant) {
        // Tested first, so an expression on the skipped side of a short circuit is type checked
        // but neither folded nor able to raise an evaluation error. Its value stays null.
        if (IsUnevaluated(call.expr)) {
            stage = sem::EvaluationStage::kNotEvaluated;
        } else if (overload.const_eval_fn == nullptr) {
            VESK_INTERNAL_ERROR(Resolver, diagnostics_)
                << "constructor or conversion '" << str(intrinsic)
                << "' has no evaluation function";
            return nullptr;
        } else {
            auto constants = ConvertArgumentConstants(call, target);
            if (!constants) {
                return nullptr;
            }
            // The overload carries a pointer to a member function, which is called here on
            // const_eval_.
            auto evaluated = (const_eval_.*overload.const_eval_fn)(
                target->ReturnType(), constants.Get(), call.expr->source);
            if (!evaluated) {
                return nullptr;
            }
            value = evaluated.Get();
        }
    }
    return builder_->create<sem::Call>(call.expr, target, stage, call.args, current_statement_,
                                       value, call.has_side_effects);
}

const sem::Call* Resolver::CompositeConstructorCall(CallContext& call,
                                                    const type::Type* ty,
                                                    const sem::ValueConstructor* ctor) {
    if (!PrepareArguments(call, ctor)) {
        return nullptr;
    }

    // The call's stage is enough here, because the constructor was created or found for that same
    // stage.
    sem::EvaluationStage stage = call.stage;
    const constant::Value* value = nullptr;
    if (stage == sem::EvaluationStage::kConstant) {
        if (IsUnevaluated(call.expr)) {
            stage = sem::EvaluationStage::kNotEvaluated;
        } else {
            utils::Vector<const constant::Value*, 8> constants;
            for (const sem::ValueExpression* arg : call.args) {
                constants.Push(arg->ConstantValue());
            }
            auto constructed = const_eval_.CompositeConstruct(ty, constants);
            if (!constructed) {
                return nullptr;
            }
            value = constructed.Get();
            // Success with a null value is not an error: the composite could not be folded, so the
            // call falls back to the runtime stage.
            if (value == nullptr) {
                stage = sem::EvaluationStage::kRuntime;
            }
        }
    }
    return builder_->create<sem::Call>(call.expr, ctor, stage, call.args, current_statement_, value,
                                       call.has_side_effects);
}

// References are unwrapped before the common type is sought, so a variable counts with the type it
// holds. The element count is the number of arguments: three arguments give an array of three.
const sem::Call* Resolver::InferredArrayConstructor(CallContext& call) {
    utils::Vector<const type::Type*, 8> types;
    for (const sem::ValueExpression* arg : call.args) {
        types.Push(arg->Type()->UnwrapRef());
    }
    if (const type::Type* el_ty = type::Type::Common(types)) {
        const Source& source = call.expr->source;
        auto* count = builder_->Types().Get<type::ConstantArrayCount>(
            static_cast<uint32_t>(call.args.Length()));
        const type::Array* arr = Array(source, source, source, el_ty, count, 0);
        if (arr == nullptr) {
            return nullptr;
        }
        // Going back through ConstructOrConvert gives an inferred array the same cached
        // constructor and validation as an array whose type was written out.
        return ConstructOrConvert(call, arr);
    }

    AddError("cannot infer common array element type from constructor arguments",
             call.expr->source);
    // Gives one note per distinct type, at the first argument that has it: for i32, bool, i32 the
    // notes name arguments 0 and 1. Types are taken here without unwrapping references.
    utils::Hashset<const type::Type*, 8> noted;
    for (size_t i = 0; i < call.args.Length(); i++) {
        const sem::ValueExpression* arg = call.args[i];
        if (noted.Add(arg->Type())) {
            AddNote("argument " + std::to_string(i) + " is of type '" + sem_.TypeName(arg->Type()) +
                        "'",
                    arg->Declaration()->source);
        }
    }
    return nullptr;
}

}  // namespace vesk::resolver
