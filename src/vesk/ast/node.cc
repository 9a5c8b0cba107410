#include "vesk/ast/node.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Node);

namespace vesk::ast {

Node::~Node() = default;

}  // namespace vesk::ast
