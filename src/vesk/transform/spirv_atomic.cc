#include "vesk/transform/spirv_atomic.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/attribute.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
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
namespace {

/// The most statements that copying one array element by element may unroll into; a longer
/// copy becomes a loop.
constexpr size_t kMaxUnrolledCopy = 8;
/// The most statements that copying one value between plain and atomic memory may take, and
/// the deepest type it may walk. A copy beyond either is left as it was written.
constexpr size_t kMaxCopyStatements = 1024;
constexpr size_t kMaxCopyDepth = 64;

}  // namespace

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
    /// The same variables in the order they were made atomic, which fixes the order of the
    /// names that rewriting their loads and stores makes
    vesk::utils::Vector<const sem::Variable*, 8> atomic_variables_in_order;
    /// The expressions that designate memory that must become atomic
    vesk::utils::UniqueVector<const sem::ValueExpression*, 8> atomic_expressions;
    /// The stub functions, left out of the output
    vesk::utils::Hashset<const ast::Node*, 8> stubs;
    /// Statements being built
    using StatementList = vesk::utils::Vector<const ast::Statement*, 8>;

    /// The size of copying a value in parts (CopyInParts())
    struct CopySize {
        /// The number of statements, at most kMaxCopyStatements + 1
        size_t statements = 1;
        /// The number of nested arrays and structures walked, at most kMaxCopyDepth + 1
        size_t depth = 0;
    };
    /// CopySizeOf() of the arrays and structures in atomic memory asked about so far
    vesk::utils::Hashmap<const type::Type*, CopySize, 8> copy_sizes;

    explicit State(const Program* program) : src(program) {}

    /// @returns the new program, or nothing when the program holds no stub
    std::optional<Program> Run(const DataMap& inputs) {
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
        return Transform::ResolveOutput(std::move(b), inputs);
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
            atomic_variables_in_order.Push(var);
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
        return AtomicLoadOf(ctx.CloneDirect(expr));
    }

    /// Registers the rewrite of plain loads and stores of atomic memory.
    void ReplaceLoadsAndStores() {
        // A statement may name atomic variables more than once; it is rewritten once.
        vesk::utils::Hashset<const ast::Node*, 8> rewritten;
        for (const sem::Variable* var : atomic_variables_in_order) {
            for (const sem::VariableUser* user : var->Users()) {
                const sem::Statement* sem_stmt = user->Stmt();
                const ast::Node* stmt = sem_stmt ? sem_stmt->Declaration() : nullptr;
                if (stmt == nullptr || !rewritten.Add(stmt)) {
                    continue;
                }
                if (auto* assign = AsExactly<ast::AssignmentStatement>(stmt)) {
                    ReplaceAssignment(sem_stmt, assign);
                } else if (auto* decl = AsExactly<ast::VariableDeclStatement>(stmt)) {
                    auto* init = decl->variable->initializer;
                    if (init != nullptr && IsLoadOfAtomic(init)) {
                        ReplaceLoad(sem_stmt, init);
                    }
                }
            }
        }
    }

    /// Registers the rewrite of the assignment `assign`, of statement `sem_stmt`, when it
    /// stores to or loads from atomic memory.
    void ReplaceAssignment(const sem::Statement* sem_stmt, const ast::AssignmentStatement* assign) {
        auto* lhs = src->Sem().Get<sem::ValueExpression>(assign->lhs);
        if (IsAtomicLocation(lhs)) {
            const type::Type* store_type = lhs->Type()->UnwrapRef();
            if (!IsCopiedInParts(store_type)) {
                ctx.Replace(assign, [this, assign]() -> const ast::Statement* {
                    return AtomicStore(ctx.CloneDirect(assign->lhs), ctx.CloneDirect(assign->rhs));
                });
                return;
            }
            if (DirectlyInBlock(sem_stmt) == nullptr) {
                return;
            }
            // A whole array or structure is stored part by part, inside a block of its own:
            //   { let dst_ptr = &(lhs); let value = rhs; <one store per part> }
            // A right side that itself reads atomic memory is read part by part first.
            const bool rhs_is_atomic = IsLoadOfAtomic(assign->rhs);
            const Symbol value = b.Symbols().New("value");
            const Symbol src_ptr = rhs_is_atomic ? b.Symbols().New("src_ptr") : Symbol{};
            const Symbol dst_ptr = b.Symbols().New("dst_ptr");
            ctx.Replace(assign, [this, assign, store_type, value, src_ptr, dst_ptr]() {
                StatementList stmts;
                if (src_ptr.IsValid()) {
                    stmts.Push(PointerLet(src_ptr, assign->rhs));
                    LoadInParts(store_type, src_ptr, value, stmts);
                } else {
                    stmts.Push(b.Decl(b.Let(b.GetSource(), value, ctx.CloneDirect(assign->rhs))));
                }
                stmts.Push(PointerLet(dst_ptr, assign->lhs));
                AccessPath path;
                CopyInParts(store_type, /* atomic */ true, Direction::kStore, dst_ptr, value, path,
                            stmts);
                return b.Block(std::move(stmts));
            });
            return;
        }
        if (IsLoadOfAtomic(assign->rhs)) {
            ReplaceLoad(sem_stmt, assign->rhs);
        }
    }

    /// Registers the rewrite of `expr`, a load of atomic memory in statement `sem_stmt`, into
    /// atomicLoad, or into a value read part by part before the statement for a whole array or
    /// structure.
    void ReplaceLoad(const sem::Statement* sem_stmt, const ast::Expression* expr) {
        const type::Type* store_type = src->Sem().Get<sem::ValueExpression>(expr)->Type();
        store_type = store_type->UnwrapRef();
        if (!IsCopiedInParts(store_type)) {
            ctx.Replace(expr, [this, expr]() { return AtomicLoad(expr); });
            return;
        }
        const ast::BlockStatement* block = DirectlyInBlock(sem_stmt);
        if (block == nullptr) {
            return;
        }
        // Before the statement:  let src_ptr = &(expr); var value : T; <one load per part>
        // and the statement reads `value`.
        const auto* stmt = sem_stmt->Declaration()->As<ast::Statement>();
        const Symbol src_ptr = b.Symbols().New("src_ptr");
        const Symbol value = b.Symbols().New("value");
        ctx.InsertBefore(block->statements, stmt,
                         [this, src_ptr, expr]() { return PointerLet(src_ptr, expr); });
        StatementList stmts;
        LoadInParts(store_type, src_ptr, value, stmts);
        for (const ast::Statement* s : stmts) {
            ctx.InsertBefore(block->statements, stmt, s);
        }
        ctx.Replace(expr, [this, value]() { return b.Expr(value); });
    }

    /// @returns `let name = &(location);`, `location` copied without its own handlers
    const ast::Statement* PointerLet(Symbol name, const ast::Expression* location) {
        return b.Decl(b.Let(b.GetSource(), name, AddressOf(ctx.CloneDirect(location))));
    }

    /// Appends to `stmts` the declaration of the variable `value` of type `store_type` and the
    /// statements that read the atomic memory that `src_ptr` points at into it, part by part.
    void LoadInParts(const type::Type* store_type,
                     Symbol src_ptr,
                     Symbol value,
                     StatementList& stmts) {
        stmts.Push(b.Decl(b.Var(b.GetSource(), value, CreateASTTypeFor(ctx, store_type))));
        AccessPath path;
        CopyInParts(store_type, /* atomic */ true, Direction::kLoad, src_ptr, value, path, stmts);
    }

    /// @returns the block whose statement list holds the statement `stmt`, or null when it
    /// stands elsewhere (a loop's initializer, for example)
    const ast::BlockStatement* DirectlyInBlock(const sem::Statement* stmt) {
        // A statement of a block's list has that block as its parent; a loop's initializer or
        // continuing statement has the loop.
        auto* block = vesk::As<sem::BlockStatement>(stmt->Parent());
        return block ? block->Declaration()->As<ast::BlockStatement>() : nullptr;
    }

    /// Which way CopyInParts() copies.
    enum class Direction {
        /// From a value into atomic memory
        kStore,
        /// From atomic memory into a variable
        kLoad,
    };

    /// One step of an access path: a member, an element at a constant index, or an element at
    /// the index held by a loop variable.
    struct AccessStep {
        Symbol member;
        Symbol index_variable;
        uint32_t index = 0;
    };
    using AccessPath = std::vector<AccessStep>;

    /// @returns `root` followed by the accesses of `path`, made anew
    const ast::Expression* Access(const ast::Expression* root, const AccessPath& path) {
        const ast::Expression* expr = root;
        for (const AccessStep& step : path) {
            if (step.member.IsValid()) {
                expr = b.create<ast::MemberAccessorExpression>(b.GetSource(), expr,
                                                               b.Ident(step.member));
            } else if (step.index_variable.IsValid()) {
                expr = b.create<ast::IndexAccessorExpression>(b.GetSource(), expr,
                                                              b.Expr(step.index_variable));
            } else {
                expr = b.create<ast::IndexAccessorExpression>(b.GetSource(), expr, U32(step.index));
            }
        }
        return expr;
    }

    /// How a value of some type is copied between plain and atomic memory.
    enum class CopyKind {
        /// The types agree: one plain assignment
        kPlain,
        /// An atomic integer: one atomicLoad or atomicStore
        kAtomic,
        /// An array holding atomics: element by element
        kArray,
        /// An atomic copy of a structure: member by member
        kStruct,
    };

    /// @returns how a value of `ty` is copied, where `atomic` tells whether the memory was given
    /// the atomic counterpart of `ty` (MakeAtomicType()) or kept `ty`
    CopyKind CopyKindOf(const type::Type* ty, bool atomic) {
        if (!atomic) {
            return CopyKind::kPlain;
        }
        if (IsExactly<type::I32>(ty) || IsExactly<type::U32>(ty)) {
            return CopyKind::kAtomic;
        }
        if (IsExactly<type::Array>(ty)) {
            // Arrays of fixed size, down to an element that is not one, that holds atomics.
            const type::Type* element = ty;
            while (auto* arr = AsExactly<type::Array>(element)) {
                if (!IsExactly<type::ConstantArrayCount>(arr->Count())) {
                    return CopyKind::kPlain;
                }
                element = arr->ElemType();
            }
            return CopyKindOf(element, true) == CopyKind::kPlain ? CopyKind::kPlain
                                                                 : CopyKind::kArray;
        }
        if (auto* str = ty->As<type::Struct>()) {
            return forked_structs.Find(str) ? CopyKind::kStruct : CopyKind::kPlain;
        }
        return CopyKind::kPlain;
    }

    /// @returns the size of copying a `ty` in parts, `atomic` as for CopyKindOf(); `nesting` is
    /// how many arrays and structures the walk is inside, which ends it past kMaxCopyDepth
    CopySize CopySizeOf(const type::Type* ty, bool atomic, size_t nesting) {
        constexpr CopySize kTooLarge{kMaxCopyStatements + 1, kMaxCopyDepth + 1};
        const CopyKind kind = CopyKindOf(ty, atomic);
        if (kind == CopyKind::kPlain || kind == CopyKind::kAtomic) {
            return CopySize{};
        }
        if (const CopySize* known = copy_sizes.Find(ty)) {
            return *known;
        }
        if (nesting >= kMaxCopyDepth) {
            return kTooLarge;
        }
        CopySize size{0, 0};
        auto add = [&](CopySize part, size_t times) {
            size.statements =
                std::min(size.statements + part.statements * times, kMaxCopyStatements + 1);
            size.depth = std::max(size.depth, std::min(part.depth + 1, kMaxCopyDepth + 1));
        };
        if (kind == CopyKind::kArray) {
            auto* arr = ty->As<type::Array>();
            const CopySize element = CopySizeOf(arr->ElemType(), true, nesting + 1);
            const size_t count = arr->ConstantCount().value_or(0);
            // Unrolled when short, else one loop around the element's copy.
            if (element.statements * count <= kMaxUnrolledCopy) {
                add(element, count);
            } else {
                add(element, 1);
                size.statements = std::min(size.statements + 1, kMaxCopyStatements + 1);
            }
        } else {
            auto* str = ty->As<type::Struct>();
            for (const type::StructMember* member : str->Members()) {
                const bool member_atomic =
                    forked_structs.Find(str)->atomic_members.Contains(member->Index());
                add(CopySizeOf(member->Type(), member_atomic, nesting + 1), 1);
            }
        }
        copy_sizes.Add(ty, size);
        return size;
    }

    /// @returns true when a value of `ty` in atomic memory is loaded and stored in parts, and
    /// the copy is small enough to write out
    bool IsCopiedInParts(const type::Type* ty) {
        const CopyKind kind = CopyKindOf(ty, true);
        if (kind != CopyKind::kArray && kind != CopyKind::kStruct) {
            return false;
        }
        const CopySize size = CopySizeOf(ty, true, 0);
        return size.statements <= kMaxCopyStatements && size.depth <= kMaxCopyDepth;
    }

    /// Appends to `stmts` the statements that copy the part at `path` of a `ty` between the
    /// memory that the pointer `memory_ptr` points at and the value or variable `value`.
    /// The walk is bounded by CopySizeOf(), which the caller has checked.
    void CopyInParts(const type::Type* ty,
                     bool atomic,
                     Direction direction,
                     Symbol memory_ptr,
                     Symbol value,
                     AccessPath& path,
                     StatementList& stmts) {
        auto memory = [&] {
            return Access(b.create<ast::UnaryOpExpression>(
                              b.GetSource(), ast::UnaryOp::kIndirection, b.Expr(memory_ptr)),
                          path);
        };
        switch (CopyKindOf(ty, atomic)) {
            case CopyKind::kPlain:
                if (direction == Direction::kStore) {
                    stmts.Push(b.create<ast::AssignmentStatement>(b.GetSource(), memory(),
                                                                  Access(b.Expr(value), path)));
                } else {
                    stmts.Push(b.create<ast::AssignmentStatement>(
                        b.GetSource(), Access(b.Expr(value), path), memory()));
                }
                return;
            case CopyKind::kAtomic:
                if (direction == Direction::kStore) {
                    stmts.Push(AtomicStore(memory(), Access(b.Expr(value), path)));
                } else {
                    stmts.Push(b.create<ast::AssignmentStatement>(
                        b.GetSource(), Access(b.Expr(value), path), AtomicLoadOf(memory())));
                }
                return;
            case CopyKind::kArray: {
                auto* arr = ty->As<type::Array>();
                const uint32_t count = arr->ConstantCount().value_or(0);
                const size_t element_statements =
                    CopySizeOf(arr->ElemType(), true, path.size() + 1).statements;
                if (element_statements * count <= kMaxUnrolledCopy) {
                    for (uint32_t i = 0; i < count; i++) {
                        path.push_back(AccessStep{Symbol{}, Symbol{}, i});
                        CopyInParts(arr->ElemType(), true, direction, memory_ptr, value, path,
                                    stmts);
                        path.pop_back();
                    }
                    return;
                }
                // for (var i = 0u; i < count; i++) { <copy of element i> }
                const Symbol i = b.Symbols().New("i");
                StatementList body;
                path.push_back(AccessStep{Symbol{}, i, 0});
                CopyInParts(arr->ElemType(), true, direction, memory_ptr, value, path, body);
                path.pop_back();
                auto* init = b.Decl(b.Var(b.GetSource(), i, ast::Type{}, U32(0)));
                auto* cond = b.create<ast::BinaryExpression>(
                    b.GetSource(), ast::BinaryOp::kLessThan, b.Expr(i), U32(count));
                auto* cont =
                    b.create<ast::IncrementDecrementStatement>(b.GetSource(), b.Expr(i), true);
                stmts.Push(b.create<ast::ForLoopStatement>(
                    b.GetSource(), init, cond, cont, b.Block(std::move(body)), vesk::utils::Empty));
                return;
            }
            case CopyKind::kStruct: {
                auto* str = ty->As<type::Struct>();
                for (const type::StructMember* member : str->Members()) {
                    // Looked up for each member: making names never moves the map's entries,
                    // but stay safe.
                    const bool member_atomic =
                        forked_structs.Find(str)->atomic_members.Contains(member->Index());
                    path.push_back(
                        AccessStep{b.Symbols().Register(member->Name().Name()), Symbol{}, 0});
                    CopyInParts(member->Type(), member_atomic, direction, memory_ptr, value, path,
                                stmts);
                    path.pop_back();
                }
                return;
            }
        }
    }

    /// @returns the u32 literal `value`
    const ast::Expression* U32(uint32_t value) {
        return b.create<ast::IntLiteralExpression>(b.GetSource(), int64_t{value},
                                                   ast::IntLiteralExpression::Suffix::kU);
    }

    /// @returns `&(expr)`
    const ast::Expression* AddressOf(const ast::Expression* expr) {
        return b.create<ast::UnaryOpExpression>(b.GetSource(), ast::UnaryOp::kAddressOf, expr);
    }

    /// @returns `atomicLoad(&(location))`
    const ast::Expression* AtomicLoadOf(const ast::Expression* location) {
        return b.Call(b.GetSource(), b.Expr(builtin::ToString(builtin::Function::kAtomicLoad)),
                      vesk::utils::Vector<const ast::Expression*, 1>{AddressOf(location)});
    }

    /// @returns the statement `atomicStore(&(location), value);`
    const ast::Statement* AtomicStore(const ast::Expression* location,
                                      const ast::Expression* value) {
        auto* call =
            b.Call(b.GetSource(), b.Expr(builtin::ToString(builtin::Function::kAtomicStore)),
                   vesk::utils::Vector<const ast::Expression*, 2>{AddressOf(location), value});
        return b.create<ast::CallStatement>(b.GetSource(), call);
    }

    /// @returns true when `expr` loads atomic memory
    bool IsLoadOfAtomic(const ast::Expression* expr) {
        auto* sem_expr = src->Sem().Get<sem::ValueExpression>(expr);
        return sem_expr != nullptr && IsAtomicLocation(sem_expr->UnwrapLoad());
    }
};

SpirvAtomic::SpirvAtomic() = default;

SpirvAtomic::~SpirvAtomic() = default;

std::optional<Program> SpirvAtomic::Apply(const Program* src,
                                          const DataMap& inputs,
                                          DataMap&) const {
    State state(src);
    return state.Run(inputs);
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
