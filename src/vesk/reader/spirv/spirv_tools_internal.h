// Copyright 2026 The vesk Authors
//
// The SPIRV-Tools headers that the SPIR-V reader builds on: the tools front object, the in-memory
// module and its analyses. They are internal headers of SPIRV-Tools, so only the reader's own
// sources include this file.

#ifndef SRC_VESK_READER_SPIRV_SPIRV_TOOLS_INTERNAL_H_
#define SRC_VESK_READER_SPIRV_SPIRV_TOOLS_INTERNAL_H_

#include "source/opt/basic_block.h"
#include "source/opt/build_module.h"
#include "source/opt/constants.h"
#include "source/opt/decoration_manager.h"
#include "source/opt/def_use_manager.h"
#include "source/opt/function.h"
#include "source/opt/instruction.h"
#include "source/opt/ir_context.h"
#include "source/opt/module.h"
#include "source/opt/type_manager.h"
#include "spirv-tools/libspirv.hpp"

#endif  // SRC_VESK_READER_SPIRV_SPIRV_TOOLS_INTERNAL_H_
