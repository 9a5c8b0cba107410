/*
 * Implements the function parameter node on top of its base, which stores the name, type and
 * attributes; Clone copies those three into the destination program and builds a new node from
 * them.
 */
#include "vesk/ast/parameter.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Parameter);

namespace vesk::ast {

// The base constructor also takes an initializer. A parameter has none, so null goes there and
// Clone has no initializer to copy.
Parameter::Parameter(ProgramID pid,
                     NodeID nid,
                     const Source& src,
                     const Identifier* n,
                     Type ty,
                     utils::VectorRef<const Attribute*> attrs)
    : Base(pid, nid, src, n, ty, nullptr, std::move(attrs)) {}

Parameter::~Parameter() = default;

const Parameter* Parameter::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* name_copy = ctx.Clone(name);
    auto type_copy = ctx.Clone(type);
    auto attributes_copy = ctx.Clone(attributes);
    return ctx.dst->Create<Parameter>(source, name_copy, type_copy, std::move(attributes_copy));
}

const char* Parameter::Kind() const {
    return "parameter";
}

}  // namespace vesk::ast
