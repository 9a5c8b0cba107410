// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SPIRV_BINARY_WRITER_H_
#define SRC_VESK_WRITER_SPIRV_BINARY_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "vesk/writer/spirv/instruction.h"

namespace vesk::writer::spirv {

class Module;

/// Appends the words of `inst` (its word count and opcode, then its operands) to `out`.
/// @param inst the instruction
/// @param out the words to append to
void EncodeInstruction(const Instruction& inst, std::vector<uint32_t>& out);

/// Appends the words of the instruction of `opcode` and the `count` operands at `operands` to
/// `out`, as EncodeInstruction() of such an instruction does.
void EncodeInstruction(uint32_t opcode,
                       const Operand* operands,
                       size_t count,
                       std::vector<uint32_t>& out);

/// Turns a module model into the words of a SPIR-V module.
class BinaryWriter {
  public:
    BinaryWriter();
    ~BinaryWriter();

    /// Appends the five header words.
    /// @param bound the id bound
    void WriteHeader(uint32_t bound);
    /// Appends every instruction of `module` in logical-layout order, the functions the module
    /// keeps already encoded last, as they were pushed. The header is not written here.
    void WriteModule(const Module* module);
    /// Appends one instruction.
    void WriteInstruction(const Instruction& inst);

    /// @returns the words written so far
    const std::vector<uint32_t>& result() const { return out_; }

    /// @returns the words written, leaving this writer empty
    std::vector<uint32_t> TakeResult() { return std::move(out_); }

  private:
    std::vector<uint32_t> out_;
};

}  // namespace vesk::writer::spirv

#endif  // SRC_VESK_WRITER_SPIRV_BINARY_WRITER_H_
