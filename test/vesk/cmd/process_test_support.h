// Copyright 2026 The vesk Authors
//
// Runs one of vesk's programs as a process in a scratch directory and keeps its standard output,
// standard error (files, so without colours) and exit code.

#ifndef SRC_VESK_CMD_PROCESS_TEST_SUPPORT_H_
#define SRC_VESK_CMD_PROCESS_TEST_SUPPORT_H_

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "gtest/gtest.h"

// Defined when the programs run under AddressSanitizer, which ends a process at a failed
// allocation instead of reporting it to the program.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VESK_TEST_ADDRESS_SANITIZER)
#define VESK_TEST_ADDRESS_SANITIZER 1
#endif

namespace vesk::cmd::test {

/// What a run of a program printed and returned.
struct Outcome {
    std::string out;
    std::string err;
    int exit_code = -1;
};

/// How a program runs, besides its arguments.
struct RunOptions {
    /// The file of the scratch directory that is standard input; empty for none (/dev/null)
    std::string stdin_file;
    /// When set, standard output is a pseudo-terminal, whose output is not kept
    bool stdout_terminal = false;
    /// The largest file the program may write, in bytes (a larger write fails with EFBIG)
    rlim_t file_size_limit = RLIM_INFINITY;
    /// The largest address space the program may take, in bytes
    rlim_t address_space_limit = RLIM_INFINITY;
};

/// A fixture with a scratch directory, removed after the test, in which programs run.
class ProcessTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "vesk_process_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = root_ + "/work";
        ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
    }

    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    /// Writes `content` into the file `name` of the scratch directory.
    void WriteFile(const std::string& name, const std::string& content) {
        std::ofstream file(dir_ + "/" + name, std::ios::binary);
        file << content;
        ASSERT_TRUE(file.good()) << name;
    }

    /// Runs the program `path` with `args` in the scratch directory.
    /// @param file_size_limit the largest file the program may write, in bytes (a larger write
    /// fails with EFBIG)
    Outcome RunProgram(const std::string& path,
                       const std::vector<std::string>& args,
                       rlim_t file_size_limit = RLIM_INFINITY) {
        RunOptions options;
        options.file_size_limit = file_size_limit;
        return RunProgram(path, args, options);
    }

    /// Runs the program `path` with `args` in the scratch directory as `options` say.
    Outcome RunProgram(const std::string& path,
                       const std::vector<std::string>& args,
                       const RunOptions& options) {
        const std::string out_path = root_ + "/stdout";
        const std::string err_path = root_ + "/stderr";
        std::vector<std::string> argv_strings{path};
        argv_strings.insert(argv_strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& arg : argv_strings) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);

        const std::string in_path =
            options.stdin_file.empty() ? "/dev/null" : dir_ + "/" + options.stdin_file;
        const pid_t pid = fork();
        if (pid == 0) {
            // The terminal's other end stays open in the program, which never fills it.
            int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (options.stdout_terminal) {
                const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
                out = terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0
                          ? open(ptsname(terminal), O_RDWR | O_NOCTTY)
                          : -1;
            }
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = open(in_path.c_str(), O_RDONLY);
            if (out < 0 || err < 0 || in < 0 || chdir(dir_.c_str()) != 0 || dup2(out, 1) < 0 ||
                dup2(err, 2) < 0 || dup2(in, 0) < 0) {
                _exit(125);
            }
            if (options.file_size_limit != RLIM_INFINITY) {
                const rlimit limit{options.file_size_limit, options.file_size_limit};
                if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                    _exit(125);
                }
            }
            if (options.address_space_limit != RLIM_INFINITY) {
                const rlimit limit{options.address_space_limit, options.address_space_limit};
                if (setrlimit(RLIMIT_AS, &limit) != 0) {
                    _exit(125);
                }
            }
            execv(argv[0], argv.data());
            _exit(126);
        }
        Outcome outcome;
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) {
            ADD_FAILURE() << "cannot run " << path;
            return outcome;
        }
        outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = Slurp(out_path);
        outcome.err = Slurp(err_path);
        return outcome;
    }

    /// @returns the content of the file `path`, empty when it cannot be read
    static std::string Slurp(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    /// The scratch directory's parent, which holds the captured streams
    std::string root_;
    /// The scratch directory, the programs' working directory
    std::string dir_;
};

}  // namespace vesk::cmd::test

#endif  // SRC_VESK_CMD_PROCESS_TEST_SUPPORT_H_
