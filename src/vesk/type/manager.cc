/*
 * Implements moving and wrapping of type managers; wrapping copies only the lookup sets, so the
 * existing nodes stay owned by the inner manager.
 */
#include "vesk/type/manager.h"

namespace vesk::type {

Manager::Manager() = default;

Manager::Manager(Manager&& other) = default;

Manager& Manager::operator=(Manager&& other) {
    if (this != &other) {
        types_ = std::move(other.types_);
        unique_nodes_ = std::move(other.unique_nodes_);
        nodes_ = std::move(other.nodes_);
    }
    return *this;
}

Manager::~Manager() = default;

Manager Manager::Wrap(const Manager& inner) {
    Manager out;
    out.types_ = UniqueAllocator<Type>::WrapSet(inner.types_);
    out.unique_nodes_ = UniqueAllocator<UniqueNode>::WrapSet(inner.unique_nodes_);
    // The plain nodes of the inner manager are not carried over, since Get() does not look them
    // up.
    return out;
}

}  // namespace vesk::type
