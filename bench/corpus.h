// Copyright 2026 The vesk Authors
//
// The WGSL corpus as source files, for the benchmarks.

#ifndef BENCH_CORPUS_H_
#define BENCH_CORPUS_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace vesk::bench

#endif  // BENCH_CORPUS_H_
