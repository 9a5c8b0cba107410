// Copyright 2026 The vesk Authors

#include "vesk/resolver/uniformity_graph.h"

#include <memory>
#include <utility>

#include "vesk/utils/ice.h"

namespace vesk::resolver {

// Stores the graph that the uniformity analysis builds for a function, with the bookkeeping used
// while building it. Constructing a record makes its fixed nodes; NewNode adds further ones, and
// AddEdge links them through edge lists that ignore duplicates. The scope stack maps variables to
// their current nodes. Traversal marks live on the nodes themselves: ResetVisited clears
// visited_from, while a new ReachedSet needs no clearing because its fresh stamp matches no node.
ReachedSet::ReachedSet() {
    // Stamps are unique per thread; an analysis and its nodes stay on one thread.
    thread_local uint64_t last_stamp = 0;
    // Incrementing first makes the first stamp 1, so a new node, whose reached_stamp is 0, belongs
    // to no set.
    stamp_ = ++last_stamp;
}

UniformityEdges::UniformityEdges() = default;

UniformityEdges::~UniformityEdges() = default;

bool UniformityEdges::Add(UniformityNode* to) {
    if (Contains(to)) {
        return false;
    }
    list_.Push(to);
    if (set_) {
        set_->Add(to);
    } else if (list_.Length() > kScanLimit) {
        // The ninth distinct edge exceeds kScanLimit (8). `to` is already in list_, so the loop
        // copies all nine; from then on both containers must be updated together, because Contains
        // asks only the set.
        set_ = std::make_unique<utils::Hashset<const UniformityNode*, 16>>();
        for (const UniformityNode* node : list_) {
            set_->Add(node);
        }
    }
    return true;
}

bool UniformityEdges::Contains(const UniformityNode* to) const {
    if (set_) {
        return set_->Contains(to);
    }
    for (const UniformityNode* node : list_) {
        if (node == to) {
            return true;
        }
    }
    return false;
}

UniformityNode::~UniformityNode() = default;

void UniformityNode::AddEdge(UniformityNode* to) {
    VESK_ASSERT(Resolver, to != nullptr);
    if (to != nullptr) {
        edges.Add(to);
    }
}

LoopSwitchState::~LoopSwitchState() = default;

VariableScopeStack::VariableScopeStack() {
    scopes_.Push(Scope{});
}

VariableScopeStack::~VariableScopeStack() = default;

void VariableScopeStack::Push() {
    scopes_.Push(Scope{});
}

void VariableScopeStack::Pop() {
    if (scopes_.Length() > 1) {
        scopes_.Pop();
    }
}

void VariableScopeStack::Set(const sem::Variable* var, UniformityNode* node) {
    // An outer scope's entry stays untouched: if it maps `var` to A and this scope sets B, Get
    // returns B until Pop, then A again.
    scopes_.Back().Replace(var, node);
}

UniformityNode* VariableScopeStack::Get(const sem::Variable* var) const {
    // The unsigned counter stays one above the index, so three scopes are read as 2, 1, 0 without
    // wrapping below zero.
    for (size_t i = scopes_.Length(); i > 0; i--) {
        if (UniformityNode* const* node = scopes_[i - 1].Find(var)) {
            return *node;
        }
    }
    return nullptr;
}

utils::Vector<std::pair<const sem::Variable*, UniformityNode*>, 8> VariableScopeStack::Innermost()
    const {
    utils::Vector<std::pair<const sem::Variable*, UniformityNode*>, 8> out;
    for (const auto& entry : scopes_.Back()) {
        out.Push(std::make_pair(entry.key, entry.value));
    }
    return out;
}

FunctionUniformityInfo::FunctionUniformityInfo(std::string function_name,
                                               bool has_return_value,
                                               utils::BlockAllocator<UniformityNode>* arena)
    : name(std::move(function_name)), arena_(arena ? arena : &own_nodes_) {
    // A function body makes dozens of nodes: the list starts with room for them.
    nodes_.reserve(64);
    // NewNode uses arena_ and nodes_, so both must be initialised before this point.
    uniformity_required_error = NewNode();
    uniformity_required_warning = NewNode();
    uniformity_required_info = NewNode();
    maybe_non_uniform = NewNode();
    control_flow_start = NewNode();
    if (has_return_value) {
        return_value = NewNode();
    }
}

FunctionUniformityInfo::~FunctionUniformityInfo() = default;

UniformityNode* FunctionUniformityInfo::NewNode(const ast::Node* node) {
    UniformityNode* made = arena_->Create(node);
    nodes_.push_back(made);
    return made;
}

UniformityNode* FunctionUniformityInfo::RequirementNode(builtin::DiagnosticSeverity severity) {
    switch (severity) {
        case builtin::DiagnosticSeverity::kError:
            return uniformity_required_error;
        case builtin::DiagnosticSeverity::kWarning:
            return uniformity_required_warning;
        case builtin::DiagnosticSeverity::kInfo:
            return uniformity_required_info;
        default:
            break;
    }
    VESK_ASSERT(Resolver, false && "unhandled severity");
    return nullptr;
}

void FunctionUniformityInfo::ResetVisited() {
    // Walks this function's own list, since a shared arena may also hold other functions' nodes.
    for (UniformityNode* node : nodes_) {
        node->visited_from = nullptr;
    }
}

LoopSwitchState* FunctionUniformityInfo::LoopSwitchStateFor(const sem::Statement* stmt) {
    if (LoopSwitchState** state = loop_switch_states.Find(stmt)) {
        return *state;
    }
    // Each state is allocated separately, so growth of states_ leaves earlier pointers valid.
    LoopSwitchState* state = states_.emplace_back(std::make_unique<LoopSwitchState>()).get();
    loop_switch_states.Add(stmt, state);
    return state;
}

void FunctionUniformityInfo::RemoveLoopSwitchState(const sem::Statement* stmt) {
    // A later LoopSwitchStateFor with the same statement makes a new, empty state.
    loop_switch_states.Remove(stmt);
}

}  // namespace vesk::resolver
