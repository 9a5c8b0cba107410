// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SPIRV_GENERATOR_IMPL_IR_H_
#define SRC_VESK_WRITER_SPIRV_GENERATOR_IMPL_IR_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vesk/diag/diagnostic.h"
#include "vesk/writer/spirv/binary_writer.h"
#include "vesk/writer/spirv/function.h"
#include "vesk/writer/spirv/module.h"

// Forward declarations
namespace vesk::ir {
class Binary;
class Block;
class Constant;
class Function;
class Module;
class Value;
}  // namespace vesk::ir
namespace vesk::type {
class Type;
}  // namespace vesk::type

namespace vesk::writer::spirv {

/// Writes a SPIR-V module from the intermediate representation. Handles modules with an entry
/// point, functions without parameters whose body is one block of additions ending in a return
/// without a value, entry points without inputs or outputs, the scalar types and scalar
/// constants; the module-scope variables are not written, so a body may not use them. The first
/// thing of the module that it does not write yet is reported as one writer error naming it
/// ("function parameters", "module-scope variables", "unhandled type: vec4<f32>",
/// "unimplemented instruction: ...", ...), and the generation then fails without words.
class GeneratorImplIr {
  public:
    /// Constructor
    /// @param module the IR module
    /// @param zero_init_workgroup_memory the zero-initialization flag of the writer
    GeneratorImplIr(const ir::Module* module, bool zero_init_workgroup_memory);
    ~GeneratorImplIr();

    /// Generates the module.
    /// @returns false when the diagnostics hold an error; the words are then empty
    bool Generate();

    /// @returns the words of the module
    const std::vector<uint32_t>& Result() const { return writer_.result(); }
    /// @returns the diagnostics
    const diag::List& Diagnostics() const { return diagnostics_; }

  private:
    struct FunctionType {
        uint32_t return_type_id = 0;
        std::vector<uint32_t> param_type_ids;
        bool operator==(const FunctionType& other) const {
            return return_type_id == other.return_type_id && param_type_ids == other.param_type_ids;
        }
    };
    struct FunctionTypeHasher {
        size_t operator()(const FunctionType& ft) const;
    };

    void EmitFunction(const ir::Function* func);
    void EmitEntryPoint(const ir::Function* func, uint32_t id);
    void EmitBlock(const ir::Block* block);
    uint32_t EmitBinary(const ir::Binary* binary);
    uint32_t Type(const type::Type* type);
    uint32_t Constant(const ir::Constant* constant);
    uint32_t Value(const ir::Value* value);
    void LimitExceeded(const std::string& message);
    void NotWrittenYet(const std::string& what);

    const ir::Module* ir_;
    Module module_;
    BinaryWriter writer_;
    diag::List diagnostics_;
    std::unordered_map<const type::Type*, uint32_t> types_;
    std::unordered_map<FunctionType, uint32_t, FunctionTypeHasher> function_types_;
    std::unordered_map<const ir::Constant*, uint32_t> constants_;
    std::unordered_map<const ir::Value*, uint32_t> values_;
    Function current_function_;
    // Set once a limit error or something not written yet is reported: the generation then
    // stops, and the module is not written.
    bool failed_ = false;
    // The writer's zero-initialization flag: taken, but nothing in the IR path reads it yet.
    [[maybe_unused]] bool zero_init_workgroup_memory_ = false;
};

}  // namespace vesk::writer::spirv

#endif  // SRC_VESK_WRITER_SPIRV_GENERATOR_IMPL_IR_H_
