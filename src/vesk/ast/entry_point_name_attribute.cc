// Copyright 2026 The vesk Authors

#include "vesk/ast/entry_point_name_attribute.h"

#include <utility>

#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::EntryPointNameAttribute);

namespace vesk::ast {

// utils::Empty is passed as the base's last argument: the attribute refers to no identifiers, as
// the name is kept as plain text.
EntryPointNameAttribute::EntryPointNameAttribute(ProgramID pid, NodeID nid, std::string n)
    : Base(pid, nid, utils::Empty), name(std::move(n)) {}

EntryPointNameAttribute::~EntryPointNameAttribute() = default;

std::string EntryPointNameAttribute::InternalName() const {
    return "entry_point_name";
}

const EntryPointNameAttribute* EntryPointNameAttribute::Clone(CloneContext& ctx) const {
    return ctx.dst->create<EntryPointNameAttribute>(name);
}

// Scans the attributes in order, so the first EntryPointNameAttribute wins if there are several.
// `func` is dereferenced at once and must not be null.
std::string EntryPointNameOf(const Function* func) {
    for (const Attribute* attr : func->attributes) {
        if (auto* entry_point_name = attr->As<EntryPointNameAttribute>()) {
            return entry_point_name->name;
        }
    }
    // Reached when no attribute matched, which includes a function without attributes.
    return func->name->symbol.Name();
}

}  // namespace vesk::ast
