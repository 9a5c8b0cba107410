/*
 * Rewrites the group and binding attributes of module-scope variables and rebuilds storage
 * variables whose access mode is overridden. Apply() first works out which final binding points
 * are shared within an entry point, then visits the global variables and registers replacements
 * and insertions on the clone context, and lastly clones the program, which puts those edits into
 * effect. Both configuration maps are looked up with the source binding point, while collisions
 * are looked up with the final one. Errors end the run early with a program that carries the
 * diagnostic.
 */
#include "vesk/transform/binding_remapper.h"

#include <string>
#include <unordered_set>
#include <utility>

#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/var.h"
#include "vesk/builtin/address_space.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/variable.h"
#include "vesk/type/reference.h"
#include "vesk/utils/string_stream.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::BindingRemapper);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::BindingRemapper::Remappings);

namespace vesk::transform {
namespace {

/// @returns the first attribute of class T in `attrs`, or null
template <typename T>
const T* FirstOf(vesk::utils::VectorRef<const ast::Attribute*> attrs) {
    // Attributes are tried in declaration order and the result is the source node itself, which
    // Apply() needs as the key for its replacements.
    for (const ast::Attribute* attr : attrs) {
        if (auto* t = attr->As<T>()) {
            return t;
        }
    }
    return nullptr;
}

}  // namespace

// The maps are taken by value and moved into const members, so a record cannot be changed once it
// is built.
BindingRemapper::Remappings::Remappings(BindingPoints bp, AccessControls ac, bool may_collide)
    : binding_point_remap(std::move(bp)),
      access_mode_overrides(std::move(ac)),
      allow_collisions(may_collide) {}

BindingRemapper::Remappings::Remappings(const Remappings&) = default;

BindingRemapper::Remappings::~Remappings() = default;

BindingRemapper::BindingRemapper() = default;

BindingRemapper::~BindingRemapper() = default;

// A missing record counts as work, so that Apply() gets to report it. The collision flag is not
// consulted: with both maps empty there is no work even when collisions are allowed, and no marker
// is added.
Transform::Work BindingRemapper::HasWork(const Program*, const DataMap& inputs) const {
    const Remappings* remappings = inputs.Get<Remappings>();
    return remappings != nullptr && remappings->binding_point_remap.empty() &&
                   remappings->access_mode_overrides.empty()
               ? Work::kNone
               : Work::kSome;
}

std::optional<Program> BindingRemapper::Apply(const Program* src,
                                              const DataMap& inputs,
                                              DataMap&) const {
    const Remappings* remappings = inputs.Get<Remappings>();
    // Has to come before the lookups below, which dereference the record.
    if (remappings == nullptr) {
        ProgramBuilder b;
        CloneContext ctx{&b, src, true};
        return MissingData<BindingRemapper>(std::move(b));
    }
    if (HasWork(src, inputs) == Work::kNone) {
        return std::nullopt;
    }
    ProgramBuilder b;
    CloneContext ctx{&b, src, true};

    // @returns the binding point that `bp` ends on
    auto final_binding_point = [&](const BindingPoint& bp) {
        // One lookup, with no chaining: given {0,0} to {0,1} and {0,1} to {0,2}, a variable at
        // {0,0} ends on {0,1}. Two variables can thus swap places.
        auto it = remappings->binding_point_remap.find(bp);
        return it != remappings->binding_point_remap.end() ? it->second : bp;
    };

    // A binding point collides when two variables used by one entry point end on it.
    std::unordered_set<BindingPoint, vesk::utils::ValueHash<BindingPoint>> colliding;
    // Without the flag the set stays empty and no variable is marked.
    if (remappings->allow_collisions) {
        for (const ast::Function* fn : src->AST().Functions()) {
            if (!fn->IsEntryPoint()) {
                continue;
            }
            const sem::Function* sem_fn = src->Sem().Get(fn);
            if (sem_fn == nullptr) {
                continue;
            }
            // Counted afresh for each entry point, so two variables on one binding point do not
            // collide when different entry points use them.
            std::unordered_map<BindingPoint, int32_t, vesk::utils::ValueHash<BindingPoint>> uses;
            // Includes globals reached through called functions, not just those named in the entry
            // point's own body.
            for (const sem::GlobalVariable* global : sem_fn->TransitivelyReferencedGlobals()) {
                if (!global->BindingPoint().has_value()) {
                    continue;
                }
                const BindingPoint key = final_binding_point(*global->BindingPoint());
                // A new key starts at 0, so the first variable only raises the count and the
                // second records the collision. If {0,0} moves to {0,1} while another used
                // variable stays there, {0,1} is seen twice.
                if (uses[key]++ != 0) {
                    colliding.insert(key);
                }
            }
        }
    }

    for (const ast::Variable* decl : src->AST().GlobalVariables()) {
        // The exact class check is what permits the static_cast below.
        if (!IsExactly<ast::Var>(decl)) {
            continue;
        }
        auto* var = static_cast<const ast::Var*>(decl);
        auto* group_attr = FirstOf<ast::GroupAttribute>(var->attributes);
        auto* binding_attr = FirstOf<ast::BindingAttribute>(var->attributes);
        if (group_attr == nullptr || binding_attr == nullptr) {
            continue;
        }
        auto* sem_var = src->Sem().Get(var)->As<sem::GlobalVariable>();
        if (sem_var == nullptr || !sem_var->BindingPoint().has_value()) {
            continue;
        }
        // `from` stays the key for both maps; `to` becomes the final binding point and serves the
        // collision check.
        const BindingPoint from = *sem_var->BindingPoint();
        BindingPoint to = from;

        auto remap = remappings->binding_point_remap.find(from);
        if (remap != remappings->binding_point_remap.end()) {
            to = remap->second;
            auto* group = b.Create<ast::GroupAttribute>(
                b.GetSource(),
                b.Create<ast::IntLiteralExpression>(b.GetSource(), static_cast<int64_t>(to.group),
                                                    ast::IntLiteralExpression::Suffix::kNone));
            auto* binding = b.Create<ast::BindingAttribute>(
                b.GetSource(),
                b.Create<ast::IntLiteralExpression>(b.GetSource(), static_cast<int64_t>(to.binding),
                                                    ast::IntLiteralExpression::Suffix::kNone));
            // Registered before the attributes are cloned for an access override, so the rebuilt
            // variable gets the new numbers too.
            ctx.Replace(group_attr, group);
            ctx.Replace(binding_attr, binding);
        }

        // The collision marker goes in front of the attribute list before a variable is rebuilt
        // for an access override below, so that the rebuilt variable carries it as well:
        // validation accepts a shared binding point only when it finds the marker.
        if (colliding.count(to) != 0) {
            ctx.InsertBefore(var->attributes, var->attributes[0],
                             b.Create<ast::DisableValidationAttribute>(
                                 ast::ValidationKind::kBindingPointCollision));
        }

        // Looked up by the source binding point: after a move from {0,0} to {0,1}, an override
        // keyed {0,0} still applies to this variable and one keyed {0,1} does not.
        auto access = remappings->access_mode_overrides.find(from);
        if (access != remappings->access_mode_overrides.end()) {
            const builtin::Access mode = access->second;
            if (mode == builtin::Access::kUndefined) {
                b.Diagnostics().AddError(
                    diag::System::Transform,
                    "invalid access mode (" + std::to_string(static_cast<int32_t>(mode)) + ")");
                // Leaves before the final clone, so the remaining variables are not examined.
                return Transform::ResolveOutput(std::move(b), inputs);
            }
            if (sem_var->AddressSpace() != builtin::AddressSpace::kStorage) {
                b.Diagnostics().AddError(
                    diag::System::Transform,
                    std::string("cannot apply access control to variable with address space ") +
                        builtin::ToString(sem_var->AddressSpace()));
                return Transform::ResolveOutput(std::move(b), inputs);
            }
            // The semantic type of the variable is a reference; unwrapping it gives the store type
            // that the declaration needs.
            const ast::Type type = CreateASTTypeFor(ctx, sem_var->Type()->UnwrapRef());
            auto* address_space = ctx.Clone(var->declared_address_space);
            auto* initializer = ctx.Clone(var->initializer);
            auto attrs = ctx.Clone(var->attributes);
            // Everything but the access mode is carried over from the source variable, including
            // its name, so existing uses still refer to it.
            auto* rebuilt =
                b.Create<ast::Var>(var->source, b.Ident(ctx.Clone(var->name->symbol)), type,
                                   address_space, b.Expr(mode), initializer, std::move(attrs));
            ctx.Replace(var, rebuilt);
        }
    }

    // Copies the rest of the program and applies the edits registered in the loop, so it must come
    // after them.
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

// No aspect is listed because HasWork() ignores its program argument. This has to change if
// HasWork() ever inspects the program.
Aspects BindingRemapper::HasWorkReads() const {
    return 0;
}

}  // namespace vesk::transform
