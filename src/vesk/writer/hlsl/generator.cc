// Copyright 2026 The vesk Authors

#include "vesk/writer/hlsl/generator.h"

#include <memory>
#include <utility>

#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/module.h"
#include "vesk/program.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/hlsl/generator_impl.h"
#include "vesk/writer/hlsl/sanitize.h"

namespace vesk::writer::hlsl {

// Runs the HLSL generation from start to end: it checks the program, sanitizes it, writes the text
// and gathers errors, entry points and array-length indices into one result. Both public overloads
// share the same steps and differ only in whether the sanitizer borrows the program or takes it
// over.
Options::Options() = default;
Options::Options(const Options&) = default;
Options::~Options() = default;
Options& Options::operator=(const Options&) = default;

Result::Result() = default;
Result::Result(const Result&) = default;
Result::~Result() = default;

namespace {

/// @returns the text of `program`, which is valid, sanitized by `sanitize`
template <typename SANITIZE>
Result GenerateText(const Program* program, SANITIZE&& sanitize) {
    Result result;
    if (!program->IsValid()) {
        result.error = "input program is not valid";
        return result;
    }

    // Called only after the validity check, so a program that is to be moved is still whole when
    // it is inspected.
    SanitizedResult sanitized = sanitize();
    if (!sanitized.program.IsValid()) {
        result.error = sanitized.program.Diagnostics().Str();
        return result;
    }

    // The writer keeps a pointer to the sanitized program, so `sanitized` has to outlive it.
    auto impl = std::make_unique<GeneratorImpl>(&sanitized.program);
    result.success = impl->Generate();
    if (!impl->Diagnostics().IsEmpty()) {
        result.error = impl->Diagnostics().Str();
    }
    result.hlsl = impl->MainBuffer()->String();

    // Names are asked for after generation and from the same writer, so a renamed entry point is
    // listed as it was printed.
    for (const ast::Function* func : sanitized.program.AST().Functions()) {
        if (func->IsEntryPoint()) {
            result.entry_points.emplace_back(impl->EntryPointNameOf(func), func->PipelineStage());
        }
    }
    result.used_array_length_from_uniform_indices =
        std::move(sanitized.used_array_length_from_uniform_indices);
    return result;
}

}  // namespace

Result Generate(const Program* program, const Options& options) {
    // Opened before any work starts, so that internal errors raised while sanitizing or writing
    // turn the result into a failure.
    IceScope ices;
    Result result = GenerateText(program, [&] { return Sanitize(program, options); });
    if (ices.AppendTo(result.error)) {
        result.success = false;
    }
    return result;
}

Result Generate(Program&& program, const Options& options) {
    IceScope ices;
    Result result = GenerateText(&program, [&] { return Sanitize(std::move(program), options); });
    if (ices.AppendTo(result.error)) {
        result.success = false;
    }
    return result;
}

}  // namespace vesk::writer::hlsl
