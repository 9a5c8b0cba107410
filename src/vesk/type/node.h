#ifndef SRC_VESK_TYPE_NODE_H_
#define SRC_VESK_TYPE_NODE_H_

#include "vesk/utils/castable.h"

namespace vesk::type {

/// Node is the root of the type model: types, array counts and structure members.
class Node : public utils::Castable<Node, utils::CastableBase> {
  public:
    Node();
    Node(const Node&);
    ~Node() override;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_NODE_H_
