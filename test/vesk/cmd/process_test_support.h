// Copyright 2026 The vesk Authors
//
// Runs one of vesk's programs as a process in a scratch directory and keeps its standard output,
// standard error (files, so without colours) and exit code.

#ifndef SRC_VESK_CMD_PROCESS_TEST_SUPPORT_H_
#define SRC_VESK_CMD_PROCESS_TEST_SUPPORT_H_

#include <fcntl.h>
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

namespace vesk::cmd::test {

/// What a run of a program printed and returned.
struct Outcome {
    std::string out;
    std::string err;
    int exit_code = -1;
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
        const std::string out_path = root_ + "/stdout";
        const std::string err_path = root_ + "/stderr";
        std::vector<std::string> argv_strings{path};
        argv_strings.insert(argv_strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& arg : argv_strings) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);

        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || chdir(dir_.c_str()) != 0 || dup2(out, 1) < 0 ||
                dup2(err, 2) < 0) {
                _exit(125);
            }
            if (file_size_limit != RLIM_INFINITY) {
                const rlimit limit{file_size_limit, file_size_limit};
                if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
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
