#ifndef SRC_VESK_TYPE_UNIQUE_NODE_H_
#define SRC_VESK_TYPE_UNIQUE_NODE_H_

#include <cstdint>

#include "vesk/type/node.h"

namespace vesk::type {

/// UniqueNode is a node that the type manager de-duplicates: two requests with equal identifying
/// fields return the same object. The hash is computed once, by the constructor.
class UniqueNode : public utils::Castable<UniqueNode, Node> {
  public:
    /// @param hash the hash of the identifying fields of the node
    explicit UniqueNode(uint64_t hash) : unique_hash(hash) {}
    UniqueNode(const UniqueNode&);
    ~UniqueNode() override;

    /// @returns true if `other` is of the same class as this node and has equal identifying fields
    virtual bool Equals(const UniqueNode& other) const = 0;

    /// The hash of the identifying fields, fixed at construction.
    const uint64_t unique_hash;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_UNIQUE_NODE_H_
