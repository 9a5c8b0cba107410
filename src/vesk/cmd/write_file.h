// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_CMD_WRITE_FILE_H_
#define SRC_VESK_CMD_WRITE_FILE_H_

#include <cstddef>
#include <string>

namespace vesk::cmd {

/// Writes `size` bytes at `data` to the file `path`, replacing it. On failure one line goes to
/// standard error, "cannot open output file '<path>': " or "cannot write output file '<path>': "
/// and the system's reason, and a regular file left incomplete is removed (a device such as
/// /dev/full is kept).
/// @param path the file name
/// @param data the bytes
/// @param size the number of bytes
/// @returns true when the whole content was written and the file closed
bool WriteFile(const std::string& path, const void* data, size_t size);

}  // namespace vesk::cmd

#endif  // SRC_VESK_CMD_WRITE_FILE_H_
