// libFuzzer target: every valid program that the WGSL reader makes is written as HLSL with the
// options that vesk-cyclet builds. Internal errors abort; the writer must succeed unless every
// error it reports is one of its known limitations: override declarations and
// override-sized arrays (no SubstituteOverride runs first), extensions HLSL does not support,
// push constants, bitcasts to f16, and expressions nested deeper than the writer's limit.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "chain_checking.h"
#include "vesk/cmd/writer_options.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/diag/formatter.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/generator_impl.h"
#include "vesk/writer/hlsl/sanitize.h"
#include "vesk/writer/hlsl/sanitized_result.h"

namespace {

[[noreturn]] void AbortOnIce(const vesk::diag::List& diagnostics) {
    std::fprintf(stderr, "internal compiler error:\n%s\n",
                 vesk::diag::Formatter().FormatToString(diagnostics).c_str());
    std::abort();
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

/// @returns true when `message` is an error the HLSL writer reports by design
bool IsKnownLimitation(std::string_view message) {
    return message ==
               "override-expressions should have been removed with the SubstituteOverride "
               "transform" ||
           message ==
               "array size is an override-expression, when expected a constant-expression.\n"
               "Was the SubstituteOverride transform run?" ||
           message == "expression nesting is too deep" ||
           message == "unhandled address space push_constant" ||
           message == "Unable to do bitcast to type f16" ||
           StartsWith(message, "Unable to do bitcast to type vec") ||
           StartsWith(message, "HLSL backend does not support extension '");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesk::SetIceReporter(&AbortOnIce);
    vesk::Source::File file("fuzz.wgsl",
                            std::string_view(reinterpret_cast<const char*>(data), size));
    vesk::Program program = vesk::reader::wgsl::Parse(&file);
    if (!program.IsValid()) {
        return 0;
    }
    auto bindings = vesk::cmd::GenerateExternalTextureBindings(&program);
    if (!bindings) {
        return 0;
    }
    vesk::writer::hlsl::Options options;
    options.external_texture_options.bindings_map = bindings.Get();
    const vesk::writer::hlsl::Result result = vesk::writer::hlsl::Generate(&program, options);
    if (result.success) {
        return 0;
    }
    // The result holds the diagnostics as text: run the two stages again to read them.
    vesk::writer::hlsl::SanitizedResult sanitized = vesk::writer::hlsl::Sanitize(&program, options);
    vesk::diag::List diagnostics;
    if (!sanitized.program.IsValid()) {
        diagnostics = sanitized.program.Diagnostics();
    } else {
        vesk::writer::hlsl::GeneratorImpl generator(&sanitized.program);
        generator.Generate();
        diagnostics = generator.Diagnostics();
    }
    bool unexpected = !diagnostics.ContainsErrors();
    for (const vesk::diag::Diagnostic& d : diagnostics) {
        if (vesk::diag::IsError(d.severity) && !IsKnownLimitation(d.message)) {
            unexpected = true;
        }
    }
    if (unexpected) {
        std::fprintf(stderr, "a valid program failed to write as HLSL:\n%s\n--- text ---\n%s\n",
                     result.error.c_str(), result.hlsl.c_str());
        std::abort();
    }
    return 0;
}
