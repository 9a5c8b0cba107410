#ifndef SRC_VESK_SEM_NODE_H_
#define SRC_VESK_SEM_NODE_H_

#include "vesk/utils/castable.h"

namespace vesk::sem {

/// Node is the base of every semantic node.
class Node : public utils::Castable<Node, utils::CastableBase> {
  public:
    /// Constructor. Inline: every semantic node is made through here.
    Node() = default;
    /// Copy constructor
    Node(const Node&) = default;
    ~Node() override;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_NODE_H_
