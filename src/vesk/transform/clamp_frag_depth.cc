/*
 * Limits the depth values that fragment entry points return to a range read from push constants.
 * Run() first looks for reasons to stop, then adds the push-constant block and a clamp function to
 * the new module, registers two replacers with the clone context and finally clones the source
 * declarations. The replacers work as a pair: the one for functions records which clamp function
 * applies while it clones an entry point, and the one for return statements reads that record and
 * wraps the returned value. Both must be registered before the cloning loop starts.
 */
#include "vesk/transform/clamp_frag_depth.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/var.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/extension.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/variable.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::ClampFragDepth);

namespace vesk::transform {

/// The working state of one Apply() call.
struct ClampFragDepth::State {
    /// Constructor
    /// @param program the source program
    explicit State(const Program* program) : src(program) {}

    /// The source program
    const Program* const src;
    /// The destination builder
    ProgramBuilder b;
    /// The clone context from `src` into `b`
    CloneContext ctx{&b, src, true};
    /// The semantic table of the source program
    const sem::Info& sem = src->Sem();

    /// @returns true when `attrs` holds a builtin attribute of the value frag_depth
    bool HasFragDepth(vesk::utils::VectorRef<const ast::Attribute*> attrs) const {
        for (const ast::Attribute* attr : attrs) {
            auto* builtin = attr->As<ast::BuiltinAttribute>();
            if (builtin == nullptr) {
                continue;
            }
            // The value is taken from the semantic table and not from the spelling in the source.
            // An attribute whose expression has no such entry counts as no match.
            auto* value =
                sem.Get<sem::BuiltinEnumExpression<builtin::BuiltinValue>>(builtin->builtin);
            if (value != nullptr && value->Value() == builtin::BuiltinValue::kFragDepth) {
                return true;
            }
        }
        return false;
    }

    /// @returns true when `fn` is a fragment entry point that returns the depth directly
    bool ReturnsDepthDirectly(const ast::Function* fn) const {
        // Only attributes on the return type count here. A structure that carries the depth in a
        // member is found by DepthStructOf() instead.
        return fn->PipelineStage() == ast::PipelineStage::kFragment &&
               HasFragDepth(fn->return_type_attributes);
    }

    /// @returns the declaration of the output structure of `fn` when `fn` is a fragment entry
    /// point that returns the depth as a member of it, else null
    const ast::Struct* DepthStructOf(const ast::Function* fn) const {
        // Excluding the direct form keeps the two forms disjoint, so a return value is never
        // wrapped for both.
        if (fn->PipelineStage() != ast::PipelineStage::kFragment || ReturnsDepthDirectly(fn)) {
            return nullptr;
        }
        const sem::Function* sem_fn = sem.Get(fn);
        auto* str = sem_fn ? sem_fn->ReturnType()->As<sem::Struct>() : nullptr;
        // A scalar or vector result, a function without a semantic entry and a structure without a
        // declaration all end here, since there are no declared members to search.
        if (str == nullptr || str->Declaration() == nullptr) {
            return nullptr;
        }
        for (const ast::StructMember* member : str->Declaration()->members) {
            if (HasFragDepth(member->attributes)) {
                return str->Declaration();
            }
        }
        return nullptr;
    }

    /// @returns true when a fragment entry point returns a depth value
    bool ReturnsFragDepth() const {
        // Uses the same two predicates as the function replacer in Run(), so the push-constant
        // block is added only if some entry point will be treated. The two places have to stay in
        // step.
        for (const ast::Function* fn : src->AST().Functions()) {
            if (ReturnsDepthDirectly(fn) || DepthStructOf(fn) != nullptr) {
                return true;
            }
        }
        return false;
    }

    /// Makes the function that rebuilds the structure `str`, returned by `fn`, with its depth
    /// member clamped by `clamp_fn`.
    /// @returns the name of the function
    Symbol MakeStructClampFunction(const ast::Struct* str,
                                   const ast::Function* fn,
                                   Symbol clamp_fn) {
        // For a source structure `O` the requested name is `clamp_frag_depth_O`. New() may alter
        // it to keep it unique, so callers must use the returned symbol.
        const Symbol name =
            b.Symbols().New("clamp_frag_depth_" + ctx.Clone(str->name->symbol).Name());
        const Symbol param = b.Sym("s");
        vesk::utils::Vector<const ast::Expression*, 8> args;
        // A structure constructor takes its arguments by position, so each member must supply one,
        // in declaration order. For `struct O { d, c }` with the depth in `d`, the result is
        // `return O(clamp_frag_depth(s.d), s.c);`.
        for (const ast::StructMember* member : str->members) {
            const ast::Expression* value = b.Create<ast::MemberAccessorExpression>(
                b.GetSource(), b.Expr(param), b.Ident(ctx.Clone(member->name->symbol)));
            if (HasFragDepth(member->attributes)) {
                value = b.Call(b.GetSource(), b.Expr(clamp_fn),
                               vesk::utils::Vector<const ast::Expression*, 1>{value});
            }
            args.Push(value);
        }
        auto* param_decl = b.Create<ast::Parameter>(b.GetSource(), b.Ident(param),
                                                    ctx.Clone(fn->return_type), vesk::utils::Empty);
        const ast::Type return_type = ctx.Clone(fn->return_type);
        auto* ctor = b.Call(b.GetSource(), ctx.Clone(fn->return_type).expr, std::move(args));
        // The function joins the module at the moment of this call, so the time at which this
        // method is called decides where the function stands among the cloned declarations.
        b.Func(b.GetSource(), name, vesk::utils::Vector<const ast::Parameter*, 1>{param_decl},
               return_type,
               vesk::utils::Vector<const ast::Statement*, 1>{
                   b.Create<ast::ReturnStatement>(b.GetSource(), ctor)});
        return name;
    }

    /// Runs the transform.
    /// @returns the new program, or nothing when no fragment entry point returns a depth
    std::optional<Program> Run(const DataMap& inputs) {
        // This comes first, before anything is added to the builder, and doesn't depend on whether
        // a depth is returned: a module with a push-constant variable gets the error in either
        // case.
        for (const ast::Variable* var : src->AST().GlobalVariables()) {
            // Other module-scope declarations, such as constants and overrides, have no address
            // space to check.
            if (!IsExactly<ast::Var>(var)) {
                continue;
            }
            const sem::Variable* sem_var = sem.Get(var);
            if (sem_var != nullptr &&
                sem_var->AddressSpace() == builtin::AddressSpace::kPushConstant) {
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                    << "ClampFragDepth doesn't know how to handle module that already use push "
                       "constants";
                // The result is a program that carries the error, not an empty optional, so the
                // caller can tell the failure from a module that needs no change.
                return Transform::ResolveOutput(std::move(b), inputs);
            }
        }

        // Has to come before the additions below; from there on the module gets the extension and
        // the push-constant variable.
        if (!ReturnsFragDepth()) {
            return std::nullopt;
        }

        // enable quorvane_experimental_push_constant;
        b.Enable(builtin::Extension::kQuorvaneExperimentalPushConstant);

        // struct FragDepthClampArgs { min : f32, max : f32, }
        const Symbol args_struct = b.Symbols().New("FragDepthClampArgs");
        // The host has to fill the block in this member order: two f32 values, `min` at byte 0 and
        // `max` at byte 4.
        b.AST().AddTypeDecl(
            b.Create<ast::Struct>(b.GetSource(), b.Ident(args_struct),
                                  vesk::utils::Vector<const ast::StructMember*, 2>{
                                      b.Create<ast::StructMember>(b.GetSource(), b.Ident("min"),
                                                                  b.ty.f32(), vesk::utils::Empty),
                                      b.Create<ast::StructMember>(b.GetSource(), b.Ident("max"),
                                                                  b.ty.f32(), vesk::utils::Empty),
                                  },
                                  vesk::utils::Empty));

        // var<push_constant> frag_depth_clamp_args : FragDepthClampArgs;
        const Symbol args_var = b.Symbols().New("frag_depth_clamp_args");
        b.AST().AddGlobalVariable(
            b.Var(b.GetSource(), args_var,
                  ProgramBuilder::VarOptions(b, b.ty.FromSymbol(args_struct),
                                             builtin::AddressSpace::kPushConstant,
                                             builtin::Access::kUndefined)));

        // fn clamp_frag_depth(v : f32) -> f32 {
        //   return clamp(v, frag_depth_clamp_args.min, frag_depth_clamp_args.max);
        // }
        const Symbol clamp_fn_symbol = b.Symbols().New("clamp_frag_depth");
        {
            const Symbol v = b.Sym("v");
            auto* min = b.Create<ast::MemberAccessorExpression>(b.GetSource(), b.Expr(args_var),
                                                                b.Ident("min"));
            auto* max = b.Create<ast::MemberAccessorExpression>(b.GetSource(), b.Expr(args_var),
                                                                b.Ident("max"));
            // With `min` = 0.25 and `max` = 0.75, a depth of 0.9 becomes 0.75, 0.1 becomes 0.25
            // and 0.5 stays as it is.
            auto* clamp =
                b.Call(b.GetSource(), b.Expr("clamp"),
                       vesk::utils::Vector<const ast::Expression*, 3>{b.Expr(v), min, max});
            b.Func(b.GetSource(), clamp_fn_symbol,
                   vesk::utils::Vector<const ast::Parameter*, 1>{b.Create<ast::Parameter>(
                       b.GetSource(), b.Ident(v), b.ty.f32(), vesk::utils::Empty)},
                   b.ty.f32(),
                   vesk::utils::Vector<const ast::Statement*, 1>{
                       b.Create<ast::ReturnStatement>(b.GetSource(), clamp)});
        }

        // These two variables carry the choice from the function replacer to the return replacer.
        // At most one is set at a time, and both are unset while any other function is cloned.
        bool wrap_returns_in_clamp = false;
        Symbol wrap_returns_in_struct_fn;
        // Keyed by the source declaration, so entry points that return the same structure share
        // one clamp function.
        std::unordered_map<const ast::Struct*, Symbol> struct_clamp_fns;

        ctx.ReplaceAll([&](const ast::Function* fn) -> const ast::Function* {
            if (ReturnsDepthDirectly(fn)) {
                // The previous value is restored after the clone, so the returns of functions
                // cloned later are not wrapped by mistake.
                const bool previous = wrap_returns_in_clamp;
                wrap_returns_in_clamp = true;
                // CloneDirect() bypasses this replacer for `fn` itself, which would otherwise call
                // itself without end; the return statements inside still reach their own replacer.
                auto* clone = ctx.CloneDirect(fn);
                wrap_returns_in_clamp = previous;
                return clone;
            }
            if (const ast::Struct* str = DepthStructOf(fn)) {
                auto found = struct_clamp_fns.find(str);
                Symbol struct_fn;
                if (found != struct_clamp_fns.end()) {
                    struct_fn = found->second;
                } else {
                    // Made before the entry point is cloned, and only for the first entry point
                    // that returns this structure.
                    struct_fn = MakeStructClampFunction(str, fn, clamp_fn_symbol);
                    struct_clamp_fns.emplace(str, struct_fn);
                }
                const Symbol previous = wrap_returns_in_struct_fn;
                wrap_returns_in_struct_fn = struct_fn;
                auto* clone = ctx.CloneDirect(fn);
                wrap_returns_in_struct_fn = previous;
                return clone;
            }
            return ctx.CloneDirect(fn);
        });

        // Sees the return statements of all cloned functions, not just those of entry points, and
        // tells them apart only by the two variables above.
        ctx.ReplaceAll([&](const ast::ReturnStatement* ret) -> const ast::ReturnStatement* {
            Symbol callee;
            if (wrap_returns_in_clamp) {
                callee = clamp_fn_symbol;
            } else if (wrap_returns_in_struct_fn.IsValid()) {
                callee = wrap_returns_in_struct_fn;
            }
            // Null leaves the statement to the ordinary clone. That is the case outside the
            // treated entry points and for a return without a value.
            if (!callee.IsValid() || ret->value == nullptr) {
                return nullptr;
            }
            // `return x;` becomes `return clamp_frag_depth(x);`, or a call of the structure's own
            // clamp function. The value goes through the context because the new statement must
            // hold nodes of the new program.
            auto* call =
                b.Call(b.GetSource(), b.Expr(callee),
                       vesk::utils::Vector<const ast::Expression*, 1>{ctx.Clone(ret->value)});
            return b.Create<ast::ReturnStatement>(ret->source, call);
        });

        // The source declarations are cloned one at a time, each appended as soon as it is
        // complete, so that a structure clamp function made while an entry point is cloned
        // stands right before that entry point.
        for (const ast::Node* decl : src->AST().GlobalDeclarations()) {
            // A declaration whose clone is null is left out of the new module.
            if (auto* clone = ctx.Clone(decl)) {
                b.AST().AddGlobalDeclaration(clone);
            }
        }
        // Moves the builder out, so a State serves for a single Run().
        return Transform::ResolveOutput(std::move(b), inputs);
    }
};

ClampFragDepth::ClampFragDepth() = default;

ClampFragDepth::~ClampFragDepth() = default;

std::optional<Program> ClampFragDepth::Apply(const Program* src,
                                             const DataMap& inputs,
                                             DataMap&) const {
    // A new State for each call keeps the transform object itself unchanged. State holds only a
    // pointer to `src`, which has to stay alive until Run() returns.
    State state(src);
    return state.Run(inputs);
}

}  // namespace vesk::transform
