// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_ARRAY_LENGTH_FROM_UNIFORM_OPTIONS_H_
#define SRC_VESK_WRITER_ARRAY_LENGTH_FROM_UNIFORM_OPTIONS_H_

#include <cstdint>
#include <unordered_map>

#include "vesk/sem/binding_point.h"
#include "vesk/utils/hash.h"

namespace vesk::writer {

/// Where a writer reads the lengths of runtime-sized storage buffers from when the target
/// language cannot query them: a uniform buffer holding one length per storage buffer.
struct ArrayLengthFromUniformOptions {
    /// Constructor: binding point {0, 0}, no buffers.
    ArrayLengthFromUniformOptions();
    /// Copy constructor
    ArrayLengthFromUniformOptions(const ArrayLengthFromUniformOptions&);
    /// Move constructor: the map is taken over and `other`'s map is left empty.
    ArrayLengthFromUniformOptions(ArrayLengthFromUniformOptions&& other);
    /// Destructor
    ~ArrayLengthFromUniformOptions();
    /// Copy assignment
    /// @returns this
    ArrayLengthFromUniformOptions& operator=(const ArrayLengthFromUniformOptions&);
    /// Move assignment: the map is taken over and `other`'s map is left empty.
    /// @returns this
    ArrayLengthFromUniformOptions& operator=(ArrayLengthFromUniformOptions&& other);

    /// The binding point of the uniform buffer that holds the sizes
    BindingPoint sizes_buffer_binding;
    /// Maps the binding point of a storage buffer to the index of its size in that buffer
    std::unordered_map<BindingPoint, uint32_t, utils::ValueHash<BindingPoint>>
        size_index_by_binding;
};

}  // namespace vesk::writer

#endif  // SRC_VESK_WRITER_ARRAY_LENGTH_FROM_UNIFORM_OPTIONS_H_
