/*
 * Prints behaviours and sets of them as text; the set printer walks the mask from bit 0 upwards
 * and hands each set bit to the single-value printer.
 */
#include "vesk/sem/behavior.h"

#include "vesk/utils/string_stream.h"

namespace vesk::sem {

utils::StringStream& operator<<(utils::StringStream& out, Behavior behavior) {
    switch (behavior) {
        case Behavior::kReturn:
            return out << "Return";
        case Behavior::kBreak:
            return out << "Break";
        case Behavior::kContinue:
            return out << "Continue";
        case Behavior::kNext:
            return out << "Next";
    }
    // Reached for values without an enumerator, such as bit 5 of a set built by FromMask.
    return out << "<unknown>";
}

utils::StringStream& operator<<(utils::StringStream& out, Behaviors behaviors) {
    out << "{";
    bool first = true;
    const uint64_t mask = behaviors.Mask();
    for (uint32_t i = 0; i < 64; i++) {
        // The 64-bit one keeps shifts of 32 and above defined. Mask 0b1001 prints "{Return,
        // Next}".
        if ((mask & (uint64_t{1} << i)) == 0) {
            continue;
        }
        if (!first) {
            out << ", ";
        }
        first = false;
        out << static_cast<Behavior>(i);
    }
    return out << "}";
}

}  // namespace vesk::sem
