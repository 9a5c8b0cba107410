#include "vesk/transform/spirv_atomic.h"

#include <string>
#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/attribute.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/index_accessor_expression.h"
#include "vesk/sem/info.h"
#include "vesk/sem/member_accessor_expression.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/i32.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/unique_vector.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::SpirvAtomic);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::SpirvAtomic::Stub);

namespace vesk::transform {

/// The working state of one Apply() call.
struct SpirvAtomic::State {
    /// An atomic copy of a structure.
    struct StructFork {
        /// The name of the copy; invalid until the copy is first requested
        Symbol name;
        /// The indices of the members that become atomic
        vesk::utils::Hashset<size_t, 4> atomic_members;
    };

    /// The source program
    const Program* const src;
    /// The destination
    ProgramBuilder b;
    /// The clone context
    CloneContext ctx{&b, src, true};
    /// The structures to fork
    vesk::utils::Hashmap<const type::Struct*, StructFork, 8> forked_structs;
    /// The variables whose declared type has been made atomic
    vesk::utils::Hashset<const sem::Variable*, 8> atomic_variables;
    /// The expressions that designate memory that must become atomic
    vesk::utils::UniqueVector<const sem::ValueExpression*, 8> atomic_expressions;
    /// The stub functions, left out of the output
    vesk::utils::Hashset<const ast::Node*, 8> stubs;

    explicit State(const Program* program) : src(program) {}

    /// @returns the new program, or nothing when the program holds no stub
    std::optional<Program> Run() {
        for (const ast::Function* fn : src->AST().Functions()) {
            const Stub* stub = nullptr;
            for (auto* attr : fn->attributes) {
                if ((stub = AsExactly<Stub>(attr)) != nullptr) {
                    break;
                }
            }
            if (stub == nullptr) {
                continue;
            }
            const sem::Function* sem_fn = src->Sem().Get(fn);
            std::vector<const sem::Call*> call_sites =
                sem_fn ? sem_fn->CallSites() : std::vector<const sem::Call*>{};
            for (const sem::Call* call : call_sites) {
                ReplaceStubCall(stub->builtin, call);
            }
            stubs.Add(fn);
        }
        if (stubs.IsEmpty()) {
            return std::nullopt;
        }

        for (size_t i = 0; i < atomic_expressions.Length(); ++i) {
            PropagateAtomic(atomic_expressions[i]->UnwrapLoad());
        }

        if (!forked_structs.IsEmpty()) {
            ctx.ReplaceAll([this](const ast::Struct* str) -> const ast::Struct* {
                EmitStructFork(str);
                return nullptr;
            });
        }

        ReplaceLoadsAndStores();

        // Each clone joins the module as soon as it is complete, so that a fork made while a
        // structure is cloned stands immediately before that structure.
        ast::Module& out = b.AST();
        for (const ast::Node* decl : src->AST().GlobalDeclarations()) {
            if (stubs.Contains(decl)) {
                continue;
            }
            if (auto* clone = ctx.Clone(decl)) {
                out.AddGlobalDeclaration(clone);
            }
        }
        return Program(std::move(b));
    }

    /// Registers the replacement of the stub call `call` by a call of `builtin`.
    void ReplaceStubCall(builtin::Function builtin, const sem::Call* call) {
        const ast::CallExpression* expr = call->Declaration();
        if (expr->args.IsEmpty()) {
            return;
        }
        auto args = ctx.Clone(expr->args);
        args[0] =
            b.create<ast::UnaryOpExpression>(b.GetSource(), ast::UnaryOp::kAddressOf, args[0]);
        const char* name = builtin::ToString(builtin);
        if (builtin == builtin::Function::kAtomicCompareExchangeWeak) {
            const sem::Statement* stmt = call->Stmt();
            const sem::BlockStatement* block =
                stmt ? (stmt->Is<sem::BlockStatement>() ? stmt->As<sem::BlockStatement>()
                                                        : stmt->Block())
                     : nullptr;
            auto* ast_block = block ? block->Declaration()->As<ast::BlockStatement>() : nullptr;
            if (ast_block == nullptr) {
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                    << "atomicCompareExchangeWeak call outside of a block";
                return;
            }
            Symbol old_value = b.Symbols().New("old_value");
            auto* builtin_call = b.Call(b.GetSource(), b.Expr(name), std::move(args));
            auto* member = b.create<ast::MemberAccessorExpression>(b.GetSource(), builtin_call,
                                                                   b.Ident("old_value"));
            auto* decl = b.Decl(b.Let(b.GetSource(), old_value, member));
            ctx.InsertBefore(ast_block->statements, stmt->Declaration()->As<ast::Statement>(),
                             decl);
            ctx.Replace(expr, b.Expr(old_value));
        } else {
            ctx.Replace(expr, b.Call(b.GetSource(), b.Expr(name), std::move(args)));
        }
        if (auto* first = src->Sem().Get<sem::ValueExpression>(expr->args[0])) {
            atomic_expressions.Add(first);
        }
    }

    /// One step of the worklist: makes the memory designated by `expr` atomic.
    void PropagateAtomic(const sem::ValueExpression* expr) {
        if (expr == nullptr) {
            return;
        }
        if (auto* user = AsExactly<sem::VariableUser>(expr)) {
            MakeVariableAtomic(user);
        } else if (auto* access = AsExactly<sem::StructMemberAccess>(expr)) {
            const type::StructMember* member = access->Member();
            GetOrForkStruct(member->Owner()).atomic_members.Add(member->Index());
            atomic_expressions.Add(access->Object());
        } else if (auto* index = AsExactly<sem::IndexAccessorExpression>(expr)) {
            atomic_expressions.Add(index->Object());
        } else if (auto* unary = AsExactly<ast::UnaryOpExpression>(expr->Declaration())) {
            if (auto* operand = src->Sem().Get<sem::ValueExpression>(unary->expr)) {
                atomic_expressions.Add(operand);
            }
        }
    }

    /// Gives the variable named by `user` an atomic type, and follows its initializer.
    void MakeVariableAtomic(const sem::VariableUser* user) {
        const sem::Variable* var = user->Variable();
        const ast::Variable* decl = var->Declaration();
        if (decl != nullptr && decl->type && !atomic_variables.Contains(var)) {
            atomic_variables.Add(var);
            ctx.Replace(decl->type.expr, MakeAtomicType(var->Type()).expr);
        }
        if (var->Initializer() != nullptr) {
            atomic_expressions.Add(var->Initializer());
        }
    }

    /// @returns the atomic counterpart of `ty`
    ast::Type MakeAtomicType(const type::Type* ty) {
        if (IsExactly<type::I32>(ty) || IsExactly<type::U32>(ty)) {
            return b.ty.atomic(CreateASTTypeFor(ctx, ty));
        }
        if (auto* str = ty->As<type::Struct>()) {
            return ast::Type{b.Expr(GetOrForkStruct(str).name)};
        }
        if (auto* arr = AsExactly<type::Array>(ty)) {
            return MakeAtomicArrayType(arr);
        }
        if (auto* ptr = AsExactly<type::Pointer>(ty)) {
            // WGSL spells the access only for the storage address space; elsewhere it is the
            // default and writing it would make the declaration invalid.
            builtin::Access access = ptr->AddressSpace() == builtin::AddressSpace::kStorage
                                         ? ptr->Access()
                                         : builtin::Access::kUndefined;
            return b.ty.ptr(b.GetSource(), MakeAtomicType(ptr->StoreType()), ptr->AddressSpace(),
                            access);
        }
        if (auto* ref = AsExactly<type::Reference>(ty)) {
            return MakeAtomicType(ref->StoreType());
        }
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << "unhandled type: " << ty->FriendlyName();
        return {};
    }

    /// @returns the atomic counterpart of the array type `arr`
    ast::Type MakeAtomicArrayType(const type::Array* arr) {
        ast::Type elem = MakeAtomicType(arr->ElemType());
        if (IsExactly<type::RuntimeArrayCount>(arr->Count())) {
            return b.ty.array(b.GetSource(), elem);
        }
        uint32_t count = 1;
        if (auto* constant = AsExactly<type::ConstantArrayCount>(arr->Count())) {
            count = constant->value;
        } else {
            b.Diagnostics().AddError(diag::System::Transform,
                                     "the SpirvAtomic transform does not currently support array "
                                     "counts that use override values",
                                     Source{});
        }
        return b.ty.array(b.GetSource(), elem, count);
    }

    /// @returns the fork record of `str`, naming the fork when first asked
    StructFork& GetOrForkStruct(const type::Struct* str) {
        StructFork* fork = forked_structs.Find(str);
        if (fork == nullptr) {
            forked_structs.Add(str, StructFork{});
            fork = forked_structs.Find(str);
        }
        if (!fork->name.IsValid()) {
            Symbol name = b.Symbols().New(str->Name().Name() + "_atomic");
            // Looked up again: making the name never touches the map, but stay safe.
            fork = forked_structs.Find(str);
            fork->name = name;
        }
        return *fork;
    }

    /// Appends the atomic copy of `str`, if it has one, to the destination module.
    void EmitStructFork(const ast::Struct* str) {
        auto* sem_str = src->Sem().Get(str);
        StructFork* fork = sem_str ? forked_structs.Find(sem_str) : nullptr;
        if (fork == nullptr) {
            return;
        }
        // Copied: making the member types may add forks, which moves the map's entries.
        const Symbol fork_name = fork->name;
        vesk::utils::Vector<size_t, 4> atomic_members;
        for (size_t i = 0; i < str->members.Length(); ++i) {
            if (fork->atomic_members.Contains(i)) {
                atomic_members.Push(i);
            }
        }
        vesk::utils::Vector<const ast::StructMember*, 8> members;
        for (size_t i = 0; i < str->members.Length(); ++i) {
            const ast::StructMember* member = str->members[i];
            bool atomic = false;
            for (size_t a : atomic_members) {
                atomic = atomic || a == i;
            }
            if (!atomic) {
                members.Push(ctx.Clone(member));
                continue;
            }
            ast::Type ty = MakeAtomicType(sem_str->Members()[i]->Type());
            auto attrs = ctx.Clone(member->attributes);
            members.Push(b.create<ast::StructMember>(
                b.GetSource(), b.Ident(member->name->symbol.Name()), ty, std::move(attrs)));
        }
        b.AST().AddTypeDecl(b.create<ast::Struct>(b.GetSource(), b.Ident(fork_name),
                                                  std::move(members), vesk::utils::Empty));
    }

    /// @returns true when `expr` is a reference to memory that has been made atomic: its
    /// accesses, walked from the outermost inwards, lead through atomic structure members and
    /// elements of arrays to a variable whose type was made atomic. A plain member of a forked
    /// structure, or a component of a vector, stays plain however it is reached.
    bool IsAtomicLocation(const sem::ValueExpression* expr) {
        if (expr == nullptr || !IsExactly<type::Reference>(expr->Type())) {
            return false;
        }
        // Bounded by the number of expressions of the program: every step moves to an operand,
        // or to a pointer's initializer, which is declared before its use.
        const sem::ValueExpression* cur = expr;
        while (cur != nullptr) {
            if (auto* user = AsExactly<sem::VariableUser>(cur)) {
                const sem::Variable* var = user->Variable();
                if (atomic_variables.Contains(var)) {
                    return true;
                }
                // A pointer declared without a type is not retyped: follow it to what it
                // points at.
                const ast::Variable* decl = var->Declaration();
                if (decl == nullptr || decl->type || var->Initializer() == nullptr ||
                    !var->Type()->Is<type::Pointer>()) {
                    return false;
                }
                cur = var->Initializer();
            } else if (auto* access = AsExactly<sem::StructMemberAccess>(cur)) {
                const type::StructMember* member = access->Member();
                const StructFork* fork = forked_structs.Find(member->Owner());
                if (fork == nullptr || !fork->atomic_members.Contains(member->Index())) {
                    return false;
                }
                cur = access->Object();
            } else if (auto* index = AsExactly<sem::IndexAccessorExpression>(cur)) {
                // Vectors and matrices never hold atomics; only arrays do.
                const sem::ValueExpression* object = index->Object();
                if (object == nullptr ||
                    !object->Type()->UnwrapRef()->UnwrapPtr()->Is<type::Array>()) {
                    return false;
                }
                cur = object;
            } else if (auto* unary = AsExactly<ast::UnaryOpExpression>(cur->Declaration())) {
                cur = src->Sem().Get<sem::ValueExpression>(unary->expr);
            } else {
                return false;
            }
            if (cur != nullptr) {
                cur = cur->UnwrapLoad();
            }
        }
        return false;
    }

    /// @returns `atomicLoad(&(expr))`, `expr` copied without its own handlers
    const ast::Expression* AtomicLoad(const ast::Expression* expr) {
        auto* ptr = b.create<ast::UnaryOpExpression>(b.GetSource(), ast::UnaryOp::kAddressOf,
                                                     ctx.CloneDirect(expr));
        return b.Call(b.GetSource(), b.Expr(builtin::ToString(builtin::Function::kAtomicLoad)),
                      vesk::utils::Vector<const ast::Expression*, 1>{ptr});
    }

    /// Registers the rewrite of plain loads and stores of atomic memory.
    void ReplaceLoadsAndStores() {
        for (const sem::Variable* var : atomic_variables) {
            for (const sem::VariableUser* user : var->Users()) {
                const sem::Statement* sem_stmt = user->Stmt();
                const ast::Node* stmt = sem_stmt ? sem_stmt->Declaration() : nullptr;
                if (auto* assign = AsExactly<ast::AssignmentStatement>(stmt)) {
                    if (IsAtomicLocation(src->Sem().Get<sem::ValueExpression>(assign->lhs))) {
                        ctx.Replace(assign, [this, assign]() -> const ast::Statement* {
                            auto* ptr = b.create<ast::UnaryOpExpression>(
                                b.GetSource(), ast::UnaryOp::kAddressOf,
                                ctx.CloneDirect(assign->lhs));
                            auto* call =
                                b.Call(b.GetSource(),
                                       b.Expr(builtin::ToString(builtin::Function::kAtomicStore)),
                                       vesk::utils::Vector<const ast::Expression*, 2>{
                                           ptr, ctx.CloneDirect(assign->rhs)});
                            return b.create<ast::CallStatement>(b.GetSource(), call);
                        });
                    } else if (IsLoadOfAtomic(assign->rhs)) {
                        auto* rhs = assign->rhs;
                        ctx.Replace(rhs, [this, rhs]() { return AtomicLoad(rhs); });
                    }
                } else if (auto* decl = AsExactly<ast::VariableDeclStatement>(stmt)) {
                    auto* init = decl->variable->initializer;
                    if (init != nullptr && IsLoadOfAtomic(init)) {
                        ctx.Replace(init, [this, init]() { return AtomicLoad(init); });
                    }
                }
            }
        }
    }

    /// @returns true when `expr` loads atomic memory
    bool IsLoadOfAtomic(const ast::Expression* expr) {
        auto* sem_expr = src->Sem().Get<sem::ValueExpression>(expr);
        return sem_expr != nullptr && IsAtomicLocation(sem_expr->UnwrapLoad());
    }
};

SpirvAtomic::SpirvAtomic() = default;

SpirvAtomic::~SpirvAtomic() = default;

std::optional<Program> SpirvAtomic::Apply(const Program* src, const DataMap&, DataMap&) const {
    State state(src);
    return state.Run();
}

SpirvAtomic::Stub::Stub(ProgramID pid, ast::NodeID nid, builtin::Function b)
    : Base(pid, nid, vesk::utils::VectorRef<const ast::IdentifierExpression*>{}), builtin(b) {}

SpirvAtomic::Stub::~Stub() = default;

std::string SpirvAtomic::Stub::InternalName() const {
    return std::string("@internal(spirv-atomic ") + builtin::ToString(builtin) + ")";
}

const SpirvAtomic::Stub* SpirvAtomic::Stub::Clone(CloneContext& ctx) const {
    return ctx.dst->Create<Stub>(builtin);
}

}  // namespace vesk::transform
