#include "vesk/resolver/validator.h"

#include "vesk/source.h"

namespace vesk::resolver {

// Placeholders: these rules accept every construct until they are written.

bool Validator::Vector(const type::Type*, const Source&) const {
    return true;
}

bool Validator::Matrix(const type::Type*, const Source&) const {
    return true;
}

bool Validator::Array(const type::Array*, const Source&) const {
    return true;
}

bool Validator::ArrayStrideAttribute(const ast::StrideAttribute*, uint32_t, uint32_t) const {
    return true;
}

bool Validator::Alias(const ast::Alias*) const {
    return true;
}

bool Validator::Structure(const sem::Struct*, ast::PipelineStage) const {
    return true;
}

bool Validator::StructureConstructor(const ast::CallExpression*, const sem::Struct*) const {
    return true;
}

bool Validator::ArrayConstructor(const ast::CallExpression*, const type::Array*) const {
    return true;
}

bool Validator::Function(const sem::Function*, ast::PipelineStage) const {
    return true;
}

bool Validator::DuplicateAttributes(utils::VectorRef<const ast::Attribute*>) const {
    return true;
}

bool Validator::PipelineStages(utils::VectorRef<sem::Function*>) const {
    return true;
}

bool Validator::PushConstants(utils::VectorRef<sem::Function*>) const {
    return true;
}

bool Validator::EntryPoint(const sem::Function*, ast::PipelineStage) const {
    return true;
}

bool Validator::BuiltinAttribute(const ast::BuiltinAttribute*,
                                 const type::Type*,
                                 ast::PipelineStage,
                                 bool) const {
    return true;
}

bool Validator::InterpolateAttribute(const ast::InterpolateAttribute*, const type::Type*) const {
    return true;
}

bool Validator::LocationAttribute(const ast::LocationAttribute*,
                                  uint32_t,
                                  const type::Type*,
                                  utils::Hashset<uint32_t, 8>&,
                                  ast::PipelineStage,
                                  const Source&,
                                  bool) const {
    return true;
}

std::string Validator::VectorPretty(uint32_t, const type::Type*) const {
    return "";
}

}  // namespace vesk::resolver
