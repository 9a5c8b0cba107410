// Copyright 2026 The vesk Authors
//
// Runs the vesk-cyclet executable on a WGSL text, for the writer tests that check the tool's
// exit codes and messages.

#ifndef SRC_VESK_CMD_CYCLET_RUN_HELPER_H_
#define SRC_VESK_CMD_CYCLET_RUN_HELPER_H_

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "gtest/gtest.h"

namespace vesk::cmd::test {

/// What one run of the tool printed and returned.
struct ToolRun {
    std::string output;  // stdout and stderr
    int exit_code = -1;
};

/// Writes `wgsl` into the scratch file `<file_name>.wgsl` and runs the tool on it with
/// `--format <format>`.
/// @param tool the path of the vesk-cyclet executable
inline ToolRun RunCycletOn(const std::string& tool,
                           const std::string& format,
                           const std::string& file_name,
                           const std::string& wgsl) {
    const std::string path = ::testing::TempDir() + file_name + ".wgsl";
    std::ofstream(path, std::ios::binary) << wgsl;
    const std::string command = tool + " --format " + format + " '" + path + "' 2>&1";
    ToolRun run;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            run.output.append(buffer, n);
        }
        const int status = pclose(pipe);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

}  // namespace vesk::cmd::test

#endif  // SRC_VESK_CMD_CYCLET_RUN_HELPER_H_
