/*
 * Sets up what accessor nodes have in common: the object they read from, which must be present and
 * is checked against the program id of the new node.
 */
#include "vesk/ast/accessor_expression.h"

#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::AccessorExpression);

namespace vesk::ast {

AccessorExpression::AccessorExpression(ProgramID pid,
                                       NodeID nid,
                                       const Source& src,
                                       const Expression* obj)
    : Base(pid, nid, src), object(obj) {
    VESK_NODE_ASSERT(object);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, object, program_id);
}

AccessorExpression::~AccessorExpression() = default;

}  // namespace vesk::ast
