// Copyright 2026 The vesk Authors
//
// Ready-made text reports of what the inspector finds in a program: a full report of every entry
// point and a report of the resource bindings alone, written to standard output with a flush
// after each newline, and the texts of the inspector's enumerations. An inspector error is
// written to standard error and ends the process with exit code 1.

#ifndef SRC_VESK_CMD_PRINT_INSPECTOR_H_
#define SRC_VESK_CMD_PRINT_INSPECTOR_H_

#include <string>

#include "vesk/inspector/entry_point.h"
#include "vesk/inspector/resource_binding.h"

namespace vesk::inspector {
class Inspector;
}  // namespace vesk::inspector

namespace vesk::cmd {

/// Writes the full report of every entry point: stage, workgroup size, located inputs and
/// outputs, overrides and resource bindings.
/// @param inspector the inspector
void PrintInspectorData(inspector::Inspector& inspector);

/// Writes the resource bindings of every entry point between two rows of dashes.
/// @param inspector the inspector
void PrintInspectorBindings(inspector::Inspector& inspector);

/// Writes the binding lines of one entry point.
/// @param inspector the inspector
/// @param ep_name the name of the entry point
void PrintBindings(inspector::Inspector& inspector, const std::string& ep_name);

/// @returns the text of `stage`, "Unknown" for a value out of range
std::string EntryPointStageToString(inspector::PipelineStage stage);
/// @returns the text of `type`, "Unknown" for a value out of range
std::string ResourceTypeToString(inspector::ResourceBinding::ResourceType type);
/// @returns the text of `dim`, "Unknown" for a value out of range
std::string TextureDimensionToString(inspector::ResourceBinding::TextureDimension dim);
/// @returns the text of `kind`, "Unknown" for a value out of range
std::string SampledKindToString(inspector::ResourceBinding::SampledKind kind);
/// @returns the text of `format`, "Unknown" for a value out of range
std::string TexelFormatToString(inspector::ResourceBinding::TexelFormat format);
/// @returns the text of `type`, "unknown" for a value out of range
std::string ComponentTypeToString(inspector::ComponentType type);
/// @returns the text of `type`, "unknown" for a value out of range
std::string CompositionTypeToString(inspector::CompositionType type);
/// @returns the text of `type`, "unknown" for a value out of range
std::string InterpolationTypeToString(inspector::InterpolationType type);
/// @returns the text of `sampling`, "unknown" for a value out of range
std::string InterpolationSamplingToString(inspector::InterpolationSampling sampling);
/// @returns the text of `type`, "unknown" for a value out of range
std::string OverrideTypeToString(inspector::OverrideInfo::Type type);

}  // namespace vesk::cmd

#endif  // SRC_VESK_CMD_PRINT_INSPECTOR_H_
