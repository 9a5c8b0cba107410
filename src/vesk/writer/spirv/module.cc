// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/module.h"

#include <string>
#include <utility>

#include "vesk/writer/spirv/binary_writer.h"

namespace vesk::writer::spirv {
namespace {
// Collects a SPIR-V module as one instruction list per section, so callers can push in any order
// and Iterate() still replays the layout order. Functions take one of two paths through
// PushFunction(): kept as objects, or flattened into one shared word vector. TotalSize() adds up
// both, while Iterate() reaches only the kept ones.
constexpr uint32_t kOpCapability = 17;
constexpr uint32_t kOpExtension = 10;
constexpr uint32_t kOpFunctionEnd = 56;
constexpr uint32_t kOpLabel = 248;
}  // namespace

Module::Module() {
    // The sections that grow with the program: start them with room for a small one.
    types_.reserve(64);
    debug_.reserve(64);
    annotations_.reserve(64);
}
Module::~Module() = default;

void Module::PushCapability(uint32_t capability) {
    // The set answers whether the value is new, while the list keeps the order of first requests:
    // Shader, Float16, Shader leaves two entries.
    if (capability_set_.insert(capability).second) {
        capabilities_.emplace_back(kOpCapability, OperandList{capability});
    }
}

void Module::PushExtension(const char* name) {
    // Nothing filters repeats here, unlike PushCapability(): pushing a name twice emits it twice.
    extensions_.emplace_back(kOpExtension, OperandList{std::string(name)});
}

void Module::PushExtImport(uint32_t opcode, OperandList operands) {
    ext_imports_.emplace_back(opcode, std::move(operands));
}

void Module::PushMemoryModel(uint32_t opcode, OperandList operands) {
    memory_model_.emplace_back(opcode, std::move(operands));
}

void Module::PushEntryPoint(uint32_t opcode, OperandList operands) {
    entry_points_.emplace_back(opcode, std::move(operands));
}

void Module::PushExecutionMode(uint32_t opcode, OperandList operands) {
    execution_modes_.emplace_back(opcode, std::move(operands));
}

void Module::PushDebug(uint32_t opcode, OperandList operands) {
    debug_.emplace_back(opcode, std::move(operands));
}

void Module::PushAnnot(uint32_t opcode, OperandList operands) {
    annotations_.emplace_back(opcode, std::move(operands));
}

void Module::PushType(uint32_t opcode, OperandList operands) {
    types_.emplace_back(opcode, std::move(operands));
}

void Module::PushFunction(Function function) {
    if (!encode_functions_) {
        functions_.push_back(std::move(function));
        return;
    }
    auto encode = [&](const Instruction& inst) {
        const size_t start = encoded_functions_.size();
        EncodeInstruction(inst, encoded_functions_);
        // The length is measured from the words just written, so 65535 passes and 65536 does not.
        // Only the first message is kept; later oversized instructions are still encoded but not
        // reported.
        if (encoded_functions_.size() - start > kMaxInstructionWords &&
            oversized_encoded_.empty()) {
            oversized_encoded_ = CheckInstructionLength(inst);
        }
    };
    if (!function.Encoded()) {
        function.Iterate(encode);
        return;
    }
    // The declaration, the parameters and the entry label, then the variables and the body
    // as they were encoded when pushed, then the end.
    encode(function.declaration());
    for (const Instruction& param : function.params()) {
        encode(param);
    }
    encode(Instruction(kOpLabel, {function.label_operand()}));
    // Taken after the declaration, parameters and label have been checked and before the end, so
    // the message kept is that of the first oversized instruction in encoding order.
    if (oversized_encoded_.empty()) {
        oversized_encoded_ = function.oversized_instruction();
    }
    const std::vector<uint32_t>& vars = function.variable_words();
    const std::vector<uint32_t>& body = function.instruction_words();
    // Variables go ahead of the body because SPIR-V wants a function's OpVariable instructions at
    // the start of its first block.
    encoded_functions_.insert(encoded_functions_.end(), vars.begin(), vars.end());
    encoded_functions_.insert(encoded_functions_.end(), body.begin(), body.end());
    encode(Instruction(kOpFunctionEnd, {}));
}

void Module::Iterate(const std::function<void(const Instruction&)>& callback) const {
    // This order is the layout SPIR-V prescribes: names and decorations precede the types they
    // refer to by id.
    for (const InstructionList* section :
         {&capabilities_, &extensions_, &ext_imports_, &memory_model_, &entry_points_,
          &execution_modes_, &debug_, &annotations_, &types_}) {
        for (const Instruction& inst : *section) {
            callback(inst);
        }
    }
    for (const Function& function : functions_) {
        function.Iterate(callback);
    }
}

uint32_t Module::TotalSize() const {
    uint32_t size = 5;  // the header
    for (const InstructionList* section :
         {&capabilities_, &extensions_, &ext_imports_, &memory_model_, &entry_points_,
          &execution_modes_, &debug_, &annotations_, &types_}) {
        for (const Instruction& inst : *section) {
            size += inst.WordLength();
        }
    }
    for (const Function& function : functions_) {
        size += function.WordLength();
    }
    // Already a count of words, and no function is counted twice, since PushFunction() stores each
    // one in a single place.
    return size + static_cast<uint32_t>(encoded_functions_.size());
}

}  // namespace vesk::writer::spirv
