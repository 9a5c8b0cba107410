/*
 * Checks the name shared by the named type declarations: it must exist and must not be templated.
 */
#include "vesk/ast/type_decl.h"

#include "vesk/ast/templated_identifier.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::TypeDecl);

namespace vesk::ast {

TypeDecl::TypeDecl(ProgramID pid, NodeID nid, const Source& src, const Identifier* n)
    : Base(pid, nid, src), name(n) {
    VESK_NODE_ASSERT(name);
    // A failed assertion does not leave the constructor, so a null name must not be dereferenced.
    if (name) {
        VESK_NODE_ASSERT(!name->Is<TemplatedIdentifier>());
    }
}

TypeDecl::~TypeDecl() = default;

}  // namespace vesk::ast
