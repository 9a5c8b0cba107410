/*
 * Holds the fields common to the variable declarations and checks the name and the initializer's
 * program.
 */
#include "vesk/ast/variable.h"

#include <utility>

#include "vesk/ast/expression.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Variable);

namespace vesk::ast {

Variable::Variable(ProgramID pid,
                   NodeID nid,
                   const Source& src,
                   const Identifier* n,
                   Type ty,
                   const Expression* init,
                   utils::VectorRef<const Attribute*> attrs)
    : Base(pid, nid, src), name(n), type(ty), initializer(init), attributes(std::move(attrs)) {
    VESK_NODE_ASSERT(name);
    // The assertion above reports a null name but lets execution go on, so this guards the
    // dereference.
    if (name) {
        VESK_NODE_ASSERT(!name->Is<TemplatedIdentifier>());
    }
    // A missing initializer passes here; Let and Const report it themselves.
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, initializer, program_id);
}

Variable::~Variable() = default;

}  // namespace vesk::ast
