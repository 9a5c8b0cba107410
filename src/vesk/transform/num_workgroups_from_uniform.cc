/*
 * Replaces reads of the num_workgroups builtin in compute entry points with reads of a uniform
 * buffer that the transform declares. Apply() first cuts the builtin's member out of each input
 * structure and notes the parameter and member names by which it is read. It then walks the member
 * accessors and registers a replacement for each noted read, the first of which declares the
 * buffer. All these edits are registered on one clone context and show up in the program only when
 * the clone is made at the end. HasWork() lets Apply() return early for a program without the
 * builtin.
 */
#include "vesk/transform/num_workgroups_from_uniform.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/var.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/info.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/node_walk.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::NumWorkgroupsFromUniform);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::NumWorkgroupsFromUniform::Config);

namespace vesk::transform {
namespace {

/// A parameter name and a member name: the read `parameter.member` of the builtin.
using NamePair = std::pair<Symbol, Symbol>;

/// Hashes a NamePair
struct NamePairHash {
    // The factor makes the order of the two names count: hash codes 2 and 3 give 65, while 3 and 2
    // give 95. Two pairs with the same hash still stay apart, as the set compares the pairs
    // themselves.
    size_t operator()(const NamePair& pair) const {
        return static_cast<size_t>(pair.first.HashCode() * 31 + pair.second.HashCode());
    }
};

/// @returns true when some builtin attribute of `src` stands for num_workgroups
bool UsesNumWorkgroups(const Program* src) {
    // The attribute names the builtin value by its name: a program whose symbols lack the name
    // has no such attribute.
    if (!src->Symbols().Get("num_workgroups").IsValid()) {
        return false;
    }
    return AnyNode<ast::BuiltinAttribute>(*src, [&](const ast::BuiltinAttribute* attr) {
        // The semantic node is looked up, not the written name, since the name may also belong to
        // something unrelated in the program. An attribute with no such node does not count as a
        // use.
        auto* value =
            src->Sem().Get<sem::BuiltinEnumExpression<builtin::BuiltinValue>>(attr->builtin);
        return value && value->Value() == builtin::BuiltinValue::kNumWorkgroups;
    });
}

/// @returns binding 0 of the group after the highest group used by a module-scope variable of
/// `src`, or of group 0 when none has a binding point
BindingPoint FreeBindingPoint(const Program* src) {
    // Stays empty until a bound variable is seen, which tells "no bindings" from "highest group is
    // 0": the first gives group 0, the second group 1. Groups 0 and 2 in use give group 3.
    std::optional<uint32_t> highest;
    for (auto* var : src->AST().GlobalVariables()) {
        auto* sem = src->Sem().Get<sem::GlobalVariable>(var);
        if (sem && sem->BindingPoint()) {
            highest = std::max(highest.value_or(0), sem->BindingPoint()->group);
        }
    }
    return BindingPoint{highest ? *highest + 1 : 0, 0};
}

}  // namespace

// With no binding given, Apply() takes the one that FreeBindingPoint() works out.
NumWorkgroupsFromUniform::Config::Config(std::optional<BindingPoint> binding)
    : uniform_binding(binding) {}

NumWorkgroupsFromUniform::Config::Config(const Config&) = default;

NumWorkgroupsFromUniform::Config::~Config() = default;

NumWorkgroupsFromUniform::NumWorkgroupsFromUniform() = default;

NumWorkgroupsFromUniform::~NumWorkgroupsFromUniform() = default;

Transform::Work NumWorkgroupsFromUniform::HasWork(const Program* src, const DataMap& inputs) const {
    // A missing config counts as work, so that Apply() is reached and can report it.
    return inputs.Get<Config>() != nullptr && !UsesNumWorkgroups(src) ? Work::kNone : Work::kSome;
}

std::optional<Program> NumWorkgroupsFromUniform::Apply(const Program* src,
                                                       const DataMap& inputs,
                                                       DataMap&) const {
    const Config* cfg = inputs.Get<Config>();
    if (cfg == nullptr) {
        ProgramBuilder b;
        CloneContext ctx{&b, src, /* premap_symbols */ true};
        return MissingData<NumWorkgroupsFromUniform>(std::move(b));
    }
    // Asked before the builder and the clone context are set up, so an unaffected program costs no
    // clone.
    if (HasWork(src, inputs) == Work::kNone) {
        return std::nullopt;
    }
    ProgramBuilder b;
    CloneContext ctx{&b, src, /* premap_symbols */ true};

    // Cut the builtin out of the input structures of compute entry points, and the structure
    // and its parameter when nothing else is left.
    std::unordered_set<NamePair, NamePairHash> reads;
    for (auto* func : src->AST().Functions()) {
        if (func->PipelineStage() != ast::PipelineStage::kCompute) {
            continue;
        }
        for (auto* param : func->params) {
            auto* param_sem = src->Sem().Get(param);
            // Only structure parameters are looked into, so the builtin has to be a structure
            // member by now for its reads to be replaced.
            auto* str = param_sem ? param_sem->Type()->As<sem::Struct>() : nullptr;
            if (str == nullptr) {
                continue;
            }
            for (auto* member : str->Members()) {
                if (member->Attributes().builtin != builtin::BuiltinValue::kNumWorkgroups) {
                    continue;
                }
                // Keyed by parameter and member together, so the same member name read through a
                // differently named object is left alone.
                reads.insert(NamePair{param->name->symbol, member->Name()});
                const ast::Struct* str_decl = str->Declaration();
                ctx.Remove(str_decl->members, member->As<sem::StructMember>()->Declaration());
                // The count is that of the source structure, which the removal above does not
                // change. With 1 member, the builtin was all there was, so parameter and structure
                // go too; with 2, both stay and keep the other member.
                if (str->Members().Length() == 1) {
                    ctx.Remove(func->params, param);
                    ctx.Remove(src->AST().GlobalDeclarations(), str_decl);
                }
            }
        }
    }

    // The uniform buffer, made at the first read that is replaced.
    Symbol buffer;
    auto get_buffer = [&] {
        // A valid symbol means the buffer is already declared, so every replaced read shares one
        // variable. If nothing reads the builtin, no buffer is declared at all.
        if (buffer.IsValid()) {
            return buffer;
        }
        const Symbol struct_name = b.Symbols().New();
        utils::Vector<const ast::StructMember*, 1> members{b.create<ast::StructMember>(
            Source{}, b.Ident("num_workgroups"), b.ty.vec3<u32>(), utils::Empty)};
        b.AST().AddTypeDecl(b.create<ast::Struct>(Source{}, b.Ident(struct_name),
                                                  std::move(members), utils::Empty));

        // The configured binding point wins, even over one the program uses. The fallback looks at
        // the source program, so the new variable has no part in it.
        const BindingPoint binding =
            cfg->uniform_binding ? *cfg->uniform_binding : FreeBindingPoint(src);
        auto literal = [&](uint32_t value) {
            return b.create<ast::IntLiteralExpression>(Source{}, value,
                                                       ast::IntLiteralExpression::Suffix::kNone);
        };
        utils::Vector<const ast::Attribute*, 2> attrs{
            b.create<ast::GroupAttribute>(Source{}, literal(binding.group)),
            b.create<ast::BindingAttribute>(Source{}, literal(binding.binding))};
        buffer = b.Symbols().New();
        b.AST().AddGlobalVariable(b.create<ast::Var>(
            Source{}, b.Ident(buffer), b.ty.FromSymbol(struct_name),
            b.Expr(builtin::AddressSpace::kUniform), nullptr, nullptr, std::move(attrs)));
        return buffer;
    };

    ForEachNode<ast::MemberAccessorExpression>(
        *src, [&](const ast::MemberAccessorExpression* accessor) {
            // Only an access made directly on an identifier can match. In `in.n.x` the outer
            // access has `in.n` as its object and is passed over; the inner one is replaced, and
            // `.x` then applies to the buffer's member.
            auto* object = accessor->object->As<ast::IdentifierExpression>();
            if (object == nullptr ||
                !reads.count(NamePair{object->identifier->symbol, accessor->member->symbol})) {
                return;
            }
            ctx.Replace(accessor, b.create<ast::MemberAccessorExpression>(
                                      Source{}, b.Expr(get_buffer()), b.Ident("num_workgroups")));
        });

    // Must follow the removals and replacements above, since they are applied while the nodes are
    // cloned.
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

// Apart from the config, the answer of HasWork() rests on the builtin attributes alone; if it
// comes to look at more of the program, this has to name that as well.
Aspects NumWorkgroupsFromUniform::HasWorkReads() const {
    return kBuiltinValues;
}

}  // namespace vesk::transform
