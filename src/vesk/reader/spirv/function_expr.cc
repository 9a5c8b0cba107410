// Copyright 2026 The vesk Authors
//
// Combinatorial value expressions of the function emitter.

#include "vesk/reader/spirv/failure_stream.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"

namespace vesk::reader::spirv {

namespace {

FailureStream& Unhandled(FailureStream& fail, const spvtools::opt::Instruction& inst) {
    return fail << "unhandled instruction with opcode " << static_cast<uint32_t>(inst.opcode())
                << ": " << inst.PrettyPrint();
}

}  // namespace

TypedExpression FunctionEmitter::TranslateValueInstruction(const spvtools::opt::Instruction&) {
    return {};  // no value opcode is translated yet: the dispatcher reports the instruction
}

TypedExpression FunctionEmitter::OperandValue(const spvtools::opt::Instruction& inst,
                                              uint32_t operand_index) {
    const uint32_t id = inst.GetSingleWordInOperand(operand_index);
    auto value = ValueForId(id);
    if (!value) {
        return {};
    }
    return parser_.RectifyOperandSignedness(inst, std::move(value));
}

TypedExpression FunctionEmitter::AsSignedIfUnsigned(TypedExpression value) {
    return value;
}

bool FunctionEmitter::IsFloatOneConstant(uint32_t) {
    return false;
}

TypedExpression FunctionEmitter::TranslateOuterProduct(const spvtools::opt::Instruction& inst) {
    Unhandled(Fail(), inst);
    return {};
}

bool FunctionEmitter::TranslateCompositeInsert(const spvtools::opt::Instruction& inst) {
    return Unhandled(Fail(), inst);
}

bool FunctionEmitter::TranslateVectorInsertDynamic(const spvtools::opt::Instruction& inst) {
    return Unhandled(Fail(), inst);
}

}  // namespace vesk::reader::spirv
