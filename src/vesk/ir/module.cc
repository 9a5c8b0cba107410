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
      symbols(std::move(other.symbols)),
      held_suffixes_(std::move(other.held_suffixes_)) {
    other.root_block = nullptr;
}

Module& Module::operator=(Module&& other) {
    if (this == &other) {
        return *this;
    }
    // Each move assignment destroys what the member held before taking over; go in the
    // order of destruction.
    held_suffixes_ = std::move(other.held_suffixes_);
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
        ForgetSuffixesFrom(old->NameView());
    }

    Symbol symbol = symbols.Register(name);
    if (!name_to_value.Add(symbol, value)) {
        // The name is held by another value: the first free suffix, from 1 on. Every suffix up
        // to the one last given for this name is still held unless a name was freed since,
        // which lowers the record; the search starts above it.
        const Symbol base = symbol;
        uint64_t* held = held_suffixes_.Find(base);
        uint64_t i = held ? *held : 0;
        std::string candidate(name);
        candidate += '_';
        const size_t prefix_length = candidate.size();
        for (;;) {
            i++;
            candidate.resize(prefix_length);
            candidate += std::to_string(i);
            symbol = symbols.Register(candidate);
            if (name_to_value.Add(symbol, value)) {
                break;
            }
        }
        held_suffixes_.Replace(base, i);
    }
    value_to_name.Add(value, symbol);
    return symbol;
}

void Module::ForgetSuffixesFrom(std::string_view name) {
    // A name of the form `base` + "_" + digits may have been handed out as a suffix of `base`.
    const size_t underscore = name.rfind('_');
    if (underscore == std::string_view::npos || underscore + 1 == name.size() ||
        name.size() - underscore - 1 > 19) {
        return;
    }
    uint64_t number = 0;
    for (size_t i = underscore + 1; i < name.size(); i++) {
        const char c = name[i];
        if (c < '0' || c > '9') {
            return;
        }
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    const Symbol base = symbols.Get(name.substr(0, underscore));
    if (number == 0 || !base.IsValid()) {
        return;
    }
    if (uint64_t* held = held_suffixes_.Find(base); held && *held >= number) {
        *held = number - 1;
    }
}

Symbol Module::NameOf(const Value* value) const {
    if (auto symbol = value_to_name.Get(value)) {
        return *symbol;
    }
    return Symbol{};
}

}  // namespace vesk::ir
