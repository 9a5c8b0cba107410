// Copyright 2026 The vesk Authors

#include "vesk/utils/cold_assert.h"

#include "vesk/utils/ice.h"

namespace vesk::utils::detail {

// Streams the text of a failed condition into an IceReport whose diagnostic list lives only for
// this call.
void ReportFailedAssertion(diag::System system, const char* text, const char* file, size_t line) {
    diag::List diagnostics;
    IceReport(file, line, system, diagnostics) << text;
}

}  // namespace vesk::utils::detail
