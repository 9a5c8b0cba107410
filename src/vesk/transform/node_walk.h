// Copyright 2026 The vesk Authors
//
// Typed walks over every syntax-tree node of a program, for the scans with which transforms
// decide whether they have work and collect it. The nodes are visited in the order of the tree
// (TreeOrder), never in the order they were made: that order differs between a program a step
// makes alone and the same program made on a clone that other steps' edits share, so a step
// that makes symbols or nodes in the order it meets them makes the same program on both.
//
// Two kinds of match, as with the castable tests:
//     ForEachNode<ast::Statement>(program, fn)   // class T or a class derived from it (`Is`)
//     ForEachExactly<ast::Let>(program, fn)      // class T itself only (`IsExactly`)
//
//     // Has the program any `while` statement?
//     if (!HasAnyExactly<ast::WhileStatement>(*src)) { return std::nullopt; }
//
//     // Visit every `let` declaration.
//     ForEachExactly<ast::Let>(*src, [&](const ast::Let* let) { ... });
//
//     // Stops at the first call that `pred` accepts.
//     bool found = AnyNode<ast::CallExpression>(*src, [&](const ast::CallExpression* c) {...});

#ifndef SRC_VESK_TRANSFORM_NODE_WALK_H_
#define SRC_VESK_TRANSFORM_NODE_WALK_H_

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "vesk/ast/node.h"
#include "vesk/program.h"
#include "vesk/utils/castable.h"

namespace vesk::ast {
class AssignmentStatement;
class CallExpression;
class CallStatement;
class IndexAccessorExpression;
class UnaryOpExpression;
class VariableDeclStatement;
}  // namespace vesk::ast

namespace vesk::transform {

/// The order of the tree, in which the walks below visit a program's nodes: first the module,
/// then each global declaration in the module's order, each with its nodes children first, in
/// the order in which the node's clone clones them (that of its fields, a call's arguments
/// before its target), and the node after them. That is the order in which a clone of the
/// module makes the nodes, and the order in which the WGSL reader makes those of expressions and
/// statements; the walk is iterative and visits each node of the tree once. Nodes that the tree
/// does not reach (none, in a resolved program, but a wrapping builder's first module) are not
/// visited.
class TreeOrder {
  public:
    /// The nodes of a program, in the order of the tree
    using Nodes = std::vector<const ast::Node*>;

    /// @returns the nodes of `program` in the order of the tree. The thread keeps the list of
    /// the last program asked about (see ProgramKey); a walk that asks for another program's list
    /// while it reads one gets a list of its own.
    static std::shared_ptr<const Nodes> Of(const Program& program);
};

/// Calls `fn(const T*)` for each syntax-tree node of `program` that is a T or of a class derived
/// from T, in the order of the tree.
template <typename T, typename F>
void ForEachNode(const Program& program, F&& fn) {
    const auto nodes = TreeOrder::Of(program);
    for (const ast::Node* node : *nodes) {
        if (auto* t = node->As<T>()) {
            fn(t);
        }
    }
}

/// Calls `fn(const T*)` for each syntax-tree node of `program` whose class is T itself (not a
/// class derived from T), in the order of the tree.
template <typename T, typename F>
void ForEachExactly(const Program& program, F&& fn) {
    const auto nodes = TreeOrder::Of(program);
    for (const ast::Node* node : *nodes) {
        if (auto* t = AsExactly<T>(node)) {
            fn(t);
        }
    }
}

/// @returns true when `pred(const T*)` holds for a syntax-tree node of `program` that is a T or
/// of a class derived from T. The nodes are tried in the order of the tree, up to the first
/// that `pred` accepts.
template <typename T, typename PRED>
bool AnyNode(const Program& program, PRED&& pred) {
    const auto nodes = TreeOrder::Of(program);
    for (const ast::Node* node : *nodes) {
        if (auto* t = node->As<T>(); t != nullptr && pred(t)) {
            return true;
        }
    }
    return false;
}

/// @returns true when `pred(const T*)` holds for a syntax-tree node of `program` whose class is
/// T itself. The nodes are tried in the order of the tree, up to the first that `pred`
/// accepts.
template <typename T, typename PRED>
bool AnyExactly(const Program& program, PRED&& pred) {
    const auto nodes = TreeOrder::Of(program);
    for (const ast::Node* node : *nodes) {
        if (auto* t = AsExactly<T>(node); t != nullptr && pred(t)) {
            return true;
        }
    }
    return false;
}

/// @returns true when `program` has a syntax-tree node that is of one of the classes TYPES or
/// of a class derived from one of them. No order can be read from the answer, so the nodes are
/// tried as they were made: a resolved program holds no nodes but those of its tree (and a
/// wrapping builder's first module).
template <typename... TYPES>
bool HasAnyNode(const Program& program) {
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (node->IsAnyOf<TYPES...>()) {
            return true;
        }
    }
    return false;
}

/// @returns true when `program` has a syntax-tree node whose class is one of TYPES itself (tried
/// as HasAnyNode() tries them)
template <typename... TYPES>
bool HasAnyExactly(const Program& program) {
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if ((IsExactly<TYPES>(node) || ...)) {
            return true;
        }
    }
    return false;
}

/// What identifies a program for an answer that a transform keeps from one question to the next
/// (a fused span asks HasWork(), EditForms(), FusesAfter() and the edit of one program in turn).
/// A program is never changed once made, and its id is new with each builder; a builder that
/// wraps a program keeps the id, but any node it adds raises the node count and the highest node
/// id. The address tells apart two programs made from one builder's moves.
struct ProgramKey {
    /// The program
    const Program* program = nullptr;
    /// Its id
    ProgramID id;
    /// Its highest node id
    ast::NodeID highest_node;
    /// The number of its syntax-tree nodes
    size_t nodes = 0;

    /// @returns the key of `program`
    static ProgramKey Of(const Program* program) {
        return ProgramKey{program, program->ID(), program->HighestNodeID(),
                          program->ASTNodes().Count()};
    }

    /// @returns true when both keys are of the same program
    bool operator==(const ProgramKey& other) const {
        return program == other.program && id == other.id && highest_node == other.highest_node &&
               nodes == other.nodes;
    }
};

/// The last answer a question of type T gave, with the program it was worked out on; one per
/// thread.
/// @returns the answer for `program`, worked out by `work(const Program*)` unless it is the
/// program asked about last
template <typename T, typename F>
const T& LastAnswer(const Program* program, F&& work) {
    struct Last {
        ProgramKey key;
        T answer;
    };
    thread_local Last last;
    const ProgramKey key = ProgramKey::Of(program);
    if (!(last.key == key)) {
        // Forgotten first: a work that fails midway leaves no answer behind.
        last.key = ProgramKey{};
        last.answer = work(program);
        last.key = key;
    }
    return last.answer;
}

/// NodeCensus holds the syntax-tree nodes of one program of the classes that the transforms'
/// scans look for: calls, call statements, assignments, index accessors, unary operations and
/// variable declarations. Each class's nodes (those of classes derived from it among them) are
/// in the order of the tree, as a walk over the program visits them. One walk serves the scans
/// of every step that is asked about the program in turn; the thread keeps the census of the last
/// program asked about (see ProgramKey), so a scan must not ask for another program's census
/// while it reads one.
///
///     for (const ast::CallExpression* call : NodeCensus::Of(src).Nodes<ast::CallExpression>()) {
///         ...
///     }
class NodeCensus {
  public:
    /// @returns the census of `program`
    static const NodeCensus& Of(const Program* program);

    /// @returns the nodes of class T, one of the classes of the census, or of a class derived
    /// from it, in the order of the tree
    template <typename T>
    const std::vector<const T*>& Nodes() const {
        return std::get<std::vector<const T*>>(lists_);
    }

  private:
    NodeCensus();
    ~NodeCensus();
    NodeCensus(const NodeCensus&) = delete;
    NodeCensus& operator=(const NodeCensus&) = delete;

    /// Refills the lists with the nodes of `program`
    void Take(const Program* program);

    ProgramKey key_;
    std::tuple<std::vector<const ast::AssignmentStatement*>,
               std::vector<const ast::CallExpression*>,
               std::vector<const ast::CallStatement*>,
               std::vector<const ast::IndexAccessorExpression*>,
               std::vector<const ast::UnaryOpExpression*>,
               std::vector<const ast::VariableDeclStatement*>>
        lists_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_NODE_WALK_H_
