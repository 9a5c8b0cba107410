// Copyright 2026 The vesk Authors

#include "vesk/writer/wgsl/generator.h"

#include "vesk/writer/wgsl/generator_impl.h"

namespace vesk::writer::wgsl {

Result Generate(const Program* program, const Options&) {
    Result result;
    GeneratorImpl impl(program);
    impl.Generate();
    result.success = impl.Diagnostics().IsEmpty();
    result.error = impl.Diagnostics().Str();
    result.wgsl = impl.MainBuffer()->String();
    return result;
}

}  // namespace vesk::writer::wgsl
