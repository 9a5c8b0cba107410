// Copyright 2026 The vesk Authors
//
// The built-in inputs that WGSL's uniformity analysis takes as uniform only when they come from
// an entry point's parameter (the workgroup id and the number of workgroups): every function that
// reads them, itself or through the functions it calls, receives them as parameters; each caller
// passes its own, and the entry-point wrapper passes the entry point's.

#include <string>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/parameter.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_type.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"

namespace vesk::reader::spirv {

std::vector<uint32_t> FunctionEmitter::UniformBuiltinInputsUsed() const {
    return parser_.FactsOfFunction(function_.result_id()).uniform_builtin_inputs;
}

bool FunctionEmitter::AddUniformBuiltinParameters(utils::Vector<const ast::Parameter*, 8>* params) {
    uniform_builtin_inputs_.clear();
    for (const uint32_t id : UniformBuiltinInputsUsed()) {
        const Type* store_type = StoreTypeOfVariable(def_use_mgr_->GetDef(id));
        if (store_type == nullptr) {
            return false;
        }
        const std::string param_name = namer_.MakeDerivedName(namer_.Name(id) + "_param");
        params->Push(builder_.create<ast::Parameter>(Source{}, builder_.Ident(param_name),
                                                     store_type->Build(builder_), utils::Empty));
        uniform_builtin_inputs_.push_back(UniformBuiltinInput{id, param_name, store_type});
    }
    return parser_.success();
}

utils::Vector<const ast::Expression*, 2> FunctionEmitter::UniformBuiltinArguments(
    const utils::Vector<const ast::Statement*, 8>& statements) {
    utils::Vector<const ast::Expression*, 2> arguments;
    for (const uint32_t id : UniformBuiltinInputsUsed()) {
        const std::string name = namer_.Name(id);
        // The value copied into the variable is the wrapper's parameter, converted to the
        // variable's type when WGSL's type for the built-in differs.
        const ast::Expression* argument = nullptr;
        for (const ast::Statement* statement : statements) {
            const auto* assignment = statement->As<ast::AssignmentStatement>();
            const auto* target =
                assignment ? assignment->lhs->As<ast::IdentifierExpression>() : nullptr;
            if (target != nullptr && target->identifier->symbol.Name() == name) {
                argument = assignment->rhs;
            }
        }
        // Without a copy, the entry point does not list the variable: pass what it holds.
        arguments.Push(argument != nullptr ? argument : builder_.Expr(name));
    }
    return arguments;
}

utils::Vector<const ast::Expression*, 2> FunctionEmitter::UniformBuiltinCallArguments(
    uint32_t callee_id) {
    utils::Vector<const ast::Expression*, 2> arguments;
    for (const uint32_t id : parser_.FactsOfFunction(callee_id).uniform_builtin_inputs) {
        // The caller reads what its callee reads, so it holds the value itself.
        const NamedValue* value = named_values_.Find(id);
        if (value == nullptr) {
            Fail() << "internal error: no value of the built-in input %" << id
                   << " to pass to the function %" << callee_id;
            return {};
        }
        arguments.Push(builder_.Expr(value->symbol));
    }
    return arguments;
}

}  // namespace vesk::reader::spirv
