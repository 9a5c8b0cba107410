/*
 * Defines the special members and type information of the constant root class.
 */
#include "vesk/constant/node.h"

VESK_INSTANTIATE_TYPEINFO(vesk::constant::Node);

namespace vesk::constant {

Node::Node() = default;

Node::Node(const Node&) = default;

Node::~Node() = default;

}  // namespace vesk::constant
