/*
 * Gives attributes a common base, which adds no state to the node.
 */
#include "vesk/ast/attribute.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Attribute);

namespace vesk::ast {

Attribute::Attribute(ProgramID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}

Attribute::~Attribute() = default;

}  // namespace vesk::ast
