// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_CMD_READ_FILE_H_
#define SRC_VESK_CMD_READ_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::cmd {

/// Reads the whole file `input_file` into `buffer`, as bytes or as 32-bit words in the
/// machine's byte order. On failure one line is written to standard error: "Failed to open " or
/// "Failed to read " and the name (a file that cannot be seeked, one larger than 2147483647
/// bytes, or a short read), or, for words, "File <name> does not contain an integral number of
/// objects: <size> bytes in the file, require 4 bytes per object".
/// @param input_file the file name
/// @param buffer the buffer that receives the content; emptied first
/// @returns true when the whole file was read
bool ReadFile(const std::string& input_file, std::vector<uint8_t>* buffer);

/// @copydoc ReadFile(const std::string&, std::vector<uint8_t>*)
bool ReadFile(const std::string& input_file, std::vector<uint32_t>* buffer);

}  // namespace vesk::cmd

#endif  // SRC_VESK_CMD_READ_FILE_H_
