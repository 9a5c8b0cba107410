// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_CMD_WRITER_OPTIONS_H_
#define SRC_VESK_CMD_WRITER_OPTIONS_H_

#include <string>

#include "vesk/utils/result.h"
#include "vesk/writer/external_texture_options.h"

namespace vesk {
class Program;
}  // namespace vesk

namespace vesk::cmd {

/// Chooses the binding points of the second plane and of the parameter buffer of every
/// module-scope external texture of `program`: in each group, consecutive pairs above the
/// highest binding that the program uses there, in declaration order.
/// @param program the program, resolved and valid
/// @returns the map, or the error "no free binding numbers in group <g> for the external
/// texture at @group(<g>) @binding(<b>)" when a pair would not fit below 2^32
utils::Result<writer::ExternalTextureOptions::BindingsMap, std::string>
GenerateExternalTextureBindings(const Program* program);

}  // namespace vesk::cmd

#endif  // SRC_VESK_CMD_WRITER_OPTIONS_H_
