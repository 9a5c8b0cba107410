// Copyright 2026 The vesk Authors

#include "vesk/utils/vector.h"

#include <stdexcept>

namespace vesk::utils::detail {

void ThrowVectorLengthError() {
    throw std::length_error("utils::Vector: more elements than a vector holds");
}

}  // namespace vesk::utils::detail
