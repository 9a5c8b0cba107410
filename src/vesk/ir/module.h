// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_MODULE_H_
#define SRC_VESK_IR_MODULE_H_

#include <cstdint>
#include <string_view>

#include "vesk/program_id.h"
#include "vesk/symbol.h"
#include "vesk/symbol_table.h"
#include "vesk/type/manager.h"
#include "vesk/utils/block_allocator.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::constant {
class Value;
}  // namespace vesk::constant

namespace vesk::ir {

class Block;
class Constant;
class FlowNode;
class Function;
class Instruction;
class Value;

/// Module is the IR of one program. It owns every IR object, and the types, symbols and
/// constant values that they refer to.
class Module {
  public:
    /// Constructs an empty module.
    Module();
    /// Takes over every member of `other`, which may afterwards only be destroyed.
    Module(Module&& other);
    /// Destroys this module's objects, then takes over every member of `other`.
    Module& operator=(Module&& other);
    /// Destroys every IR object, type, symbol and constant value of the module.
    ~Module();

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    /// Gives `value` a name that no other value holds: `name` itself when it is free, else the
    /// first free `name` + "_" + i for i = 1, 2, ... A value has at most one name; naming it again
    /// frees its old name.
    /// @param value the value
    /// @param name the wanted name; must not be empty
    /// @returns the symbol of the name given
    Symbol SetName(const Value* value, std::string_view name);

    /// @param value the value
    /// @returns the symbol of the value's name, or the invalid symbol when it has none
    Symbol NameOf(const Value* value) const;

    /// The id of the module's symbols: always the invalid id, as the module is no program
    ProgramID program_id;
    /// The name of each named value
    utils::Hashmap<const Value*, Symbol, 32> value_to_name;
    /// The value holding each given name; mirrors `value_to_name`
    utils::Hashmap<Symbol, const Value*, 32> name_to_value;
    /// Every flow node
    utils::BlockAllocator<FlowNode> flow_nodes;
    /// The constant values cloned from the program or made by the builder
    utils::BlockAllocator<constant::Value> constant_values;
    /// Every IR constant
    utils::BlockAllocator<Constant> constants;
    /// Every instruction
    utils::BlockAllocator<Instruction> instructions;
    /// Every function, in the order they were emitted
    utils::Vector<Function*, 8> functions;
    /// The functions with a pipeline stage, in the same order
    utils::Vector<Function*, 8> entry_points;
    /// The block of the module-scope variable declarations; null until it is needed
    Block* root_block = nullptr;
    /// The module's own types
    type::Manager types;
    /// The module's own names
    SymbolTable symbols;

  private:
    /// Lowers the suffix records that `name`, just freed, may fall under (see SetName()).
    void ForgetSuffixesFrom(std::string_view name);

    /// For a name that SetName() had to suffix: the last suffix it gave. Every suffix from 1 up
    /// to it is held by some value, so the next search for a free suffix starts above it.
    utils::Hashmap<Symbol, uint64_t, 8> held_suffixes_;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_MODULE_H_
