// Copyright 2026 The vesk Authors

#include "vesk/ir/module.h"

#include <cstdint>
#include <string>
#include <utility>

#include "vesk/constant/value.h"
#include "vesk/ir/constant.h"
#include "vesk/ir/flow_node.h"
#include "vesk/ir/instruction.h"
#include "vesk/utils/ice.h"

namespace vesk::ir {

Module::Module() : symbols(program_id) {}

Module::Module(Module&& other)
    : program_id(other.program_id),
      value_to_name(std::move(other.value_to_name)),
      name_to_value(std::move(other.name_to_value)),
      flow_nodes(std::move(other.flow_nodes)),
      constant_values(std::move(other.constant_values)),
      constants(std::move(other.constants)),
      instructions(std::move(other.instructions)),
      functions(std::move(other.functions)),
      entry_points(std::move(other.entry_points)),
      root_block(other.root_block),
      types(std::move(other.types)),
      symbols(std::move(other.symbols)) {
    other.root_block = nullptr;
}

Module& Module::operator=(Module&& other) {
    if (this == &other) {
        return *this;
    }
    // Each move assignment destroys what the member held before taking over; go in the
    // order of destruction.
    symbols = std::move(other.symbols);
    types = std::move(other.types);
    root_block = other.root_block;
    other.root_block = nullptr;
    entry_points = std::move(other.entry_points);
    functions = std::move(other.functions);
    instructions = std::move(other.instructions);
    constants = std::move(other.constants);
    constant_values = std::move(other.constant_values);
    flow_nodes = std::move(other.flow_nodes);
    name_to_value = std::move(other.name_to_value);
    value_to_name = std::move(other.value_to_name);
    program_id = other.program_id;
    return *this;
}

Module::~Module() = default;

Symbol Module::SetName(const Value* value, std::string_view name) {
    VESK_ASSERT(IR, !name.empty());

    // A value has at most one name: renaming frees the old one.
    if (auto old = value_to_name.Get(value)) {
        value_to_name.Remove(value);
        name_to_value.Remove(*old);
    }

    Symbol symbol = symbols.Register(name);
    if (!name_to_value.Add(symbol, value)) {
        // The name is held by another value. The suffixes start at 1 on every call.
        for (uint64_t i = 1;; i++) {
            symbol = symbols.Register(std::string(name) + "_" + std::to_string(i));
            if (name_to_value.Add(symbol, value)) {
                break;
            }
        }
    }
    value_to_name.Add(value, symbol);
    return symbol;
}

Symbol Module::NameOf(const Value* value) const {
    if (auto symbol = value_to_name.Get(value)) {
        return *symbol;
    }
    return Symbol{};
}

}  // namespace vesk::ir
