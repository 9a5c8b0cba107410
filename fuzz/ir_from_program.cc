// libFuzzer target: every valid program the WGSL reader makes is lowered into IR. The lowering may
// fail with its diagnostics, but no internal error may be raised on the way: the reporter aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vesk/diag/diagnostic.h"
#include "vesk/ir/from_program.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/ice.h"

namespace {

void AbortOnIce(const vesk::diag::List& list) {
    std::fprintf(stderr, "internal error:\n%s\n", list.Str().c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesk::SetIceReporter(AbortOnIce);
    vesk::Source::File file("fuzz.wgsl",
                            std::string_view(reinterpret_cast<const char*>(data), size));
    vesk::Program program = vesk::reader::wgsl::Parse(&file);
    if (!program.IsValid()) {
        return 0;
    }
    auto result = vesk::ir::FromProgram(&program);
    if (result) {
        vesk::ir::Module module = result.Move();
        (void)module;
    }
    return 0;
}
