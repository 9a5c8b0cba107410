// Copyright 2026 The vesk Authors
//
// Images, atomics, barriers and function calls of the function emitter.

#include "vesk/reader/spirv/failure_stream.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"

namespace vesk::reader::spirv {

namespace {

bool Unhandled(FailureStream& fail, const spvtools::opt::Instruction& inst) {
    return fail << "unhandled instruction with opcode " << static_cast<uint32_t>(inst.opcode())
                << ": " << inst.PrettyPrint();
}

}  // namespace

bool FunctionEmitter::TranslateImageQuery(const spvtools::opt::Instruction& inst) {
    return Unhandled(Fail(), inst);
}

bool FunctionEmitter::TranslateImageAccess(const spvtools::opt::Instruction& inst) {
    return Unhandled(Fail(), inst);
}

bool FunctionEmitter::IsAtomicOpcode(uint32_t) {
    return false;
}

bool FunctionEmitter::TranslateAtomic(const spvtools::opt::Instruction& inst) {
    return Unhandled(Fail(), inst);
}

bool FunctionEmitter::TranslateFunctionCall(const spvtools::opt::Instruction& inst) {
    return Unhandled(Fail(), inst);
}

bool FunctionEmitter::TranslateControlBarrier(const spvtools::opt::Instruction& inst) {
    return Unhandled(Fail(), inst);
}

}  // namespace vesk::reader::spirv
