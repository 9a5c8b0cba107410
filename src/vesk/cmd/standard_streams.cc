// Copyright 2026 The vesk Authors

#include "vesk/cmd/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vesk::cmd {
namespace {

/// Puts `file` in binary mode, so that no byte of a SPIR-V module is taken for a line end.
void SetBinary([[maybe_unused]] std::FILE* file) {
#ifdef _WIN32
    _setmode(_fileno(file), _O_BINARY);
#endif
}

}  // namespace

// Empties `buffer` first; bytes read before a failure stay in it.
bool ReadStandardInput(std::vector<uint8_t>* buffer) {
    SetBinary(stdin);
    buffer->clear();
    uint8_t chunk[65536];
    // The C library need not set errno on a failed read, so a 0 left here is reported as EIO
    // below.
    errno = 0;
    while (true) {
        const size_t read = std::fread(chunk, 1, sizeof(chunk), stdin);
        buffer->insert(buffer->end(), chunk, chunk + read);
        // A short count means the end or an error, which ferror tells apart; input of exactly
        // 65536 bytes takes a second pass that reads 0.
        if (read < sizeof(chunk)) {
            break;
        }
    }
    if (std::ferror(stdin)) {
        std::cerr << "cannot read standard input: " << std::strerror(errno != 0 ? errno : EIO)
                  << std::endl;
        return false;
    }
    return true;
}

bool WriteStandardOutput(const void* data, size_t size) {
    SetBinary(stdout);
    errno = 0;
    int error = std::fwrite(data, 1, size, stdout) == size ? 0 : (errno != 0 ? errno : EIO);
    errno = 0;
    // fwrite may leave bytes in the stream's buffer, so a full disk can show up only here; an
    // earlier error from fwrite is kept over the flush's.
    if (std::fflush(stdout) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (error == 0) {
        return true;
    }
    std::cerr << "cannot write standard output: " << std::strerror(error) << std::endl;
    return false;
}

bool StandardOutputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

}  // namespace vesk::cmd
