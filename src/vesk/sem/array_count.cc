/*
 * Implements two array counts that are sized by an override, one identified by a global variable
 * and the other by an expression. Each constructor gives the base a hash of the class alone, so
 * Equals has to separate counts by comparing the stored pointers. Neither class holds a numeric
 * value.
 */
#include "vesk/sem/array_count.h"

#include "vesk/ast/identifier.h"
#include "vesk/ast/variable.h"
#include "vesk/sem/variable.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::NamedOverrideArrayCount);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::UnnamedOverrideArrayCount);

namespace vesk::sem {

// Every named count shares the hash of its class; Equals tells the variables apart.
NamedOverrideArrayCount::NamedOverrideArrayCount(const GlobalVariable* var)
    : Base(utils::TypeInfo::Of<NamedOverrideArrayCount>().full_hash), variable(var) {}

NamedOverrideArrayCount::~NamedOverrideArrayCount() = default;

bool NamedOverrideArrayCount::Equals(const type::UniqueNode& other) const {
    if (auto* o = other.As<NamedOverrideArrayCount>()) {
        // Compares addresses, not names, so the same variable must be passed as the same object to
        // be recognised.
        return o->variable == variable;
    }
    return false;
}

std::string NamedOverrideArrayCount::FriendlyName() const {
    // Reads through the variable to its declaration, so both must still be alive when a name is
    // requested.
    return variable->Declaration()->name->symbol.Name();
}

const type::ArrayCount* NamedOverrideArrayCount::Clone(type::TypeCloneContext&) const {
    VESK_ASSERT(Type, false && "Named override array count clone not available");
    return nullptr;
}

// Every unnamed count shares the hash of its class; Equals tells the expressions apart.
UnnamedOverrideArrayCount::UnnamedOverrideArrayCount(const ValueExpression* e)
    : Base(utils::TypeInfo::Of<UnnamedOverrideArrayCount>().full_hash), expr(e) {}

UnnamedOverrideArrayCount::~UnnamedOverrideArrayCount() = default;

bool UnnamedOverrideArrayCount::Equals(const type::UniqueNode& other) const {
    if (auto* o = other.As<UnnamedOverrideArrayCount>()) {
        // Two separate expression nodes are unequal counts, even if both are spelled `N * 2`.
        return o->expr == expr;
    }
    return false;
}

std::string UnnamedOverrideArrayCount::FriendlyName() const {
    return "[unnamed override-expression]";
}

const type::ArrayCount* UnnamedOverrideArrayCount::Clone(type::TypeCloneContext&) const {
    VESK_ASSERT(Type, false && "Unnamed override array count clone not available");
    return nullptr;
}

}  // namespace vesk::sem
