#ifndef SRC_VESK_AST_NODE_H_
#define SRC_VESK_AST_NODE_H_

#include <cstddef>
#include <type_traits>

#include "vesk/ast/node_id.h"
#include "vesk/cloneable.h"
#include "vesk/program_id.h"
#include "vesk/source.h"

namespace vesk::ast {

/// Node is the base class of every syntax-tree node. A node is made by a ProgramBuilder in its
/// syntax-tree allocator, is immutable once constructed, and lives until that allocator is reset.
class Node : public utils::Castable<Node, Cloneable> {
  public:
    /// Destructor
    ~Node() override;

    /// Clones this node and its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @returns the copy
    const Node* Clone(CloneContext& ctx) const override = 0;

    /// The identifier of the program that owns this node
    const ProgramID program_id;

    /// The node's number, unique within its program
    const NodeID node_id;

    /// The source range of the node; empty when the maker gave none
    const Source source;

  protected:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    Node(ProgramID pid, NodeID nid, const Source& src)
        : program_id(pid), node_id(nid), source(src) {}

  private:
    Node(const Node&) = delete;
    Node(Node&&) = delete;
};

// A node class whose own fields hold no resources is destroyed without its destructor (see
// utils::BlockAllocator); so are the fields of every node.
static_assert(std::is_trivially_destructible_v<ProgramID> &&
              std::is_trivially_destructible_v<NodeID> && std::is_trivially_destructible_v<Source>);

}  // namespace vesk::ast

namespace vesk::ast::detail {

/// Reports the failed check `text` of a node constructor at `file`:`line`, as VESK_ASSERT does:
/// an internal compiler error of system AST with `text` as its message.
[[gnu::cold, gnu::noinline]] void ReportFailedNodeCheck(const char* text,
                                                        const char* file,
                                                        size_t line);

}  // namespace vesk::ast::detail

/// VESK_ASSERT(AST, ...) for the constructors of syntax-tree nodes, which every node made (read,
/// cloned or built) runs: the test stays inline, and the report, with the text, file and line of
/// VESK_ASSERT, is out of line, so that a constructor needs no room for it.
#define VESK_NODE_ASSERT(...)                                                                \
    do {                                                                                     \
        if (__builtin_expect(!(__VA_ARGS__), 0)) {                                           \
            ::vesk::ast::detail::ReportFailedNodeCheck("VESK_ASSERT(AST, " #__VA_ARGS__ ")", \
                                                       __FILE__, __LINE__);                  \
        }                                                                                    \
    } while (false)

namespace vesk {

/// @param node a syntax-tree node, or null
/// @returns the program id of `node`, or the invalid id when `node` is null
inline ProgramID ProgramIDFor(const ast::Node* node) {
    return node ? node->program_id : ProgramID{};
}

}  // namespace vesk

#endif  // SRC_VESK_AST_NODE_H_
