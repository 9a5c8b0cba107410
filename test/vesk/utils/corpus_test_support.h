// Copyright 2026 The vesk Authors
//
// The tests that read the shared corpus (the folder ../shared beside the checkout) skip
// themselves when it is missing, naming the folder they looked for, so that a clone without it
// still runs the rest of the suite. In CI (CI=true) a missing corpus is a failure.

#ifndef SRC_VESK_UTILS_CORPUS_TEST_SUPPORT_H_
#define SRC_VESK_UTILS_CORPUS_TEST_SUPPORT_H_

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "gtest/gtest.h"

namespace vesk::test {

/// @returns true when the suite runs in CI (the environment sets CI=true)
inline bool RunningInCI() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

/// @param dir a folder of the corpus
/// @returns an empty text when `dir` is a directory, else the message of its absence: the
/// folder's path with `..` resolved
inline std::string MissingCorpus(const std::string& dir) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) {
        return "";
    }
    return "corpus not found in " + std::filesystem::path(dir).lexically_normal().string();
}

/// @param dir the corpus folder the tests read
/// @returns the folder whose absence ends the tests that read the corpus: `dir`, or the folder
/// that VESK_CORPUS_CHECK_DIR names in the environment (the suite's check of its own skips sets
/// it to a missing folder, to run the corpus tests as a checkout without the corpus does)
inline std::string CorpusCheckDir(const std::string& dir) {
    const char* check = std::getenv("VESK_CORPUS_CHECK_DIR");
    return check != nullptr && *check != '\0' ? std::string(check) : dir;
}

}  // namespace vesk::test

/// Ends the running test when the corpus (the folder of VESK_CORPUS_DIR, with wgsl/ and
/// spirv/) is missing: skipped, naming the folder, or failed when the suite runs in CI.
#define VESK_REQUIRE_CORPUS()                                                                     \
    do {                                                                                          \
        const std::string vesk_missing_corpus = ::vesk::test::MissingCorpus(                      \
            ::vesk::test::CorpusCheckDir(std::filesystem::path(VESK_CORPUS_DIR).parent_path()));  \
        if (!vesk_missing_corpus.empty()) {                                                       \
            if (::vesk::test::RunningInCI()) {                                                    \
                FAIL() << vesk_missing_corpus << " (with CI=true a missing corpus is a failure)"; \
            }                                                                                     \
            GTEST_SKIP() << vesk_missing_corpus;                                                  \
        }                                                                                         \
    } while (false)

#endif  // SRC_VESK_UTILS_CORPUS_TEST_SUPPORT_H_
