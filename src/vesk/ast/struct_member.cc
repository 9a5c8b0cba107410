/*
 * Builds and copies the node for one member of a structure: a name, a type and attributes.
 * Construction asserts what the tree relies on, and Clone() passes the copies through the same
 * constructor, so a cloned member meets the same checks.
 */
#include "vesk/ast/struct_member.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::StructMember);

namespace vesk::ast {

StructMember::StructMember(ProgramID pid,
                           NodeID nid,
                           const Source& src,
                           const Identifier* n,
                           Type ty,
                           utils::VectorRef<const Attribute*> attrs)
    : Base(pid, nid, src), name(n), type(ty), attributes(std::move(attrs)) {
    VESK_NODE_ASSERT(name);
    // Guards the class check below, which would dereference a null name if execution continues
    // past the assertion above.
    if (name) {
        // A member is declared with a plain name; one with template arguments is rejected.
        VESK_NODE_ASSERT(!name->Is<TemplatedIdentifier>());
    }
    VESK_NODE_ASSERT(type);
    for (auto* attr : attributes) {
        VESK_NODE_ASSERT(attr);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id);
    }
}

StructMember::~StructMember() = default;

const StructMember* StructMember::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* name_copy = ctx.Clone(name);
    auto type_copy = ctx.Clone(type);
    auto attributes_copy = ctx.Clone(attributes);
    return ctx.dst->Create<StructMember>(source, name_copy, type_copy, std::move(attributes_copy));
}

}  // namespace vesk::ast
