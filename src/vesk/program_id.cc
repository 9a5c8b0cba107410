/*
 * Hands out process-wide program ids from an atomic counter and reports a mismatch between two ids
 * as an internal error.
 */
#include "vesk/program_id.h"

#include <atomic>

#include "vesk/utils/ice.h"

namespace vesk {

namespace {
// Starts at 1 because 0 is the invalid id.
std::atomic<uint32_t> next_program_id{1};
}  // namespace

ProgramID ProgramID::New() {
    return ProgramID(next_program_id.fetch_add(1));
}

void ReportProgramIDsDiffer(ProgramID a,
                            ProgramID b,
                            bool allow_invalid,
                            diag::System system,
                            const char* message,
                            const char* file,
                            size_t line) {
    if (allow_invalid && (!a.IsValid() || !b.IsValid())) {
        return;
    }
    // A list local to this call receives the report; no program's diagnostics are touched.
    diag::List diagnostics;
    IceReport(file, line, system, diagnostics) << message;
}

}  // namespace vesk
