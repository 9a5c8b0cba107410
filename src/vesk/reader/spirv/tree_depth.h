// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_TREE_DEPTH_H_
#define SRC_VESK_READER_SPIRV_TREE_DEPTH_H_

#include <cstddef>
#include <string>

namespace vesk::ast {
class Expression;
class Module;
}  // namespace vesk::ast

namespace vesk::reader::spirv {

/// The deepest operand, below the root of an expression, that the resolver accepts.
inline constexpr size_t kMaxExpressionDepth = 512;

/// @param root an expression
/// @returns the depth of its deepest operand below the root (0 for a leaf); the count stops
/// once it passes kMaxExpressionDepth
size_t ExpressionDepth(const ast::Expression* root);

/// Measures the function bodies and global initializers of a translated module, without
/// recursion, against the resolver's limits on statement nesting and expression depth. The
/// translated tree is cloned recursively before it is resolved, so a tree beyond the limits
/// must be turned away first.
/// @param module the module
/// @returns the resolver's message for the first limit passed, or an empty string
std::string CheckTreeDepth(const ast::Module& module);

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_TREE_DEPTH_H_
