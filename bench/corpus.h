// Copyright 2026 The vesk Authors
//
// The WGSL corpus as source files and as valid programs, for the benchmarks.

#ifndef BENCH_CORPUS_H_
#define BENCH_CORPUS_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_files.h"

namespace vesk::bench {

/// @returns every ".wgsl" file of the corpus directory as a source file, in name order
inline std::vector<std::unique_ptr<Source::File>> LoadWgslCorpus() {
    std::vector<std::unique_ptr<Source::File>> files;
    for (auto& [name, text] : utils::CorpusFilesWithText(VESK_CORPUS_DIR, ".wgsl")) {
        files.push_back(std::make_unique<Source::File>(name, std::move(text)));
    }
    return files;
}

/// The valid programs of the WGSL corpus, each with the source file it was read from.
struct ValidWgslCorpus {
    /// The source files of the programs, which the programs' sources point into
    std::vector<std::unique_ptr<Source::File>> files;
    /// The program read from `files[i]`, for each i
    std::vector<Program> programs;
};

/// @returns the valid programs of the WGSL corpus, read on first use
inline const ValidWgslCorpus& ValidWgslPrograms() {
    static const ValidWgslCorpus corpus = [] {
        ValidWgslCorpus out;
        for (auto& file : LoadWgslCorpus()) {
            Program program = reader::wgsl::Parse(file.get());
            if (program.IsValid()) {
                out.files.push_back(std::move(file));
                out.programs.push_back(std::move(program));
            }
        }
        return out;
    }();
    return corpus;
}

}  // namespace vesk::bench

#endif  // BENCH_CORPUS_H_
