// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SPIRV_GENERATOR_IMPL_H_
#define SRC_VESK_WRITER_SPIRV_GENERATOR_IMPL_H_

#include <cstdint>
#include <vector>

#include "vesk/writer/spirv/binary_writer.h"
#include "vesk/writer/spirv/builder.h"

namespace vesk::writer::spirv {

/// The syntax-tree road of the writer: a Builder on the sanitized program and the writer of
/// its words.
class GeneratorImpl {
  public:
    /// Constructor
    /// @param program the sanitized program
    /// @param zero_initialize_workgroup_memory gives workgroup variables a null initializer
    GeneratorImpl(const Program* program, bool zero_initialize_workgroup_memory);
    ~GeneratorImpl();

    /// Builds the module, keeping each function as its encoded words alone, and writes its
    /// words, only on success.
    /// @returns true on success
    bool Generate();

    /// @returns the words
    const std::vector<uint32_t>& Result() const { return writer_.result(); }
    /// @returns the words, leaving this generator without them
    std::vector<uint32_t> TakeResult() { return writer_.TakeResult(); }
    /// @returns the diagnostics
    const diag::List& Diagnostics() const { return builder_.Diagnostics(); }

  private:
    Builder builder_;
    BinaryWriter writer_;
};

}  // namespace vesk::writer::spirv

#endif  // SRC_VESK_WRITER_SPIRV_GENERATOR_IMPL_H_
