// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_HLSL_GENERATOR_H_
#define SRC_VESK_WRITER_HLSL_GENERATOR_H_

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vesk/ast/pipeline_stage.h"
#include "vesk/sem/binding_point.h"
#include "vesk/writer/array_length_from_uniform_options.h"
#include "vesk/writer/binding_remapper_options.h"
#include "vesk/writer/external_texture_options.h"

namespace vesk {
class Program;
}  // namespace vesk

namespace vesk::writer::hlsl {

/// The options of the HLSL writer.
struct Options {
    /// Constructor: every flag false, every map empty, no root-constant binding point.
    Options();
    /// Copy constructor
    Options(const Options&);
    /// Destructor
    ~Options();
    /// Copy assignment
    /// @returns this
    Options& operator=(const Options&);

    /// When true the Robustness transform does not run
    bool disable_robustness = false;
    /// The binding point of the uniform buffer that holds the workgroup count
    std::optional<BindingPoint> root_constant_binding_point;
    /// When true workgroup memory is not zero-initialized
    bool disable_workgroup_init = false;
    /// The new binding points of the external textures
    ExternalTextureOptions external_texture_options;
    /// Where runtime-sized array lengths are read from
    ArrayLengthFromUniformOptions array_length_from_uniform;
    /// The binding and access remapping
    BindingRemapperOptions binding_remapper_options;
    /// The inter-stage locations that the next stage reads (bit i: location i)
    std::bitset<16> interstage_locations;
    /// When true inter-stage variables the next stage does not read are removed
    bool truncate_interstage_variables = false;
    /// Polyfills `reflect` on vectors of two f32
    bool polyfill_reflect_vec2_f32 = false;
};

/// The result of an HLSL generation.
struct Result {
    /// Constructor
    Result();
    /// Copy constructor
    Result(const Result&);
    /// Destructor
    ~Result();

    /// True when the text was generated
    bool success = false;
    /// The formatted diagnostics of the generation
    std::string error;
    /// The generated HLSL text
    std::string hlsl;
    /// The entry points of the generated text, in module order
    std::vector<std::pair<std::string, ast::PipelineStage>> entry_points;
    /// The array-length indices that the generated text reads
    std::unordered_set<uint32_t> used_array_length_from_uniform_indices;
};

/// Writes `program` as HLSL text: sanitizes a copy and writes the module-scope declarations.
/// An invalid program gives the error "input program is not valid". The text written before a
/// failure is returned too.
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

}  // namespace vesk::writer::hlsl

#endif  // SRC_VESK_WRITER_HLSL_GENERATOR_H_
