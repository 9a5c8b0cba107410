// libFuzzer target: every stage that vesk-cyclet runs after a successful load. A valid program is
// lowered into IR and written as SPIR-V, WGSL and HLSL, each writer with the options the tool
// builds (external-texture bindings chosen as the tool chooses them). Any stage may fail with its
// diagnostics; checked is that none raises an internal error (the reporter aborts), crashes or
// hangs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "chain_checking.h"
#include "vesk/cmd/writer_options.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/diag/formatter.h"
#include "vesk/ir/from_program.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/wgsl/generator.h"

namespace {

[[noreturn]] void AbortOnIce(const vesk::diag::List& diagnostics) {
    std::fprintf(stderr, "internal compiler error:\n%s\n",
                 vesk::diag::Formatter().FormatToString(diagnostics).c_str());
    std::abort();
}

/// Runs a writer whose options carry the external-texture bindings, as the tool does: when no
/// bindings can be chosen the tool reports that and does not run the writer.
template <typename OPTIONS, typename GENERATE>
void RunBindingWriter(const vesk::Program* program, GENERATE&& generate) {
    auto bindings = vesk::cmd::GenerateExternalTextureBindings(program);
    if (!bindings) {
        return;
    }
    OPTIONS options;
    options.external_texture_options.bindings_map = std::move(bindings.Get());
    (void)generate(program, options);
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
    (void)vesk::ir::FromProgram(&program);
    RunBindingWriter<vesk::writer::spirv::Options>(
        &program, [](const vesk::Program* p, const vesk::writer::spirv::Options& options) {
            return vesk::writer::spirv::Generate(p, options);
        });
    (void)vesk::writer::wgsl::Generate(&program, vesk::writer::wgsl::Options{});
    RunBindingWriter<vesk::writer::hlsl::Options>(
        &program, [](const vesk::Program* p, const vesk::writer::hlsl::Options& options) {
            return vesk::writer::hlsl::Generate(p, options);
        });
    return 0;
}
