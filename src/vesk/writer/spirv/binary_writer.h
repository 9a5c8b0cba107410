// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SPIRV_BINARY_WRITER_H_
#define SRC_VESK_WRITER_SPIRV_BINARY_WRITER_H_

#include <cstdint>
#include <vector>

namespace vesk::writer::spirv {

class Instruction;
class Module;

/// Turns a module model into the words of a SPIR-V module.
class BinaryWriter {
  public:
    BinaryWriter();
    ~BinaryWriter();

    /// Appends the five header words.
    /// @param bound the id bound
    void WriteHeader(uint32_t bound);
    /// Appends every instruction of `module` in logical-layout order. The header is not
    /// written here.
    void WriteModule(const Module* module);
    /// Appends one instruction.
    void WriteInstruction(const Instruction& inst);

    /// @returns the words written so far
    const std::vector<uint32_t>& result() const { return out_; }

  private:
    std::vector<uint32_t> out_;
};

}  // namespace vesk::writer::spirv

#endif  // SRC_VESK_WRITER_SPIRV_BINARY_WRITER_H_
