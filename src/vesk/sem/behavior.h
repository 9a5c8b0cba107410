#ifndef SRC_VESK_SEM_BEHAVIOR_H_
#define SRC_VESK_SEM_BEHAVIOR_H_

#include <cstdint>

// Forward declarations
namespace vesk::utils {
class StringStream;
}  // namespace vesk::utils

namespace vesk::sem {

/// The ways a statement or expression can finish.
enum class Behavior : uint32_t {
    kReturn = 0,
    kBreak = 1,
    kContinue = 2,
    /// Execution continues with the next statement
    kNext = 3,
};

/// Behaviors is a set of Behavior values, held in a 64-bit mask (bit n for value n).
class Behaviors {
  public:
    /// Constructor: the empty set
    constexpr Behaviors() = default;

    /// Constructor: the set with the one behaviour `b`
    constexpr Behaviors(Behavior b) : bits_(Bit(b)) {}  // NOLINT(runtime/explicit)

    /// Constructor: the set with the two behaviours
    constexpr Behaviors(Behavior a, Behavior b) : bits_(static_cast<Bits>(Bit(a) | Bit(b))) {}

    /// @returns the set built from a raw mask. The set holds the bits of the first kMaxBits
    /// behaviours; higher bits are dropped.
    static constexpr Behaviors FromMask(uint64_t mask) {
        Behaviors out;
        out.bits_ = static_cast<Bits>(mask);
        return out;
    }

    /// Adds `b` to the set
    constexpr Behaviors& Add(Behavior b) {
        bits_ |= Bit(b);
        return *this;
    }

    /// Adds every member of `other` to the set
    constexpr Behaviors& Add(Behaviors other) {
        bits_ |= other.bits_;
        return *this;
    }

    /// Removes `b` from the set
    constexpr Behaviors& Remove(Behavior b) {
        bits_ &= static_cast<Bits>(~Bit(b));
        return *this;
    }

    /// @returns true when `b` is in the set
    constexpr bool Contains(Behavior b) const { return (bits_ & Bit(b)) != 0; }

    /// @returns true when the set is empty
    constexpr bool Empty() const { return bits_ == 0; }

    /// @returns the raw mask
    constexpr uint64_t Mask() const { return bits_; }

    /// @returns the union of this set and `b`
    constexpr Behaviors operator+(Behaviors b) const { return FromMask(bits_ | b.bits_); }

    /// @returns this set without `b`
    constexpr Behaviors operator-(Behavior b) const {
        return FromMask(bits_ & static_cast<Bits>(~Bit(b)));
    }

    /// Adds the members of `b`
    constexpr Behaviors& operator+=(Behaviors b) { return Add(b); }

    /// @returns true when both sets hold the same members
    constexpr bool operator==(Behaviors b) const { return bits_ == b.bits_; }

    /// @returns true when the sets differ
    constexpr bool operator!=(Behaviors b) const { return bits_ != b.bits_; }

  private:
    /// One byte: every expression and statement node holds a set, which then packs with the
    /// node's other small fields.
    using Bits = uint8_t;
    /// The number of behaviours a set can hold
    static constexpr uint32_t kMaxBits = 8;

    static constexpr Bits Bit(Behavior b) {
        return static_cast<uint32_t>(b) < kMaxBits
                   ? static_cast<Bits>(1u << static_cast<uint32_t>(b))
                   : Bits{0};
    }

    Bits bits_ = 0;
};

/// Writes the name of the behaviour ("Return", "Break", "Continue", "Next" or "<unknown>").
utils::StringStream& operator<<(utils::StringStream& out, Behavior behavior);

/// Writes the set as "{", its members in ascending order separated by ", ", then "}".
utils::StringStream& operator<<(utils::StringStream& out, Behaviors behaviors);

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_BEHAVIOR_H_
