// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/function.h"

#include <utility>

#include "vesk/writer/spirv/binary_writer.h"

namespace vesk::writer::spirv {
namespace {
// Builds one SPIR-V function in either of two forms, fixed by the constructor's flag: lists of
// instructions, or words encoded as each push arrives. Variables and body go to separate stores in
// both forms, so a variable may be pushed after body instructions and still precede them in the
// function. Iterate() replays the stored instructions and supplies the entry label and end, while
// WordLength() totals either form.
constexpr uint32_t kOpVariable = 59;
constexpr uint32_t kOpLabel = 248;
constexpr uint32_t kOpFunctionEnd = 56;
}  // namespace

// Writing the label as uint32_t{0} selects the alternative that label_id() looks for.
Function::Function() : declaration_(0, {}), label_op_(uint32_t{0}) {}

Function::Function(Instruction declaration, Operand label_op, InstructionList params, bool encoded)
    : declaration_(std::move(declaration)),
      label_op_(std::move(label_op)),
      params_(std::move(params)),
      encoded_(encoded) {
    // Pushes fill just one of the two body stores, so only that one gets room up front.
    if (encoded_) {
        instruction_words_.reserve(256);
    } else {
        instructions_.reserve(64);
    }
}

Function::Function(const Function&) = default;
Function::Function(Function&&) noexcept = default;
Function::~Function() = default;
Function& Function::operator=(const Function&) = default;
Function& Function::operator=(Function&&) noexcept = default;

uint32_t Function::label_id() const {
    // An operand that holds another alternative gives a null pointer here, and the caller then
    // gets 0.
    auto* id = std::get_if<uint32_t>(&label_op_);
    return id ? *id : 0;
}

void Function::Encode(uint32_t opcode,
                      const Operand* operands,
                      size_t count,
                      std::vector<uint32_t>& words,
                      std::string& oversized) {
    // The vector already holds earlier instructions, so the length of this one is the growth from
    // here.
    const size_t start = words.size();
    EncodeInstruction(opcode, operands, count, words);
    // The Instruction is rebuilt only to produce the message, and only while none is recorded, so
    // the first failure is kept. The oversized words stay in the vector.
    if (words.size() - start > kMaxInstructionWords && oversized.empty()) {
        oversized =
            CheckInstructionLength(Instruction(opcode, OperandList(operands, operands + count)));
    }
}

const std::string& Function::oversized_instruction() const {
    // A variable's message wins even if a body instruction failed earlier, matching their order in
    // the function.
    return oversized_var_.empty() ? oversized_instruction_ : oversized_var_;
}

void Function::push_inst(uint32_t opcode, OperandList operands) {
    // Recorded before the branch because an encoded function has no instruction list to read it
    // from later. push_var() leaves it alone.
    last_opcode_ = opcode;
    if (encoded_) {
        Encode(opcode, operands.data(), operands.size(), instruction_words_,
               oversized_instruction_);
        return;
    }
    instructions_.emplace_back(opcode, std::move(operands));
}

void Function::push_inst(uint32_t opcode, std::initializer_list<Operand> operands) {
    last_opcode_ = opcode;
    if (encoded_) {
        Encode(opcode, operands.begin(), operands.size(), instruction_words_,
               oversized_instruction_);
        return;
    }
    instructions_.emplace_back(opcode, OperandList(operands));
}

void Function::push_var(OperandList operands) {
    variable_count_++;
    if (encoded_) {
        Encode(kOpVariable, operands.data(), operands.size(), var_words_, oversized_var_);
        return;
    }
    vars_.emplace_back(kOpVariable, std::move(operands));
}

void Function::Iterate(const std::function<void(const Instruction&)>& callback) const {
    callback(declaration_);
    for (const Instruction& param : params_) {
        callback(param);
    }
    // This label is a temporary, so a callback must not keep a reference to it after returning.
    callback(Instruction(kOpLabel, {label_op_}));
    for (const Instruction& var : vars_) {
        callback(var);
    }
    for (const Instruction& inst : instructions_) {
        callback(inst);
    }
    callback(Instruction(kOpFunctionEnd, {}));
}

uint32_t Function::WordLength() const {
    // The entry OpLabel takes 2 words and OpFunctionEnd 1.
    uint32_t size = declaration_.WordLength() + 3 +
                    static_cast<uint32_t>(var_words_.size() + instruction_words_.size());
    // The stores of the unused form are empty and add nothing, so no branch is needed. With a
    // 5-word declaration, one 3-word parameter and 10 encoded words, the sum is 5 + 3 + 10 = 18,
    // then 21 after this loop.
    for (const InstructionList* list : {&params_, &vars_, &instructions_}) {
        for (const Instruction& inst : *list) {
            size += inst.WordLength();
        }
    }
    return size;
}

}  // namespace vesk::writer::spirv
