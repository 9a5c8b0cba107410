#ifndef SRC_VESK_CONSTANT_CLONE_CONTEXT_H_
#define SRC_VESK_CONSTANT_CLONE_CONTEXT_H_

#include "vesk/constant/value.h"
#include "vesk/type/clone_context.h"
#include "vesk/utils/block_allocator.h"

namespace vesk::constant {

/// ConstantCloneContext holds what is needed to rebuild a constant value in another program.
struct ConstantCloneContext {
    /// The context used to clone the types of the values
    type::TypeCloneContext type_ctx;
    /// The constant-value allocator of the destination
    utils::BlockAllocator<Value>* dst = nullptr;
};

}  // namespace vesk::constant

#endif  // SRC_VESK_CONSTANT_CLONE_CONTEXT_H_
