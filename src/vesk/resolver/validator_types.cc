#include "vesk/resolver/validator.h"

#include "vesk/source.h"

namespace vesk::resolver {

// Placeholders: these rules accept every construct until they are written.

bool Validator::IsPlain(const type::Type*) const {
    return true;
}

bool Validator::IsFixedFootprint(const type::Type*) const {
    return true;
}

bool Validator::IsHostShareable(const type::Type*) const {
    return true;
}

bool Validator::IsStorable(const type::Type*) const {
    return true;
}

bool Validator::CheckExpressionStage(const sem::ValueExpression*,
                                     sem::EvaluationStage,
                                     std::string_view) const {
    return true;
}

bool Validator::CheckMaterialization(const type::Type*, const type::Type*, const Source&) const {
    return true;
}

bool Validator::Bitcast(const ast::BitcastExpression*, const type::Type*) const {
    return true;
}

bool Validator::CallStatement(const sem::Call*, const sem::Statement*) const {
    return true;
}

bool Validator::FunctionCall(const sem::Call*, const sem::Statement*) const {
    return true;
}

bool Validator::BuiltinCall(const sem::Call*) const {
    return true;
}

bool Validator::BuiltinNeedsExtension(const sem::Call*) const {
    return true;
}

bool Validator::TextureBuiltinFunction(const sem::Call*) const {
    return true;
}

bool Validator::WorkgroupUniformLoad(const sem::Call*) const {
    return true;
}

bool Validator::F16NeedsExtension(const Source&) const {
    return true;
}

bool Validator::Atomic(const ast::TemplatedIdentifier*, const type::Atomic*) const {
    return true;
}

bool Validator::Pointer(const ast::TemplatedIdentifier*, const type::Pointer*) const {
    return true;
}

bool Validator::StorageTexture(const type::StorageTexture*, const Source&) const {
    return true;
}

bool Validator::SampledTexture(const type::SampledTexture*, const Source&) const {
    return true;
}

bool Validator::MultisampledTexture(const type::MultisampledTexture*, const Source&) const {
    return true;
}

bool Validator::VariableInitializer(const ast::Variable*,
                                    const type::Type*,
                                    const sem::ValueExpression*) const {
    return true;
}

bool Validator::LocalVariable(const sem::Variable*) const {
    return true;
}

bool Validator::GlobalVariable(const sem::GlobalVariable*, const OverrideIdMap&) const {
    return true;
}

bool Validator::Parameter(const sem::Parameter*) const {
    return true;
}

bool Validator::CheckAddressSpaceAccess(const type::Type*,
                                        builtin::Access,
                                        builtin::AddressSpace,
                                        utils::VectorRef<const ast::Attribute*>,
                                        const Source&) const {
    return true;
}

bool Validator::CheckAddressSpaceLayout(const type::Type*,
                                        builtin::AddressSpace,
                                        const Source&) const {
    return true;
}

bool Validator::Var(const sem::Variable*) const {
    return true;
}

bool Validator::Let(const sem::Variable*) const {
    return true;
}

bool Validator::Override(const sem::GlobalVariable*, const OverrideIdMap&) const {
    return true;
}

}  // namespace vesk::resolver
