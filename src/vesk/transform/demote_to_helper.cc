/*
 * Makes discard behave as a demotion to a helper invocation: the invocation keeps running, but its
 * later writes to storage and textures are suppressed. Discard statements become assignments to a
 * private flag, and storage assignments, texture stores and atomic writes are wrapped in a test of
 * that flag. Apply collects the entry points that can discard together with the functions they
 * call, and State::Run then registers the edits and clones the module. The real discard is issued
 * when such an entry point returns or reaches the end of its body.
 */
#include "vesk/transform/demote_to_helper.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/let.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/function.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/transform/hoist_to_decl_before.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::DemoteToHelper);

namespace vesk::transform {
namespace {

/// The working state of one Apply() call.
struct State {
    /// The source program
    const Program* const src;
    /// The functions whose writes are guarded
    const std::unordered_set<const sem::Function*>& functions;
    /// The destination
    ProgramBuilder b;
    /// The clone context
    CloneContext ctx{&b, src, /* premap_symbols */ true};
    /// The flag that a discard sets
    Symbol flag;
    /// The structure made for the results of atomicCompareExchangeWeak, per value type
    std::unordered_map<const type::Type*, Symbol> result_structs;

    // ctx is initialised from b and src, and members are initialised in declaration order, so both
    // must stay declared ahead of it. The set is held by reference and has to outlive the State.
    State(const Program* program, const std::unordered_set<const sem::Function*>& fns)
        : src(program), functions(fns) {}

    /// @returns `if (!(flag)) { stmts }`
    const ast::IfStatement* Guarded(vesk::utils::VectorRef<const ast::Statement*> stmts) {
        auto* not_flag =
            b.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kNot, b.Expr(flag));
        return b.create<ast::IfStatement>(Source{}, not_flag, b.Block(std::move(stmts)), nullptr,
                                          vesk::utils::Empty);
    }

    /// @returns `if (!(flag)) { stmt }`
    const ast::IfStatement* Guarded(const ast::Statement* stmt) {
        return Guarded(vesk::utils::Vector<const ast::Statement*, 1>{stmt});
    }

    /// @returns `if (flag) { discard; }`
    const ast::IfStatement* FinalDiscard() {
        // This discard is made directly in the destination, so the replacement that Run registers
        // for source discards does not turn it into a flag assignment.
        vesk::utils::Vector<const ast::Statement*, 1> body{
            b.create<ast::DiscardStatement>(Source{})};
        return b.create<ast::IfStatement>(Source{}, b.Expr(flag), b.Block(std::move(body)), nullptr,
                                          vesk::utils::Empty);
    }

    /// @returns true when `stmt` stands in a function whose writes are guarded
    bool InGuardedFunction(const sem::Statement* stmt) const {
        // The test is per function, not per path from a discard, so writes that run before a
        // discard are guarded too. The flag is still false there and the guard lets them through.
        return stmt != nullptr && functions.count(stmt->Function()) != 0;
    }

    /// Replaces the source statement `stmt` by a guarded clone of it. A for-loop has no room
    /// for an `if` in its header, so an initializer or continuing statement goes through the
    /// hoisting utility, which first rewrites the loop into a `loop`.
    void Guard(const ast::Statement* stmt, HoistToDeclBefore& hoist) {
        const ast::Statement* guarded = Guarded(ctx.Clone(stmt));
        const sem::Statement* sem = src->Sem().Get(stmt);
        if (sem != nullptr && IsExactly<sem::ForLoopStatement>(sem->Parent())) {
            hoist.Replace(sem, guarded);
        } else {
            ctx.Replace(stmt, guarded);
        }
    }

    /// Guards `assign` when it writes to storage.
    void GuardAssignment(const ast::AssignmentStatement* assign, HoistToDeclBefore& hoist) {
        // A phony assignment, _ = expr, stores nothing and has no left-hand type to look up. Calls
        // on its right-hand side are still visited by Run on their own, so _ = atomicAdd(&a, 1)
        // does get its guard.
        if (!InGuardedFunction(src->Sem().Get(assign)) || assign->lhs->Is<ast::PhonyExpression>()) {
            return;
        }
        auto* lhs = src->Sem().Get(assign->lhs)->As<sem::ValueExpression>();
        auto* ref = lhs ? lhs->Type()->As<type::Reference>() : nullptr;
        if (ref == nullptr) {
            return;
        }
        switch (ref->AddressSpace()) {
            // This memory belongs to the invocation itself. A demoted one still needs it to
            // compute the values that neighbouring invocations use for derivatives.
            case builtin::AddressSpace::kOut:
            case builtin::AddressSpace::kFunction:
            case builtin::AddressSpace::kPrivate:
                return;
            case builtin::AddressSpace::kStorage:
                break;
            default: {
                vesk::utils::StringStream name;
                name << ref->AddressSpace();
                VESK_UNREACHABLE(Transform, b.Diagnostics())
                    << "write to unhandled address space: " << name.str();
                break;
            }
        }
        Guard(assign, hoist);
    }

    /// Guards a call of textureStore or of an atomic builtin other than atomicLoad.
    void GuardBuiltinCall(const ast::CallExpression* expr, HoistToDeclBefore& hoist) {
        auto* call = AsExactly<sem::Call>(src->Sem().Get(expr));
        if (call == nullptr || call->Stmt() == nullptr || !InGuardedFunction(call->Stmt())) {
            return;
        }
        // Calls of user functions, constructors and conversions have other targets and stay as
        // they are. Writes inside a called user function are guarded in that function's own body.
        auto* builtin = AsExactly<sem::Builtin>(call->Target());
        if (builtin == nullptr) {
            return;
        }
        auto* stmt = call->Stmt()->Declaration()->As<ast::Statement>();
        // textureStore returns no value, so it stands as a statement of its own and can be wrapped
        // whole.
        if (builtin->Type() == builtin::Function::kTextureStore) {
            Guard(stmt, hoist);
            return;
        }
        // atomicLoad changes nothing in memory, so a demoted invocation may still run it.
        if (!builtin->IsAtomic() || builtin->Type() == builtin::Function::kAtomicLoad) {
            return;
        }
        if (auto* call_stmt = AsExactly<ast::CallStatement>(stmt)) {
            // The comparison matters for nested calls: in g(atomicAdd(&a, 1)) the statement is a
            // call statement, but its expression is the call of g, and the result of the atomic is
            // needed.
            if (call_stmt->expr == expr) {
                Guard(call_stmt, hoist);
                return;
            }
        }

        // The result is used: the call moves into a guarded block that writes a variable, which
        // takes the call's place.
        const Symbol result = b.Symbols().New();
        ast::Type result_type;
        const ast::Statement* masked = nullptr;
        if (builtin->Type() == builtin::Function::kAtomicCompareExchangeWeak) {
            // The builtin's own result structure cannot be named in WGSL, so a variable that holds
            // the result needs a declared structure with the same two members. The first member is
            // old_value, and its type, i32 or u32, selects the structure.
            auto* str = call->Type()->As<type::Struct>();
            const type::Type* value_type = str->Members()[0]->Type();
            // Two calls on i32 atomics share one declaration, and a call on a u32 atomic adds a
            // second.
            auto found = result_structs.find(value_type);
            Symbol struct_name;
            if (found != result_structs.end()) {
                struct_name = found->second;
            } else {
                struct_name = b.Symbols().New();
                vesk::utils::Vector<const ast::StructMember*, 2> members{
                    b.create<ast::StructMember>(Source{}, b.Ident("old_value"),
                                                Transform::CreateASTTypeFor(ctx, value_type),
                                                vesk::utils::Empty),
                    b.create<ast::StructMember>(Source{}, b.Ident("exchanged"), b.ty.bool_(),
                                                vesk::utils::Empty)};
                b.AST().AddTypeDecl(b.create<ast::Struct>(Source{}, b.Ident(struct_name),
                                                          std::move(members), vesk::utils::Empty));
                result_structs.emplace(value_type, struct_name);
            }
            const Symbol local = b.Symbols().New();
            auto member = [&](Symbol object, const char* name) {
                return b.create<ast::MemberAccessorExpression>(Source{}, b.Expr(object),
                                                               b.Ident(name));
            };
            // The let runs the exchange once and both copies read from it. Taking the members from
            // two separate calls would perform the exchange twice.
            vesk::utils::Vector<const ast::Statement*, 3> stmts{
                b.Decl(b.create<ast::Let>(Source{}, b.Ident(local), ast::Type{},
                                          ctx.CloneDirect(expr), vesk::utils::Empty)),
                b.create<ast::AssignmentStatement>(Source{}, member(result, "old_value"),
                                                   member(local, "old_value")),
                b.create<ast::AssignmentStatement>(Source{}, member(result, "exchanged"),
                                                   member(local, "exchanged"))};
            masked = Guarded(std::move(stmts));
            result_type = b.ty.FromSymbol(struct_name);
        } else {
            result_type = Transform::CreateASTTypeFor(ctx, call->Type());
            masked = Guarded(b.create<ast::AssignmentStatement>(Source{}, b.Expr(result),
                                                                ctx.CloneDirect(expr)));
        }
        // Without an initializer WGSL zero-initialises the variable, so a demoted invocation sees
        // 0, or 0 and false for a compare-exchange, in place of a value from memory.
        auto* decl = b.Decl(b.Var(Source{}, result, result_type));
        hoist.PrepareInsertionPoint(call);
        // The declaration goes in first because the guarded block assigns to it. It stands outside
        // that block so that the variable is still in scope where the call stood.
        hoist.InsertBefore(call->Stmt(), decl);
        hoist.InsertBefore(call->Stmt(), masked);
        ctx.Replace(expr, b.Expr(result));
    }

    /// Discards for real before a return of a guarded entry point.
    void DiscardBeforeReturn(const ast::ReturnStatement* ret) {
        const sem::Statement* sem = src->Sem().Get(ret);
        // Returns in called functions are left alone. The caller has to go on running as a helper,
        // and the real discard waits until the entry point itself returns.
        if (!InGuardedFunction(sem) || !sem->Function()->Declaration()->IsEntryPoint()) {
            return;
        }
        const sem::BlockStatement* block = sem->Block();
        if (block != nullptr && block->Declaration() != nullptr) {
            ctx.InsertBefore(block->Declaration()->statements, ret, FinalDiscard());
        }
    }

    /// @returns the rewritten program
    Program Run(const DataMap& inputs) {
        // The flag needs its symbol before the edits below are built, since Guarded and
        // FinalDiscard refer to it.
        flag = b.Symbols().New("vesk_discarded");
        // Private memory gives each invocation its own flag, which starts as false.
        b.AST().AddGlobalVariable(b.create<ast::Var>(
            Source{}, b.Ident(flag), ast::Type{}, b.Expr(builtin::AddressSpace::kPrivate), nullptr,
            b.create<ast::BoolLiteralExpression>(Source{}, false), vesk::utils::Empty));

        // This applies to the discards of the whole source module. Execution simply continues
        // after the assignment.
        ctx.ReplaceAll([this](const ast::DiscardStatement*) -> const ast::Statement* {
            return b.create<ast::AssignmentStatement>(
                Source{}, b.Expr(flag), b.create<ast::BoolLiteralExpression>(Source{}, true));
        });

        // An entry point that can reach the end of its body discards there.
        for (auto* func : src->AST().Functions()) {
            const sem::Function* func_sem = src->Sem().Get(func);
            if (!func->IsEntryPoint() || functions.count(func_sem) == 0) {
                continue;
            }
            const sem::Statement* body = src->Sem().Get(func->body);
            // kNext among the behaviors means that control can run off the end of the body. A body
            // that returns on all paths gets its discards from DiscardBeforeReturn instead, and
            // one added here would be unreachable.
            if (body != nullptr && body->Behaviors().Contains(sem::Behavior::kNext)) {
                ctx.InsertBack(func->body->statements, FinalDiscard());
            }
        }

        HoistToDeclBefore hoist(ctx);
        for (const ast::Node* node : src->ASTNodes().Objects()) {
            if (auto* assign = AsExactly<ast::AssignmentStatement>(node)) {
                GuardAssignment(assign, hoist);
            } else if (auto* call = AsExactly<ast::CallExpression>(node)) {
                GuardBuiltinCall(call, hoist);
            } else if (auto* ret = AsExactly<ast::ReturnStatement>(node)) {
                DiscardBeforeReturn(ret);
            }
        }

        // The replacements and insertions registered above take effect in this call, so it has to
        // follow the loop.
        ctx.Clone();
        return Transform::ResolveOutput(std::move(b), inputs);
    }
};

}  // namespace

DemoteToHelper::DemoteToHelper() = default;

DemoteToHelper::~DemoteToHelper() = default;

namespace {

/// @returns the entry point `func` of `src` when it can discard, itself or in a function it
/// calls, else nullptr
const sem::Function* DiscardingEntryPoint(const Program* src, const ast::Function* func) {
    if (!func->IsEntryPoint()) {
        return nullptr;
    }
    const sem::Function* func_sem = src->Sem().Get(func);
    if (func_sem->DiscardStatement() != nullptr) {
        return func_sem;
    }
    // A discard in a callee demotes the calling invocation as well, at whatever call depth, so the
    // transitive list is searched.
    for (auto* callee : func_sem->TransitivelyCalledFunctions()) {
        if (callee->DiscardStatement() != nullptr) {
            return func_sem;
        }
    }
    return nullptr;
}

}  // namespace

Transform::Work DemoteToHelper::HasWork(const Program* src, const DataMap&) const {
    // This is the same test that Apply uses to fill its set, so kNone is returned in just the
    // cases where Apply returns nullopt.
    for (auto* func : src->AST().Functions()) {
        if (DiscardingEntryPoint(src, func) != nullptr) {
            return Work::kSome;
        }
    }
    return Work::kNone;
}

std::optional<Program> DemoteToHelper::Apply(const Program* src,
                                             const DataMap& inputs,
                                             DataMap&) const {
    // The entry points that can discard, and every function they call.
    std::unordered_set<const sem::Function*> functions;
    for (auto* func : src->AST().Functions()) {
        const sem::Function* func_sem = DiscardingEntryPoint(src, func);
        if (func_sem == nullptr) {
            continue;
        }
        functions.insert(func_sem);
        // A callee may also be reached from an entry point that cannot discard. Its writes are
        // guarded there too, but the flag stays false, so they still happen.
        for (auto* callee : func_sem->TransitivelyCalledFunctions()) {
            functions.insert(callee);
        }
    }
    if (functions.empty()) {
        return std::nullopt;
    }
    State state(src, functions);
    return state.Run(inputs);
}

Aspects DemoteToHelper::HasWorkReads() const {
    return kOtherAspects;
}

}  // namespace vesk::transform
