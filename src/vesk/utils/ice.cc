// Copyright 2026 The vesk Authors

#include "vesk/utils/ice.h"

#include <atomic>
#include <memory>
#include <string>

namespace vesk {
namespace {

/// The installed reporter, or nullptr. Atomic, so that it may be changed while other threads
/// report.
std::atomic<IceReporter> ice_reporter{nullptr};

/// The innermost open IceScope of this thread, or nullptr.
thread_local IceScope* innermost_scope = nullptr;

/// Set by InjectIceIntoNextScope() until the next IceScope opens.
thread_local bool inject_ice = false;

/// @returns true when `a` and `b` report the same internal error
bool SameIce(const diag::Diagnostic& a, const diag::Diagnostic& b) {
    if (a.severity != b.severity || a.system != b.system || a.message != b.message ||
        a.source.range.begin.line != b.source.range.begin.line) {
        return false;
    }
    const std::string* path_a = a.source.file ? &a.source.file->path : nullptr;
    const std::string* path_b = b.source.file ? &b.source.file->path : nullptr;
    return path_a == path_b || (path_a && path_b && *path_a == *path_b);
}

}  // namespace

void SetIceReporter(IceReporter reporter) {
    ice_reporter.store(reporter, std::memory_order_release);
}

IceReporter GetIceReporter() {
    return ice_reporter.load(std::memory_order_acquire);
}

void InjectIceIntoNextScope() {
    inject_ice = true;
}

IceScope::IceScope() : outer_(innermost_scope) {
    innermost_scope = this;
    if (inject_ice) {
        inject_ice = false;
        diag::List local;
        VESK_INTERNAL_ERROR(Utils, local) << "injected internal error";
    }
}

IceScope::~IceScope() {
    innermost_scope = outer_;
}

bool IceScope::AddTo(diag::List& list) const {
    for (const diag::Diagnostic& ice : ices_) {
        bool held = false;
        for (const diag::Diagnostic& d : list) {
            if (SameIce(d, ice)) {
                held = true;
                break;
            }
        }
        if (!held) {
            list.Add(ice);
        }
    }
    return Raised();
}

bool IceScope::AppendTo(std::string& error) const {
    for (const diag::Diagnostic& ice : ices_) {
        std::string text = diag::List{ice}.Str();
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        if (error.find(text) == std::string::npos) {
            if (!error.empty() && error.back() != '\n') {
                error += '\n';
            }
            error += text;
        }
    }
    return Raised();
}

IceReport::IceReport(const char* file, size_t line, diag::System system, diag::List& diagnostics)
    : file_(file), line_(line), system_(system), diagnostics_(diagnostics) {}

IceReport::~IceReport() {
    // The file exists for this diagnostic alone; it has a path and no lines.
    auto file = std::make_shared<Source::File>(file_ ? file_ : "", "");
    const Source::Location location = Source::Location::Saturated(line_, 0);
    Source source{Source::Range{location, location}, file.get()};
    diagnostics_.AddIce(system_, message_.str(), source, std::move(file));
    const diag::Diagnostic& ice = diagnostics_[diagnostics_.Count() - 1];
    for (IceScope* scope = innermost_scope; scope != nullptr; scope = scope->outer_) {
        scope->ices_.Add(ice);
    }
    // Loaded once: the reporter called is the one tested, whatever another thread installs
    // meanwhile.
    if (IceReporter reporter = GetIceReporter()) {
        reporter(diagnostics_);
    }
}

}  // namespace vesk
