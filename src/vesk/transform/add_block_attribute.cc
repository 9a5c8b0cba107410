/*
 * Gives the module-scope variables in the uniform, storage and push-constant address spaces a
 * structure type marked with an internal block attribute. Edit walks the global variables of the
 * source program and registers its changes on the clone context it receives: a new structure ahead
 * of the variable, a new type for the variable and a member access for each of its users. It never
 * runs the clone itself, so the source program stays as it was and the registered callbacks build
 * their nodes later.
 */
#include "vesk/transform/add_block_attribute.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/variable.h"
#include "vesk/builtin/address_space.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/variable.h"
#include "vesk/type/reference.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::AddBlockAttribute);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::AddBlockAttribute::BlockAttribute);

namespace vesk::transform {
namespace {

/// @returns true for the address spaces of buffers
bool IsBufferAddressSpace(builtin::AddressSpace space) {
    return space == builtin::AddressSpace::kPushConstant ||
           space == builtin::AddressSpace::kStorage || space == builtin::AddressSpace::kUniform;
}

}  // namespace

AddBlockAttribute::AddBlockAttribute() = default;

AddBlockAttribute::~AddBlockAttribute() = default;

bool AddBlockAttribute::Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const {
    ProgramBuilder& b = *ctx.dst;
    ProgramBuilder* dst = ctx.dst;
    const Program* src = ctx.src;
    const sem::Info& sem = src->Sem();

    // One wrapper per distinct store type, shared by every buffer of that type.
    std::unordered_map<const type::Type*, Symbol> wrappers_by_type;
    bool any_buffer_handled = false;

    for (const ast::Variable* var : src->AST().GlobalVariables()) {
        const sem::Variable* sem_var = sem.Get(var);
        if (sem_var == nullptr || !IsBufferAddressSpace(sem_var->AddressSpace())) {
            continue;
        }
        const type::Type* store_type = sem_var->Type()->UnwrapRef();

        // A structure ending in a runtime-sized array cannot be a member of another structure:
        // the structure itself becomes the block.
        auto* str = store_type->As<sem::Struct>();
        if (str != nullptr && !str->HasFixedFootprint()) {
            // The callback can run after Edit has returned, so it captures the builder pointer by
            // value. Nothing else is registered on this path: the variable keeps its type and its
            // users keep their text.
            ctx.InsertFront(str->Declaration()->attributes,
                            [dst] { return dst->Create<BlockAttribute>(); });
            any_buffer_handled = true;
            continue;
        }

        Symbol wrapper;
        auto found = wrappers_by_type.find(store_type);
        if (found != wrappers_by_type.end()) {
            wrapper = found->second;
        } else {
            // New() returns a name not yet taken: a first buffer "a" gives "a_block", or
            // "a_block_1" when the source already declares "a_block".
            wrapper = b.Symbols().New(var->name->symbol.Name() + "_block");
            auto* member =
                b.Create<ast::StructMember>(b.GetSource(), b.Ident("inner"),
                                            CreateASTTypeFor(ctx, store_type), vesk::utils::Empty);
            auto* block = b.Create<ast::Struct>(
                b.GetSource(), b.Ident(wrapper),
                vesk::utils::Vector<const ast::StructMember*, 1>{member},
                vesk::utils::Vector<const ast::Attribute*, 1>{b.Create<BlockAttribute>()});
            // The structure goes right before the first buffer of its store type. Later buffers of
            // that type find it in the map and insert nothing.
            ctx.InsertBefore(src->AST().GlobalDeclarations(), var, block);
            wrappers_by_type.emplace(store_type, wrapper);
        }

        // Only the type expression is replaced, so the address space, access mode and binding
        // attributes are cloned as they stand.
        ctx.Replace(var->type.expr, [dst, wrapper] { return dst->Expr(wrapper); });
        // The callbacks need the destination's symbol for the variable, not the source's, so it is
        // cloned once here.
        const Symbol var_name = ctx.Clone(var->name->symbol);
        for (const sem::VariableUser* user : sem_var->Users()) {
            // Only the identifier is replaced and the expression around it is cloned as usual:
            // "a.x" becomes "a.inner.x" and "c[1]" becomes "c.inner[1]".
            ctx.Replace(user->Declaration(), [dst, var_name] {
                return dst->Create<ast::MemberAccessorExpression>(
                    dst->GetSource(), dst->Expr(var_name), dst->Ident("inner"));
            });
        }
        any_buffer_handled = true;
    }
    return any_buffer_handled;
}

AddBlockAttribute::BlockAttribute::BlockAttribute(ProgramID pid, ast::NodeID nid)
    : Base(pid, nid, vesk::utils::VectorRef<const ast::IdentifierExpression*>{}) {}

AddBlockAttribute::BlockAttribute::~BlockAttribute() = default;

std::string AddBlockAttribute::BlockAttribute::InternalName() const {
    return "block";
}

const AddBlockAttribute::BlockAttribute* AddBlockAttribute::BlockAttribute::Clone(
    CloneContext& ctx) const {
    // The attribute holds no data of its own, so a new node made by the destination builder is a
    // full copy.
    return ctx.dst->Create<BlockAttribute>();
}

Aspects AddBlockAttribute::Changes(const Program*, const DataMap&) const {
    return kBufferWrappers;
}

// Clears the five accepted aspects from the earlier changes and requires that nothing remains. An
// empty set passes, while a single aspect outside the list gives false.
bool AddBlockAttribute::FusesAfter(Aspects earlier, const Program*, const DataMap&) const {
    // BuiltinPolyfill's rewrites clone their operands through the context, and its helpers take
    // values only, never a buffer this wraps.
    return (earlier & ~(kIndexClamps | kBufferViewClamps | kEntryPointInterface | kBuiltinValues |
                        kBuiltinCalls)) == 0;
}

}  // namespace vesk::transform
