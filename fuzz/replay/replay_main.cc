// Copyright 2026 The vesk Authors
//
// Replays the fuzz targets over saved inputs without libFuzzer. Every fuzz/*.cc file is linked in,
// each compiled with its LLVMFuzzerTestOneInput (and LLVMFuzzerInitialize) renamed after the
// target (see fuzz/CMakeLists.txt); the driver calls the named target's entry once per file, as
// libFuzzer does when it loads a corpus. Each PATH is a file or a directory, whose regular files
// are read in name order (subdirectories included). A target's findings abort the process or raise
// a sanitizer report, as under libFuzzer; the driver itself fails when the target is unknown, when
// an argument cannot be read, when no input was found, or when the target returns anything but 0.
//
//   vesk_fuzz_replay TARGET PATH...

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// One VESK_FUZZ_TARGET(name) line per fuzz target, written by CMake.
#include "fuzz_replay_targets.inc"

namespace {

using Entry = int (*)(const uint8_t* data, size_t size);
using Initialize = int (*)(int* argc, char*** argv);

struct Target {
    const char* name;
    Entry entry;
    Initialize initialize;  // null when the target has none
};

#define VESK_FUZZ_TARGET(name)                                               \
    extern "C" int vesk_fuzz_entry_##name(const uint8_t* data, size_t size); \
    extern "C" __attribute__((weak)) int vesk_fuzz_init_##name(int* argc, char*** argv);
VESK_FUZZ_TARGETS
#undef VESK_FUZZ_TARGET

#define VESK_FUZZ_TARGET(name) Target{#name, vesk_fuzz_entry_##name, vesk_fuzz_init_##name},
const Target kTargets[] = {VESK_FUZZ_TARGETS};
#undef VESK_FUZZ_TARGET

namespace fs = std::filesystem;

/// Appends to `files` the regular files under `path` in name order.
/// @returns false when `path` does not exist or cannot be listed
bool Collect(const fs::path& path, std::vector<fs::path>& files) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        files.push_back(path);
        return true;
    }
    if (!fs::is_directory(path, ec)) {
        return false;
    }
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            found.push_back(it->path());
        }
    }
    if (ec) {
        return false;
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET PATH...\n", argv[0]);
        return 2;
    }
    const Target* target = nullptr;
    for (const Target& t : kTargets) {
        if (std::string_view(t.name) == argv[1]) {
            target = &t;
        }
    }
    if (target == nullptr) {
        std::fprintf(stderr, "unknown fuzz target '%s'\n", argv[1]);
        return 2;
    }
    if (target->initialize != nullptr) {
        target->initialize(&argc, &argv);
    }
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        if (!Collect(argv[i], files)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no input found\n");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        // Named before the run, so that the input of a crash is the last line printed.
        std::printf("%s\n", file.c_str());
        std::fflush(stdout);
        static const uint8_t kNoByte = 0;
        const uint8_t* data =
            bytes.empty() ? &kNoByte : reinterpret_cast<const uint8_t*>(bytes.data());
        const int status = target->entry(data, bytes.size());
        if (status != 0) {
            std::fprintf(stderr, "%s: the target returned %d\n", file.c_str(), status);
            return 1;
        }
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("replayed %zu inputs in %.1f s\n", files.size(), seconds.count());
    return 0;
}
