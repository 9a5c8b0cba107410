/*
 * Defines the special members and type information of the node base.
 */
#include "vesk/type/node.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::Node);

namespace vesk::type {

Node::Node() = default;

Node::Node(const Node&) = default;

Node::~Node() = default;

}  // namespace vesk::type
