#ifndef SRC_VESK_CONSTANT_NODE_H_
#define SRC_VESK_CONSTANT_NODE_H_

#include "vesk/utils/castable.h"

namespace vesk::constant {

/// Node is the root of the constant value class family.
class Node : public utils::Castable<Node, utils::CastableBase> {
  public:
    Node();
    Node(const Node&);
    ~Node() override;
};

}  // namespace vesk::constant

#endif  // SRC_VESK_CONSTANT_NODE_H_
