// Copyright 2026 The vesk Authors
//
// Listing and reading the files of a directory of sample programs, for tests and benchmarks
// that run over a whole corpus.

#ifndef SRC_VESK_UTILS_CORPUS_FILES_H_
#define SRC_VESK_UTILS_CORPUS_FILES_H_

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::utils {

/// @param dir a directory
/// @param suffix the file-name ending to keep, such as ".wgsl"
/// @returns the names of the files in `dir` that end in `suffix`, sorted; empty when the
/// directory cannot be read
inline std::vector<std::string> CorpusFileNames(const std::string& dir, std::string_view suffix) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            std::string_view name = entry->d_name;
            if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
                names.emplace_back(name);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// @param path a file path
/// @returns the whole content of the file, empty when it cannot be read
inline std::string ReadCorpusText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// @param dir a directory
/// @param suffix the file-name ending to keep
/// @returns the name and content of every file of `dir` ending in `suffix`, in name order
inline std::vector<std::pair<std::string, std::string>> CorpusFilesWithText(
    const std::string& dir,
    std::string_view suffix) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::string& name : CorpusFileNames(dir, suffix)) {
        std::string text = ReadCorpusText(dir + "/" + name);
        out.emplace_back(std::move(name), std::move(text));
    }
    return out;
}

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_CORPUS_FILES_H_
