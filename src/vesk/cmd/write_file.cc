// Copyright 2026 The vesk Authors

#include "vesk/cmd/write_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace vesk::cmd {

bool WriteFile(const std::string& path, const void* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::cerr << "cannot open output file '" << path << "': " << std::strerror(errno)
                  << std::endl;
        return false;
    }
    errno = 0;
    int error = std::fwrite(data, 1, size, file) == size ? 0 : (errno != 0 ? errno : EIO);
    // The buffer is flushed when the file is closed, so a full disk may show only there.
    errno = 0;
    if (std::fclose(file) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (error == 0) {
        return true;
    }
    std::cerr << "cannot write output file '" << path << "': " << std::strerror(error) << std::endl;
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored)) {
        std::filesystem::remove(path, ignored);
    }
    return false;
}

}  // namespace vesk::cmd
