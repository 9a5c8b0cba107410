// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/binary_writer.h"

#include <cstring>
#include <string>

#include "vesk/writer/spirv/module.h"

namespace vesk::writer::spirv {
namespace {
// Turns instruction records into the flat stream of 32-bit words of a SPIR-V binary. WriteHeader()
// and WriteModule() append to the same vector, out_, so the header has to be written first to
// stand in front. Single instructions end up in the EncodeInstruction() overload that takes an
// opcode and an operand array, while functions the module has already encoded are copied over as
// words.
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
    // reserve() takes a total capacity, not an increment, so the words already in out_, such as
    // the header, are counted in.
    const size_t total = out_.size() + module->TotalSize();
    if (out_.capacity() < total) {
        out_.reserve(total);
    }
    module->Iterate([this](const Instruction& inst) { WriteInstruction(inst); });
    const std::vector<uint32_t>& functions = module->EncodedFunctions();
    out_.insert(out_.end(), functions.begin(), functions.end());
}

void BinaryWriter::WriteInstruction(const Instruction& inst) {
    EncodeInstruction(inst, out_);
}

void EncodeInstruction(const Instruction& inst, std::vector<uint32_t>& out) {
    const OperandList& operands = inst.operands();
    EncodeInstruction(inst.opcode(), operands.data(), operands.size(), out);
}

void EncodeInstruction(uint32_t opcode,
                       const Operand* operands,
                       size_t count,
                       std::vector<uint32_t>& out) {
    // The first word is filled in once the operands are written and their length is known.
    const size_t start = out.size();
    out.push_back(0);
    for (size_t k = 0; k < count; k++) {
        const Operand& operand = operands[k];
        if (auto* u = std::get_if<uint32_t>(&operand)) {
            out.push_back(*u);
        } else if (auto* f = std::get_if<float>(&operand)) {
            uint32_t bits = 0;
            // Copies the bit pattern without converting the value: 1.0f is written as 0x3F800000.
            std::memcpy(&bits, f, sizeof(bits));
            out.push_back(bits);
        } else {
            // Bytes are packed first byte lowest, whatever the host byte order, then a NUL and
            // zero padding: the last word holds the bytes past the last multiple of 4.
            const std::string& str = std::get<std::string>(operand);
            const auto* bytes = reinterpret_cast<const unsigned char*>(str.data());
            const size_t size = str.size();
            size_t i = 0;
            for (; i + 4 <= size; i += 4) {
                out.push_back(static_cast<uint32_t>(bytes[i]) |
                              static_cast<uint32_t>(bytes[i + 1]) << 8 |
                              static_cast<uint32_t>(bytes[i + 2]) << 16 |
                              static_cast<uint32_t>(bytes[i + 3]) << 24);
            }
            // The last word is pushed even when no bytes are left, because the string needs its
            // NUL: "abc" takes one word, 0x00636261, and "abcd" takes two, 0x64636261 and 0.
            uint32_t last = 0;
            for (uint32_t shift = 0; i < size; i++, shift += 8) {
                last |= static_cast<uint32_t>(bytes[i]) << shift;
            }
            out.push_back(last);
        }
    }
    // The count includes this first word and sits in the high 16 bits, so an instruction may have
    // at most 65535 words. A store with two id operands gives (3 << 16) | opcode.
    out[start] = (static_cast<uint32_t>(out.size() - start) << 16) | opcode;
}

}  // namespace vesk::writer::spirv
