// Copyright 2026 The vesk Authors
//
// Small compute programs of other producers, run before and after our reader and SPIR-V writer
// have taken them. A row is GLSL or HLSL, compiled by glslangValidator and then also taken in
// SSA form and after the optimizer's performance passes, or SPIR-V assembly, run as assembled.
// Every program has one storage buffer at set 0, binding 0, and one entry point.

#ifndef SRC_VESK_READER_SPIRV_PRODUCER_TEST_SUPPORT_H_
#define SRC_VESK_READER_SPIRV_PRODUCER_TEST_SUPPORT_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "spirv/unified1/spirv.hpp11"

namespace vesk::reader::spirv::test {

/// @returns the bits of `f`
uint32_t FloatBits(float f);

/// @returns the words in hexadecimal, for messages
std::string Hex(const std::vector<uint32_t>& words);

/// @returns true when glslangValidator can be run
bool HaveGlslang();

/// Compiles a shader with glslangValidator.
/// @param name a name for the temporary files, apart from those of other rows
/// @param hlsl true for HLSL (entry point `main`), false for GLSL
/// @param stage the shader stage as glslangValidator names it ("comp", "frag", "vert")
/// @returns the module, or nothing with the compiler's output in `log`
std::vector<uint32_t> CompileWithGlslang(const std::string& name,
                                         bool hlsl,
                                         const std::string& source,
                                         std::string* log,
                                         const std::string& stage = "comp");

/// @returns the assembled module when it assembles and validates for Vulkan 1.1, or nothing
/// with the messages, each after its line, in `log`
std::vector<uint32_t> AssembleForVulkan(const std::string& source, std::string* log);

/// @returns the name of the first entry point of `words`
std::string FirstEntryPointName(const std::vector<uint32_t>& words);

/// @returns the words of the storage buffer, filled with `before`, after one invocation of the
/// first entry point of `words`, or nothing after adding a failure
std::vector<uint32_t> RunComputeOnDevice(const std::vector<uint32_t>& words,
                                         const std::vector<uint32_t>& before);

/// @returns true when `words` hold an instruction of each opcode of `opcodes`
bool HasOpcodes(const std::vector<uint32_t>& words, const std::vector<spv::Op>& opcodes);

/// How the source of a row is written.
enum class Language { kGlsl, kHlsl, kAssembly };

/// One program, with the buffer before and after the run, and what the reader must give.
struct RoundTripRow {
    const char* name;
    Language language;
    const char* source;
    std::vector<uint32_t> before;
    std::vector<uint32_t> after;
    /// The opcodes that one form of the module at least must hold
    std::vector<spv::Op> shape;
    /// When set, the reader refuses every form, with this in its message
    const char* refusal = nullptr;
    /// When set, only the WGSL text of the module is checked, and read again: the workgroup
    /// size attribute must name the override declared with this `@id`
    const char* override_id = nullptr;
};

std::ostream& operator<<(std::ostream& out, const RoundTripRow& row);

/// Runs every form of `row` on the Vulkan device as it is, and again after our reader has read
/// it and our SPIR-V writer has written it, and expects the buffer words of the row each time
/// (or the row's refusal from the reader). The WGSL text of each read must read again. Skips
/// when there is no device or, for a compiled row, no glslangValidator, unless run in CI.
void ExpectReadBackComputes(const RoundTripRow& row);

}  // namespace vesk::reader::spirv::test

#endif  // SRC_VESK_READER_SPIRV_PRODUCER_TEST_SUPPORT_H_
