// Copyright 2026 The vesk Authors

#include "vesk/writer/hlsl/generator.h"

#include "vesk/program.h"

namespace vesk::writer::hlsl {

Options::Options() = default;
Options::Options(const Options&) = default;
Options::~Options() = default;
Options& Options::operator=(const Options&) = default;

Result::Result() = default;
Result::Result(const Result&) = default;
Result::~Result() = default;

Result Generate(const Program* program, const Options&) {
    Result result;
    if (!program->IsValid()) {
        result.error = "input program is not valid";
        return result;
    }
    result.error = "the HLSL writer is not built yet";
    return result;
}

}  // namespace vesk::writer::hlsl
