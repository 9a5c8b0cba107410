// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SPIRV_MODULE_H_
#define SRC_VESK_WRITER_SPIRV_MODULE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "vesk/writer/spirv/function.h"
#include "vesk/writer/spirv/instruction.h"

namespace vesk::writer::spirv {

/// The in-memory SPIR-V module: instructions per logical section and the function
/// definitions. Hands out result ids and keeps capabilities unique.
class Module {
  public:
    Module();
    ~Module();

    /// @returns the next free result id, and reserves it
    uint32_t NextId() { return next_id_++; }
    /// @returns the next free result id, without reserving it (the id bound)
    uint32_t IdBound() const { return next_id_; }

    /// Appends OpCapability `capability` unless it was already added.
    void PushCapability(uint32_t capability);
    /// Appends OpExtension `name`.
    void PushExtension(const char* name);
    /// Appends an instruction to the extended-instruction-import section.
    void PushExtImport(uint32_t opcode, OperandList operands);
    /// Appends an instruction to the memory-model section.
    void PushMemoryModel(uint32_t opcode, OperandList operands);
    /// Appends an instruction to the entry-point section.
    void PushEntryPoint(uint32_t opcode, OperandList operands);
    /// Appends an instruction to the execution-mode section.
    void PushExecutionMode(uint32_t opcode, OperandList operands);
    /// Appends an instruction to the debug section.
    void PushDebug(uint32_t opcode, OperandList operands);
    /// Appends an instruction to the annotation section.
    void PushAnnot(uint32_t opcode, OperandList operands);
    /// Appends an instruction to the types, constants and global variables section.
    void PushType(uint32_t opcode, OperandList operands);
    /// Appends a completed function. Once EncodeFunctionsOnPush() was called, the function is
    /// encoded into its words at once and only these are kept.
    void PushFunction(Function function);

    /// Makes PushFunction() keep every function from now on as its encoded words alone, which
    /// take a fraction of the memory of the instruction model. Functions() and Iterate() then
    /// leave these functions out; EncodedFunctions() has them, and a binary writer appends them
    /// after the instructions it iterates. Call it before the first function is pushed.
    void EncodeFunctionsOnPush() { encode_functions_ = true; }
    /// @returns true once EncodeFunctionsOnPush() was called: a function made for this module
    /// may then keep its body encoded from the start (see Function)
    bool EncodesFunctionsOnPush() const { return encode_functions_; }
    /// @returns the words of the functions encoded on push, in the order they were pushed
    const std::vector<uint32_t>& EncodedFunctions() const { return encoded_functions_; }
    /// @returns the message of the first instruction of an encoded function that is longer than
    /// an instruction can be, or an empty string
    const std::string& OversizedEncodedInstruction() const { return oversized_encoded_; }

    /// @returns the instructions of each section
    const InstructionList& Capabilities() const { return capabilities_; }
    const InstructionList& Extensions() const { return extensions_; }
    const InstructionList& ExtImports() const { return ext_imports_; }
    const InstructionList& MemoryModel() const { return memory_model_; }
    const InstructionList& EntryPoints() const { return entry_points_; }
    const InstructionList& ExecutionModes() const { return execution_modes_; }
    const InstructionList& Debug() const { return debug_; }
    const InstructionList& Types() const { return types_; }
    const InstructionList& Annots() const { return annotations_; }
    /// @returns the functions
    const std::vector<Function>& Functions() const { return functions_; }

    /// Calls `callback` with every instruction in logical-layout order, but those of the
    /// functions encoded on push.
    void Iterate(const std::function<void(const Instruction&)>& callback) const;

    /// @returns the number of words of the encoded module, the header included
    uint32_t TotalSize() const;

  private:
    uint32_t next_id_ = 1;
    InstructionList capabilities_;
    InstructionList extensions_;
    InstructionList ext_imports_;
    InstructionList memory_model_;
    InstructionList entry_points_;
    InstructionList execution_modes_;
    InstructionList debug_;
    InstructionList types_;
    InstructionList annotations_;
    std::vector<Function> functions_;
    bool encode_functions_ = false;
    std::vector<uint32_t> encoded_functions_;
    std::string oversized_encoded_;
    std::unordered_set<uint32_t> capability_set_;
};

}  // namespace vesk::writer::spirv

#endif  // SRC_VESK_WRITER_SPIRV_MODULE_H_
