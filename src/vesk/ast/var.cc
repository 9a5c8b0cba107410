/*
 * Builds and clones `var` declarations, adding the address space and access mode to what the
 * variable base class stores and checks.
 */
#include "vesk/ast/var.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Var);

namespace vesk::ast {

// The base class checks the name and initializer; the two expressions added here are stored
// without a check.
Var::Var(ProgramID pid,
         NodeID nid,
         const Source& src,
         const Identifier* n,
         Type ty,
         const Expression* address_space,
         const Expression* access,
         const Expression* init,
         utils::VectorRef<const Attribute*> attrs)
    : Base(pid, nid, src, n, ty, init, std::move(attrs)),
      declared_address_space(address_space),
      declared_access(access) {}

Var::~Var() = default;

const Var* Var::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* name_copy = ctx.Clone(name);
    // Every copy has a statement of its own because C++ leaves the evaluation order of function
    // arguments unspecified. Nested in the Create call, the clones could take their node ids in a
    // different order.
    auto type_copy = ctx.Clone(type);
    auto* declared_address_space_copy = ctx.Clone(declared_address_space);
    auto* declared_access_copy = ctx.Clone(declared_access);
    auto* initializer_copy = ctx.Clone(initializer);
    auto attributes_copy = ctx.Clone(attributes);
    return ctx.dst->Create<Var>(source, name_copy, type_copy, declared_address_space_copy,
                                declared_access_copy, initializer_copy, std::move(attributes_copy));
}

const char* Var::Kind() const {
    return "var";
}

}  // namespace vesk::ast
