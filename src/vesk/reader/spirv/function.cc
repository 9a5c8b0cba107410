// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/function.h"

#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {

FunctionEmitter::FunctionEmitter(ParserImpl* pi,
                                 const spvtools::opt::Function& function,
                                 const EntryPointRecord* ep_info)
    : parser_impl_(*pi), function_(function), ep_info_(ep_info) {}

FunctionEmitter::~FunctionEmitter() = default;

bool FunctionEmitter::EmitFunction() {
    if (!parser_impl_.success()) {
        return false;
    }
    if (ep_info_ != nullptr) {
        VESK_ASSERT(Reader, !ep_info_->inner_name.empty());
    }
    if (function_.begin() == function_.end()) {
        return true;  // No body: nothing to translate.
    }
    // Function bodies are not translated yet.
    return parser_impl_.Fail() << "unsupported: SPIR-V function bodies are not translated yet";
}

}  // namespace vesk::reader::spirv
