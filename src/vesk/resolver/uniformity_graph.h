// Copyright 2026 The vesk Authors
//
// The graph of the uniformity analysis. One FunctionUniformityInfo per analysed function owns
// its UniformityNodes. An edge from node A to node B means that A may be non-uniform if B is;
// every source of non-uniformity has an edge to the function's `maybe_non_uniform` node, and
// every place that must be uniform is reached from one of the three requirement roots.

#ifndef SRC_VESK_RESOLVER_UNIFORMITY_GRAPH_H_
#define SRC_VESK_RESOLVER_UNIFORMITY_GRAPH_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vesk/builtin/diagnostic_severity.h"
#include "vesk/utils/block_allocator.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/unique_vector.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Node;
}  // namespace vesk::ast
namespace vesk::sem {
class Parameter;
class Statement;
class Variable;
}  // namespace vesk::sem

namespace vesk::resolver {

/// What a uniformity node stands for.
enum class NodeKind : uint32_t {
    /// Any control-flow or value node
    kRegular = 0,
    /// The value of argument `argument_index` of a call
    kCallArgumentValue = 1,
    /// The contents behind pointer argument `argument_index` of a call, on entry to the callee
    kCallArgumentContents = 2,
    /// The contents behind pointer argument `argument_index` after the call returns
    kCallPointerResult = 3,
    /// The value returned by a call
    kCallReturnValue = 4,
};

/// Whether every call of a function must be in uniform control flow.
enum class CallSiteRequirement : uint32_t {
    kRequiresUniformControlFlow = 0,
    kNoCallSiteRequirement = 1,
};

/// Whether the value a function returns may be non-uniform whatever its arguments.
enum class ReturnUniformity : uint32_t {
    kReturnMayBeNonUniform = 0,
    kReturnFollowsArguments = 1,
};

/// Which part of an argument an effect concerns.
enum class ParameterEffect : uint32_t {
    /// The argument's value (for a pointer, the pointer itself)
    kParameterValue = 0,
    /// The contents behind a pointer argument
    kParameterContents = 1,
    /// Neither
    kNoEffect = 2,
};

class UniformityNode;

/// The edges of one uniformity node: an insertion-ordered list without duplicates. Most nodes
/// have one or two edges, so duplicates are found by a scan of the list; a node with many edges
/// gets a hash set for the test.
class UniformityEdges {
  public:
    /// Constructor
    UniformityEdges();
    /// Destructor
    ~UniformityEdges();

    /// Adds `to` unless the list holds it already.
    /// @returns true when `to` was added
    bool Add(UniformityNode* to);
    /// @returns true when the list holds `to`
    bool Contains(const UniformityNode* to) const;
    /// @returns the number of edges
    size_t Length() const { return list_.Length(); }
    /// @returns the edge at `i`
    UniformityNode* operator[](size_t i) const { return list_[i]; }
    /// @returns the first edge
    UniformityNode* const* begin() const { return list_.begin(); }
    /// @returns one past the last edge
    UniformityNode* const* end() const { return list_.end(); }

  private:
    /// Lists longer than this get the hash set
    static constexpr size_t kScanLimit = 8;

    utils::Vector<UniformityNode*, 2> list_;
    std::unique_ptr<utils::Hashset<const UniformityNode*, 16>> set_;
};

/// One node of a function's uniformity graph.
class UniformityNode {
  public:
    /// Constructor
    /// @param node the syntax-tree node the graph node stands for, or null
    explicit UniformityNode(const ast::Node* node) : ast_node(node) {}
    /// Destructor
    virtual ~UniformityNode();

    /// Adds an edge to `to`, unless the node already has one.
    /// @param to the target node; must not be null
    void AddEdge(UniformityNode* to);

    /// What the node stands for
    NodeKind kind = NodeKind::kRegular;
    /// True for a condition on which control flow depends
    bool decides_control_flow = false;
    /// The syntax-tree node the graph node stands for, or null
    const ast::Node* ast_node = nullptr;
    /// The argument index of the call-argument and pointer-result kinds
    uint32_t argument_index = 0xffffffffu;
    /// The nodes this node depends on, in the order the edges were first added
    UniformityEdges edges;
    /// The node from which the last traversal first reached this node, or null
    const UniformityNode* visited_from = nullptr;
    /// The stamp of the ReachedSet that holds this node; 0 for none
    mutable uint64_t reached_stamp = 0;
};

/// A set of uniformity nodes, kept as a stamp on each node: a node belongs to the set whose
/// stamp it carries. Every set has a stamp of its own, so a node belongs to at most one set at
/// a time: adding it to a set takes it out of any other.
class ReachedSet {
  public:
    /// Constructor: an empty set with a fresh stamp
    ReachedSet();

    /// Adds `node` to the set.
    void Add(const UniformityNode* node) {
        if (node->reached_stamp != stamp_) {
            node->reached_stamp = stamp_;
            count_++;
        }
    }
    /// @returns true when `node` belongs to the set
    bool Contains(const UniformityNode* node) const { return node->reached_stamp == stamp_; }
    /// @returns the number of nodes added to the set
    size_t Count() const { return count_; }

  private:
    uint64_t stamp_;
    size_t count_ = 0;
};

/// The values of variables at the top of each iteration of a loop, and after a loop or switch
/// is left.
struct LoopSwitchState {
    /// Destructor
    virtual ~LoopSwitchState();

    /// The construct's label: "forloop", "whileloop", "loop" or "switch"
    std::string construct;
    /// The node of each variable's value at the top of every iteration
    utils::Hashmap<const sem::Variable*, UniformityNode*, 4> entry_nodes;
    /// The node of each variable's value after the construct is left
    utils::Hashmap<const sem::Variable*, UniformityNode*, 4> exit_nodes;
};

/// What the analysis knows about one parameter of a function.
struct ParameterUniformityInfo {
    /// Constructor
    /// @param param the parameter's semantic node
    explicit ParameterUniformityInfo(const sem::Parameter* param) : sem(param) {}

    /// The parameter's semantic node
    const sem::Parameter* sem = nullptr;
    /// Which part of the argument must be uniform at every call
    ParameterEffect required = ParameterEffect::kNoEffect;
    /// The severity of that requirement
    builtin::DiagnosticSeverity required_severity = builtin::DiagnosticSeverity::kUndefined;
    /// Which part of the argument reaches the returned value
    ParameterEffect reaches_return = ParameterEffect::kNoEffect;
    /// Pointer parameters: the contents may be non-uniform on return, whatever the arguments
    bool output_may_be_non_uniform = false;
    /// Pointer parameters: the parameters whose values reach the contents on return
    utils::Vector<const sem::Parameter*, 2> output_depends_on_values;
    /// Pointer parameters: the pointer parameters whose contents on entry reach the contents on
    /// return
    utils::Vector<const sem::Parameter*, 2> output_depends_on_contents;
    /// The parameter's value (the pointer itself for a pointer parameter)
    UniformityNode* value = nullptr;
    /// Pointer parameters: the contents behind the pointer on entry
    UniformityNode* pointer_input_contents = nullptr;
    /// Pointer parameters: the contents behind the pointer on return
    UniformityNode* pointer_output_contents = nullptr;
};

/// The node that holds the current value of each variable, through nested scopes. A lookup
/// searches from the innermost scope outwards; a set writes into the innermost scope. The
/// outermost scope is never removed.
class VariableScopeStack {
  public:
    /// One scope
    using Scope = utils::Hashmap<const sem::Variable*, UniformityNode*, 4>;

    /// Constructs a stack holding one empty scope.
    VariableScopeStack();
    /// Destructor
    ~VariableScopeStack();

    /// Opens a new, empty innermost scope.
    void Push();
    /// Removes the innermost scope, unless it is the only one.
    void Pop();
    /// Sets the node of `var` in the innermost scope.
    void Set(const sem::Variable* var, UniformityNode* node);
    /// @returns the node of `var` in the innermost scope that holds it, or null
    UniformityNode* Get(const sem::Variable* var) const;
    /// @returns a copy of the innermost scope's entries
    utils::Vector<std::pair<const sem::Variable*, UniformityNode*>, 8> Innermost() const;
    /// @returns the number of scopes
    size_t Depth() const { return scopes_.Length(); }

  private:
    utils::Vector<Scope, 2> scopes_;
};

/// The uniformity graph of one function, with the tags its callers read.
class FunctionUniformityInfo {
  public:
    /// Constructor: makes the fixed nodes (the return-value node only when `has_return_value`)
    /// @param function_name the function's name
    /// @param has_return_value true when the function declares a return type
    /// @param arena the allocator that owns the nodes (shared by the functions of one analysis
    /// and outliving the record), or null for an allocator of the record's own
    FunctionUniformityInfo(std::string function_name,
                           bool has_return_value,
                           utils::BlockAllocator<UniformityNode>* arena = nullptr);
    /// Destructor
    ~FunctionUniformityInfo();

    /// @returns a new node standing for `node` (which may be null)
    UniformityNode* NewNode(const ast::Node* node = nullptr);

    /// @returns the requirement root of `severity` (error, warning or info); any other severity
    /// is an internal error and gives null
    UniformityNode* RequirementNode(builtin::DiagnosticSeverity severity);

    /// Clears the `visited_from` mark of every node.
    void ResetVisited();

    /// @returns the state of the loop or switch `stmt`, made empty on first use
    LoopSwitchState* LoopSwitchStateFor(const sem::Statement* stmt);
    /// Forgets the state of `stmt`; the state object lives on until the record dies.
    void RemoveLoopSwitchState(const sem::Statement* stmt);

    /// @returns the number of nodes made
    size_t NodeCount() const { return nodes_.size(); }

    /// @returns the nodes of the function, in creation order
    const std::vector<UniformityNode*>& Nodes() const { return nodes_; }

    /// The function's name
    std::string name;
    /// Whether every call of the function must be in uniform control flow
    CallSiteRequirement call_site = CallSiteRequirement::kNoCallSiteRequirement;
    /// The severity of that requirement
    builtin::DiagnosticSeverity call_site_severity = builtin::DiagnosticSeverity::kUndefined;
    /// Whether the returned value may be non-uniform whatever the arguments
    ReturnUniformity return_uniformity = ReturnUniformity::kReturnFollowsArguments;
    /// One record per parameter, in declaration order
    utils::Vector<ParameterUniformityInfo, 2> parameters;

  private:
    /// The allocator of the nodes when no shared one was given. Declared before the fixed
    /// nodes, which are made from it.
    utils::BlockAllocator<UniformityNode> own_nodes_;
    /// The allocator that owns the nodes
    utils::BlockAllocator<UniformityNode>* arena_;
    /// The function's nodes, in creation order
    std::vector<UniformityNode*> nodes_;

  public:
    /// Root of the requirements at severity error
    UniformityNode* uniformity_required_error = nullptr;
    /// Root of the requirements at severity warning
    UniformityNode* uniformity_required_warning = nullptr;
    /// Root of the requirements at severity info
    UniformityNode* uniformity_required_info = nullptr;
    /// The sink that stands for every source of non-uniformity
    UniformityNode* maybe_non_uniform = nullptr;
    /// The control flow on entry to the function
    UniformityNode* control_flow_start = nullptr;
    /// The returned value; null when the function declares no return type
    UniformityNode* return_value = nullptr;

    /// The node holding each variable's current value
    VariableScopeStack variable_nodes;
    /// The function-scope `var`s in scope and the pointer parameters
    utils::Hashset<const sem::Variable*, 8> local_variables;
    /// The pointer `let`s that point into an element or member of a variable (the inline size of
    /// this table and the next holds a new table's four slots, so an empty one does not allocate)
    utils::Hashset<const sem::Variable*, 3> subobject_pointers;
    /// The state of each loop or switch statement being analysed
    utils::Hashmap<const sem::Statement*, LoopSwitchState*, 3> loop_switch_states;

  private:
    /// The loop and switch states made, one allocation each: a function holds few, and a block
    /// of an arena per function would cost more than the states
    std::vector<std::unique_ptr<LoopSwitchState>> states_;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_UNIFORMITY_GRAPH_H_
