// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_CMD_STANDARD_STREAMS_H_
#define SRC_VESK_CMD_STANDARD_STREAMS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk::cmd {

/// Reads standard input to its end, as bytes (in binary mode where the system tells text from
/// binary).
/// @param buffer the vector that receives the bytes
/// @returns true on success; on failure "cannot read standard input: " and the system's reason
/// are on standard error
bool ReadStandardInput(std::vector<uint8_t>* buffer);

/// Writes `size` bytes of `data` to standard output and flushes it.
/// @returns true on success; on failure "cannot write standard output: " and the system's
/// reason are on standard error
bool WriteStandardOutput(const void* data, size_t size);

/// @returns true when standard output is a terminal
bool StandardOutputIsTerminal();

}  // namespace vesk::cmd

#endif  // SRC_VESK_CMD_STANDARD_STREAMS_H_
