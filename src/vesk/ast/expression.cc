#include "vesk/ast/expression.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Expression);

namespace vesk::ast {

Expression::Expression(ProgramID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}

Expression::~Expression() = default;

}  // namespace vesk::ast
