// Copyright 2026 The vesk Authors
//
// inspector::Scalar: a small tagged value in which the inspector returns override defaults.
#ifndef SRC_VESK_INSPECTOR_SCALAR_H_
#define SRC_VESK_INSPECTOR_SCALAR_H_

#include <cstdint>

namespace vesk::inspector {

/// Scalar holds nothing, a bool, a u32, an i32 or a float in 32 bits. The As* accessors read the
/// stored bits as the asked type whatever the kind (AsU32 of a float gives its bit pattern).
class Scalar {
  public:
    /// The kind of value held.
    enum class Kind : int32_t {
        kNull = 0,
        kBool = 1,
        kU32 = 2,
        kI32 = 3,
        kFloat = 4,
    };

    /// Constructor: holds nothing
    Scalar() = default;
    /// Constructor
    /// @param value the bool held
    explicit Scalar(bool value);
    /// Constructor
    /// @param value the u32 held
    explicit Scalar(uint32_t value);
    /// Constructor
    /// @param value the i32 held
    explicit Scalar(int32_t value);
    /// Constructor
    /// @param value the float held
    explicit Scalar(float value);

    /// @returns the kind of value held
    Kind GetKind() const { return kind_; }

    /// @returns true when nothing is held
    bool IsNull() const { return kind_ == Kind::kNull; }
    /// @returns true when a bool is held
    bool IsBool() const { return kind_ == Kind::kBool; }
    /// @returns true when a u32 is held
    bool IsU32() const { return kind_ == Kind::kU32; }
    /// @returns true when an i32 is held
    bool IsI32() const { return kind_ == Kind::kI32; }
    /// @returns true when a float is held
    bool IsFloat() const { return kind_ == Kind::kFloat; }

    /// @returns the first byte of the stored bits as a bool
    bool AsBool() const;
    /// @returns the stored bits as a u32
    uint32_t AsU32() const;
    /// @returns the stored bits as an i32
    int32_t AsI32() const;
    /// @returns the stored bits as a float
    float AsFloat() const;

  private:
    Kind kind_ = Kind::kNull;
    uint32_t bits_ = 0;
};

}  // namespace vesk::inspector

#endif  // SRC_VESK_INSPECTOR_SCALAR_H_
