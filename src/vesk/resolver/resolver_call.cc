// Copyright 2026 The vesk Authors
//
// Call expressions: calls of user functions and builtins, the constants of their arguments, the
// call graph and the texture/sampler pairs of functions. Value constructors and conversions are
// in resolver_constructor.cc; the arguments are prepared (materialized and loaded) in
// resolver_materialize.cc.

#include <algorithm>
#include <string>
#include <utility>

#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/intrinsic_table.h"
#include "vesk/resolver/resolved_identifier.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/resolver/uniformity.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/function_expression.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/variable.h"
#include "vesk/type/storage_texture.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

namespace {

/// @returns the later of two evaluation stages
sem::EvaluationStage LaterStage(sem::EvaluationStage a, sem::EvaluationStage b) {
    // Compares the enumerators by their numeric order, so sem::EvaluationStage must keep its
    // values sorted from the earliest stage to the latest. A constant and a runtime argument
    // together give runtime.
    return a > b ? a : b;
}

/// @returns the variable named by a texture or sampler argument (a load of it removed), or null
/// when the argument does not name a variable
const sem::Variable* ArgumentVariable(const sem::ValueExpression* arg) {
    // The load is peeled off first because a prepared argument may be a load of the variable
    // instead of the variable user itself. An argument built from any other expression gives null,
    // and callers have to handle that.
    if (auto* user = As<sem::VariableUser>(arg->UnwrapLoad())) {
        return user->Variable();
    }
    return nullptr;
}

/// @returns the intrinsic of the matrix type named without template arguments, or kNone
CtorConvIntrinsic MatrixIntrinsic(builtin::Builtin name) {
    // Only bare matrix names are listed, since these need their element type inferred from the
    // arguments. The rest, such as f32 or vec2f, give kNone and are resolved as a complete type in
    // Call().
    switch (name) {
        case builtin::Builtin::kMat2X2:
            return CtorConvIntrinsic::kMat2x2;
        case builtin::Builtin::kMat2X3:
            return CtorConvIntrinsic::kMat2x3;
        case builtin::Builtin::kMat2X4:
            return CtorConvIntrinsic::kMat2x4;
        case builtin::Builtin::kMat3X2:
            return CtorConvIntrinsic::kMat3x2;
        case builtin::Builtin::kMat3X3:
            return CtorConvIntrinsic::kMat3x3;
        case builtin::Builtin::kMat3X4:
            return CtorConvIntrinsic::kMat3x4;
        case builtin::Builtin::kMat4X2:
            return CtorConvIntrinsic::kMat4x2;
        case builtin::Builtin::kMat4X3:
            return CtorConvIntrinsic::kMat4x3;
        case builtin::Builtin::kMat4X4:
            return CtorConvIntrinsic::kMat4x4;
        default:
            return CtorConvIntrinsic::kNone;
    }
}

}  // namespace

// Resolves a call in three steps: it gathers what the arguments contribute, dispatches on what the
// target identifier is bound to, and then registers and validates the result. Null means failure
// at any step. The arguments must already have semantic nodes, because they are looked up here and
// not resolved.
const sem::Call* Resolver::Call(const ast::CallExpression* expr) {
    const ast::Identifier* ident = expr->target->identifier;
    Mark(expr->target);
    Mark(ident);

    // The context is filled before the target is known, so every branch below starts from the same
    // argument list, latest stage, joined behaviors and side effect flag.
    CallContext call;
    call.expr = expr;
    for (const ast::Expression* arg : expr->args) {
        auto* arg_expr = sem_.Get<sem::Expression>(arg);
        if (arg_expr == nullptr) {
            return nullptr;
        }
        // An argument can resolve to something that is not a value, for example the name of a
        // type. That is reported here, so the code after this loop deals with value expressions
        // alone.
        auto* value = arg_expr->As<sem::ValueExpression>();
        if (value == nullptr) {
            sem_.ReportNotAValue(arg_expr);
            return nullptr;
        }
        call.args.Push(value);
        call.stage = LaterStage(call.stage, value->Stage());
        call.behaviors.Add(value->Behaviors());
        call.has_side_effects = call.has_side_effects || value->HasSideEffects();
    }

    // An identifier that names nothing still has an entry, of the unresolved kind handled further
    // down. A missing entry is therefore an internal error and not a mistake in the user's
    // program.
    auto resolved = dependencies_.identifier_bindings.Find(ident);
    if (!resolved) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_)
            << "identifier '" << ident->symbol.Name() << "' was not resolved";
        return nullptr;
    }

    const sem::Call* result = nullptr;
    // A declaration in the module is tested before the builtin functions and predeclared types. It
    // leads to a type, a function, or an error for other kinds such as `var a : i32; a();`.
    if (const ast::Node* decl = resolved->Node()) {
        const utils::CastableBase* entry = sem_.Get(decl);
        if (entry == nullptr) {
            return nullptr;
        }
        if (auto* type = entry->As<type::Type>()) {
            if (!RejectTemplateArguments("type", ident)) {
                return nullptr;
            }
            result = ConstructOrConvert(call, type);
        } else if (auto* func = AsExactly<sem::Function>(entry)) {
            if (!RejectTemplateArguments("function", ident)) {
                return nullptr;
            }
            // Whether control continues after the call is decided by the callee, so kNext from the
            // arguments is dropped here and FunctionCall() adds the callee's behaviors.
            call.behaviors.Remove(sem::Behavior::kNext);
            result = FunctionCall(call, func);
        } else {
            // Variables, parameters, lets, consts and overrides are no expressions of their
            // own here: they are reported by what the identifier names.
            ReportWrongIdentifierKind(ident->source, *resolved, "call target");
            return nullptr;
        }
    } else if (const builtin::Function fn = resolved->BuiltinFunction();
               fn != builtin::Function::kNone) {
        if (!RejectTemplateArguments("builtin", ident)) {
            return nullptr;
        }
        result = BuiltinCall(call, fn);
    } else if (const builtin::Builtin name = resolved->Builtin();
               name != builtin::Builtin::kUndefined) {
        // Worked out before the chain so that the matrix branch can test it. kNone sends the name
        // on to the last branch.
        const CtorConvIntrinsic matrix = MatrixIntrinsic(name);
        // Explicit template arguments settle the type, as in `vec3<f32>(1, 2, 3)`, so this test
        // has to precede the bare names. Without it `vec3<f32>` would enter the kVec3 branch,
        // which passes a null element type and leaves it to inference.
        if (IsExactly<ast::TemplatedIdentifier>(ident)) {
            const type::Type* type = ResolvePredeclaredType(name, ident);
            if (type == nullptr) {
                return nullptr;
            }
            result = ConstructOrConvert(call, type);
        } else if (name == builtin::Builtin::kArray) {
            // A bare `array` has neither element type nor length, so both come from the arguments:
            // `array(1, 2u)` becomes `array<u32, 2>`.
            result = InferredArrayConstructor(call);
        } else if (name == builtin::Builtin::kVec2) {
            result = IntrinsicConstructOrConvert(call, CtorConvIntrinsic::kVec2, nullptr);
        } else if (name == builtin::Builtin::kVec3) {
            result = IntrinsicConstructOrConvert(call, CtorConvIntrinsic::kVec3, nullptr);
        } else if (name == builtin::Builtin::kVec4) {
            result = IntrinsicConstructOrConvert(call, CtorConvIntrinsic::kVec4, nullptr);
        } else if (matrix != CtorConvIntrinsic::kNone) {
            result = IntrinsicConstructOrConvert(call, matrix, nullptr);
        } else {
            // The name is already a complete type here, for example `i32` or `vec2f`. Types that
            // cannot be constructed, such as `sampler`, also take this path and are rejected by
            // the construction step.
            const type::Type* type = ResolvePredeclaredType(name, ident);
            if (type == nullptr) {
                return nullptr;
            }
            result = ConstructOrConvert(call, type);
        }
    } else if (auto* unresolved = resolved->Unresolved()) {
        AddError("unresolved call target '" + unresolved->name + "'", expr->source);
        return nullptr;
    } else {
        ReportWrongIdentifierKind(ident->source, *resolved, "call target");
        return nullptr;
    }

    if (result == nullptr) {
        return nullptr;
    }

    // A constructor or conversion names a type in its target, so the target expression gets a type
    // expression with the type that resulted, including inferred ones. User functions register
    // their own function expression in FunctionCall().
    if (result->Target()->IsAnyOf<sem::ValueConstructor, sem::ValueConversion>()) {
        auto* type_expr =
            builder_->create<sem::TypeExpression>(expr->target, current_statement_, result->Type());
        builder_->Sem().Add(expr->target, type_expr);
    }

    if (!validator_.CallStatement(result, current_statement_)) {
        return nullptr;
    }
    return result;
}

// Picks the overload from the argument types, prepares the arguments for it, folds the call when
// everything is constant, and records it in the current function before validating. The order
// matters: overload selection sees the types as written, while evaluation and the call node use
// the prepared arguments.
const sem::Call* Resolver::BuiltinCall(CallContext& call, builtin::Function fn) {
    utils::Vector<const type::Type*, 8> arg_types;
    for (const sem::ValueExpression* arg : call.args) {
        arg_types.Push(arg->Type());
    }

    auto overload = intrinsic_table_->Lookup(fn, arg_types, call.stage, call.expr->source);
    const sem::Builtin* builtin = overload.builtin;
    if (builtin == nullptr) {
        return nullptr;
    }

    // This builtin materializes its argument without going through the parameter based
    // preparation. The check for an empty list guards the access to element 0.
    if (fn == builtin::Function::kVeskMaterialize) {
        if (!call.args.IsEmpty()) {
            call.args[0] = Materialize(call.args[0]);
            if (call.args[0] == nullptr) {
                return nullptr;
            }
        }
    } else if (!PrepareArguments(call, builtin)) {
        return nullptr;
    }

    if (builtin->IsDeprecated()) {
        AddWarning("use of deprecated builtin", call.expr->source);
    }

    // The call runs no earlier than its builtin allows and no earlier than its latest argument.
    // `max(1, 2.5)` stays constant, but `max(x, 1.0)` with a `var x` becomes a runtime call.
    sem::EvaluationStage stage = LaterStage(builtin->Stage(), call.stage);
    const constant::Value* value = nullptr;
    if (stage == sem::EvaluationStage::kConstant) {
        // Expressions in the skipped operand of a short circuit are not folded. In `false &&
        // (sqrt(-1.0) > 0.0)` the sqrt gets kNotEvaluated and no value, so evaluating it cannot
        // raise an error.
        if (unevaluated_exprs_.Contains(call.expr)) {
            stage = sem::EvaluationStage::kNotEvaluated;
        } else if (overload.const_eval_fn == nullptr) {
            VESK_INTERNAL_ERROR(Resolver, diagnostics_)
                << "constant builtin '" << fn << "' has no evaluation function";
            return nullptr;
        } else {
            // The evaluation function expects values of the parameter types. For `max(1, 2.5)` the
            // abstract-float overload is chosen, and the integer 1 must become 1.0 before the two
            // are compared.
            auto constants = ConvertArgumentConstants(call, builtin);
            if (!constants) {
                return nullptr;
            }
            auto evaluated = (const_eval_.*overload.const_eval_fn)(
                builtin->ReturnType(), constants.Get(), call.expr->source);
            if (!evaluated) {
                return nullptr;
            }
            value = evaluated.Get();
        }
    }

    const bool has_side_effects = builtin->HasSideEffects() || call.has_side_effects;
    auto* result = builder_->create<sem::Call>(call.expr, builtin, stage, call.args,
                                               current_statement_, value, has_side_effects);

    // The flag is only ever raised here, so one such call is enough to mark the whole module.
    if (MayRequireUniformity(fn)) {
        may_require_uniformity_ = true;
    }
    // Calls in module-scope initializers have no enclosing function and are left out of these
    // lists.
    if (current_function_ != nullptr) {
        current_function_->AddDirectlyCalledBuiltin(builtin);
        current_function_->AddDirectCall(result);
    }

    if (!validator_.BuiltinNeedsExtension(result)) {
        return nullptr;
    }
    if (builtin->IsTexture()) {
        if (!validator_.TextureBuiltinFunction(result)) {
            return nullptr;
        }
        // Uses the arguments stored in the call node, and runs after the texture checks have
        // passed.
        RecordTextureSamplerPairs(builtin, result->Arguments());
    }
    if (fn == builtin::Function::kWorkgroupUniformLoad &&
        !validator_.WorkgroupUniformLoad(result)) {
        return nullptr;
    }
    if (!validator_.BuiltinCall(result)) {
        return nullptr;
    }
    return result;
}

// Creates the call node and links it both ways: the callee learns its call site, the caller its
// callee. Arguments are prepared first because the node is built from call.args as it stands at
// that moment.
const sem::Call* Resolver::FunctionCall(CallContext& call, const sem::Function* target) {
    if (!PrepareArguments(call, target)) {
        return nullptr;
    }

    // A call of a user function is never evaluated at shader-creation time.
    auto* result = builder_->create<sem::Call>(call.expr, target, sem::EvaluationStage::kRuntime,
                                               call.args, current_statement_,
                                               /* constant */ nullptr,
                                               /* has_side_effects */ true);

    // Semantic functions are handed around as const, but adding a call site changes the callee.
    auto* callee = const_cast<sem::Function*>(target);
    callee->AddCallSite(result);

    // The result is the arguments' behaviors without kNext, joined with the callee's. The call has
    // kNext only if the callee has it, so a callee that never continues is not hidden by ordinary
    // arguments.
    sem::Behaviors behaviors = call.behaviors;
    behaviors.Remove(sem::Behavior::kNext);
    behaviors.Add(target->Behaviors());
    result->SetBehaviors(behaviors);

    if (!validator_.FunctionCall(result, current_statement_)) {
        return nullptr;
    }

    if (current_function_ != nullptr) {
        // The callee's own transitive lists are not copied: the caller's are assembled from the
        // recorded calls when asked for.
        current_function_->AddCallee(target);
        current_function_->AddDirectCall(result);

        // The aliasing of pointer arguments is checked once the call graph of the caller holds
        // the callee, and before the callee's texture/sampler pairs are taken over.
        if (!CheckPointerAliasing(result)) {
            return nullptr;
        }

        RecordTextureSamplerPairs(target, result->Arguments());
    }

    auto* func_expr =
        builder_->create<sem::FunctionExpression>(call.expr->target, current_statement_, target);
    builder_->Sem().Add(call.expr->target, func_expr);
    return result;
}

// Converts each constant argument to the type of its parameter and keeps positions aligned with
// the arguments. A failed conversion fails the whole call; an argument without a constant stays
// null in its slot.
utils::Result<utils::Vector<const constant::Value*, 8>> Resolver::ConvertArgumentConstants(
    const CallContext& call,
    const sem::CallTarget* target) {
    utils::Vector<const constant::Value*, 8> constants;
    for (const sem::ValueExpression* arg : call.args) {
        constants.Push(arg->ConstantValue());
    }
    const auto& params = target->Parameters();
    // Bounding by the shorter list keeps both index accesses in range; values beyond the last
    // parameter are passed on unconverted.
    const size_t count = std::min(params.Length(), constants.Length());
    for (size_t i = 0; i < count; i++) {
        if (constants[i] == nullptr) {
            continue;
        }
        auto converted = const_eval_.ConvertValue(params[i]->Type(), constants[i],
                                                  call.args[i]->Declaration()->source);
        if (!converted) {
            return utils::Failure;
        }
        constants[i] = converted.Get();
    }
    return constants;
}

// Records the pair used directly by a texture builtin. The variables may be parameters of the
// current function; the overload below later replaces them with what each caller passes.
void Resolver::RecordTextureSamplerPairs(const sem::Builtin* builtin,
                                         utils::VectorRef<const sem::ValueExpression*> args) {
    if (current_function_ == nullptr) {
        return;
    }
    const auto& signature = builtin->Signature();
    // Positions come from the signature because they vary: `textureGather` can take a component
    // before its texture. IndexOf gives a negative number when the usage is absent, hence the sign
    // test before the cast to size_t.
    const int32_t texture_index = signature.IndexOf(sem::ParameterUsage::kTexture);
    if (texture_index < 0) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_) << "texture builtin without texture parameter";
        return;
    }
    if (static_cast<size_t>(texture_index) >= args.Length()) {
        return;
    }
    const sem::Variable* texture = ArgumentVariable(args[static_cast<size_t>(texture_index)]);
    if (texture == nullptr) {
        return;
    }
    if (IsExactly<type::StorageTexture>(texture->Type()->UnwrapRef())) {
        return;
    }
    // Null stands for a texture used without a sampler. For `textureLoad(t, vec2(0, 0), 0)` the
    // sampler index is negative and the pair recorded is (t, null).
    const sem::Variable* sampler = nullptr;
    const int32_t sampler_index = signature.IndexOf(sem::ParameterUsage::kSampler);
    if (sampler_index >= 0 && static_cast<size_t>(sampler_index) < args.Length()) {
        sampler = ArgumentVariable(args[static_cast<size_t>(sampler_index)]);
    }
    current_function_->AddTextureSamplerPair(texture, sampler);
}

// Takes over the callee's pairs as seen from the caller. If `f(tex, smp, uv)` holds (tex, smp),
// then `f(t, s, ...)` adds (t, s) to the caller. The pairs are read at this moment, so the callee
// must have been resolved before the call.
void Resolver::RecordTextureSamplerPairs(const sem::Function* func,
                                         utils::VectorRef<const sem::ValueExpression*> args) {
    if (current_function_ == nullptr) {
        return;
    }
    // A parameter of the callee stands for the variable that the call passes in its place.
    auto replace = [&](const sem::Variable* var) {
        if (auto* param = AsExactly<sem::Parameter>(var)) {
            if (param->Index() < args.Length()) {
                return ArgumentVariable(args[param->Index()]);
            }
        }
        // Module-scope variables mean the same in the caller as in the callee and pass through
        // unchanged.
        return var;
    };
    for (const auto& pair : func->TextureSamplerPairs()) {
        const sem::Variable* texture = replace(pair.first);
        const sem::Variable* sampler = pair.second ? replace(pair.second) : nullptr;
        current_function_->AddTextureSamplerPair(texture, sampler);
    }
}

}  // namespace vesk::resolver
