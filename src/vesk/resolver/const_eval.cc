// Copyright 2026 The vesk Authors

#include "vesk/resolver/const_eval.h"

#include "vesk/program_builder.h"
#include "vesk/utils/ice.h"

#ifdef __FAST_MATH__
#error "constant evaluation needs exact IEEE 754 arithmetic: do not build with -ffast-math"
#endif

namespace vesk::resolver {
namespace {

ConstEval::Result NotImplemented(ProgramBuilder& b, const char* name) {
    VESK_UNIMPLEMENTED(Resolver, b.Diagnostics()) << "constant evaluation of " << name;
    return utils::Failure;
}

}  // namespace

ConstEval::ConstEval(ProgramBuilder* b, bool use_runtime_semantics)
    : builder_(b), use_runtime_semantics_(use_runtime_semantics) {}

void ConstEval::AddError(std::string_view message, const Source& source) const {
    if (use_runtime_semantics_) {
        builder_->Diagnostics().AddWarning(diag::System::Resolver, message, source);
    } else {
        builder_->Diagnostics().AddError(diag::System::Resolver, message, source);
    }
}

void ConstEval::AddNote(std::string_view message, const Source& source) const {
    builder_->Diagnostics().AddNote(diag::System::Resolver, message, source);
}

template <typename NumberT>
ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, NumberT) {
    return NotImplemented(Builder(), "MakeScalar");
}
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, AInt);
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, AFloat);
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, i32);
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, u32);
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, f32);
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, f16);
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, bool);

const constant::Value* ConstEval::MakeZero(const type::Type*) {
    NotImplemented(Builder(), "MakeZero");
    return nullptr;
}

ConstEval::Result ConstEval::ConvertValue(const type::Type*,
                                          const constant::Value*,
                                          const Source&) {
    return NotImplemented(Builder(), "ConvertValue");
}

ConstEval::Result ConstEval::ConvertElements(const constant::Value*,
                                             const type::Type*,
                                             const Source&) {
    return NotImplemented(Builder(), "ConvertElements");
}

ConstEval::Result ConstEval::EvalLiteral(const type::Type*, const ast::LiteralExpression*) {
    return NotImplemented(Builder(), "EvalLiteral");
}

ConstEval::Result ConstEval::CompositeConstruct(const type::Type*, Arguments) {
    return NotImplemented(Builder(), "CompositeConstruct");
}

ConstEval::Result ConstEval::IndexAccess(const type::Type*,
                                         const sem::ValueExpression*,
                                         const sem::ValueExpression*) {
    return NotImplemented(Builder(), "IndexAccess");
}

ConstEval::Result ConstEval::StructMember(const sem::ValueExpression*, const sem::StructMember*) {
    return NotImplemented(Builder(), "StructMember");
}

ConstEval::Result ConstEval::Swizzle(const type::Type*,
                                     const sem::ValueExpression*,
                                     utils::VectorRef<uint32_t>) {
    return NotImplemented(Builder(), "Swizzle");
}

#define VESK_CTOR_STUB(NAME)                                                         \
    ConstEval::Result ConstEval::NAME(const type::Type*, Arguments, const Source&) { \
        return NotImplemented(Builder(), #NAME);                                     \
    }
VESK_CTOR_STUB(ZeroValue)
VESK_CTOR_STUB(Identity)
VESK_CTOR_STUB(Conversion)
VESK_CTOR_STUB(VectorSplat)
VESK_CTOR_STUB(VectorFromElements)
VESK_CTOR_STUB(VectorFromFlattened)
VESK_CTOR_STUB(MatrixFromScalars)
VESK_CTOR_STUB(MatrixFromColumns)
#undef VESK_CTOR_STUB

template <typename NumberT>
std::string UnrepresentableValueMessage(NumberT, std::string_view) {
    return "";
}
template <typename NumberT>
std::string UnrepresentableOperationMessage(NumberT, std::string_view, NumberT) {
    return "";
}

#define VESK_INSTANTIATE_MESSAGES(T)                                          \
    template std::string UnrepresentableValueMessage<T>(T, std::string_view); \
    template std::string UnrepresentableOperationMessage<T>(T, std::string_view, T);
VESK_INSTANTIATE_MESSAGES(AInt)
VESK_INSTANTIATE_MESSAGES(AFloat)
VESK_INSTANTIATE_MESSAGES(i32)
VESK_INSTANTIATE_MESSAGES(u32)
VESK_INSTANTIATE_MESSAGES(f32)
VESK_INSTANTIATE_MESSAGES(f16)
#undef VESK_INSTANTIATE_MESSAGES

}  // namespace vesk::resolver
