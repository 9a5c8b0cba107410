// libFuzzer target: WGSL text is loaded, and a valid program is written as SPIR-V with the
// options the command-line tool builds (external-texture bindings included). A module that was
// written must validate for Vulkan 1.1; a failure must be one of the writer's named limitations
// (a program that declares `override` or sizes an array by one, an extension the SPIR-V writer
// does not support); an internal error aborts.
//
// Each valid program is also written through the IR (`generate_through_ir`), which writes few
// programs: a module written that way must validate too, and a failure must be the IR lowering's
// error or the one writer error naming what the IR path does not write yet, without words. An
// internal error aborts there as well, whether the reporter sees it or only the result holds it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chain_checking.h"
#include "spirv-tools/libspirv.hpp"
#include "vesk/cmd/writer_options.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/diag/formatter.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/spirv/generator.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    fprintf(stderr, "spirv_writer fuzz check failed: %s\n%s\n", what, detail.c_str());
    abort();
}

[[noreturn]] void AbortOnIce(const vesk::diag::List& diagnostics) {
    fprintf(stderr, "internal compiler error:\n%s\n",
            vesk::diag::Formatter().FormatToString(diagnostics).c_str());
    abort();
}

bool IsNamedLimitation(const std::string& error) {
    return error.find(
               "override-expressions should have been removed with the "
               "SubstituteOverride transform") != std::string::npos ||
           error.find(
               "array size is an override-expression, when expected a "
               "constant-expression.") != std::string::npos ||
           error.find("SPIR-V backend does not support extension") != std::string::npos;
}

/// @returns true when `error` is what the IR path fails with: the lowering's error, or the
/// writer's one error naming what it does not write yet or a SPIR-V limit
bool IsIrPathRefusal(const std::string& error) {
    return error.rfind("IR converter: ", 0) == 0 ||
           error.rfind("error: the IR path of the SPIR-V writer does not write this yet: ", 0) ==
               0 ||
           error.rfind("error: SPIR-V limit exceeded: ", 0) == 0;
}

/// Aborts unless `words` validate for Vulkan 1.1.
void CheckValid(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string messages;
    tools.SetMessageConsumer(
        [&](spv_message_level_t, const char*, const spv_position_t& position, const char* m) {
            messages += std::to_string(position.index) + ": " + m + "\n";
        });
    if (!tools.Validate(words)) {
        std::string text;
        tools.Disassemble(words, &text, SPV_BINARY_TO_TEXT_OPTION_NO_HEADER);
        Fail("the written module does not validate", messages + text);
    }
}

/// Writes `program` through the IR and checks the outcome.
void CheckThroughIr(const vesk::Program& program) {
    vesk::writer::spirv::Options options;
    options.generate_through_ir = true;
    const vesk::writer::spirv::Result result = vesk::writer::spirv::Generate(&program, options);
    if (result.error.find("internal compiler error") != std::string::npos) {
        Fail("an internal error through the IR", result.error);
    }
    if (result.success) {
        CheckValid(result.spirv);
        return;
    }
    if (!IsIrPathRefusal(result.error)) {
        Fail("the IR path failed without naming why", result.error);
    }
    if (!result.spirv.empty()) {
        Fail("the IR path failed but returned words", result.error);
    }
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
    CheckThroughIr(program);
    auto bindings = vesk::cmd::GenerateExternalTextureBindings(&program);
    if (!bindings) {
        return 0;  // the tool stops here too
    }
    vesk::writer::spirv::Options options;
    options.external_texture_options.bindings_map = std::move(bindings.Get());
    const vesk::writer::spirv::Result result = vesk::writer::spirv::Generate(&program, options);
    if (!result.success) {
        if (!IsNamedLimitation(result.error)) {
            Fail("a valid program failed to write", result.error);
        }
        return 0;
    }
    CheckValid(result.spirv);
    return 0;
}
