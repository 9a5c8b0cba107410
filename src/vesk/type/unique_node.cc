/*
 * Defines the copy constructor, which keeps the hash, and the destructor.
 */
#include "vesk/type/unique_node.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::UniqueNode);

namespace vesk::type {

UniqueNode::UniqueNode(const UniqueNode&) = default;

UniqueNode::~UniqueNode() = default;

}  // namespace vesk::type
