#ifndef SRC_VESK_TYPE_CLONE_CONTEXT_H_
#define SRC_VESK_TYPE_CLONE_CONTEXT_H_

// Forward declarations
namespace vesk {
class SymbolTable;
}  // namespace vesk
namespace vesk::type {
class Manager;
}  // namespace vesk::type

namespace vesk::type {

/// TypeCloneContext holds what the Clone() method of a type needs to rebuild the type in another
/// program: the symbol tables of both sides and the destination type manager.
struct TypeCloneContext {
    /// The source of the clone
    struct {
        /// The source symbol table
        const SymbolTable* st = nullptr;
    } src;

    /// The destination of the clone
    struct {
        /// The destination symbol table, in which names are registered again
        SymbolTable* st = nullptr;
        /// The destination type manager, which makes the cloned types unique
        type::Manager* ty = nullptr;
    } dst;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_CLONE_CONTEXT_H_
