// Copyright 2026 The vesk Authors
//
// Call expressions and calls of user functions, with their function types.

#include <utility>

#include "spirv/unified1/spirv.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/materialize.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/variable.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/spirv/builder.h"

namespace vesk::writer::spirv {

// Turns call expressions into SPIR-V by looking up what the call resolves to and passing it on to
// the code for user functions, builtins, or value constructors and conversions. A user function
// call gathers the result type, a new result id, the callee's id and the argument ids into one
// OpFunctionCall. Function types and the GLSL.std.450 import are made on first use and then shared
// through caches in the builder. An id of 0 means failure throughout, and callers pass it on.
uint32_t Builder::GenerateCallExpression(const ast::CallExpression* expr) {
    const sem::Expression* sem = builder_.Sem().Get(expr);
    if (auto* materialize = As<sem::Materialize>(sem)) {
        // The call itself under a materialization without value (see
        // GenerateValuelessMaterialize()).
        sem = materialize->Expr();
    }
    auto* call = As<sem::Call>(sem);
    if (call == nullptr) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "missing semantic call";
        return 0;
    }
    const sem::CallTarget* target = call->Target();
    if (auto* func = target->As<sem::Function>()) {
        return GenerateFunctionCall(call, func);
    }
    if (auto* builtin = target->As<sem::Builtin>()) {
        return GenerateBuiltinCall(call, builtin);
    }
    if (target->IsAnyOf<sem::ValueConversion, sem::ValueConstructor>()) {
        return GenerateValueConstructorOrConversion(call, nullptr);
    }
    VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
        << "unhandled call target: " << target->TypeInfo().name;
    return 0;
}

uint32_t Builder::GenerateFunctionCall(const sem::Call* call, const sem::Function* callee) {
    const uint32_t type_id = GenerateTypeIfNeeded(call->Type());
    if (type_id == 0) {
        return 0;
    }
    // Taken before the arguments are generated, so the call's id is lower than any new id they
    // need.
    const uint32_t result_id = module_.NextId();

    const Symbol name = callee->Declaration()->name->symbol;
    auto it = func_symbol_to_id_.find(name);
    // The callee must already have its id in the map when a call to it is generated. A missing
    // entry and an entry of 0 are treated alike.
    if (it == func_symbol_to_id_.end() || it->second == 0) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "unable to find called function: " << name.Name();
        return 0;
    }
    OperandList ops = {type_id, result_id, it->second};
    for (const sem::ValueExpression* arg : call->Arguments()) {
        // Arguments are generated in source order, which puts their instructions ahead of the call
        // in that same order.
        const uint32_t id = GenerateExpression(arg);
        if (id == 0) {
            return 0;
        }
        ops.emplace_back(id);
    }
    if (!push_function_inst(SpvOpFunctionCall, std::move(ops))) {
        return 0;
    }
    return result_id;
}

uint32_t Builder::GenerateFunctionTypeIfNeeded(const sem::Function* func) {
    const sem::CallTargetSignature& sig = func->Signature();
    if (auto it = func_sig_to_id_.find(sig); it != func_sig_to_id_.end()) {
        return it->second;
    }

    // Taken before the component types are generated, so a function type can have a lower id than
    // the types it names: `%4 = OpTypeFunction %5` follows `%5 = OpTypeVoid`.
    const uint32_t id = module_.NextId();
    const uint32_t ret_id = GenerateTypeIfNeeded(sig.return_type);
    if (ret_id == 0) {
        // The failure is remembered as 0, so the next request for this signature returns at once
        // from the lookup above.
        func_sig_to_id_[sig] = 0;
        return 0;
    }
    // Return type first, then the parameters in order: the same sequence is the cache key and the
    // instruction's operands.
    std::vector<uint32_t> type_ids = {ret_id};
    for (const sem::Parameter* param : sig.parameters) {
        const uint32_t param_type_id = GenerateTypeIfNeeded(param->Type());
        if (param_type_id == 0) {
            func_sig_to_id_[sig] = 0;
            return 0;
        }
        type_ids.push_back(param_type_id);
    }

    // Signatures that differ in WGSL may name the same SPIR-V types (both sampler kinds, a
    // depth texture and its f32 sampled texture): a module must not declare two equal
    // OpTypeFunction, so reuse the first. The id taken above is then left unused.
    if (auto it = func_type_ids_to_id_.find(type_ids); it != func_type_ids_to_id_.end()) {
        func_sig_to_id_[sig] = it->second;
        return it->second;
    }

    OperandList ops = {id};
    for (uint32_t type_id : type_ids) {
        ops.emplace_back(type_id);
    }
    module_.PushType(SpvOpTypeFunction, std::move(ops));
    func_type_ids_to_id_[type_ids] = id;
    func_sig_to_id_[sig] = id;
    return id;
}

// The import is declared when the first extended instruction asks for it, so a module without one
// has no import. The value 0 marks it as not yet declared.
uint32_t Builder::GetGLSLstd450Import() {
    if (glsl_std450_import_id_ == 0) {
        glsl_std450_import_id_ = module_.NextId();
        module_.PushExtImport(SpvOpExtInstImport,
                              {glsl_std450_import_id_, std::string("GLSL.std.450")});
    }
    return glsl_std450_import_id_;
}

}  // namespace vesk::writer::spirv
