// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_CHECK_SUPPORTED_EXTENSIONS_H_
#define SRC_VESK_WRITER_CHECK_SUPPORTED_EXTENSIONS_H_

#include <string_view>

#include "vesk/builtin/extension.h"
#include "vesk/utils/vector.h"

namespace vesk::ast {
class Module;
}  // namespace vesk::ast
namespace vesk::diag {
class List;
}  // namespace vesk::diag

namespace vesk::writer {

/// Checks that every extension enabled by `module` is one that the writer supports.
/// @param writer_name the writer's name for the message, e.g. "HLSL"
/// @param module the module
/// @param diags receives one error, at the first unsupported extension of the module
/// @param supported the extensions that the writer supports
/// @returns true when every enabled extension is supported
bool CheckSupportedExtensions(std::string_view writer_name,
                              const ast::Module& module,
                              diag::List& diags,
                              utils::VectorRef<builtin::Extension> supported);

}  // namespace vesk::writer

#endif  // SRC_VESK_WRITER_CHECK_SUPPORTED_EXTENSIONS_H_
