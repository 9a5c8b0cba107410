// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/binary_writer.h"

#include <cstring>
#include <string>

#include "vesk/writer/spirv/module.h"

namespace vesk::writer::spirv {
namespace {
constexpr uint32_t kMagic = 0x07230203;
constexpr uint32_t kVersion13 = 0x00010300;
constexpr uint32_t kGenerator = 0x00170000;
}  // namespace

BinaryWriter::BinaryWriter() = default;
BinaryWriter::~BinaryWriter() = default;

void BinaryWriter::WriteHeader(uint32_t bound) {
    out_.insert(out_.end(), {kMagic, kVersion13, kGenerator, bound, 0});
}

void BinaryWriter::WriteModule(const Module* module) {
    const size_t total = out_.size() + module->TotalSize();
    if (out_.capacity() < total) {
        out_.reserve(total);
    }
    module->Iterate([this](const Instruction& inst) { WriteInstruction(inst); });
}

void BinaryWriter::WriteInstruction(const Instruction& inst) {
    out_.push_back((inst.WordLength() << 16) | inst.opcode());
    for (const Operand& operand : inst.operands()) {
        if (auto* u = std::get_if<uint32_t>(&operand)) {
            out_.push_back(*u);
        } else if (auto* f = std::get_if<float>(&operand)) {
            uint32_t bits = 0;
            std::memcpy(&bits, f, sizeof(bits));
            out_.push_back(bits);
        } else {
            const std::string& str = std::get<std::string>(operand);
            const size_t start = out_.size();
            out_.resize(start + OperandLength(operand), 0);
            // Bytes are packed first byte lowest, whatever the host byte order.
            for (size_t i = 0; i < str.size(); i++) {
                out_[start + i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(str[i]))
                                       << (8 * (i % 4));
            }
        }
    }
}

}  // namespace vesk::writer::spirv
