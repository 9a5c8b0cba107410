// Copyright 2026 The vesk Authors
//
// Expressions of the HLSL generator.

#include "vesk/writer/hlsl/generator_impl.h"

namespace vesk::writer::hlsl {

bool GeneratorImpl::EmitExpression(utils::StringStream&, const ast::Expression*) {
    diagnostics_.AddError(diag::System::Writer, "HLSL expressions are not built yet");
    return false;
}

bool GeneratorImpl::EmitSelectCall(utils::StringStream&, const ast::CallExpression*) {
    diagnostics_.AddError(diag::System::Writer, "HLSL select is not built yet");
    return false;
}

bool GeneratorImpl::EmitSignCall(utils::StringStream&, const sem::Call*) {
    diagnostics_.AddError(diag::System::Writer, "HLSL sign is not built yet");
    return false;
}

bool GeneratorImpl::EmitQuantizeToF16Call(utils::StringStream&,
                                          const ast::CallExpression*,
                                          const sem::Builtin*) {
    diagnostics_.AddError(diag::System::Writer, "HLSL quantizeToF16 is not built yet");
    return false;
}

}  // namespace vesk::writer::hlsl
