// Copyright 2026 The vesk Authors

#include "vesk/cmd/read_file.h"

#include <cstdint>
#include <cstdio>
#include <iostream>

namespace vesk::cmd {
namespace {

/// The largest file the reader takes: its size must fit a signed 32-bit count.
constexpr int64_t kMaxFileSize = 2147483647;

template <typename T>
bool ReadFileImpl(const std::string& input_file, std::vector<T>* buffer) {
    if (!buffer) {
        std::cerr << "The buffer pointer was null" << std::endl;
        return false;
    }

    FILE* file = std::fopen(input_file.c_str(), "rb");
    if (!file) {
        std::cerr << "Failed to open " << input_file << std::endl;
        return false;
    }
    auto fail_read = [&] {
        std::fclose(file);
        std::cerr << "Failed to read " << input_file << std::endl;
        return false;
    };

    // A directory reports an absurd size on some file systems and refuses the seek on others,
    // so the seek, the size and the read itself are all checked.
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return fail_read();
    }
    const int64_t size = std::ftell(file);
    if (size < 0 || size > kMaxFileSize || std::fseek(file, 0, SEEK_SET) != 0) {
        return fail_read();
    }

    if (size % sizeof(T) != 0) {
        std::cerr << "File " << input_file
                  << " does not contain an integral number of objects: " << size
                  << " bytes in the file, require " << sizeof(T) << " bytes per object"
                  << std::endl;
        std::fclose(file);
        return false;
    }

    buffer->clear();
    buffer->resize(static_cast<size_t>(size) / sizeof(T));
    const size_t bytes_read =
        size > 0 ? std::fread(buffer->data(), 1, static_cast<size_t>(size), file) : 0;
    // An empty directory may report size 0; the read of one more byte fails for it.
    unsigned char extra = 0;
    std::fread(&extra, 1, 1, file);
    if (bytes_read != static_cast<size_t>(size) || std::ferror(file)) {
        return fail_read();
    }
    std::fclose(file);
    return true;
}

}  // namespace

bool ReadFile(const std::string& input_file, std::vector<uint8_t>* buffer) {
    return ReadFileImpl(input_file, buffer);
}

bool ReadFile(const std::string& input_file, std::vector<uint32_t>* buffer) {
    return ReadFileImpl(input_file, buffer);
}

}  // namespace vesk::cmd
