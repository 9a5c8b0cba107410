// Copyright 2026 The vesk Authors

#include "vesk/inspector/scalar.h"

#include <cstring>

namespace vesk::inspector {

// Stores each value as raw bits beside its kind; accessors never check the kind. Bool and float
// are copied bytewise, which keeps their representation, after zeroing the bits so that the bytes
// a bool leaves untouched are defined. AsBool reads that same first byte, whatever the byte order.
Scalar::Scalar(bool value) : kind_(Kind::kBool), bits_(0) {
    std::memcpy(&bits_, &value, sizeof(value));
}

Scalar::Scalar(uint32_t value) : kind_(Kind::kU32), bits_(value) {}

Scalar::Scalar(int32_t value) : kind_(Kind::kI32), bits_(static_cast<uint32_t>(value)) {}

Scalar::Scalar(float value) : kind_(Kind::kFloat), bits_(0) {
    std::memcpy(&bits_, &value, sizeof(value));
}

bool Scalar::AsBool() const {
    unsigned char first = 0;
    std::memcpy(&first, &bits_, 1);
    return first != 0;
}

uint32_t Scalar::AsU32() const {
    return bits_;
}

int32_t Scalar::AsI32() const {
    return static_cast<int32_t>(bits_);
}

float Scalar::AsFloat() const {
    float value = 0;
    std::memcpy(&value, &bits_, sizeof(value));
    return value;
}

}  // namespace vesk::inspector
