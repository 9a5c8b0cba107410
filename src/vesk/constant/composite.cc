/*
 * Builds constants whose elements are stored one by one, and rebuilds them in another program.
 */
#include "vesk/constant/composite.h"

#include "vesk/constant/clone_context.h"
#include "vesk/type/type.h"
#include "vesk/utils/hash.h"

VESK_INSTANTIATE_TYPEINFO(vesk::constant::Composite);

namespace vesk::constant {

// The hash reads the other four fields, and members are initialized in declaration order, so
// `hash` must stay declared last.
Composite::Composite(const type::Type* t,
                     utils::VectorRef<const Value*> els,
                     bool all_0,
                     bool any_0)
    : type(t), elements(std::move(els)), all_zero(all_0), any_zero(any_0), hash(ComputeHash()) {}

Composite::~Composite() = default;

const Value* Composite::Index(size_t i) const {
    return i < elements.Length() ? elements[i] : nullptr;
}

const Value* Composite::Clone(ConstantCloneContext& ctx) const {
    auto* ty = type->Clone(ctx.type_ctx);
    utils::Vector<const Value*, 4> els;
    els.Reserve(elements.Length());
    for (auto* el : elements) {
        // An element that occurs twice is cloned twice; sharing is not kept.
        els.Push(el->Clone(ctx));
    }
    return ctx.dst->Create<Composite>(ty, std::move(els), all_zero, any_zero);
}

// Elements are folded in index order, each through its own hash, so nested values need no special
// handling.
uint64_t Composite::ComputeHash() const {
    uint64_t h = utils::HashOf(type, all_zero, any_zero);
    for (auto* el : elements) {
        utils::CombineHash(h, el->Hash());
    }
    return h;
}

}  // namespace vesk::constant
