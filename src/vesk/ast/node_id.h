#ifndef SRC_VESK_AST_NODE_ID_H_
#define SRC_VESK_AST_NODE_ID_H_

#include <cstdint>

namespace vesk::ast {

/// NodeID is the number of a syntax-tree node, unique within its program. Node ids are handed
/// out densely from 0 (the module) in creation order, and index the semantic table.
struct NodeID {
    /// The numerical value of the node id. 32 bits pack it with the program id in a node; a
    /// program would need more memory than a machine has to run out of ids.
    uint32_t value = 0;
};

/// @returns true if the two node ids are equal
inline bool operator==(NodeID a, NodeID b) {
    return a.value == b.value;
}

/// @returns true if the two node ids differ
inline bool operator!=(NodeID a, NodeID b) {
    return a.value != b.value;
}

/// @returns true if `a` was handed out before `b`
inline bool operator<(NodeID a, NodeID b) {
    return a.value < b.value;
}

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_NODE_ID_H_
