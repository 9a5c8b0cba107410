/*
 * Defines the virtual destructor shared by the semantic node classes.
 */
#include "vesk/sem/node.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::Node);

namespace vesk::sem {

Node::~Node() = default;

}  // namespace vesk::sem
