// libFuzzer target: the whole load of WGSL text into a program (parse, resolve, validate,
// uniformity). Checked: no sanitizer report and no internal error (the reporter aborts); a program
// is valid exactly when its diagnostics hold no error; for a valid program, its clone is valid
// too, and every inspector query runs for every entry point, as does the choice of the external
// texture bindings.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vesk/cmd/writer_options.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/diag/formatter.h"
#include "vesk/inspector/inspector.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/ice.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    fprintf(stderr, "wgsl_load fuzz check failed: %s\n", what);
    abort();
}

[[noreturn]] void AbortOnIce(const vesk::diag::List& diagnostics) {
    fprintf(stderr, "internal compiler error:\n%s\n",
            vesk::diag::Formatter().FormatToString(diagnostics).c_str());
    abort();
}

void Inspect(const vesk::Program* program) {
    vesk::inspector::Inspector inspector(program);
    auto entry_points = inspector.GetEntryPoints();
    for (auto& ep : entry_points) {
        const std::string& name = ep.name;
        (void)inspector.GetEntryPoint(name);
        (void)inspector.GetResourceBindings(name);
        (void)inspector.UniformBufferBindings(name);
        (void)inspector.StorageBufferBindings(name);
        (void)inspector.ReadOnlyStorageBufferBindings(name);
        (void)inspector.SamplerBindings(name);
        (void)inspector.ComparisonSamplerBindings(name);
        (void)inspector.SampledTextureBindings(name);
        (void)inspector.MultisampledTextureBindings(name);
        (void)inspector.StorageTextureBindings(name);
        (void)inspector.DepthTextureBindings(name);
        (void)inspector.DepthMultisampledTextureBindings(name);
        (void)inspector.ExternalTextureBindings(name);
        (void)inspector.GetSamplerTextureTargets(name);
        (void)inspector.GetSamplerTexturePairs(name);
        (void)inspector.GetBufferStorageSize(name);
        (void)inspector.GetWorkgroupStorageSize(name);
    }
    (void)inspector.GetOverrideDefaults();
    (void)inspector.GetOverrideIdsByName();
    (void)inspector.GetExtensionNames();
    (void)inspector.GetEnableDirectiveExtensions();
    if (!inspector.Error().empty()) {
        fprintf(stderr, "%s\n", inspector.Error().c_str());
        Fail("an inspector query about an existing entry point failed");
    }
    (void)vesk::cmd::GenerateExternalTextureBindings(program);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesk::SetIceReporter(AbortOnIce);
    vesk::Source::File file("fuzz.wgsl",
                            std::string_view(reinterpret_cast<const char*>(data), size));
    vesk::Program program = vesk::reader::wgsl::Parse(&file);
    bool valid = program.IsValid();
    if (valid == program.Diagnostics().ContainsErrors()) {
        Fail("IsValid() disagrees with the diagnostics");
    }
    if (!valid) {
        return 0;
    }
    vesk::Program clone = program.Clone();
    if (!clone.IsValid()) {
        fprintf(stderr, "%s\n",
                vesk::diag::Formatter().FormatToString(clone.Diagnostics()).c_str());
        Fail("the clone of a valid program is invalid");
    }
    Inspect(&program);
    return 0;
}
