/*
 * Implements what callable things share: a signature that can be searched, compared and hashed,
 * and a target that owns one and claims its parameters. Equality and hashing read the same fields,
 * so signatures that compare equal also hash equal; a field added to one must be considered in the
 * other.
 */
#include "vesk/sem/call_target.h"

#include "vesk/sem/variable.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::CallTarget);

namespace vesk::sem {

CallTargetSignature::CallTargetSignature() = default;

CallTargetSignature::CallTargetSignature(const type::Type* ret_ty,
                                         utils::VectorRef<const sem::Parameter*> params)
    : return_type(ret_ty), parameters(std::move(params)) {}

CallTargetSignature::CallTargetSignature(const CallTargetSignature&) = default;

CallTargetSignature::~CallTargetSignature() = default;

int32_t CallTargetSignature::IndexOf(ParameterUsage usage) const {
    for (size_t i = 0; i < parameters.Length(); i++) {
        if (parameters[i]->Usage() == usage) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

const sem::Parameter* CallTargetSignature::Parameter(ParameterUsage usage) const {
    // The signed index must be tested before the cast, as -1 would become a huge size_t.
    const int32_t idx = IndexOf(usage);
    return idx >= 0 ? parameters[static_cast<size_t>(idx)] : nullptr;
}

bool CallTargetSignature::operator==(const CallTargetSignature& other) const {
    // Comparing lengths first keeps the loop below from indexing past the end of the shorter list.
    if (return_type != other.return_type || parameters.Length() != other.parameters.Length()) {
        return false;
    }
    for (size_t i = 0; i < parameters.Length(); i++) {
        auto* a = parameters[i];
        auto* b = other.parameters[i];
        // Types are compared by pointer, so two separate objects describing the same type count as
        // different.
        if (a->Type() != b->Type() || a->Usage() != b->Usage()) {
            return false;
        }
    }
    return true;
}

uint64_t CallTargetSignature::HashCode() const {
    // Seeding with the count and then mixing parameters in sequence makes both their number and
    // their order affect the hash.
    uint64_t hash = utils::ValueHash<uint64_t>{}(static_cast<uint64_t>(parameters.Length()));
    for (auto* p : parameters) {
        utils::CombineHash(hash, p->Type(), p->Usage());
    }
    return utils::HashOf(hash, return_type);
}

CallTarget::CallTarget(EvaluationStage stage, bool must_use) : stage_(stage), must_use_(must_use) {}

CallTarget::CallTarget(const type::Type* return_type,
                       utils::VectorRef<const sem::Parameter*> parameters,
                       EvaluationStage stage,
                       bool must_use)
    : stage_(stage), must_use_(must_use) {
    VESK_ASSERT(Semantic, return_type);
    signature_.return_type = return_type;
    for (auto* param : parameters) {
        // Going through AddParameter sets the owner as well as storing the pointer; the const_cast
        // is needed because setting the owner modifies the parameter.
        AddParameter(const_cast<sem::Parameter*>(param));
    }
}

CallTarget::CallTarget(const CallTarget&) = default;

CallTarget::~CallTarget() = default;

void CallTarget::AddParameter(sem::Parameter* parameter) {
    parameter->SetOwner(this);
    signature_.parameters.Push(parameter);
}

}  // namespace vesk::sem
