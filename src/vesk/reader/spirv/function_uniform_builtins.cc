// Copyright 2026 The vesk Authors
//
// The built-in inputs that WGSL's uniformity analysis takes as uniform only when they come from
// an entry point's parameter (the workgroup id and the number of workgroups): the functions that
// read them receive them as parameters, and the entry-point wrapper passes its own.

#include <algorithm>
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
namespace {

using Instruction = spvtools::opt::Instruction;

constexpr uint32_t kBuiltInNumWorkgroups = 24;
constexpr uint32_t kBuiltInWorkgroupId = 26;

constexpr uint32_t kStorageClassInput = 1;

uint32_t InId(const Instruction& inst, uint32_t index) {
    if (index >= inst.NumInOperands()) {
        return 0;
    }
    const auto& words = inst.GetInOperand(index).words;
    return words.empty() ? 0 : words[0];
}

}  // namespace

std::vector<uint32_t> FunctionEmitter::UniformBuiltinInputsUsed() const {
    std::vector<uint32_t> candidates;
    for (const auto& [id, builtin] : parser_.SpecialBuiltinIds()) {
        if (builtin != kBuiltInWorkgroupId && builtin != kBuiltInNumWorkgroups) {
            continue;
        }
        const Instruction* var = def_use_mgr_->GetDef(id);
        if (var != nullptr && var->opcode() == spv::Op::OpVariable &&
            InId(*var, 0) == kStorageClassInput) {
            candidates.push_back(id);
        }
    }
    std::vector<uint32_t> used;
    if (candidates.empty()) {
        return used;
    }
    std::sort(candidates.begin(), candidates.end());
    std::vector<bool> seen(candidates.size(), false);
    for (const spvtools::opt::BasicBlock& block : function_) {
        for (const Instruction& inst : block) {
            for (uint32_t i = 0; i < inst.NumInOperands(); i++) {
                const spvtools::opt::Operand& operand = inst.GetInOperand(i);
                if (!spvIsInIdType(operand.type) || operand.words.empty()) {
                    continue;
                }
                auto found =
                    std::lower_bound(candidates.begin(), candidates.end(), operand.words[0]);
                if (found != candidates.end() && *found == operand.words[0]) {
                    seen[static_cast<size_t>(found - candidates.begin())] = true;
                }
            }
        }
    }
    for (size_t i = 0; i < candidates.size(); i++) {
        if (seen[i]) {
            used.push_back(candidates[i]);
        }
    }
    return used;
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

}  // namespace vesk::reader::spirv
