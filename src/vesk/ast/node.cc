#include "vesk/ast/node.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Node);

namespace vesk::ast {

Node::Node(ProgramID pid, NodeID nid, const Source& src)
    : program_id(pid), node_id(nid), source(src) {}

Node::~Node() = default;

}  // namespace vesk::ast
