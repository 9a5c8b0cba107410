// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_CMD_ICE_REPORTER_H_
#define SRC_VESK_CMD_ICE_REPORTER_H_

namespace vesk::diag {
class List;
}  // namespace vesk::diag

namespace vesk::cmd {

/// The tool's internal-error reporter: writes `diagnostics` and then a banner asking for a bug
/// report to standard error (the banner in bold red on a console), and ends the process with
/// exit code 1.
/// @param diagnostics the diagnostics of the internal error
[[noreturn]] void IceReporter(const diag::List& diagnostics);

}  // namespace vesk::cmd

#endif  // SRC_VESK_CMD_ICE_REPORTER_H_
