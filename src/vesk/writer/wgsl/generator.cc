// Copyright 2026 The vesk Authors

#include "vesk/writer/wgsl/generator.h"

#include "vesk/utils/ice.h"
#include "vesk/writer/wgsl/generator_impl.h"

namespace vesk::writer::wgsl {

// Runs a GeneratorImpl over the program and copies its text and diagnostics into the result;
// internal errors collected by the scope are added to the error text and clear `success`.
Result Generate(const Program* program, const Options&) {
    IceScope ices;
    Result result;
    GeneratorImpl impl(program);
    impl.Generate();
    result.success = impl.Diagnostics().IsEmpty();
    result.error = impl.Diagnostics().Str();
    result.wgsl = impl.MainBuffer()->String();
    if (ices.AppendTo(result.error)) {
        result.success = false;
    }
    return result;
}

}  // namespace vesk::writer::wgsl
