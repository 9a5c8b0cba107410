// libFuzzer target: every program the WGSL reader makes, valid or not, is written back as WGSL
// without crashing. A valid program must read back as a valid program that writes the same
// text. The only exemption is a re-read that fails on the reader's nesting limit: the writer
// puts every operation in parentheses, so deep expressions can nest deeper when written.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vesk/diag/diagnostic.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/writer/wgsl/generator.h"

namespace {

/// @returns true when the first error of `program` is the reader's nesting limit. The errors
/// after it come from the reader's recovery: the statement it stopped in is cut short, so the
/// tokens left of it are reported as well.
bool FailsOnDepth(const vesk::Program& program) {
    for (const vesk::diag::Diagnostic& d : program.Diagnostics()) {
        if (vesk::diag::IsError(d.severity)) {
            return d.message == "maximum parser recursive depth reached";
        }
    }
    return false;
}

[[noreturn]] void Fail(const char* what, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "%s\n--- first ---\n%s\n--- second ---\n%s\n", what, a.c_str(), b.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesk::Source::File file("fuzz.wgsl",
                            std::string_view(reinterpret_cast<const char*>(data), size));
    vesk::Program program = vesk::reader::wgsl::Parse(&file);
    const vesk::writer::wgsl::Result first =
        vesk::writer::wgsl::Generate(&program, vesk::writer::wgsl::Options{});
    if (!program.IsValid()) {
        return 0;
    }
    if (!first.success) {
        Fail("a valid program failed to write", first.error, first.wgsl);
    }
    vesk::Source::File written("written.wgsl", first.wgsl);
    vesk::Program reread = vesk::reader::wgsl::Parse(&written);
    if (!reread.IsValid()) {
        if (FailsOnDepth(reread)) {
            return 0;
        }
        Fail("the written text of a valid program is not valid", first.wgsl,
             reread.Diagnostics().Str());
    }
    const vesk::writer::wgsl::Result second =
        vesk::writer::wgsl::Generate(&reread, vesk::writer::wgsl::Options{});
    if (second.wgsl != first.wgsl || !second.success) {
        Fail("the written text does not write back the same", first.wgsl, second.wgsl);
    }
    return 0;
}
