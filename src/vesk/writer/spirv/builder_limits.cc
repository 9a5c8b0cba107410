// Copyright 2026 The vesk Authors

#include <algorithm>
#include <string>
#include <utility>

#include "spirv/unified1/spirv.h"
#include "vesk/type/struct.h"
#include "vesk/writer/spirv/builder.h"

namespace vesk::writer::spirv {
namespace {

constexpr const char* kLimitExceeded = "SPIR-V limit exceeded: ";

}  // namespace

bool Builder::CheckInstruction(const char* name,
                               const OperandList& operands,
                               const Source& source) {
    std::string message = CheckInstructionLimits(name, operands);
    if (message.empty()) {
        return true;
    }
    builder_.Diagnostics().AddError(diag::System::Writer, kLimitExceeded + message, source);
    return false;
}

void Builder::ReportLimit(uint64_t count,
                          uint32_t limit,
                          const std::string& what,
                          const Source& source) {
    builder_.Diagnostics().AddError(diag::System::Writer,
                                    kLimitExceeded + what + " is " + std::to_string(count) +
                                        ", more than the " + std::to_string(limit) + " allowed",
                                    source);
}

bool Builder::PushName(uint32_t opcode, OperandList operands, const Source& source) {
    if (!CheckInstruction(opcode == SpvOpMemberName ? "OpMemberName" : "OpName", operands,
                          source)) {
        return false;
    }
    module_.PushDebug(opcode, std::move(operands));
    return true;
}

bool Builder::CheckIdBound(const Source& source) {
    return CheckLimit(module_.IdBound(), kMaxIdBound, "the id bound of the module", source);
}

bool Builder::CheckStructDepth(const type::Struct* str, const Source& source) {
    // Like spirv-val, count only members that are structures themselves: arrays and pointers
    // in between do not add to the depth.
    uint32_t deepest_member = 0;
    for (const type::StructMember* member : str->Members()) {
        if (auto* member_str = member->Type()->As<type::Struct>()) {
            if (auto it = struct_depths_.find(member_str); it != struct_depths_.end()) {
                deepest_member = std::max(deepest_member, it->second);
            }
        }
    }
    const uint32_t depth = deepest_member + 1;
    struct_depths_[str] = depth;
    return CheckLimit(
        depth, kMaxStructDepth,
        [&] { return "the structure nesting depth of '" + str->FriendlyName() + "'"; }, source);
}

bool Builder::CheckModuleInstructions() {
    // Every instruction that a program can make too long is checked where it is made, with
    // the source of its cause. This pass only keeps a missed one from being written corrupt.
    std::string message;
    module_.Iterate([&](const Instruction& inst) {
        if (message.empty()) {
            message = CheckInstructionLength(inst);
        }
    });
    if (message.empty()) {
        // The functions encoded on push come after every instruction iterated.
        message = module_.OversizedEncodedInstruction();
    }
    if (message.empty()) {
        return true;
    }
    builder_.Diagnostics().AddError(diag::System::Writer, kLimitExceeded + message);
    return false;
}

}  // namespace vesk::writer::spirv
