// Copyright 2026 The vesk Authors
//
// Typed walks over every syntax-tree node of a program, for the scans with which transforms
// decide whether they have work and collect it. The nodes are visited in the order they were
// made (Program::ASTNodes()), the same order as a hand-written loop over the allocator, so a
// transform that makes symbols or nodes while it walks keeps its output.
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

#include <utility>

#include "vesk/ast/node.h"
#include "vesk/program.h"
#include "vesk/utils/castable.h"

namespace vesk::transform {

/// Calls `fn(const T*)` for each syntax-tree node of `program` that is a T or of a class derived
/// from T, in the order the nodes were made.
template <typename T, typename F>
void ForEachNode(const Program& program, F&& fn) {
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* t = node->As<T>()) {
            fn(t);
        }
    }
}

/// Calls `fn(const T*)` for each syntax-tree node of `program` whose class is T itself (not a
/// class derived from T), in the order the nodes were made.
template <typename T, typename F>
void ForEachExactly(const Program& program, F&& fn) {
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* t = AsExactly<T>(node)) {
            fn(t);
        }
    }
}

/// @returns true when `pred(const T*)` holds for a syntax-tree node of `program` that is a T or
/// of a class derived from T. The nodes are tried in the order they were made, up to the first
/// that `pred` accepts.
template <typename T, typename PRED>
bool AnyNode(const Program& program, PRED&& pred) {
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* t = node->As<T>(); t != nullptr && pred(t)) {
            return true;
        }
    }
    return false;
}

/// @returns true when `pred(const T*)` holds for a syntax-tree node of `program` whose class is
/// T itself. The nodes are tried in the order they were made, up to the first that `pred`
/// accepts.
template <typename T, typename PRED>
bool AnyExactly(const Program& program, PRED&& pred) {
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* t = AsExactly<T>(node); t != nullptr && pred(t)) {
            return true;
        }
    }
    return false;
}

/// @returns true when `program` has a syntax-tree node that is of one of the classes TYPES or
/// of a class derived from one of them
template <typename... TYPES>
bool HasAnyNode(const Program& program) {
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (node->IsAnyOf<TYPES...>()) {
            return true;
        }
    }
    return false;
}

/// @returns true when `program` has a syntax-tree node whose class is one of TYPES itself
template <typename... TYPES>
bool HasAnyExactly(const Program& program) {
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if ((IsExactly<TYPES>(node) || ...)) {
            return true;
        }
    }
    return false;
}

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_NODE_WALK_H_
