// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/generator.h"

#include <memory>
#include <utility>

#include "vesk/ir/from_program.h"
#include "vesk/program.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/spirv/generator_impl.h"
#include "vesk/writer/spirv/generator_impl_ir.h"
#include "vesk/writer/spirv/sanitize.h"

namespace vesk::writer::spirv {
namespace {

/// @returns the module of `program`, sanitized by `sanitize` unless the options take the IR road
template <typename SANITIZE>
Result GenerateModule(const Program* program, const Options& options, SANITIZE&& sanitize) {
    // A failed result leaves `success` at its false default, so each early return below has just
    // the error text to fill in.
    Result result;
    if (!program->IsValid()) {
        result.error = "input program is not valid";
        return result;
    }

    // Initializers zero the memory when the extension is asked for and workgroup initialization is
    // left on: with both options true the flag is false, so disabling wins.
    const bool zero_initialize_workgroup_memory =
        options.use_zero_init_extension && !options.disable_workgroup_init;

    // This branch returns before sanitize() is called, so here the overload that owns its program
    // moves nothing out of it.
    if (options.generate_through_ir) {
        auto module = ir::FromProgram(program);
        if (!module) {
            result.error = "IR converter: " + module.Failure();
            return result;
        }
        // The generator keeps a pointer to the module, so `module` has to outlive it.
        auto impl =
            std::make_unique<GeneratorImplIr>(&module.Get(), zero_initialize_workgroup_memory);
        result.success = impl->Generate();
        result.error = impl->Diagnostics().Str();
        result.spirv = impl->Result();
        return result;
    }

    // For a program handed over, this call gives it up, so `program` must not be read below this
    // line.
    Program sanitized = sanitize();
    if (!sanitized.IsValid()) {
        result.error = sanitized.Diagnostics().Str();
        return result;
    }
    auto impl = std::make_unique<GeneratorImpl>(&sanitized, zero_initialize_workgroup_memory);
    result.success = impl->Generate();
    result.error = impl->Diagnostics().Str();
    result.spirv = impl->TakeResult();
    return result;
}

}  // namespace

Result Generate(const Program* program, const Options& options) {
    IceScope ices;
    Result result = GenerateModule(program, options, [&] { return Sanitize(program, options); });
    // Comes after the generation has filled the error text, so that internal errors are added to
    // it; one is enough to turn a finished generation into a failure.
    if (ices.AppendTo(result.error)) {
        result.success = false;
    }
    return result;
}

Result Generate(Program&& program, const Options& options) {
    IceScope ices;
    Result result =
        GenerateModule(&program, options, [&] { return Sanitize(std::move(program), options); });
    if (ices.AppendTo(result.error)) {
        result.success = false;
    }
    return result;
}

}  // namespace vesk::writer::spirv
