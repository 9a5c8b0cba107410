// Copyright 2026 The vesk Authors

#include "vesk/writer/array_length_from_uniform_options.h"

#include <utility>

namespace vesk::writer {

// Moves are written by hand while the copies and the destructor are defaulted, because a
// moved-from object must end with an empty map.
ArrayLengthFromUniformOptions::ArrayLengthFromUniformOptions() = default;

ArrayLengthFromUniformOptions::ArrayLengthFromUniformOptions(const ArrayLengthFromUniformOptions&) =
    default;

ArrayLengthFromUniformOptions::ArrayLengthFromUniformOptions(ArrayLengthFromUniformOptions&& other)
    : sizes_buffer_binding(other.sizes_buffer_binding),
      size_index_by_binding(std::move(other.size_index_by_binding)) {
    // The standard leaves a moved-from map valid but unspecified, so this clear is what guarantees
    // that it is empty.
    other.size_index_by_binding.clear();
}

ArrayLengthFromUniformOptions::~ArrayLengthFromUniformOptions() = default;

ArrayLengthFromUniformOptions& ArrayLengthFromUniformOptions::operator=(
    const ArrayLengthFromUniformOptions&) = default;

ArrayLengthFromUniformOptions& ArrayLengthFromUniformOptions::operator=(
    ArrayLengthFromUniformOptions&& other) {
    // Without this test a self-move would reach the clear below and lose the object's own entries.
    if (this != &other) {
        sizes_buffer_binding = other.sizes_buffer_binding;
        size_index_by_binding = std::move(other.size_index_by_binding);
        other.size_index_by_binding.clear();
    }
    return *this;
}

}  // namespace vesk::writer
