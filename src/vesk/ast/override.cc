/*
 * Implements the override declaration node as a thin layer over its base: the constructor forwards
 * its arguments, and Clone rebuilds the node in the destination program from copies of its
 * children.
 */
#include "vesk/ast/override.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Override);

namespace vesk::ast {

Override::Override(ProgramID pid,
                   NodeID nid,
                   const Source& src,
                   const Identifier* n,
                   Type ty,
                   const Expression* init,
                   utils::VectorRef<const Attribute*> attrs)
    : Base(pid, nid, src, n, ty, init, std::move(attrs)) {}

Override::~Override() = default;

const Override* Override::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* name_copy = ctx.Clone(name);
    // Separate statements fix the order of the copies; as arguments of one call, their evaluation
    // order would be unspecified, and so would their node ids.
    auto type_copy = ctx.Clone(type);
    auto* initializer_copy = ctx.Clone(initializer);
    auto attributes_copy = ctx.Clone(attributes);
    return ctx.dst->Create<Override>(source, name_copy, type_copy, initializer_copy,
                                     std::move(attributes_copy));
}

const char* Override::Kind() const {
    return "override";
}

}  // namespace vesk::ast
