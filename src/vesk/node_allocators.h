// Copyright 2026 The vesk Authors
//
// The allocators of a program's syntax-tree nodes, semantic nodes and constant values (see
// utils::BlockAllocator and its kinds). All skip the destructors of the classes that free
// nothing, and record nothing per object: a walk over the objects finds them through their type
// records, which costs a read of each object's record instead of a pointer per object in every
// program.

#ifndef SRC_VESK_NODE_ALLOCATORS_H_
#define SRC_VESK_NODE_ALLOCATORS_H_

#include "vesk/utils/block_allocator.h"

namespace vesk {
namespace ast {
class Node;
}  // namespace ast
namespace sem {
class Node;
}  // namespace sem
namespace constant {
class Value;
}  // namespace constant

/// The allocator of a program's syntax-tree nodes
using ASTNodeAllocator = utils::BlockAllocator<ast::Node, utils::AllocatorKind::kWalked>;

/// The allocator of a program's semantic nodes
using SemNodeAllocator = utils::BlockAllocator<sem::Node, utils::AllocatorKind::kWalked>;

/// The allocator of a program's constant values
using ConstantAllocator = utils::BlockAllocator<constant::Value, utils::AllocatorKind::kWalked>;

}  // namespace vesk

#endif  // SRC_VESK_NODE_ALLOCATORS_H_
