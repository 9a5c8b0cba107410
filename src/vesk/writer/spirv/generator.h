// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SPIRV_GENERATOR_H_
#define SRC_VESK_WRITER_SPIRV_GENERATOR_H_

#include <cstdint>
#include <string>
#include <vector>

#include "vesk/writer/binding_remapper_options.h"
#include "vesk/writer/external_texture_options.h"

namespace vesk {
class Program;
}  // namespace vesk

namespace vesk::writer::spirv {

/// The options of the SPIR-V writer.
struct Options {
    /// When false the Robustness transform runs
    bool disable_robustness = false;
    /// Adds a point-size output to vertex entry points
    bool emit_vertex_point_size = true;
    /// When true workgroup memory is not zero-initialized at all
    bool disable_workgroup_init = false;
    /// When true fragment depth is clamped first
    bool clamp_frag_depth = false;
    /// The new binding points of the external textures
    ExternalTextureOptions external_texture_options;
    /// The binding and access remapping
    BindingRemapperOptions binding_remapper_options;
    /// Zero-initializes workgroup memory through the variables' own initializers instead of
    /// the ZeroInitWorkgroupMemory transform
    bool use_zero_init_extension = false;
    /// Generates through the intermediate representation (experimental). It writes only
    /// programs with an entry point, and of those only functions without parameters (so entry
    /// points without inputs) that return no value and whose body is one block of additions of
    /// scalars; module-scope variables that no body uses are left out. Any other program fails,
    /// with the IR lowering's error ("IR converter: ...") or with one writer error naming the
    /// first thing the IR path does not write yet ("function parameters", "module-scope
    /// variables", "unhandled type: vec4<f32>", ...).
    bool generate_through_ir = false;
};

/// The result of a SPIR-V generation.
struct Result {
    /// True when the module was generated
    bool success = false;
    /// The formatted diagnostics of the generation
    std::string error;
    /// The words of the SPIR-V module
    std::vector<uint32_t> spirv;
};

/// Writes `program` as a SPIR-V module. An invalid program gives the error
/// "input program is not valid". By default the program is sanitized and written by the
/// syntax-tree Builder; `generate_through_ir` takes the intermediate representation instead.
/// @param program the program, resolved
/// @param options the options
/// @returns the result
Result Generate(const Program* program, const Options& options);

/// Writes `program`, handed over, as Generate() writes it, with the same result; the program is
/// freed once the sanitizer has its own copy, so that a large program and its rewritten copy are
/// not held at once.
/// @param program the program, resolved, moved in
/// @param options the options
/// @returns the result
Result Generate(Program&& program, const Options& options);

}  // namespace vesk::writer::spirv

#endif  // SRC_VESK_WRITER_SPIRV_GENERATOR_H_
