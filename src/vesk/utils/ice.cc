// Copyright 2026 The vesk Authors

#include "vesk/utils/ice.h"

#include <memory>
#include <string>

namespace vesk {
namespace {

/// The installed reporter, or nullptr.
IceReporter ice_reporter = nullptr;

}  // namespace

void SetIceReporter(IceReporter reporter) {
    ice_reporter = reporter;
}

IceReport::IceReport(const char* file, size_t line, diag::System system, diag::List& diagnostics)
    : file_(file), line_(line), system_(system), diagnostics_(diagnostics) {}

IceReport::~IceReport() {
    // The file exists for this diagnostic alone; it has a path and no lines.
    auto file = std::make_shared<Source::File>(file_ ? file_ : "", "");
    const Source::Location location = Source::Location::Saturated(line_, 0);
    Source source{Source::Range{location, location}, file.get()};
    diagnostics_.AddIce(system_, message_.str(), source, std::move(file));
    if (ice_reporter) {
        ice_reporter(diagnostics_);
    }
}

}  // namespace vesk
