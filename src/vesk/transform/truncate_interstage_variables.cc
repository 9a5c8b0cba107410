/*
 * Shrinks the output structures of vertex entry points to the members whose locations the next
 * stage reads. For each entry point that loses a member, Apply adds a smaller structure and a
 * function that builds it from the old one, changes the return type, and passes returned values
 * through that function. The old structure stays in use inside the shader, without its interface
 * attributes. Edits to existing code are registered on one clone context and take effect when it
 * clones, so the order of registering and cloning matters. Entry points must already return
 * structures.
 */
#include "vesk/transform/truncate_interstage_variables.h"

#include <utility>

#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/struct.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::TruncateInterstageVariables);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::TruncateInterstageVariables::Config);

namespace vesk::transform {
namespace {

/// The names made for one truncated output structure.
struct Truncation {
    /// The name of the structure of the remaining members
    Symbol struct_name;
    /// The name of the function that builds it from the old structure
    Symbol function_name;
};

/// @returns true when the next stage reads `location`. The set has no bit past its last
/// position; values there are kept.
bool IsConsumed(const std::bitset<16>& consumed, uint32_t location) {
    // The size has to be tested first, because test() throws for a position outside the set:
    // location 15 is looked up, location 16 is not.
    return location >= consumed.size() || consumed.test(location);
}

}  // namespace

TruncateInterstageVariables::Config::Config() = default;

TruncateInterstageVariables::Config::Config(const Config&) = default;

TruncateInterstageVariables::Config::~Config() = default;

TruncateInterstageVariables::TruncateInterstageVariables() = default;

TruncateInterstageVariables::~TruncateInterstageVariables() = default;

// Gives an empty result when no entry point loses a member, and a missing-data result when the
// inputs hold no Config.
std::optional<Program> TruncateInterstageVariables::Apply(const Program* src,
                                                          const DataMap& inputs,
                                                          DataMap&) const {
    ProgramBuilder b;
    // The source's names are mapped up front so that symbols made below with New() do not clash
    // with them.
    CloneContext ctx{&b, src, /* premap_symbols */ true};

    const Config* cfg = inputs.Get<Config>();
    if (cfg == nullptr) {
        return MissingData<TruncateInterstageVariables>(std::move(b));
    }

    // Keyed by structure so that entry points returning the same one share a truncation. That
    // works because the consumed locations are the same for them all, and so are the members left
    // out.
    utils::Hashmap<const sem::Struct*, Truncation, 4> truncations_by_struct;
    // Holds only entry points that lose members; the return handler below uses it to tell which
    // returns to rewrite.
    utils::Hashmap<const sem::Function*, Symbol, 4> truncate_function_by_entry_point;

    for (auto* func : src->AST().Functions()) {
        if (func->PipelineStage() != ast::PipelineStage::kVertex) {
            continue;
        }
        const sem::Function* func_sem = src->Sem().Get(func);
        auto* str = func_sem->ReturnType()->As<sem::Struct>();
        if (str == nullptr) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "Entrypoint function return type is non-struct.\n"
                   "TruncateInterstageVariables transform needs to run after "
                   "CanonicalizeEntryPointIO transform.";
            continue;
        }

        utils::Hashset<const type::StructMember*, 16> omitted_members;
        for (auto* member : str->Members()) {
            const std::optional<uint32_t> location = member->Attributes().location;
            // Members without a location, such as the position builtin, are kept. With only bit 0
            // set, a member at location 0 stays and one at location 1 goes. As a vertex output
            // must include the position, the new structure is not left empty.
            if (location && !IsConsumed(cfg->consumed_locations, *location)) {
                omitted_members.Add(member);
            }
        }
        if (omitted_members.IsEmpty()) {
            continue;
        }

        // The lambda runs only for the first entry point that returns this structure; later ones
        // reuse its names.
        const Truncation* truncation = truncations_by_struct.GetOrCreate(str, [&] {
            const Symbol struct_name = b.Symbols().New();

            utils::Vector<const ast::StructMember*, 20> members;
            utils::Vector<const ast::Expression*, 20> args;
            // Members and arguments are collected in the same pass because the structure
            // constructor matches them by position.
            for (auto* member : str->Members()) {
                if (omitted_members.Contains(member)) {
                    continue;
                }
                auto* member_decl = member->As<sem::StructMember>()->Declaration();
                // The clone keeps its attributes, so the remaining members keep their location
                // numbers.
                members.Push(ctx.Clone(member_decl));
                args.Push(b.create<ast::MemberAccessorExpression>(
                    Source{}, b.Expr("io"), b.Ident(ctx.Clone(member_decl->name->symbol))));
            }
            b.AST().AddTypeDecl(b.create<ast::Struct>(Source{}, b.Ident(struct_name),
                                                      std::move(members), utils::Empty));

            const Symbol function_name = b.Symbols().New("truncate_shader_output");
            // The return type is cloned before the Replace() below redirects it, so `io` still has
            // the old structure as its type.
            utils::Vector<const ast::Parameter*, 1> params{b.create<ast::Parameter>(
                Source{}, b.Ident("io"), ctx.Clone(func->return_type), utils::Empty)};
            utils::Vector<const ast::Statement*, 1> body{b.create<ast::ReturnStatement>(
                Source{},
                b.create<ast::CallExpression>(Source{}, b.Expr(struct_name), std::move(args)))};
            b.Func(Source{}, function_name, std::move(params), b.ty.FromSymbol(struct_name),
                   std::move(body));
            return Truncation{struct_name, function_name};
        });

        ctx.Replace(func->return_type.expr, b.Expr(truncation->struct_name));
        truncate_function_by_entry_point.Add(func_sem, truncation->function_name);
    }

    if (truncate_function_by_entry_point.IsEmpty()) {
        return std::nullopt;
    }

    // The returns of a truncated entry point hand their value to its truncate function.
    ctx.ReplaceAll([&](const ast::ReturnStatement* ret) -> const ast::ReturnStatement* {
        // Returns in other functions are not found in the map, and the null result leaves them to
        // be cloned as usual.
        const sem::Statement* ret_sem = src->Sem().Get(ret);
        const Symbol* function_name =
            ret_sem ? truncate_function_by_entry_point.Find(ret_sem->Function()) : nullptr;
        if (function_name == nullptr) {
            return nullptr;
        }
        // `return v;` becomes `return truncate_shader_output(v);`. Passing the whole value
        // evaluates its expression once, however many members are read from it.
        utils::Vector<const ast::Expression*, 1> args{ctx.Clone(ret->value)};
        return b.create<ast::ReturnStatement>(
            ret->source,
            b.create<ast::CallExpression>(Source{}, b.Expr(*function_name), std::move(args)));
    });

    // The old output structures are no longer part of the interface.
    for (auto& entry : truncations_by_struct) {
        // These removals must be registered after the new structures were built above: they apply
        // to later clones of the attribute lists, and the new members would otherwise lose their
        // attributes too.
        for (auto* member : entry.key->Declaration()->members) {
            for (auto* attr : member->attributes) {
                if (attr->IsAnyOf<ast::BuiltinAttribute, ast::LocationAttribute,
                                  ast::InterpolateAttribute, ast::InvariantAttribute>()) {
                    ctx.Remove(member->attributes, attr);
                }
            }
        }
    }

    // Carries out the registered replacements and removals, so it has to follow them all.
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

}  // namespace vesk::transform
