/*
 * Implements the `let` declaration node. Name, type, initializer and attributes are held by the
 * base class; this class adds the rule that an initializer must be present, the cloning and the
 * kind string.
 */
#include "vesk/ast/let.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Let);

namespace vesk::ast {

Let::Let(ProgramID pid,
         NodeID nid,
         const Source& src,
         const Identifier* n,
         Type ty,
         const Expression* init,
         utils::VectorRef<const Attribute*> attrs)
    : Base(pid, nid, src, n, ty, init, std::move(attrs)) {
    // A `let` cannot be given a value later, so a declaration without an initializer is rejected.
    VESK_NODE_ASSERT(init != nullptr);
}

Let::~Let() = default;

const Let* Let::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* name_copy = ctx.Clone(name);
    // Type is handled by value here, not through a node pointer like the name and the initializer.
    auto type_copy = ctx.Clone(type);
    auto* initializer_copy = ctx.Clone(initializer);
    auto attributes_copy = ctx.Clone(attributes);
    return ctx.dst->Create<Let>(source, name_copy, type_copy, initializer_copy,
                                std::move(attributes_copy));
}

const char* Let::Kind() const {
    return "let";
}

}  // namespace vesk::ast
