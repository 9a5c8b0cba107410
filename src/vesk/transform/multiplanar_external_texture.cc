/*
 * Rewrites a program that uses texture_external so that such a texture becomes two texture_2d<f32>
 * planes and a uniform parameter buffer, with the colour conversion done by generated shader
 * functions. Apply() asks HasWork() first, then lets a State register replacements through
 * Process(), and then clones the source declarations one by one, which is when the replacements
 * take effect. Process() fills a map from source variables to their expanded names, and the call
 * handler looks arguments up in it to rewrite builtin calls and calls of user functions. The
 * gamma, load and sample functions are generated on first need, while the calling function is
 * being cloned. Registration therefore has to be finished before the first declaration is cloned,
 * and the State has to live until the last one is done.
 */
#include "vesk/transform/multiplanar_external_texture.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/function.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/parameter_usage.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/reference.h"
#include "vesk/type/sampler_kind.h"
#include "vesk/type/texture_dimension.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::MultiplanarExternalTexture);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::MultiplanarExternalTexture::NewBindingPoints);

namespace vesk::transform {
namespace {

/// The names of an expanded external texture in the destination program.
struct ExpandedTexture {
    /// The parameter buffer
    Symbol params;
    /// Plane 0: the texture's own name
    Symbol plane_0;
    /// Plane 1
    Symbol plane_1;
};

/// @returns true when `ty`, with a reference removed, is an external texture
bool IsExternalTexture(const type::Type* ty) {
    return ty != nullptr && ty->UnwrapRef()->Is<type::ExternalTexture>();
}

/// @returns true when the program `src` names the type texture_external anywhere
bool UsesExternalTexture(const Program* src) {
    // The type is named by its builtin name, or by an alias of it, whose declaration names it:
    // a program whose symbols lack the name names it nowhere.
    if (!src->Symbols().Get("texture_external").IsValid()) {
        return false;
    }
    // The symbol alone proves nothing, since a program may use the same word for something else.
    // An identifier counts here when semantic analysis resolved it to a type and that type is an
    // external texture, so an identifier that names an alias of the type counts as well.
    // Identifiers that name values or functions have no type expression and yield null.
    return AnyNode<ast::IdentifierExpression>(*src, [&](const ast::IdentifierExpression* expr) {
        auto* type_expr = src->Sem().Get<sem::TypeExpression>(expr);
        return type_expr != nullptr && IsExternalTexture(type_expr->Type());
    });
}

}  // namespace

/// The working state of one Apply() call.
struct MultiplanarExternalTexture::State {
    /// The clone context
    CloneContext& ctx;
    /// The destination builder
    ProgramBuilder& b;
    /// The configuration
    const NewBindingPoints* new_binding_points;
    /// The name of the generated "GammaTransferParams"
    Symbol gamma_params_struct;
    /// The name of the generated "ExternalTextureParams"
    Symbol ext_tex_params_struct;
    /// The load function of each textureLoad overload
    std::unordered_map<const sem::CallTarget*, Symbol> load_functions;
    /// The sample function
    Symbol sample_function;
    /// The gamma correction function
    Symbol gamma_function;
    /// The expanded external-texture variables and parameters of the source program
    std::unordered_map<const sem::Variable*, ExpandedTexture> expanded_textures;

    /// Constructor
    /// @param context the clone context
    /// @param bindings the configuration
    State(CloneContext& context, const NewBindingPoints* bindings)
        : ctx(context), b(*context.dst), new_binding_points(bindings) {}

    // Node makers for the generated code. All nodes get the builder's current Source.

    /// @returns an abstract-integer literal
    const ast::Expression* Int(int64_t value) {
        // Leaving the suffix off lets one helper serve several types, because an abstract integer
        // takes the type its context asks for: the 1 in `vec3<f32>(coord, 1)` becomes f32, while
        // the 1 compared with `params.numPlanes` becomes u32.
        return b.Create<ast::IntLiteralExpression>(b.GetSource(), value,
                                                   ast::IntLiteralExpression::Suffix::kNone);
    }
    /// @returns an abstract-float literal
    const ast::Expression* Float(double value) {
        return b.Create<ast::FloatLiteralExpression>(b.GetSource(), value,
                                                     ast::FloatLiteralExpression::Suffix::kNone);
    }
    /// @returns `object.member`
    const ast::Expression* Mem(const ast::Expression* object, const char* member) {
        return b.Create<ast::MemberAccessorExpression>(b.GetSource(), object, b.Ident(member));
    }
    /// @returns `lhs op rhs`
    const ast::Expression* Bin(ast::BinaryOp op,
                               const ast::Expression* lhs,
                               const ast::Expression* rhs) {
        return b.Create<ast::BinaryExpression>(b.GetSource(), op, lhs, rhs);
    }
    /// @returns a call of `target` with `args`
    template <typename... ARGS>
    const ast::Expression* Call(const ast::IdentifierExpression* target, ARGS... args) {
        // The vector's inline capacity equals the number of arguments, and the arguments keep the
        // order in which they are passed.
        return b.Call(b.GetSource(), target,
                      vesk::utils::Vector<const ast::Expression*, sizeof...(ARGS)>{args...});
    }
    /// @returns a call of the function or type named `name` with `args`
    template <typename... ARGS>
    const ast::Expression* Call(const char* name, ARGS... args) {
        return Call(b.Expr(name), args...);
    }
    /// @returns an identifier expression of `name`
    const ast::Expression* Id(const char* name) { return b.Expr(name); }
    /// @returns `let name = init;`
    const ast::Statement* Let(const char* name, const ast::Expression* init) {
        // Takes the name literally instead of asking for a unique one, so that Id() with the same
        // string refers to this declaration. That works because the names are local to generated
        // functions, whose statements all come from this code.
        return b.Decl(b.Let(b.GetSource(), b.Sym(name), init));
    }
    /// @returns `lhs = rhs;`
    const ast::Statement* Assign(const ast::Expression* lhs, const ast::Expression* rhs) {
        return b.Create<ast::AssignmentStatement>(b.GetSource(), lhs, rhs);
    }
    /// @returns a parameter `name : type`
    const ast::Parameter* Param(Symbol name, ast::Type type) {
        return b.Create<ast::Parameter>(b.GetSource(), b.Ident(name), type, vesk::utils::Empty);
    }
    /// @returns a member `name : type`
    const ast::StructMember* Member(const char* name, ast::Type type) {
        return b.Create<ast::StructMember>(b.GetSource(), b.Ident(name), type, vesk::utils::Empty);
    }
    /// @returns "texture_2d<f32>"
    ast::Type Texture2d() {
        return b.ty.sampled_texture(b.GetSource(), type::TextureDimension::k2d, b.ty.f32());
    }
    /// @returns "vec3<f32>"
    ast::Type Vec3() { return b.ty.vec3<vesk::f32>(); }
    /// @returns a literal of a group or binding number: abstract-integer, or suffixed `u` for a
    /// number beyond the range of i32, to which an abstract integer would be converted
    const ast::Expression* BindingNumber(uint32_t value) {
        // An abstract integer without context defaults to i32, which ends at 2147483647. That
        // number is still written plainly, while 2147483648 becomes `2147483648u`. Without the
        // suffix the larger literal would fail to convert.
        const auto suffix = value > uint32_t{INT32_MAX} ? ast::IntLiteralExpression::Suffix::kU
                                                        : ast::IntLiteralExpression::Suffix::kNone;
        return b.Create<ast::IntLiteralExpression>(b.GetSource(), value, suffix);
    }
    /// @returns "@group(bp.group) @binding(bp.binding)"
    vesk::utils::Vector<const ast::Attribute*, 2> BindingAttrs(const BindingPoint& bp) {
        return {b.Create<ast::GroupAttribute>(b.GetSource(), BindingNumber(bp.group)),
                b.Create<ast::BindingAttribute>(b.GetSource(), BindingNumber(bp.binding))};
    }

    /// Declares the two parameter structures.
    void AddParamsStructures() {
        // Member order fixes the byte offsets that whoever fills the buffer has to match: G is at
        // 0, A at 4, and so on to F at 24 and padding at 28. The padding brings the size from 28
        // to 32 bytes, a multiple of 16, which the uniform layout rules need for the second of two
        // adjacent structures of this type.
        vesk::utils::Vector<const ast::StructMember*, 8> gamma_members{
            Member("G", b.ty.f32()), Member("A", b.ty.f32()),       Member("B", b.ty.f32()),
            Member("C", b.ty.f32()), Member("D", b.ty.f32()),       Member("E", b.ty.f32()),
            Member("F", b.ty.f32()), Member("padding", b.ty.u32()),
        };
        // New() yields a name that does not clash with the source program's own symbols, so later
        // references have to go through the stored symbol and not through the string. It has to be
        // set before the members below, which build their types from it.
        gamma_params_struct = b.Symbols().New("GammaTransferParams");
        b.AST().AddTypeDecl(b.Create<ast::Struct>(b.GetSource(), b.Ident(gamma_params_struct),
                                                  std::move(gamma_members), vesk::utils::Empty));

        // In the uniform layout the two u32 flags take offsets 0 and 4, the 3x4 matrix starts at
        // 16, the gamma structures at 64 and 96, the 3x3 matrix at 128 and the 3x2 matrix at 176.
        // The last ends at 200, and the structure's 16-byte alignment rounds the size up to 208.
        // Reordering members or changing a type shifts these offsets for the code that writes the
        // buffer.
        vesk::utils::Vector<const ast::StructMember*, 8> params_members{
            Member("numPlanes", b.ty.u32()),
            Member("doYuvToRgbConversionOnly", b.ty.u32()),
            Member("yuvToRgbConversionMatrix", b.ty.mat(b.GetSource(), b.ty.f32(), 3, 4)),
            Member("gammaDecodeParams", b.ty.FromSymbol(gamma_params_struct)),
            Member("gammaEncodeParams", b.ty.FromSymbol(gamma_params_struct)),
            Member("gamutConversionMatrix", b.ty.mat(b.GetSource(), b.ty.f32(), 3, 3)),
            Member("coordTransformationMatrix", b.ty.mat(b.GetSource(), b.ty.f32(), 3, 2)),
        };
        // A valid symbol here also marks the structures as declared: Process() tests it at both
        // places that may need them, so they are added once at most.
        ext_tex_params_struct = b.Symbols().New("ExternalTextureParams");
        b.AST().AddTypeDecl(b.Create<ast::Struct>(b.GetSource(), b.Ident(ext_tex_params_struct),
                                                  std::move(params_members), vesk::utils::Empty));
    }

    /// Registers the rewrite: expanded variables and parameters, and the call handler.
    void Process() {
        // Works in three passes: module-scope textures, then function parameters, then the call
        // handler. The first two fill `expanded_textures` completely before any call is rewritten,
        // so a call finds its entry even if the variable is declared further down in the source.
        // Apart from the new structures and variables, nothing is built here; the replacements run
        // when their nodes are cloned.
        const Program* src = ctx.src;
        const sem::Info& sem = src->Sem();

        for (const ast::Variable* var : src->AST().GlobalVariables()) {
            auto* sem_var = sem.Get(var)->As<sem::GlobalVariable>();
            if (sem_var == nullptr || !IsExternalTexture(sem_var->Type())) {
                continue;
            }
            // A texture without attributes or without a resolved binding point has no key for the
            // bindings map. It gets no entry, so its declaration and the builtin calls on it are
            // cloned unchanged.
            if (var->attributes.IsEmpty() || !sem_var->BindingPoint().has_value()) {
                continue;
            }
            if (!ext_tex_params_struct.IsValid()) {
                AddParamsStructures();
            }
            // The texture's original binding point is the lookup key. The map supplies places for
            // plane 1 and the parameter buffer only, since plane 0 stays at the original one.
            const BindingPoint bp = *sem_var->BindingPoint();
            auto it = new_binding_points->bindings_map.find(bp);
            if (it == new_binding_points->bindings_map.end()) {
                // The loop goes on after the error, so one run reports each texture that lacks an
                // entry. The skipped texture is not added to `expanded_textures`, and the error
                // travels with the builder to ResolveOutput() in Apply().
                b.Diagnostics().AddError(diag::System::Transform,
                                         "missing new binding points for texture_external at "
                                         "binding {" +
                                             std::to_string(bp.group) + "," +
                                             std::to_string(bp.binding) + "}");
                continue;
            }
            const BindingPoints& new_bps = it->second;

            // The key is the semantic variable, the same object that ExpandedOf() gets from an
            // identifier's use. Lookups are thus by declaration and not by name, and a local that
            // shadows the texture is not mistaken for it.
            ExpandedTexture& tex = expanded_textures[sem_var];
            // Plane 0 takes over the name of the texture, so references that are cloned without
            // any rewrite end up naming plane 0.
            tex.plane_0 = ctx.Clone(var->name->symbol);

            // The new variables stand where the texture is declared, so that an error about
            // them (a binding point that another variable uses) points at the texture.
            const Source outer_source = b.GetSource();
            b.SetSource(var->source);
            tex.plane_1 = b.Symbols().New("ext_tex_plane_1");
            // Added to the destination at once, and so ahead of the cloned declarations, which
            // Apply() appends later. Module-scope declarations may be used in any order, so the
            // position does not affect meaning.
            b.AST().AddGlobalVariable(
                b.Var(b.GetSource(), tex.plane_1,
                      ProgramBuilder::VarOptions(b, Texture2d(), builtin::AddressSpace::kUndefined,
                                                 builtin::Access::kUndefined, nullptr,
                                                 BindingAttrs(new_bps.plane_1))));

            tex.params = b.Symbols().New("ext_tex_params");
            b.AST().AddGlobalVariable(b.Var(
                b.GetSource(), tex.params,
                ProgramBuilder::VarOptions(
                    b, b.ty.FromSymbol(ext_tex_params_struct), builtin::AddressSpace::kUniform,
                    builtin::Access::kUndefined, nullptr, BindingAttrs(new_bps.params))));
            // Puts the previous source back, so that nodes generated later are not attributed to
            // this texture's declaration.
            b.SetSource(outer_source);

            // Copied because the lambda below runs during cloning, when the loop's `tex` reference
            // is long out of scope.
            const Symbol plane_0 = tex.plane_0;
            // Cloning the attributes keeps the original group and binding, and with them the place
            // of the texture, for plane 0. Only the type changes, to texture_2d<f32>. The function
            // form delays the cloning of attributes and initializer until the declaration itself
            // is cloned.
            ctx.Replace(var, [this, var, plane_0]() -> const ast::Var* {
                auto attrs = ctx.Clone(var->attributes);
                auto* init = ctx.Clone(var->initializer);
                return b.Create<ast::Var>(var->source, b.Ident(plane_0), Texture2d(), nullptr,
                                          nullptr, init, std::move(attrs));
            });
        }

        // Parameters have no binding point, so no configuration is consulted here. One
        // external-texture parameter becomes three: a function `f(t, i)` with `t` external takes
        // four parameters afterwards. Names for the added two come from New(), so a function with
        // several external textures gets distinct ones.
        for (const ast::Function* fn : src->AST().Functions()) {
            for (const ast::Parameter* param : fn->params) {
                const sem::Variable* sem_param = sem.Get(param);
                if (sem_param == nullptr || !IsExternalTexture(sem_param->Type())) {
                    continue;
                }
                // Needed again here because a program may have external-texture parameters without
                // any expanded module-scope texture, for example in a function that is not called.
                if (!ext_tex_params_struct.IsValid()) {
                    AddParamsStructures();
                }
                ExpandedTexture& tex = expanded_textures[sem_param];
                tex.plane_0 = ctx.Clone(param->name->symbol);
                tex.plane_1 = b.Symbols().New("ext_tex_plane_1");
                tex.params = b.Symbols().New("ext_tex_params");
                ctx.Replace(param, Param(tex.plane_0, Texture2d()));
                // ReplaceCall() inserts the extra arguments in this same order, plane 1 and then
                // the parameters. The two places have to change together, or arguments and
                // parameters would no longer match in type.
                ctx.InsertAfter(fn->params, param, Param(tex.plane_1, Texture2d()));
                ctx.InsertAfter(fn->params, param,
                                Param(tex.params, b.ty.FromSymbol(ext_tex_params_struct)));
            }
        }

        // Registered for all call expressions, so the handler itself has to sort out the few that
        // concern external textures and return null for the rest.
        ctx.ReplaceAll([this](const ast::CallExpression* expr) { return ReplaceCall(expr); });
    }

    /// @returns the entry of the variable that `expr` names, or null
    const ExpandedTexture* ExpandedOf(const sem::ValueExpression* expr) const {
        // Reading a variable can be wrapped in a load, which is removed to reach the identifier's
        // use. A null argument, or an expression that is not a plain use of a variable, gives
        // null.
        auto* user = expr ? expr->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
        if (user == nullptr) {
            return nullptr;
        }
        auto it = expanded_textures.find(user->Variable());
        return it != expanded_textures.end() ? &it->second : nullptr;
    }

    /// The handler of the call expressions of the source program.
    /// @returns the replacement of `expr`, or null to clone it as it is
    const ast::Expression* ReplaceCall(const ast::CallExpression* expr) {
        // An expression may be wrapped in a conversion from an abstract to a concrete type, so
        // that is peeled off before the cast. If no semantic call is found underneath, the
        // expression is cloned normally.
        const sem::ValueExpression* val = ctx.src->Sem().GetVal(expr);
        auto* call = val ? val->UnwrapMaterialize()->As<sem::Call>() : nullptr;
        if (call == nullptr) {
            return nullptr;
        }

        // The emptiness test has to come first, as some builtins have no parameters and index 0
        // would be out of range. textureDimensions is left alone on purpose of the naming: the
        // cloned argument now names plane 0, a texture_2d, so the call gives the size of plane 0
        // without a rewrite.
        if (auto* builtin = call->Target()->As<sem::Builtin>()) {
            if (builtin->Parameters().IsEmpty() ||
                !builtin->Parameters()[0]->Type()->Is<type::ExternalTexture>() ||
                builtin->Type() == builtin::Function::kTextureDimensions) {
                return nullptr;
            }
            const ExpandedTexture* tex =
                call->Arguments().IsEmpty() ? nullptr : ExpandedOf(call->Arguments()[0]);
            if (tex == nullptr) {
                return nullptr;
            }
            // Copied: making the generated functions may add entries to the maps.
            const ExpandedTexture entry = *tex;
            switch (builtin->Type()) {
                case builtin::Function::kTextureSampleBaseClampToEdge:
                    // Sampling needs the syntax node alone, since one generated function serves
                    // all such calls. Loading is handed the semantic call, whose target tells the
                    // overloads apart.
                    return ReplaceTextureSample(expr, entry);
                case builtin::Function::kTextureLoad:
                    return ReplaceTextureLoad(call, entry);
                default:
                    return nullptr;
            }
        }

        if (call->Target()->Is<sem::Function>()) {
            // Semantic and syntactic arguments are walked in step, and the double bound keeps the
            // index valid in both lists.
            for (size_t i = 0; i < call->Arguments().Length() && i < expr->args.Length(); i++) {
                // Inside a function that received the texture as a parameter, this finds the entry
                // of that parameter. The names passed on are then the caller's own parameters, so
                // textures can go through several levels of calls.
                const ExpandedTexture* tex = ExpandedOf(call->Arguments()[i]);
                if (tex == nullptr) {
                    continue;
                }
                const ast::Expression* arg = expr->args[i];
                // With `f(t, 3)` and `t` external, the call becomes one with four arguments: plane
                // 0, plane 1, the parameter structure and 3. Where the texture is a module-scope
                // variable, the last name refers to the uniform buffer, whose value is passed.
                ctx.Replace(arg, b.Expr(tex->plane_0));
                ctx.InsertAfter(expr->args, arg, b.Expr(tex->plane_1));
                ctx.InsertAfter(expr->args, arg, b.Expr(tex->params));
            }
        }
        // Null also for the calls of user functions handled above: the call is then cloned by
        // default, and that clone picks up the replacements and insertions just registered on its
        // arguments. They therefore have to be registered before this return.
        return nullptr;
    }

    /// Makes the gamma correction function.
    void AddGammaCorrectionFunction() {
        // The generated function works per channel, with a linear piece where abs(v) is below D
        // and a power curve elsewhere. Taking abs(v) first and multiplying by sign(v) at the end
        // mirrors the curve for negative values and keeps a negative `v` out of the base of pow.
        // With G=2, A=1, B=0, E=0, D=0.25, C=0.5 and F=0, an input of 0.2 gives 0.1, and -0.5
        // gives -0.25.
        gamma_function = b.Symbols().New("gammaCorrection");
        // Lambdas rather than stored nodes, so that each mention of `params` or `v` in the
        // formulas gets an identifier node of its own and no node sits in the tree twice.
        auto params = [&] { return Id("params"); };
        auto v = [&] { return Id("v"); };

        // let cond = abs(v) < vec3<f32>(params.D);
        auto* cond = Let("cond", Bin(ast::BinaryOp::kLessThan, Call("abs", v()),
                                     Call(Vec3().expr, Mem(params(), "D"))));
        // let t = sign(v) * ((params.C * abs(v)) + params.F);
        auto* t =
            Let("t", Bin(ast::BinaryOp::kMultiply, Call("sign", v()),
                         Bin(ast::BinaryOp::kAdd,
                             Bin(ast::BinaryOp::kMultiply, Mem(params(), "C"), Call("abs", v())),
                             Mem(params(), "F"))));
        // let f = sign(v) * (pow((params.A * abs(v)) + params.B, vec3<f32>(params.G)) + params.E);
        auto* f = Let(
            "f",
            Bin(ast::BinaryOp::kMultiply, Call("sign", v()),
                Bin(ast::BinaryOp::kAdd,
                    Call("pow",
                         Bin(ast::BinaryOp::kAdd,
                             Bin(ast::BinaryOp::kMultiply, Mem(params(), "A"), Call("abs", v())),
                             Mem(params(), "B")),
                         Call(Vec3().expr, Mem(params(), "G"))),
                    Mem(params(), "E"))));
        // return select(f, t, cond);
        auto* ret = b.Create<ast::ReturnStatement>(b.GetSource(),
                                                   Call("select", Id("f"), Id("t"), Id("cond")));

        // The parameter names here have to equal the strings used in the body. Both pieces are
        // computed for all channels, and select() takes `t` where `cond` is true and `f` where it
        // is false.
        b.Func(b.GetSource(), gamma_function,
               vesk::utils::Vector<const ast::Parameter*, 2>{
                   Param(b.Sym("v"), Vec3()),
                   Param(b.Sym("params"), b.ty.FromSymbol(gamma_params_struct))},
               Vec3(), vesk::utils::Vector<const ast::Statement*, 4>{cond, t, f, ret});
    }

    /// @returns the body of the load or sample function for `function`
    vesk::utils::Vector<const ast::Statement*, 16> BuildConversionBody(builtin::Function function) {
        // The statements refer by fixed names to the parameters `plane0`, `plane1`, `coord`,
        // `params` and, for sampling, `smp`, so the functions built around this body have to
        // declare exactly those. The gamma function has to exist already, because its symbol is
        // used below. The result's alpha is 1 in both cases; an alpha stored in plane 0 is
        // dropped. Sampling yields eleven statements and loading five, which fit the inline
        // capacity.
        vesk::utils::Vector<const ast::Statement*, 16> stmts;
        const ast::Expression* single_plane_read = nullptr;
        const ast::Expression* plane_0_read = nullptr;
        const ast::Expression* plane_1_read = nullptr;

        if (function == builtin::Function::kTextureLoad) {
            // The same read is built twice, once for each branch of the plane test, so that the
            // branches do not share a node. The explicit 0 is the mip level, which the 2D form of
            // textureLoad requires and the external form does not take.
            single_plane_read = Call("textureLoad", Id("plane0"), Id("coord"), Int(0));
            plane_0_read = Call("textureLoad", Id("plane0"), Id("coord"), Int(0));
            // let coord1 = coord >> vec2<u32>(1);
            stmts.Push(Let("coord1", Bin(ast::BinaryOp::kShiftRight, Id("coord"),
                                         Call(b.ty.vec2<vesk::u32>().expr, Int(1)))));
            // Plane 1 is read at half the coordinate in both directions, so texel (5, 3) of plane
            // 0 goes with texel (2, 1) of plane 1. The shift amount is vec2<u32> whether `coord`
            // is signed or unsigned, as the shading language demands.
            plane_1_read = Call("textureLoad", Id("plane1"), Id("coord1"), Int(0));
        } else if (function == builtin::Function::kTextureSampleBaseClampToEdge) {
            // let modifiedCoords = params.coordTransformationMatrix * vec3<f32>(coord, 1);
            stmts.Push(Let("modifiedCoords", Bin(ast::BinaryOp::kMultiply,
                                                 Mem(Id("params"), "coordTransformationMatrix"),
                                                 Call(Vec3().expr, Id("coord"), Int(1)))));
            // Keeps the coordinate at least half a texel away from the edges, so that linear
            // filtering does not reach past them, whatever address mode the sampler has. For a
            // plane of 4 by 2 texels the half texel is (0.125, 0.25), so (0.95, 0.1) is clamped to
            // (0.875, 0.25).
            auto clamp_plane = [&](const char* plane, const char* dims, const char* half_texel,
                                   const char* clamped) {
                // let dims = vec2<f32>(textureDimensions(plane, 0));
                stmts.Push(Let(dims, Call(b.ty.vec2<vesk::f32>().expr,
                                          Call("textureDimensions", Id(plane), Int(0)))));
                // let half_texel = vec2<f32>(0.5) / dims;
                stmts.Push(
                    Let(half_texel, Bin(ast::BinaryOp::kDivide,
                                        Call(b.ty.vec2<vesk::f32>().expr, Float(0.5)), Id(dims))));
                // let clamped = clamp(modifiedCoords, half_texel, 1 - half_texel);
                stmts.Push(
                    Let(clamped, Call("clamp", Id("modifiedCoords"), Id(half_texel),
                                      Bin(ast::BinaryOp::kSubtract, Int(1), Id(half_texel)))));
            };
            // Each plane is clamped with its own size, since half a texel of a smaller plane
            // covers more of the 0 to 1 range: for 2 by 1 texels it is (0.25, 0.5). Both
            // computations stand before the test of numPlanes, so the dimensions of plane 1 are
            // queried for a single-plane texture too.
            clamp_plane("plane0", "plane0_dims", "plane0_half_texel", "plane0_clamped");
            clamp_plane("plane1", "plane1_dims", "plane1_half_texel", "plane1_clamped");
            // An explicit level needs no derivatives, so the generated function can sample inside
            // the branches below and can be called from any shader stage.
            single_plane_read =
                Call("textureSampleLevel", Id("plane0"), Id("smp"), Id("plane0_clamped"), Int(0));
            plane_0_read =
                Call("textureSampleLevel", Id("plane0"), Id("smp"), Id("plane0_clamped"), Int(0));
            plane_1_read =
                Call("textureSampleLevel", Id("plane1"), Id("smp"), Id("plane1_clamped"), Int(0));
        } else {
            // The two callers pass just the builtins handled above. A new one added to
            // ReplaceCall() needs a branch here as well; otherwise this reports an internal error
            // and yields an empty body.
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "unhandled builtin: " << builtin::ToString(function);
            return stmts;
        }

        // var color : vec3<f32>;
        stmts.Push(b.Decl(b.Var(b.GetSource(), b.Sym("color"), Vec3())));

        // if (params.numPlanes == 1) {
        //   color = single_plane_read.rgb;
        // } else {
        //   color = vec4<f32>(plane_0_read.r, plane_1_read.rg, 1) *
        //           params.yuvToRgbConversionMatrix;
        // }
        auto* one_plane = b.Block(vesk::utils::Vector<const ast::Statement*, 1>{
            Assign(Id("color"), Mem(single_plane_read, "rgb"))});
        // The vector stands on the left, so a vec4 times a matrix of three columns and four rows
        // gives a vec3, one dot product per column. The constant 1 turns the fourth entry of a
        // column into an offset. With a column (1, 0, 1.5, -0.75) and reads of 0.5 in all three
        // channels, the result is 0.5 + 0 + 0.75 - 0.75 = 0.5.
        auto* two_planes = b.Block(vesk::utils::Vector<const ast::Statement*, 1>{
            Assign(Id("color"), Bin(ast::BinaryOp::kMultiply,
                                    Call(b.ty.vec4<vesk::f32>().expr, Mem(plane_0_read, "r"),
                                         Mem(plane_1_read, "rg"), Int(1)),
                                    Mem(Id("params"), "yuvToRgbConversionMatrix")))});
        // Any plane count other than 1 takes the two-plane branch.
        stmts.Push(b.Create<ast::IfStatement>(
            b.GetSource(), Bin(ast::BinaryOp::kEqual, Mem(Id("params"), "numPlanes"), Int(1)),
            one_plane, two_planes, vesk::utils::Empty));

        // if (params.doYuvToRgbConversionOnly == 0) {
        //   color = gammaCorrection(color, params.gammaDecodeParams);
        //   color = params.gamutConversionMatrix * color;
        //   color = gammaCorrection(color, params.gammaEncodeParams);
        // }
        auto* conversions = b.Block(vesk::utils::Vector<const ast::Statement*, 3>{
            Assign(Id("color"), Call(b.Expr(gamma_function), Id("color"),
                                     Mem(Id("params"), "gammaDecodeParams"))),
            Assign(Id("color"), Bin(ast::BinaryOp::kMultiply,
                                    Mem(Id("params"), "gamutConversionMatrix"), Id("color"))),
            Assign(Id("color"), Call(b.Expr(gamma_function), Id("color"),
                                     Mem(Id("params"), "gammaEncodeParams"))),
        });
        // The order matters: the first gamma step decodes the values, the matrix then converts the
        // gamut, and the last step encodes them again with its own parameters. Any non-zero flag
        // skips all three, and `color` stays as the plane test left it.
        stmts.Push(b.Create<ast::IfStatement>(
            b.GetSource(),
            Bin(ast::BinaryOp::kEqual, Mem(Id("params"), "doYuvToRgbConversionOnly"), Int(0)),
            conversions, nullptr, vesk::utils::Empty));

        // return vec4<f32>(color, 1);
        stmts.Push(b.Create<ast::ReturnStatement>(
            b.GetSource(), Call(b.ty.vec4<vesk::f32>().expr, Id("color"), Int(1))));
        return stmts;
    }

    /// @returns the call of the load function that replaces the textureLoad call `call`
    const ast::Expression* ReplaceTextureLoad(const sem::Call* call, const ExpandedTexture& tex) {
        const ast::CallExpression* expr = call->Declaration();
        if (expr->args.Length() != 2) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "expected textureLoad call with a texture_external to have 2 arguments, found "
                << expr->args.Length() << " arguments";
            return nullptr;
        }
        // Comes before the load function is built, because the body embeds the gamma function's
        // symbol. It also places the gamma function ahead of its callers in the output.
        if (!gamma_function.IsValid()) {
            AddGammaCorrectionFunction();
        }

        Symbol load_fn;
        // Keyed by the call target, as overloads differ in the type of the coordinates. Calls with
        // vec2<i32> share one generated function, and calls with vec2<u32> get another.
        auto found = load_functions.find(call->Target());
        if (found != load_functions.end()) {
            load_fn = found->second;
        } else {
            // The coordinate type is taken from the overload's signature, so the argument can be
            // passed on without a conversion. A signature without a coordinate parameter falls
            // back to vec2<i32>.
            const sem::Parameter* coords =
                call->Target()->Signature().Parameter(sem::ParameterUsage::kCoords);
            ast::Type coord_type =
                coords ? CreateASTTypeFor(ctx, coords->Type()) : b.ty.vec2<vesk::i32>();
            // Asking for the same name again for a second overload gives a different symbol, which
            // is why the map stores symbols.
            load_fn = b.Symbols().New("textureLoadExternal");
            load_functions.emplace(call->Target(), load_fn);
            auto body = BuildConversionBody(builtin::Function::kTextureLoad);
            b.Func(b.GetSource(), load_fn,
                   vesk::utils::Vector<const ast::Parameter*, 4>{
                       Param(b.Sym("plane0"), Texture2d()),
                       Param(b.Sym("plane1"), Texture2d()),
                       Param(b.Sym("coord"), coord_type),
                       Param(b.Sym("params"), b.ty.FromSymbol(ext_tex_params_struct)),
                   },
                   b.ty.vec4<vesk::f32>(), std::move(body));
        }

        // Separate statements give the clones a fixed order, whereas C++ leaves the evaluation
        // order of function arguments open. Cloning can re-enter ReplaceCall(), for instance when
        // the coordinate is computed from another textureLoad, and then generate further
        // functions.
        auto* texture = ctx.Clone(expr->args[0]);
        auto* plane_1 = b.Expr(tex.plane_1);
        auto* coord = ctx.Clone(expr->args[1]);
        // The order follows the parameter list of the generated function: `textureLoad(t, c)`
        // becomes a call with `t`, its plane 1, `c` and its parameters.
        return Call(b.Expr(load_fn), texture, plane_1, coord, b.Expr(tex.params));
    }

    /// @returns the call of the sample function that replaces the textureSampleBaseClampToEdge
    /// call `expr`
    const ast::Expression* ReplaceTextureSample(const ast::CallExpression* expr,
                                                const ExpandedTexture& tex) {
        if (expr->args.Length() != 3) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "expected textureSampleBaseClampToEdge call with a texture_external to have 3 "
                   "parameters, found "
                << expr->args.Length() << " parameters";
            return nullptr;
        }
        if (!gamma_function.IsValid()) {
            AddGammaCorrectionFunction();
        }
        // One symbol is enough here, in contrast to the map for loads, because the coordinates are
        // vec2<f32> in all such calls. The valid symbol shows later calls that the function
        // exists.
        if (!sample_function.IsValid()) {
            sample_function = b.Symbols().New("textureSampleExternal");
            auto body = BuildConversionBody(builtin::Function::kTextureSampleBaseClampToEdge);
            b.Func(
                b.GetSource(), sample_function,
                vesk::utils::Vector<const ast::Parameter*, 5>{
                    Param(b.Sym("plane0"), Texture2d()),
                    Param(b.Sym("plane1"), Texture2d()),
                    Param(b.Sym("smp"), b.ty.sampler(b.GetSource(), type::SamplerKind::kSampler)),
                    Param(b.Sym("coord"), b.ty.vec2<vesk::f32>()),
                    Param(b.Sym("params"), b.ty.FromSymbol(ext_tex_params_struct)),
                },
                b.ty.vec4<vesk::f32>(), std::move(body));
        }

        // The first argument clones to the name of plane 0. Plane 1 is put between texture and
        // sampler and the parameters go last, as in the generated function's parameter list.
        auto* texture = ctx.Clone(expr->args[0]);
        auto* plane_1 = b.Expr(tex.plane_1);
        auto* sampler = ctx.Clone(expr->args[1]);
        auto* coord = ctx.Clone(expr->args[2]);
        return Call(b.Expr(sample_function), texture, plane_1, sampler, coord, b.Expr(tex.params));
    }
};

MultiplanarExternalTexture::NewBindingPoints::NewBindingPoints(BindingsMap bm)
    : bindings_map(std::move(bm)) {}

MultiplanarExternalTexture::NewBindingPoints::~NewBindingPoints() = default;

MultiplanarExternalTexture::MultiplanarExternalTexture() = default;

MultiplanarExternalTexture::~MultiplanarExternalTexture() = default;

Transform::Work MultiplanarExternalTexture::HasWork(const Program* src, const DataMap&) const {
    // Any mention of the type is enough, even in an alias that no variable uses, so Apply() may
    // run and ask for its configuration without finding a texture to expand.
    return UsesExternalTexture(src) ? Work::kSome : Work::kNone;
}

std::optional<Program> MultiplanarExternalTexture::Apply(const Program* src,
                                                         const DataMap& inputs,
                                                         DataMap&) const {
    const NewBindingPoints* new_binding_points = inputs.Get<NewBindingPoints>();
    // Tested before the configuration, so a program without external textures passes without
    // binding data. The empty result tells the caller that no new program was made.
    if (HasWork(src, inputs) == Work::kNone) {
        return std::nullopt;
    }

    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    // Without the map no texture could be given its extra bindings, so the result carries just
    // this error and nothing is cloned.
    if (new_binding_points == nullptr) {
        b.Diagnostics().AddError(diag::System::Transform,
                                 std::string("missing new binding point data for ") +
                                     vesk::utils::TypeInfo::Of<MultiplanarExternalTexture>().name);
        return Transform::ResolveOutput(std::move(b), inputs);
    }

    // The registered handlers capture a pointer to this object, and the object refers to `ctx` and
    // `b`. It therefore has to stay alive and in place through the whole clone loop.
    State state(ctx, new_binding_points);
    state.Process();

    // The source declarations are cloned one at a time, each appended as soon as it is
    // complete, so that a function generated while a function is cloned stands before it.
    for (const ast::Node* decl : src->AST().GlobalDeclarations()) {
        // A clone can come back null, in which case nothing is appended for that declaration.
        if (auto* clone = ctx.Clone(decl)) {
            b.AST().AddGlobalDeclaration(clone);
        }
    }
    // Hands over the builder together with the diagnostics collected on the way, such as missing
    // binding points. Since it is moved from, neither `state` nor `ctx` may be used after this.
    return Transform::ResolveOutput(std::move(b), inputs);
}

Aspects MultiplanarExternalTexture::HasWorkReads() const {
    return kOtherAspects;
}

}  // namespace vesk::transform
