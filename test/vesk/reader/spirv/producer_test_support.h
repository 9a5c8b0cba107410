// Copyright 2026 The vesk Authors
//
// Small compute programs of other producers, run before and after our reader and SPIR-V writer
// have taken them. A row is GLSL or HLSL, compiled by glslangValidator and then also taken in
// SSA form and after the optimizer's performance passes, or SPIR-V assembly, run as assembled.
// Every program has one storage buffer at set 0, binding 0, and one entry point.

#ifndef SRC_VESK_READER_SPIRV_PRODUCER_TEST_SUPPORT_H_
#define SRC_VESK_READER_SPIRV_PRODUCER_TEST_SUPPORT_H_

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "spirv/unified1/spirv.hpp11"
#include "vesk/writer/spirv/vulkan_runner_test_support.h"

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

/// The colour one fragment writes, or nothing for a fragment that writes none (its pixel keeps
/// the clear colour, zero).
using Colour = std::optional<std::array<float, 4>>;

/// A vertex shader, in GLSL, that draws one triangle over the whole viewport.
extern const char* const kCoveringTriangle;

/// @returns the texels that `colour` gives a square viewport of `size` pixels, four words each,
/// row after row
std::vector<uint32_t> ExpectedTexels(Colour (*colour)(uint32_t x, uint32_t y), uint32_t size);

/// Draws a square viewport of `size` pixels with the fragment shader `fragment`, the first entry
/// point of its module, over the vertex shader `vertex` (entry point `main`), with the textures
/// and samplers `resources`, into one colour attachment of four floats.
/// @returns its texels, or nothing after adding a failure
std::vector<uint32_t> DrawOnDevice(const std::vector<uint32_t>& fragment,
                                   const std::vector<uint32_t>& vertex,
                                   uint32_t size,
                                   std::vector<writer::spirv::test::RunnerBuffer> resources = {});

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
