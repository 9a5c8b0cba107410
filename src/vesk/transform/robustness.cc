#include "vesk/transform/robustness.h"

#include <string>
#include <utility>

#include "vesk/ast/accessor_expression.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/function.h"
#include "vesk/clone_context.h"
#include "vesk/constant/value.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/function.h"
#include "vesk/sem/if_statement.h"
#include "vesk/sem/index_accessor_expression.h"
#include "vesk/sem/info.h"
#include "vesk/sem/materialize.h"
#include "vesk/sem/member_accessor_expression.h"
#include "vesk/sem/parameter_usage.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/sem/while_statement.h"
#include "vesk/transform/hoist_to_decl_before.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/matrix.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/texture.h"
#include "vesk/type/vector.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::Robustness);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::Robustness::Config);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::RobustIndices);

namespace vesk::transform {
namespace {

using Suffix = ast::IntLiteralExpression::Suffix;
using Action = Robustness::Action;
using Config = Robustness::Config;

/// The address spaces that hold indexable memory views, each with the member of the
/// configuration that holds its action
struct SpaceAction {
    builtin::AddressSpace space;
    Action Config::*action;
};
constexpr SpaceAction kSpaceActions[] = {
    {builtin::AddressSpace::kFunction, &Config::function_action},
    {builtin::AddressSpace::kHandle, &Config::texture_action},
    {builtin::AddressSpace::kPrivate, &Config::private_action},
    {builtin::AddressSpace::kPushConstant, &Config::push_constant_action},
    {builtin::AddressSpace::kStorage, &Config::storage_action},
    {builtin::AddressSpace::kUniform, &Config::uniform_action},
    {builtin::AddressSpace::kWorkgroup, &Config::workgroup_action},
};

/// @returns the action of `config` for memory views of `space`, or nothing for an address space
/// that holds no indexable memory view
std::optional<Action> ActionForAddressSpace(const Config& config, builtin::AddressSpace space) {
    for (const SpaceAction& entry : kSpaceActions) {
        if (entry.space == space) {
            return config.*entry.action;
        }
    }
    return std::nullopt;
}

/// @returns the configuration read from `inputs`: every action kClamp without a record
Config ConfigOf(const DataMap& inputs) {
    if (auto* cfg = inputs.Get<Config>()) {
        return *cfg;
    }
    return Config{};
}

/// The largest valid index of an access, as the clamp of its index spells it.
struct IndexBound {
    enum class Kind {
        /// The access needs no clamp: its index is a constant (or a swizzle) within a fixed size
        kNone,
        /// `max` is a u32 literal
        kLiteral,
        /// The object is a runtime-sized array: `arrayLength(&object) - 1u`
        kRuntimeSized,
        /// The object is an array sized by an override-expression, which the transform reports
        kOverrideSized,
        /// The object is of a type that cannot be indexed, which the transform reports
        kUnhandled,
    };
    Kind kind = Kind::kNone;
    /// The literal, for kLiteral
    int64_t max = 0;
};

/// @returns the bound of the index of the access `e`
IndexBound BoundOf(const sem::IndexAccessorExpression* e) {
    using Kind = IndexBound::Kind;
    const type::Type* obj_ty = e->Object()->Type()->UnwrapRef();
    const sem::ValueExpression* idx = e->Index();
    const bool is_const = idx->ConstantValue() != nullptr;
    if (auto* vec = obj_ty->As<type::Vector>()) {
        if (is_const || IsExactly<sem::Swizzle>(idx)) {
            return {};
        }
        return {Kind::kLiteral, vec->Width() - 1};
    }
    if (auto* mat = AsExactly<type::Matrix>(obj_ty)) {
        if (is_const) {
            return {};
        }
        return {Kind::kLiteral, mat->Columns() - 1};
    }
    if (auto* arr = AsExactly<type::Array>(obj_ty)) {
        if (IsExactly<type::RuntimeArrayCount>(arr->Count())) {
            return {Kind::kRuntimeSized, 0};
        }
        if (auto* count = AsExactly<type::ConstantArrayCount>(arr->Count())) {
            if (is_const) {
                return {};
            }
            return {Kind::kLiteral, static_cast<int64_t>(count->value) - 1};
        }
        return {Kind::kOverrideSized, 0};
    }
    return {Kind::kUnhandled, 0};
}

/// @returns true when the source expression `expr` is an abstract integer, or a vector of them,
/// materialized with a negative value in some element. Its conversion to u32 must then be made
/// from the materialized i32 value, as for any other signed value: `u32(x)` of the abstract value
/// itself does not exist. A value that is not negative converts alike either way.
bool IsNegativeAbstractInt(const sem::Info& sem, const ast::Expression* expr) {
    auto* value = AsExactly<sem::Materialize>(sem.GetVal(expr));
    if (value == nullptr || !value->Expr()->Type()->IsAbstractIntScalarOrVector()) {
        return false;
    }
    const constant::Value* constant = value->ConstantValue();
    if (constant == nullptr) {
        return false;
    }
    if (!value->Type()->Is<type::Vector>()) {
        return constant->ValueAs<AInt>().value < 0;
    }
    for (size_t i = 0; i < constant->NumElements(); i++) {
        if (constant->Index(i)->ValueAs<AInt>().value < 0) {
            return true;
        }
    }
    return false;
}

/// @returns the semantic index accessor of the source node `node`, or null when it is none
const sem::IndexAccessorExpression* IndexAccessorOf(const sem::Info& sem, const ast::Node* node) {
    if (!IsExactly<ast::IndexAccessorExpression>(node)) {
        return nullptr;
    }
    auto* expr = sem.Get<sem::ValueExpression>(static_cast<const ast::Expression*>(node));
    return expr ? expr->Unwrap()->As<sem::IndexAccessorExpression>() : nullptr;
}

/// @returns the action of `config` for the access `e`, or nothing for a memory view of an
/// address space without one
std::optional<Action> ActionForAccess(const Config& config, const sem::IndexAccessorExpression* e) {
    if (auto* ref = AsExactly<type::Reference>(e->Type())) {
        return ActionForAddressSpace(config, ref->AddressSpace());
    }
    return config.value_action;
}

}  // namespace

Robustness::Config::Config() = default;
Robustness::Config::Config(const Config&) = default;
Robustness::Config::~Config() = default;
Robustness::Config& Robustness::Config::operator=(const Config&) = default;

Robustness::Robustness() : Robustness(TextureArguments::kPlain) {}
Robustness::Robustness(TextureArguments texture_arguments)
    : texture_arguments_(texture_arguments),
      indices_(std::make_unique<RobustIndices>(texture_arguments)) {}
Robustness::~Robustness() = default;

/// The working state of one Apply() call.
struct Robustness::State {
    /// The source program
    const Program* const src;
    /// The actions in force
    const Config config;
    /// The destination
    ProgramBuilder b;
    /// The clone context
    CloneContext ctx{&b, src, true};
    /// Inserts statements before the statements that hold expressions
    HoistToDeclBefore hoist{ctx};
    /// The semantic table of the source program
    const sem::Info& sem;
    /// The predicate of each guarded source expression: the name of a `bool` let or parameter
    /// of the destination that is true when the access is in range
    vesk::utils::Hashmap<const ast::Expression*, Symbol, 32> expr_predicates;

    State(const Program* program, const Config& cfg)
        : src(program), config(cfg), sem(program->Sem()) {}

    /// @returns the transformed program, or nothing when no access needs a guard
    std::optional<Program> Run(const DataMap& inputs) {
        if (AnyMemoryActionIs(Action::kPredicate)) {
            AddPointerPredicateParameters();
        }
        for (const ast::Node* node : src->ASTNodes().Objects()) {
            // Until some node has a predicate, only index accessors and calls have work, as
            // VisitNode() tells: the other nodes are passed over.
            if (expr_predicates.IsEmpty() && !IsExactly<ast::IndexAccessorExpression>(node) &&
                !IsExactly<ast::CallExpression>(node)) {
                continue;
            }
            VisitNode(node);
            if (expr_predicates.IsEmpty()) {
                continue;
            }
            if (auto* expr = node->As<ast::Expression>()) {
                if (auto pred = expr_predicates.Get(expr)) {
                    PredicatedValue(expr, *pred);
                }
            }
        }
        if (ctx.IsPlainCopy()) {
            return std::nullopt;
        }
        ctx.Clone();
        return Transform::ResolveOutput(std::move(b), inputs);
    }

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Configuration
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// @returns the action for memory views of `space`
    Action ActionForAddressSpace(builtin::AddressSpace space) {
        if (auto action = transform::ActionForAddressSpace(config, space)) {
            return *action;
        }
        VESK_UNREACHABLE(Transform, b.Diagnostics()) << "unhandled address space" << space;
        return Action::kClamp;
    }

    /// @returns the action for the index accessor `e`
    Action ActionForAccess(const sem::IndexAccessorExpression* e) {
        if (auto* ref = AsExactly<type::Reference>(e->Type())) {
            return ActionForAddressSpace(ref->AddressSpace());
        }
        return config.value_action;
    }

    /// @returns true when the action of some address space is `action`
    bool AnyMemoryActionIs(Action action) const { return AnyMemoryActionIs(config, action); }

    /// @returns true when the action of some address space of `config` is `action`
    static bool AnyMemoryActionIs(const Config& config, Action action) {
        for (const SpaceAction& entry : kSpaceActions) {
            if (config.*entry.action == action) {
                return true;
            }
        }
        return false;
    }

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Dispatch
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Handles one node of the source program
    void VisitNode(const ast::Node* node) {
        if (IsExactly<ast::IndexAccessorExpression>(node)) {
            auto* e = IndexAccessorOf(sem, node);
            if (e == nullptr) {
                return;
            }
            switch (ActionForAccess(e)) {
                case Action::kClamp:
                    ClampIndex(e);
                    break;
                case Action::kPredicate:
                    PredicateIndex(e);
                    break;
                case Action::kIgnore:
                    break;
            }
        } else if (auto* call = AsExactly<ast::CallExpression>(node)) {
            VisitCall(call);
        } else if (expr_predicates.IsEmpty()) {
            // The nodes below only pass on or apply a predicate that some node already has.
            return;
        } else if (auto* ident = AsExactly<ast::IdentifierExpression>(node)) {
            InheritFromVariable(ident);
        } else if (auto* accessor = node->As<ast::AccessorExpression>()) {
            InheritFromObject(accessor);
        } else if (auto* unary = AsExactly<ast::UnaryOpExpression>(node)) {
            if (auto pred = expr_predicates.Get(unary->expr)) {
                expr_predicates.Add(unary, *pred);
            }
        } else if (auto* assign = AsExactly<ast::AssignmentStatement>(node)) {
            GuardStatement(assign, assign->lhs);
        } else if (auto* compound = AsExactly<ast::CompoundAssignmentStatement>(node)) {
            GuardStatement(compound, compound->lhs);
        } else if (auto* incdec = AsExactly<ast::IncrementDecrementStatement>(node)) {
            GuardStatement(incdec, incdec->lhs);
        }
    }

    /// Handles one call of the source program
    void VisitCall(const ast::CallExpression* expr) {
        auto* call = AsExactly<sem::Call>(sem.Get(expr));
        if (call == nullptr) {
            return;
        }
        if (auto* builtin = AsExactly<sem::Builtin>(call->Target())) {
            if (builtin->IsTexture()) {
                switch (config.texture_action) {
                    case Action::kClamp:
                        ClampTextureCall(call, builtin);
                        break;
                    case Action::kPredicate:
                        PredicateTextureCall(call, builtin);
                        break;
                    case Action::kIgnore:
                        break;
                }
            } else {
                PredicateBuiltinArguments(call, builtin);
            }
        } else if (auto* fn = AsExactly<sem::Function>(call->Target())) {
            PassPointerPredicates(call, fn);
        }
    }

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Expression makers
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// @returns a call of the function or type `name` with `args`
    template <typename... ARGS>
    const ast::CallExpression* CallOf(std::string_view name, ARGS... args) {
        vesk::utils::Vector<const ast::Expression*, 4> list{args...};
        return b.Call(Source{}, b.Expr(name), ExpressionList(std::move(list)));
    }

    /// @returns a call of `target` with `args`
    template <typename... ARGS>
    const ast::CallExpression* CallOf(ast::Type target, ARGS... args) {
        vesk::utils::Vector<const ast::Expression*, 4> list{args...};
        return b.Call(Source{}, target.expr, ExpressionList(std::move(list)));
    }

    /// @returns the binary expression `lhs op rhs`
    const ast::Expression* Binary(ast::BinaryOp op,
                                  const ast::Expression* lhs,
                                  const ast::Expression* rhs) {
        return b.create<ast::BinaryExpression>(Source{}, op, lhs, rhs);
    }

    /// @returns the integer literal `value` with `suffix`
    const ast::Expression* Lit(int64_t value, Suffix suffix) {
        return b.create<ast::IntLiteralExpression>(Source{}, value, suffix);
    }

    /// @returns the declaration statement of `let name = init;`
    const ast::Statement* LetDecl(Symbol name, const ast::Expression* init) {
        return b.Decl(b.Let(Source{}, name, init));
    }

    /// @returns `if (cond) { stmt }` with the else statement `els`, or none
    const ast::Statement* IfThen(const ast::Expression* cond,
                                 const ast::Statement* stmt,
                                 const ast::Statement* els = nullptr) {
        return b.create<ast::IfStatement>(
            Source{}, cond, b.Block(vesk::utils::Vector<const ast::Statement*, 1>{stmt}), els,
            vesk::utils::Empty);
    }

    /// @returns `vecW<elem>(x)`, or `elem(x)` for a width of 1
    const ast::Expression* Convert(const ast::Expression* x, uint32_t width, ast::Type elem) {
        if (width == 1) {
            return CallOf(elem, x);
        }
        return CallOf(b.ty.vec(Source{}, elem, width), x);
    }

    /// @returns `u32(x)` or `vecW<u32>(x)`
    const ast::Expression* ToUnsigned(const ast::Expression* x, uint32_t width) {
        return Convert(x, width, b.ty.u32());
    }

    /// @returns `u32(x)` (`vecW<u32>(x)`) of `x`, a clone of the source argument `arg`: of
    /// `i32(x)` (`vecW<i32>(x)`) when `arg` is a negative abstract integer (see
    /// IsNegativeAbstractInt())
    const ast::Expression* ArgToUnsigned(const ast::Expression* arg,
                                         const ast::Expression* x,
                                         uint32_t width) {
        if (IsNegativeAbstractInt(sem, arg)) {
            x = ToSigned(x, width);
        }
        return ToUnsigned(x, width);
    }

    /// @returns `i32(x)` or `vecW<i32>(x)`
    const ast::Expression* ToSigned(const ast::Expression* x, uint32_t width) {
        return Convert(x, width, b.ty.i32());
    }

    /// @returns `x` itself, or `vecW(x)` without template argument
    const ast::Expression* AsWidth(const ast::Expression* x, uint32_t width) {
        switch (width) {
            case 2:
                return CallOf("vec2", x);
            case 3:
                return CallOf("vec3", x);
            case 4:
                return CallOf("vec4", x);
            default:
                return x;
        }
    }

    /// The expression list argument of the call maker
    using ExpressionList = ProgramBuilder::ExpressionList;

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Index accessors
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// @returns the largest valid index of the access `e`, or null when it needs no guard
    const ast::Expression* MaxIndexFor(const sem::IndexAccessorExpression* e) {
        const IndexBound bound = BoundOf(e);
        switch (bound.kind) {
            case IndexBound::Kind::kNone:
                return nullptr;
            case IndexBound::Kind::kLiteral:
                return Lit(bound.max, Suffix::kU);
            case IndexBound::Kind::kRuntimeSized: {
                auto* accessor = e->Declaration()->As<ast::IndexAccessorExpression>();
                auto* obj = ctx.Clone(accessor->object);
                auto* len = CallOf("arrayLength", b.create<ast::UnaryOpExpression>(
                                                      Source{}, ast::UnaryOp::kAddressOf, obj));
                return Binary(ast::BinaryOp::kSubtract, len, Lit(1, Suffix::kU));
            }
            case IndexBound::Kind::kOverrideSized:
                b.Diagnostics().AddError(
                    diag::System::Transform,
                    "array size is an override-expression, when expected a "
                    "constant-expression.\nWas the SubstituteOverride transform run?");
                return nullptr;
            case IndexBound::Kind::kUnhandled:
                break;
        }
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
            << "unhandled object type in robustness of array index: "
            << e->Object()->Type()->UnwrapRef()->FriendlyName();
        return nullptr;
    }

    /// Clamps the index of the access `e` into range
    void ClampIndex(const sem::IndexAccessorExpression* e) {
        auto* max = MaxIndexFor(e);
        if (max == nullptr) {
            return;
        }
        auto* accessor = e->Declaration()->As<ast::IndexAccessorExpression>();
        const ast::Expression* idx = ctx.Clone(accessor->index);
        if (e->Index()->Type()->IsSignedIntegerScalar()) {
            idx = CallOf("u32", idx);
        }
        ctx.Replace(accessor->index, CallOf("min", idx, max));
    }

    /// Guards the access `e` by a new predicate
    void PredicateIndex(const sem::IndexAccessorExpression* e) {
        auto* accessor = e->Declaration()->As<ast::IndexAccessorExpression>();
        if (e->Stmt() == nullptr) {
            // At module scope (an override-expression) there is no place for the lets of a
            // predicate: the index is clamped instead.
            ClampIndex(e);
            return;
        }
        auto* max = MaxIndexFor(e);
        auto obj_pred = expr_predicates.Get(accessor->object);
        if (max == nullptr) {
            if (obj_pred) {
                expr_predicates.Add(accessor, *obj_pred);
            }
            return;
        }
        Symbol index = b.Symbols().New("index");
        Symbol predicate = b.Symbols().New("predicate");
        hoist.InsertBefore(e->Stmt(), LetDecl(index, ctx.Clone(accessor->index)));
        ctx.Replace(accessor->index, b.Expr(index));
        const ast::Expression* cond =
            Binary(ast::BinaryOp::kLessThanEqual, CallOf("u32", b.Expr(index)), max);
        if (obj_pred) {
            cond = Binary(ast::BinaryOp::kAnd, b.Expr(*obj_pred), cond);
        }
        hoist.InsertBefore(e->Stmt(), LetDecl(predicate, cond));
        expr_predicates.Add(accessor, predicate);
    }

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Predicates
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Gives a use of a pointer `let` the predicate of the let's initializer
    void InheritFromVariable(const ast::IdentifierExpression* expr) {
        auto* user = AsExactly<sem::VariableUser>(sem.Get(expr));
        if (user == nullptr) {
            return;
        }
        const sem::Variable* var = user->Variable();
        if (!IsExactly<type::Pointer>(var->Type())) {
            return;
        }
        const ast::Expression* init = var->Declaration()->initializer;
        if (init == nullptr) {
            return;
        }
        if (auto pred = expr_predicates.Get(init)) {
            expr_predicates.Add(expr, *pred);
        }
    }

    /// Gives a member accessor or swizzle the predicate of its object
    void InheritFromObject(const ast::AccessorExpression* expr) {
        if (auto pred = expr_predicates.Get(expr->object)) {
            expr_predicates.Add(expr, *pred);
        }
    }

    /// Reads the value of the predicated expression `x` into a new `var`, guarded by `pred`
    void PredicatedValue(const ast::Expression* x, Symbol pred) {
        auto* s = sem.Get<sem::ValueExpression>(x);
        if (s == nullptr || s->Stmt() == nullptr) {
            return;
        }
        const type::Type* ty = s->Type();
        if (ty->Is<type::Reference>() || ty->Is<type::Pointer>()) {
            return;
        }
        Symbol v = b.Symbols().New("predicated_expr");
        hoist.InsertBefore(s->Stmt(), b.Decl(b.Var(Source{}, v, CreateASTTypeFor(ctx, ty))));
        auto* assign = b.create<ast::AssignmentStatement>(Source{}, b.Expr(v), ctx.Clone(x));
        hoist.InsertBefore(s->Stmt(), IfThen(b.Expr(pred), assign));
        ctx.Replace(x, b.Expr(v));
        expr_predicates.Remove(x);
    }

    /// Wraps `stmt` in `if (P)` when its left-hand side `lhs` has the predicate P
    void GuardStatement(const ast::Statement* stmt, const ast::Expression* lhs) {
        auto pred = expr_predicates.Get(lhs);
        if (!pred) {
            return;
        }
        auto* sem_stmt = sem.Get(stmt);
        if (sem_stmt == nullptr) {
            return;
        }
        // The replacement goes through the hoisting utility, so that a guarded statement in the
        // continuing statement of a for-loop first turns the loop into a `loop`.
        hoist.Replace(sem_stmt, IfThen(b.Expr(*pred), ctx.Clone(stmt)));
    }

    /// Adds a `bool` predicate parameter after each pointer parameter whose address space is
    /// predicated
    void AddPointerPredicateParameters() {
        for (const ast::Function* fn : src->AST().Functions()) {
            for (const ast::Parameter* param : fn->params) {
                auto* sem_param = sem.Get(param);
                if (sem_param == nullptr) {
                    continue;
                }
                auto* ptr = AsExactly<type::Pointer>(sem_param->Type());
                if (ptr == nullptr ||
                    ActionForAddressSpace(ptr->AddressSpace()) != Action::kPredicate) {
                    continue;
                }
                Symbol name = b.Symbols().New(param->name->symbol.Name() + "_predicate");
                ctx.InsertAfter(fn->params, param,
                                b.create<ast::Parameter>(Source{}, b.Ident(name), b.ty.bool_(),
                                                         vesk::utils::Empty));
                for (const sem::VariableUser* user : sem_param->Users()) {
                    expr_predicates.Add(user->Declaration(), name);
                }
            }
        }
    }

    /// Passes the predicates of the pointer arguments of a user-function call
    void PassPointerPredicates(const sem::Call* call, const sem::Function* fn) {
        const auto& params = fn->Parameters();
        const ast::CallExpression* expr = call->Declaration();
        for (size_t i = 0; i < params.Length() && i < expr->args.Length(); i++) {
            auto* ptr = AsExactly<type::Pointer>(params[i]->Type());
            if (ptr == nullptr ||
                ActionForAddressSpace(ptr->AddressSpace()) != Action::kPredicate) {
                continue;
            }
            const ast::Expression* arg = expr->args[i];
            const ast::Expression* pred = nullptr;
            if (auto sym = expr_predicates.Get(arg)) {
                pred = b.Expr(*sym);
            } else {
                pred = b.create<ast::BoolLiteralExpression>(Source{}, true);
            }
            ctx.InsertAfter(expr->args, arg, pred);
        }
    }

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Builtin calls
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// The arguments of a texture call, by their parameter role
    struct TextureArgs {
        const ast::Expression* texture = nullptr;
        const ast::Expression* coords = nullptr;
        const ast::Expression* array_idx = nullptr;
        const ast::Expression* level = nullptr;
        const type::Type* coords_ty = nullptr;
        const type::Type* array_idx_ty = nullptr;
        const type::Type* level_ty = nullptr;
        uint32_t width = 1;
    };

    /// @returns the arguments of the texture call `call` of `builtin`, or nothing when the
    /// builtin is not one whose arguments are clamped or predicated
    static std::optional<TextureArgs> TextureArgsOf(const sem::Call* call,
                                                    const sem::Builtin* builtin) {
        switch (builtin->Type()) {
            case builtin::Function::kTextureDimensions:
            case builtin::Function::kTextureStore:
            case builtin::Function::kTextureLoad:
                break;
            default:
                return std::nullopt;
        }
        const ast::CallExpression* expr = call->Declaration();
        const auto& sig = builtin->Signature();
        TextureArgs out;
        auto arg = [&](sem::ParameterUsage usage, const type::Type** ty) {
            int32_t i = sig.IndexOf(usage);
            if (i < 0 || static_cast<size_t>(i) >= expr->args.Length()) {
                return static_cast<const ast::Expression*>(nullptr);
            }
            if (ty) {
                *ty = sig.parameters[static_cast<size_t>(i)]->Type();
            }
            return expr->args[static_cast<size_t>(i)];
        };
        out.texture = arg(sem::ParameterUsage::kTexture, nullptr);
        out.coords = arg(sem::ParameterUsage::kCoords, &out.coords_ty);
        out.array_idx = arg(sem::ParameterUsage::kArrayIndex, &out.array_idx_ty);
        out.level = arg(sem::ParameterUsage::kLevel, &out.level_ty);
        if (out.texture == nullptr) {
            return std::nullopt;
        }
        if (out.coords_ty) {
            if (auto* vec = out.coords_ty->As<type::Vector>()) {
                out.width = vec->Width();
            }
        }
        return out;
    }

    /// @returns true when ClampTextureCall() edits the call `call` of `builtin`
    static bool ClampsTextureCall(const sem::Call* call, const sem::Builtin* builtin) {
        auto args = TextureArgsOf(call, builtin);
        if (!args) {
            return false;
        }
        return (args->level && args->level_ty->IsIntegerScalar() && call->Stmt() != nullptr) ||
               (args->coords && args->coords_ty->IsIntegerScalarOrVector()) || args->array_idx;
    }

    /// @returns true when `expr` is an identifier of a texture, of a function-scope value or a
    /// parameter, a member of one, or a literal: an argument whose clone holds nothing that a
    /// step other than Robustness rewrites
    static bool IsPlainArgument(const sem::Info& sem, const ast::Expression* expr) {
        // Bounded by the depth of the member accesses, each step to the object of one.
        while (auto* member = expr->As<ast::MemberAccessorExpression>()) {
            expr = member->object;
        }
        if (expr->Is<ast::LiteralExpression>()) {
            return true;
        }
        const sem::ValueExpression* value = sem.GetVal(expr);
        auto* user = value ? AsExactly<sem::VariableUser>(value->UnwrapLoad()) : nullptr;
        if (user == nullptr || !IsExactly<ast::IdentifierExpression>(expr)) {
            return false;
        }
        const sem::Variable* variable = user->Variable();
        return variable->Is<sem::LocalVariable>() || variable->Is<sem::Parameter>() ||
               variable->Type()->UnwrapRef()->Is<type::Texture>();
    }

    /// @returns true when `expr` is a value computed from plain arguments (see
    /// IsPlainArgument()) by operators, member accesses, bitcasts and calls of builtins, value
    /// constructors and conversions: of the steps that share a clone with RobustIndices, only
    /// BuiltinPolyfill rewrites anything in it, and it meets what Robustness clones as it walks
    /// the source first (see RobustClamps). It holds no index accessor, pointer, user function
    /// call or module-scope value.
    static bool IsComputedFromPlainArguments(const sem::Info& sem, const ast::Expression* expr) {
        bool plain = true;
        diag::List diagnostics;
        // Iterative, over each node of the expression once.
        const bool walked =
            ast::TraverseExpressions(expr, diagnostics, [&](const ast::Expression* e) {
                if (e->IsAnyOf<ast::LiteralExpression, ast::MemberAccessorExpression,
                               ast::BinaryExpression, ast::BitcastExpression>()) {
                    return ast::TraverseAction::kDescend;
                }
                if (auto* unary = e->As<ast::UnaryOpExpression>()) {
                    plain = unary->op != ast::UnaryOp::kAddressOf &&
                            unary->op != ast::UnaryOp::kIndirection;
                } else if (e->Is<ast::IdentifierExpression>()) {
                    plain = IsPlainArgument(sem, e);
                } else if (auto* call = e->As<ast::CallExpression>()) {
                    const sem::ValueExpression* value = sem.GetVal(call);
                    auto* target =
                        value ? AsExactly<sem::Call>(value->UnwrapMaterialize()) : nullptr;
                    plain =
                        target != nullptr &&
                        target->Target()
                            ->IsAnyOf<sem::Builtin, sem::ValueConstructor, sem::ValueConversion>();
                } else {
                    plain = false;
                }
                return plain ? ast::TraverseAction::kDescend : ast::TraverseAction::kStop;
            });
        return walked && plain;
    }

    /// @returns true when ClampTextureCall() clamps the call `call` of `builtin` whose texture
    /// and level are plain (see IsPlainArgument()), whose coordinates and array index are plain
    /// too, or, for TextureArguments::kComputed, computed from plain arguments (see
    /// IsComputedFromPlainArguments()), and declares its level right before a statement of a
    /// block: RobustIndices makes those edits
    static bool ClampsTextureByMin(const sem::Info& sem,
                                   const sem::Call* call,
                                   const sem::Builtin* builtin,
                                   TextureArguments texture_arguments) {
        auto args = TextureArgsOf(call, builtin);
        if (!args) {
            return true;
        }
        const sem::Statement* stmt = call->Stmt();
        if (!IsPlainArgument(sem, args->texture)) {
            return false;
        }
        if (args->level && args->level_ty->IsIntegerScalar() && stmt != nullptr) {
            const sem::CompoundStatement* parent = stmt->Parent();
            if (parent == nullptr || !parent->Is<sem::BlockStatement>() ||
                stmt->IsAnyOf<sem::IfStatement, sem::ForLoopStatement, sem::WhileStatement>() ||
                !IsPlainArgument(sem, args->level)) {
                // An if statement may be an else-if, and a loop header repeats: Robustness
                // reshapes those to declare the level.
                return false;
            }
        }
        auto clamped = [&](const ast::Expression* arg) {
            return texture_arguments == TextureArguments::kComputed
                       ? IsComputedFromPlainArguments(sem, arg)
                       : IsPlainArgument(sem, arg);
        };
        if (args->coords && args->coords_ty->IsIntegerScalarOrVector() && !clamped(args->coords)) {
            return false;
        }
        return args->array_idx == nullptr || clamped(args->array_idx);
    }

    /// Clamps the level, coordinates and array index of a texture call into range
    void ClampTextureCall(const sem::Call* call, const sem::Builtin* builtin) {
        auto args = TextureArgsOf(call, builtin);
        if (!args) {
            return;
        }
        auto texture = [&] { return ctx.Clone(args->texture); };
        const sem::Statement* stmt = call->Stmt();

        Symbol level_idx;
        if (args->level && args->level_ty->IsIntegerScalar() && stmt != nullptr) {
            level_idx = b.Symbols().New("level_idx");
            auto* num_levels = CallOf("textureNumLevels", texture());
            auto* max = Binary(ast::BinaryOp::kSubtract, num_levels, Lit(1, Suffix::kNone));
            hoist.InsertBefore(
                stmt,
                LetDecl(level_idx,
                        CallOf("min", ArgToUnsigned(args->level, ctx.Clone(args->level), 1), max)));
            ctx.Replace(args->level, b.Expr(level_idx));
        }
        if (args->coords && args->coords_ty->IsIntegerScalarOrVector()) {
            const ast::Expression* dims =
                level_idx.IsValid() ? CallOf("textureDimensions", texture(), b.Expr(level_idx))
                                    : CallOf("textureDimensions", texture());
            auto* max =
                Binary(ast::BinaryOp::kSubtract, dims, AsWidth(Lit(1, Suffix::kNone), args->width));
            auto* coords = ctx.Clone(args->coords);
            if (args->coords_ty->IsSignedIntegerScalarOrVector()) {
                ctx.Replace(args->coords,
                            CallOf("clamp", coords, AsWidth(Lit(0, Suffix::kNone), args->width),
                                   ToSigned(max, args->width)));
            } else {
                ctx.Replace(args->coords, CallOf("min", coords, max));
            }
        }
        if (args->array_idx) {
            auto* max = Binary(ast::BinaryOp::kSubtract, CallOf("textureNumLayers", texture()),
                               Lit(1, Suffix::kNone));
            auto* idx = ctx.Clone(args->array_idx);
            if (args->array_idx_ty->IsSignedIntegerScalar()) {
                ctx.Replace(args->array_idx,
                            CallOf("clamp", idx, Lit(0, Suffix::kNone), CallOf("i32", max)));
            } else {
                ctx.Replace(args->array_idx, CallOf("min", idx, max));
            }
        }
    }

    /// Guards a texture call by a predicate built from its level, coordinates and array index
    void PredicateTextureCall(const sem::Call* call, const sem::Builtin* builtin) {
        auto args = TextureArgsOf(call, builtin);
        const sem::Statement* stmt = call->Stmt();
        if (!args || stmt == nullptr) {
            return;
        }
        auto texture = [&] { return ctx.Clone(args->texture); };
        const ast::Expression* pred = nullptr;
        auto join = [&](const ast::Expression* cond) {
            pred = pred ? Binary(ast::BinaryOp::kAnd, pred, cond) : cond;
        };

        Symbol level_idx;
        Symbol num_levels;
        if (args->level && args->level_ty->IsIntegerScalar()) {
            level_idx = b.Symbols().New("level_idx");
            hoist.InsertBefore(
                stmt, LetDecl(level_idx, ArgToUnsigned(args->level, ctx.Clone(args->level), 1)));
            num_levels = b.Symbols().New("num_levels");
            hoist.InsertBefore(stmt, LetDecl(num_levels, CallOf("textureNumLevels", texture())));
            join(Binary(ast::BinaryOp::kLessThan, b.Expr(level_idx), b.Expr(num_levels)));
            ctx.Replace(args->level, b.Expr(level_idx));
        }
        if (args->coords && args->coords_ty->IsIntegerScalarOrVector()) {
            Symbol coords = b.Symbols().New("coords");
            hoist.InsertBefore(
                stmt,
                LetDecl(coords, ArgToUnsigned(args->coords, ctx.Clone(args->coords), args->width)));
            const ast::Expression* dims = nullptr;
            if (level_idx.IsValid()) {
                auto* max_level =
                    Binary(ast::BinaryOp::kSubtract, b.Expr(num_levels), Lit(1, Suffix::kNone));
                dims = CallOf("textureDimensions", texture(),
                              CallOf("min", b.Expr(level_idx), max_level));
            } else {
                dims = CallOf("textureDimensions", texture());
            }
            join(CallOf("all", Binary(ast::BinaryOp::kLessThan, b.Expr(coords), dims)));
            ctx.Replace(args->coords, b.Expr(coords));
        }
        if (args->array_idx) {
            auto* layers = CallOf("textureNumLayers", texture());
            Symbol array_idx = b.Symbols().New("array_idx");
            hoist.InsertBefore(
                stmt,
                LetDecl(array_idx, ArgToUnsigned(args->array_idx, ctx.Clone(args->array_idx), 1)));
            join(Binary(ast::BinaryOp::kLessThan, b.Expr(array_idx), layers));
            ctx.Replace(args->array_idx, b.Expr(array_idx));
        }
        if (pred) {
            GuardCall(call, pred, nullptr);
        }
    }

    /// Guards a call of a builtin by the predicates of its arguments
    void PredicateBuiltinArguments(const sem::Call* call, const sem::Builtin* builtin) {
        const ast::CallExpression* expr = call->Declaration();
        if (expr->args.IsEmpty() || call->Stmt() == nullptr) {
            return;
        }
        const ast::Expression* pred = nullptr;
        for (const ast::Expression* arg : expr->args) {
            if (auto sym = expr_predicates.Get(arg)) {
                pred = pred ? Binary(ast::BinaryOp::kAnd, pred, b.Expr(*sym)) : b.Expr(*sym);
            }
        }
        if (pred == nullptr) {
            return;
        }
        const ast::Statement* els = nullptr;
        if (builtin->Type() == builtin::Function::kWorkgroupUniformLoad) {
            auto* barrier = b.create<ast::CallStatement>(Source{}, CallOf("workgroupBarrier"));
            els = b.Block(vesk::utils::Vector<const ast::Statement*, 1>{barrier});
        }
        GuardCall(call, pred, els);
    }

    /// Runs `call` only when `pred` is true; otherwise runs `els`, if any
    void GuardCall(const sem::Call* call, const ast::Expression* pred, const ast::Statement* els) {
        const ast::CallExpression* expr = call->Declaration();
        const sem::Statement* stmt = call->Stmt();
        if (auto* call_stmt = AsExactly<ast::CallStatement>(stmt->Declaration())) {
            if (call_stmt->expr == expr) {
                hoist.Replace(stmt, IfThen(pred, ctx.Clone(call_stmt), els));
                return;
            }
        }
        Symbol v = b.Symbols().New("predicated_value");
        hoist.InsertBefore(stmt, b.Decl(b.Var(Source{}, v, CreateASTTypeFor(ctx, call->Type()))));
        auto* assign = b.create<ast::AssignmentStatement>(Source{}, b.Expr(v), ctx.Clone(expr));
        hoist.InsertBefore(stmt, IfThen(pred, assign, els));
        ctx.Replace(expr, b.Expr(v));
    }
};

std::optional<Program> Robustness::Apply(const Program* src,
                                         const DataMap& inputs,
                                         DataMap&) const {
    return State(src, ConfigOf(inputs)).Run(inputs);
}

bool Robustness::ClampsOnlyIndices(const Program* src, const DataMap& inputs) {
    return AnalysisOf(src, inputs).only_indices;
}

bool Robustness::ClampsByMin(const Program* src,
                             const DataMap& inputs,
                             TextureArguments texture_arguments) {
    const Analysis& analysis = AnalysisOf(src, inputs);
    return texture_arguments == TextureArguments::kComputed ? analysis.by_min_computed
                                                            : analysis.by_min;
}

bool Robustness::WritesClampCalls(const Program* src, const DataMap& inputs) {
    const Analysis& analysis = AnalysisOf(src, inputs);
    return analysis.by_min_computed && analysis.clamp_calls;
}

namespace {

/// @returns true when `a` and `b` give every kind of access the same action
bool SameActions(const Config& a, const Config& b) {
    if (a.value_action != b.value_action) {
        return false;
    }
    for (const SpaceAction& entry : kSpaceActions) {
        if (a.*entry.action != b.*entry.action) {
            return false;
        }
    }
    return true;
}

}  // namespace

const Robustness::Analysis& Robustness::AnalysisOf(const Program* src, const DataMap& inputs) {
    // A fused span asks EditForms(), RobustIndices::Changes() and RobustIndices::Edit() of one
    // program in turn, so the thread keeps the last analysis with what identifies the program it
    // was made of: a program is never changed once made, and its id is new with each builder (a
    // builder that wraps a program keeps the id, but any node it adds raises the node count).
    struct Last {
        const Program* program = nullptr;
        ProgramID id;
        ast::NodeID highest_node;
        size_t nodes = 0;
        Config config;
        Analysis analysis;
    };
    thread_local Last last;
    const Config config = ConfigOf(inputs);
    if (last.program == src && last.id == src->ID() && last.highest_node == src->HighestNodeID() &&
        last.nodes == src->ASTNodes().Count() && SameActions(last.config, config)) {
        return last.analysis;
    }
    last.program = src;
    last.id = src->ID();
    last.highest_node = src->HighestNodeID();
    last.nodes = src->ASTNodes().Count();
    last.config = config;
    Analysis& out = last.analysis;
    out = Analysis{};
    if (config.value_action == Action::kPredicate ||
        State::AnyMemoryActionIs(config, Action::kPredicate)) {
        out.only_indices = false;
        out.by_min = false;
        out.by_min_computed = false;
    }
    // One walk over the nodes answers every question, and lists RobustIndices' edits in the
    // order in which Robustness makes them.
    const sem::Info& sem = src->Sem();
    for (const ast::Node* node : src->ASTNodes().Objects()) {
        if (IsExactly<ast::IndexAccessorExpression>(node)) {
            auto* e = IndexAccessorOf(sem, node);
            if (e == nullptr) {
                continue;
            }
            auto action = ActionForAccess(config, e);
            if (!action) {
                // Robustness reports the address space.
                out.only_indices = false;
                out.by_min = false;
                out.by_min_computed = false;
                continue;
            }
            if (*action != Action::kClamp) {
                continue;
            }
            const IndexBound bound = BoundOf(e);
            if (bound.kind == IndexBound::Kind::kNone) {
                continue;
            }
            auto* ref = AsExactly<type::Reference>(e->Type());
            if (ref && (ref->AddressSpace() == builtin::AddressSpace::kStorage ||
                        ref->AddressSpace() == builtin::AddressSpace::kUniform)) {
                out.buffer_views = true;
            }
            if (bound.kind == IndexBound::Kind::kOverrideSized ||
                bound.kind == IndexBound::Kind::kUnhandled) {
                // Robustness reports the access.
                out.only_indices = false;
                out.by_min = false;
                out.by_min_computed = false;
                continue;
            }
            out.sites.push_back(Analysis::Site{node, e, nullptr, nullptr});
        } else if (IsExactly<ast::CallExpression>(node)) {
            if (config.texture_action != Action::kClamp) {
                continue;
            }
            auto* call = AsExactly<sem::Call>(sem.Get(static_cast<const ast::Expression*>(node)));
            auto* builtin = call ? AsExactly<sem::Builtin>(call->Target()) : nullptr;
            if (builtin == nullptr || !builtin->IsTexture() ||
                !State::ClampsTextureCall(call, builtin)) {
                continue;
            }
            out.only_indices = false;
            if (!State::ClampsTextureByMin(sem, call, builtin, TextureArguments::kPlain)) {
                out.by_min = false;
                if (!State::ClampsTextureByMin(sem, call, builtin, TextureArguments::kComputed)) {
                    out.by_min_computed = false;
                }
            }
            if (auto args = State::TextureArgsOf(call, builtin)) {
                out.clamp_calls =
                    out.clamp_calls ||
                    (args->coords && args->coords_ty->IsSignedIntegerScalarOrVector()) ||
                    (args->array_idx && args->array_idx_ty->IsSignedIntegerScalar());
            }
            out.sites.push_back(Analysis::Site{node, nullptr, call, builtin});
        }
    }
    return out;
}

bool Robustness::ClampsBufferViews(const Program* src, const DataMap& inputs) {
    return Robustness::AnalysisOf(src, inputs).buffer_views;
}

namespace {

/// Registers on `ctx` the clamps of the texture call `call` of `builtin` that Robustness makes,
/// where Robustness::State::ClampsTextureByMin() holds: a `let` of the level before the
/// statement, and the call with its clamped arguments, each made when the clone reaches it, its
/// nodes in the order in which a clone of Robustness's output makes them (children before their
/// parent, a call's arguments before its callee). Signed coordinates and array indices are
/// clamped by clamp() calls, each listed in `clamps`, whose callee BuiltinPolyfill::AsCloned may
/// name when it shares the context.
/// @returns true when something was registered
template <typename ARGS>
bool ClampTextureByMin(CloneContext& ctx,
                       const sem::Call* call,
                       const ARGS& args,
                       const std::shared_ptr<RobustClamps>& clamps) {
    ProgramBuilder& b = *ctx.dst;
    CloneContext* context = &ctx;
    const ast::Expression* texture = args.texture;
    const uint32_t width = args.width;
    auto call_of = [context](std::string_view name, auto... arg) {
        ProgramBuilder& dst = *context->dst;
        vesk::utils::Vector<const ast::Expression*, 3> list{arg...};
        // The arguments were made above: the callee follows them.
        return dst.Call(Source{}, dst.Expr(name), ProgramBuilder::ExpressionList(std::move(list)));
    };
    auto one = [context] {
        return context->dst->create<ast::IntLiteralExpression>(Source{}, 1, Suffix::kNone);
    };
    auto zero = [context] {
        return context->dst->create<ast::IntLiteralExpression>(Source{}, 0, Suffix::kNone);
    };
    auto minus = [context](const ast::Expression* lhs, const ast::Expression* rhs) {
        return context->dst->create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kSubtract, lhs,
                                                           rhs);
    };
    // `value` itself, or `vecW(value)`
    auto as_width = [call_of](const ast::Expression* value, uint32_t w) {
        return w > 1 ? call_of(w == 2 ? "vec2" : w == 3 ? "vec3" : "vec4", value) : value;
    };
    // `callee(value, low, high)`, the callee that `clamps` names for the clamp `index` or clamp()
    auto clamp_of = [context, clamps](size_t index, const ast::Expression* value,
                                      const ast::Expression* low, const ast::Expression* high) {
        ProgramBuilder& dst = *context->dst;
        vesk::utils::Vector<const ast::Expression*, 3> list{value, low, high};
        const Symbol callee = clamps->clamps[index].callee;
        const ast::IdentifierExpression* target =
            callee.IsValid() ? dst.Expr(callee) : dst.Expr("clamp");
        return dst.Call(Source{}, target, ProgramBuilder::ExpressionList(std::move(list)));
    };
    const sem::Statement* stmt = call->Stmt();
    Symbol level_idx;
    const ast::Expression* level = nullptr;
    const ast::Expression* coords = nullptr;
    const ast::Expression* layer = args.array_idx;
    bool signed_coords = false;
    bool signed_layer = false;
    size_t coords_clamp = 0;
    size_t layer_clamp = 0;
    // The names, made and registered in the order in which Robustness makes them.
    if (args.level && args.level_ty->IsIntegerScalar() && stmt != nullptr) {
        level = args.level;
        level_idx = b.Symbols().New("level_idx");
        b.Symbols().Register("textureNumLevels");
        const bool level_as_i32 = IsNegativeAbstractInt(ctx.src->Sem(), level);
        if (level_as_i32) {
            b.Symbols().Register("i32");
        }
        b.Symbols().Register("u32");
        b.Symbols().Register("min");
        // `let level_idx = min(u32(level), textureNumLevels(texture) - 1);`, or of
        // `u32(i32(level))` for a negative abstract level
        auto* block = stmt->Parent()->As<sem::BlockStatement>()->Declaration();
        auto* before = static_cast<const ast::Statement*>(stmt->Declaration());
        auto let_of_level = [context, call_of, one, minus, level_idx, level, level_as_i32,
                             texture] {
            ProgramBuilder& dst = *context->dst;
            const ast::Identifier* name = dst.Ident(level_idx);
            const ast::Expression* value = context->Clone(level);
            if (level_as_i32) {
                value = call_of("i32", value);
            }
            const ast::Expression* as_u32 = call_of("u32", value);
            const ast::Expression* levels = call_of("textureNumLevels", context->Clone(texture));
            const ast::Expression* max = minus(levels, one());
            const ast::Expression* init = call_of("min", as_u32, max);
            const ast::Let* let =
                dst.create<ast::Let>(Source{}, name, ast::Type{}, init, vesk::utils::Empty);
            return dst.Decl(let);
        };
        ctx.InsertBefore(block->statements, before, let_of_level);
    }
    // Robustness clones the coordinates and the array index as it walks the source, each
    // ahead of its clamp() call; names and literals hold nothing that BuiltinPolyfill rewrites.
    auto made = [&clamps](const ast::Expression* clone) {
        if (!clone->IsAnyOf<ast::IdentifierExpression, ast::LiteralExpression>()) {
            clamps->made.push_back(RobustClamps::Made{clone, 0});
        }
    };
    if (args.coords && args.coords_ty->IsIntegerScalarOrVector()) {
        coords = args.coords;
        signed_coords = args.coords_ty->IsSignedIntegerScalarOrVector();
        made(coords);
        b.Symbols().Register("textureDimensions");
        if (width > 1) {
            b.Symbols().Register(width == 2 ? "vec2" : width == 3 ? "vec3" : "vec4");
        }
        if (signed_coords) {
            b.Symbols().Register("i32");
            b.Symbols().Register("clamp");
            coords_clamp = clamps->clamps.size();
            clamps->made.push_back(RobustClamps::Made{nullptr, coords_clamp});
            clamps->clamps.push_back(RobustClamps::Clamp{args.coords_ty, Symbol{}});
        } else {
            b.Symbols().Register("min");
        }
    }
    if (layer != nullptr) {
        signed_layer = args.array_idx_ty->IsSignedIntegerScalar();
        made(layer);
        b.Symbols().Register("textureNumLayers");
        if (signed_layer) {
            b.Symbols().Register("i32");
            b.Symbols().Register("clamp");
            layer_clamp = clamps->clamps.size();
            clamps->made.push_back(RobustClamps::Made{nullptr, layer_clamp});
            clamps->clamps.push_back(RobustClamps::Clamp{args.array_idx_ty, Symbol{}});
        } else {
            b.Symbols().Register("min");
        }
    }
    if (level == nullptr && coords == nullptr && layer == nullptr) {
        return false;
    }
    // The call, its clamped arguments replaced: the level by `level_idx`, the coordinates by
    // `min(coords, textureDimensions(texture[, level_idx]) - vecW(1))` and the array index by
    // `min(index, textureNumLayers(texture) - 1)`; signed ones by
    // `clamp(coords, vecW(0), vecW<i32>(textureDimensions(texture[, level_idx]) - vecW(1)))`
    // and `clamp(index, 0, i32(textureNumLayers(texture) - 1))`.
    const ast::CallExpression* expr = call->Declaration();
    ctx.Replace(expr, [context, call_of, one, zero, minus, as_width, clamp_of, expr, texture, level,
                       level_idx, coords, layer, width, signed_coords, signed_layer, coords_clamp,
                       layer_clamp] {
        ProgramBuilder& dst = *context->dst;
        vesk::utils::Vector<const ast::Expression*, 4> list;
        for (const ast::Expression* arg : expr->args) {
            if (arg == level) {
                list.Push(dst.Expr(level_idx));
            } else if (arg == coords) {
                const ast::Expression* clamped = context->Clone(coords);
                if (signed_coords) {
                    const ast::Expression* low = as_width(zero(), width);
                    const ast::Expression* tex = context->Clone(texture);
                    const ast::Expression* dims =
                        level_idx.IsValid() ? call_of("textureDimensions", tex, dst.Expr(level_idx))
                                            : call_of("textureDimensions", tex);
                    const ast::Expression* max = minus(dims, as_width(one(), width));
                    const ast::Type as_signed =
                        width > 1 ? dst.ty.vec(Source{}, dst.ty.i32(), width) : dst.ty.i32();
                    vesk::utils::Vector<const ast::Expression*, 1> high_args{max};
                    const ast::Expression* high =
                        dst.Call(Source{}, as_signed.expr,
                                 ProgramBuilder::ExpressionList(std::move(high_args)));
                    list.Push(clamp_of(coords_clamp, clamped, low, high));
                    continue;
                }
                const ast::Expression* tex = context->Clone(texture);
                const ast::Expression* dims =
                    level_idx.IsValid() ? call_of("textureDimensions", tex, dst.Expr(level_idx))
                                        : call_of("textureDimensions", tex);
                list.Push(call_of("min", clamped, minus(dims, as_width(one(), width))));
            } else if (arg == layer) {
                const ast::Expression* clamped = context->Clone(layer);
                if (signed_layer) {
                    const ast::Expression* low = zero();
                    const ast::Expression* layers =
                        call_of("textureNumLayers", context->Clone(texture));
                    const ast::Expression* high = call_of("i32", minus(layers, one()));
                    list.Push(clamp_of(layer_clamp, clamped, low, high));
                    continue;
                }
                const ast::Expression* layers =
                    call_of("textureNumLayers", context->Clone(texture));
                list.Push(call_of("min", clamped, minus(layers, one())));
            } else {
                list.Push(context->Clone(arg));
            }
        }
        const ast::IdentifierExpression* target = context->Clone(expr->target);
        return dst.create<ast::CallExpression>(expr->source, target, std::move(list));
    });
    return true;
}

}  // namespace

template <>
bool RobustIndices::Edit(CloneContext& ctx, const DataMap& inputs, DataMap&, Sharing) const {
    const Robustness::Analysis& analysis = Robustness::AnalysisOf(ctx.src, inputs);
    if (!(Settings() == Robustness::TextureArguments::kComputed ? analysis.by_min_computed
                                                                : analysis.by_min)) {
        return false;
    }
    // What Robustness makes as it walks, for BuiltinPolyfill::AsCloned (see RobustClamps).
    std::shared_ptr<RobustClamps> clamps = RobustClamps::Make(*ctx.dst);
    bool changed = false;
    for (const Robustness::Analysis::Site& site : analysis.sites) {
        if (site.call != nullptr) {
            if (auto args = Robustness::State::TextureArgsOf(site.call, site.builtin)) {
                changed = ClampTextureByMin(ctx, site.call, *args, clamps) || changed;
            }
            continue;
        }
        const ast::Node* node = site.node;
        const sem::IndexAccessorExpression* e = site.access;
        const IndexBound bound = BoundOf(e);
        auto* accessor = static_cast<const ast::IndexAccessorExpression*>(node);
        const bool to_unsigned = e->Index()->Type()->IsSignedIntegerScalar();
        // The names of the callees, registered in the order in which Robustness registers them,
        // so that they are numbered as in a clone of its output.
        if (bound.kind == IndexBound::Kind::kRuntimeSized) {
            ctx.dst->Symbols().Register("arrayLength");
        }
        if (to_unsigned) {
            ctx.dst->Symbols().Register("u32");
        }
        ctx.dst->Symbols().Register("min");
        // Robustness clones the object of a runtime-sized array for its length, then the index;
        // names and literals hold nothing that BuiltinPolyfill rewrites.
        auto made = [&clamps](const ast::Expression* clone) {
            if (!clone->IsAnyOf<ast::IdentifierExpression, ast::LiteralExpression>()) {
                clamps->made.push_back(RobustClamps::Made{clone, 0});
            }
        };
        if (bound.kind == IndexBound::Kind::kRuntimeSized) {
            made(accessor->object);
        }
        made(accessor->index);
        CloneContext* context = &ctx;
        // The access `object[min(index, max)]`, its nodes made in the order in which a clone of
        // Robustness's access makes them: children before their parent, a call's arguments
        // before its callee.
        ctx.Replace(accessor, [context, accessor, bound, to_unsigned] {
            ProgramBuilder& b = *context->dst;
            auto call = [&b](std::string_view name, auto... args) {
                vesk::utils::Vector<const ast::Expression*, 2> list{args...};
                // The arguments were made above: the callee follows them.
                return b.Call(Source{}, b.Expr(name),
                              ProgramBuilder::ExpressionList(std::move(list)));
            };
            auto literal = [&b](int64_t value) {
                return b.create<ast::IntLiteralExpression>(Source{}, value, Suffix::kU);
            };
            const ast::Expression* object = context->Clone(accessor->object);
            const ast::Expression* index = context->Clone(accessor->index);
            if (to_unsigned) {
                index = call("u32", index);
            }
            const ast::Expression* max = nullptr;
            if (bound.kind == IndexBound::Kind::kRuntimeSized) {
                const ast::Expression* view = b.create<ast::UnaryOpExpression>(
                    Source{}, ast::UnaryOp::kAddressOf, context->Clone(accessor->object));
                const ast::Expression* length = call("arrayLength", view);
                max = b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kSubtract, length,
                                                      literal(1));
            } else {
                max = literal(bound.max);
            }
            const ast::Expression* clamped = call("min", index, max);
            return b.create<ast::IndexAccessorExpression>(accessor->source, object, clamped);
        });
        changed = true;
    }
    return changed;
}

bool Robustness::EditForms(const Program* src,
                           const DataMap& inputs,
                           std::vector<const EditTransform*>& forms) const {
    if (!ClampsByMin(src, inputs, texture_arguments_)) {
        return false;
    }
    forms.push_back(indices_.get());
    return true;
}

template <>
bool RobustIndices::FusesAfter(Aspects earlier, const Program*, const DataMap&) const {
    return (earlier & ~kCompoundAssignments) == 0;
}

template <>
Aspects RobustIndices::Changes(const Program* src, const DataMap& inputs) const {
    const Robustness::Analysis& analysis = Robustness::AnalysisOf(src, inputs);
    Aspects changes = kIndexClamps;
    if (analysis.buffer_views) {
        changes |= kBufferViewClamps;
    }
    if (analysis.clamp_calls) {
        changes |= kBuiltinCalls;
    }
    return changes;
}

bool WritesClampCalls(const Program* src, const DataMap& inputs) {
    return Robustness::WritesClampCalls(src, inputs);
}

}  // namespace vesk::transform
