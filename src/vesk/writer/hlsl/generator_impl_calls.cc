// Copyright 2026 The vesk Authors
//
// Builtin calls, value conversions and calls of program functions in the HLSL generator.

#include "vesk/writer/hlsl/generator_impl.h"

namespace vesk::writer::hlsl {

bool GeneratorImpl::EmitBuiltinCall(utils::StringStream&, const sem::Call*, const sem::Builtin*) {
    diagnostics_.AddError(diag::System::Writer, "HLSL builtin calls are not built yet");
    return false;
}

bool GeneratorImpl::EmitValueConversion(utils::StringStream&,
                                        const sem::Call*,
                                        const sem::ValueConversion*) {
    diagnostics_.AddError(diag::System::Writer, "HLSL value conversions are not built yet");
    return false;
}

bool GeneratorImpl::EmitFunctionCall(utils::StringStream&,
                                     const sem::Call*,
                                     const sem::Function*) {
    diagnostics_.AddError(diag::System::Writer, "HLSL function calls are not built yet");
    return false;
}

bool GeneratorImpl::EmitStorageAtomicIntrinsic(
    const ast::Function*,
    const transform::DecomposeMemoryAccess::Intrinsic*) {
    diagnostics_.AddError(diag::System::Writer, "HLSL storage atomics are not built yet");
    return false;
}

}  // namespace vesk::writer::hlsl
