/*
 * Implements the shared part of internal attributes: it stores their dependencies and gives them
 * an empty source.
 */
#include "vesk/ast/internal_attribute.h"

#include <utility>

#include "vesk/ast/identifier_expression.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::InternalAttribute);

namespace vesk::ast {

InternalAttribute::InternalAttribute(ProgramID pid,
                                     NodeID nid,
                                     utils::VectorRef<const IdentifierExpression*> deps)
    : Base(pid, nid, Source{}), dependencies(std::move(deps)) {}

InternalAttribute::~InternalAttribute() = default;

// Subclasses share this name unless they override it; InternalName is what each must supply
// itself.
std::string InternalAttribute::Name() const {
    return "internal";
}

}  // namespace vesk::ast
