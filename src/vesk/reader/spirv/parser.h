// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_PARSER_H_
#define SRC_VESK_READER_SPIRV_PARSER_H_

#include <cstdint>
#include <vector>

#include "vesk/program.h"

namespace vesk {
class ProgramBuilder;
}  // namespace vesk

namespace vesk::transform {
class Manager;
struct CleanupWork;
}  // namespace vesk::transform

namespace vesk::reader::spirv {

/// The options of the SPIR-V reader.
struct Options {
    /// Turns the derivative_uniformity rule off for the translated module
    bool relax_derivative_uniformity = false;
};

/// What a translated module may hold that only some clean-up transforms look for. A builder
/// of unknown origin may hold anything; the translator tells what it never made, and the
/// transforms that would only look for it are left out.
struct TranslatedFeatures {
    /// A structure member may carry a stride attribute (a matrix with a custom stride)
    bool member_strides = true;
    /// An array type may carry a stride attribute (a stride other than the one it has anyway)
    bool array_strides = true;
    /// A function may be a stub of an atomic builtin
    bool atomic_stubs = true;
};

/// Translates the SPIR-V module `input` into a program.
/// @param input the words of the module
/// @param options the options
/// @returns an invalid program holding one Reader error (without source) when the module cannot
/// be translated; otherwise the resolved program after the reader's clean-up transforms
Program Parse(const std::vector<uint32_t>& input, const Options& options);

/// Finishes a translated module: adds the diagnostic directive the options ask for, resolves a
/// clone of the builder's syntax tree, and runs the reader's clean-up transforms on it.
/// @param builder the builder holding the translated module; it is moved from
/// @param options the options
/// @param features what the translated module may hold
/// @returns the resolver's invalid program, or the transformed program
Program FinishTranslatedModule(ProgramBuilder&& builder,
                               const Options& options,
                               const TranslatedFeatures& features = {});

/// Resolves a clone of the syntax tree of a translated module: the clone drops the declarations
/// that were made but never added to the module. FinishTranslatedModule() runs the clean-up
/// transforms on this program.
/// @param builder the builder holding the translated module; it is moved from
/// @returns the resolved program, or the resolver's invalid program
Program ResolveTranslatedModule(ProgramBuilder&& builder);

/// @param builder a translated module, holding only the nodes of its tree
/// @returns the error for an entry point whose name is a builtin word that the module spells
/// elsewhere too, or "" when there is none
std::string CheckEntryPointNames(const ProgramBuilder& builder);

/// Adds the reader's clean-up transforms for a resolved translated module to `manager`, in the
/// order they run. Until a step is added, each step would read the resolved module itself: such a
/// step that `work` says would decline is left out. A step that looks only for what `features`
/// says the module cannot hold is left out wherever it stands.
/// @param manager the chain to add the steps to
/// @param work what the survey of the resolved module found (transform::SurveyCleanups())
/// @param features what the translated module may hold
void AddCleanUps(transform::Manager& manager,
                 const transform::CleanupWork& work,
                 const TranslatedFeatures& features);

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_PARSER_H_
