/*
 * Builds and copies the tree node of a structure declaration. The constructor stores the lists,
 * then asserts that their entries are non-null and match this node's program; Clone() feeds copied
 * children back through that constructor.
 */
#include "vesk/ast/struct.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/struct_member.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Struct);

namespace vesk::ast {

Struct::Struct(ProgramID pid,
               NodeID nid,
               const Source& src,
               const Identifier* n,
               utils::VectorRef<const StructMember*> mems,
               utils::VectorRef<const Attribute*> attrs)
    : Base(pid, nid, src, n), members(std::move(mems)), attributes(std::move(attrs)) {
    // Reads the field, because the parameter was already moved from in the initializer list.
    for (auto* mem : members) {
        VESK_NODE_ASSERT(mem);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, mem, program_id);
    }
    for (auto* attr : attributes) {
        VESK_NODE_ASSERT(attr);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id);
    }
}

Struct::~Struct() = default;

const Struct* Struct::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* name_copy = ctx.Clone(name);
    // Each clone is its own statement because C++ leaves the evaluation order of call arguments
    // unspecified, which would make node ids unpredictable.
    auto members_copy = ctx.Clone(members);
    auto attributes_copy = ctx.Clone(attributes);
    return ctx.dst->Create<Struct>(source, name_copy, std::move(members_copy),
                                   std::move(attributes_copy));
}

}  // namespace vesk::ast
