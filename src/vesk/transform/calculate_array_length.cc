#include "vesk/transform/calculate_array_length.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/function.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/array.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::CalculateArrayLength);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::CalculateArrayLength::BufferSizeIntrinsic);

namespace vesk::transform {
namespace {

constexpr const char* kExpectedForm =
    "expected form of arrayLength argument to be &array_var or &struct_var.array_member";

}  // namespace

CalculateArrayLength::BufferSizeIntrinsic::BufferSizeIntrinsic(ProgramID pid, ast::NodeID nid)
    : Base(pid, nid, vesk::utils::VectorRef<const ast::IdentifierExpression*>{}) {}

CalculateArrayLength::BufferSizeIntrinsic::~BufferSizeIntrinsic() = default;

std::string CalculateArrayLength::BufferSizeIntrinsic::InternalName() const {
    return "intrinsic_buffer_size";
}

const CalculateArrayLength::BufferSizeIntrinsic* CalculateArrayLength::BufferSizeIntrinsic::Clone(
    CloneContext& ctx) const {
    return ctx.dst->create<BufferSizeIntrinsic>();
}

CalculateArrayLength::CalculateArrayLength() = default;

bool CalculateArrayLength::CallsArrayLength(const Program* src) {
    for (auto* fn : src->AST().Functions()) {
        auto* fn_sem = fn ? src->Sem().Get(fn) : nullptr;
        if (fn_sem == nullptr) {
            continue;
        }
        for (auto* builtin : fn_sem->DirectlyCalledBuiltins()) {
            if (builtin->Type() == builtin::Function::kArrayLength) {
                return true;
            }
        }
    }
    return false;
}

CalculateArrayLength::~CalculateArrayLength() = default;

Transform::Work CalculateArrayLength::HasWork(const Program* src, const DataMap&) const {
    return CallsArrayLength(src) ? Work::kSome : Work::kNone;
}

Aspects CalculateArrayLength::HasWorkReads() const {
    return kBufferViewClamps;
}

namespace {

/// @returns the block whose front receives the length that `call`, an arrayLength() call, reads
const ast::BlockStatement* BlockOf(const sem::Call* call) {
    const sem::Statement* stmt = call->Stmt();
    const sem::BlockStatement* block =
        stmt ? (stmt->As<sem::BlockStatement>() ? stmt->As<sem::BlockStatement>() : stmt->Block())
             : nullptr;
    return block ? block->Declaration()->As<ast::BlockStatement>() : nullptr;
}

/// @returns the arrayLength() call of `node`, or nullptr
const sem::Call* ArrayLengthCall(const Program* src, const ast::Node* node) {
    if (!IsExactly<ast::CallExpression>(node)) {
        return nullptr;
    }
    // A call of the builtin names it: other calls need no semantic lookup.
    auto* call_expr = static_cast<const ast::CallExpression*>(node);
    if (call_expr->target == nullptr || call_expr->target->identifier == nullptr ||
        call_expr->target->identifier->symbol.NameView() != "arrayLength") {
        return nullptr;
    }
    auto* expr_sem = src->Sem().Get<sem::ValueExpression>(call_expr);
    auto* call = expr_sem ? expr_sem->UnwrapMaterialize()->As<sem::Call>() : nullptr;
    if (!IsExactly<sem::Call>(call) || !IsExactly<sem::Builtin>(call->Target()) ||
        call->Target()->As<sem::Builtin>()->Type() != builtin::Function::kArrayLength) {
        return nullptr;
    }
    return call;
}

/// The arrayLength() calls of a program, in the order of its nodes
struct LengthCalls {
    std::vector<const ast::CallExpression*> exprs;
    std::vector<const sem::Call*> calls;
};

/// @returns the arrayLength() calls of `src`. FusesAfter() and then the edit of a shared clone
/// ask for those of one program: the last program's are kept.
const LengthCalls& LengthCallsOf(const Program* src) {
    return LastAnswer<LengthCalls>(src, [](const Program* program) {
        LengthCalls found;
        for (const ast::CallExpression* node :
             NodeCensus::Of(program).Nodes<ast::CallExpression>()) {
            if (const sem::Call* call = ArrayLengthCall(program, node)) {
                found.exprs.push_back(node);
                found.calls.push_back(call);
            }
        }
        return found;
    });
}

/// Where the arrayLength() calls of `src` stand
struct LengthPlaces {
    /// Whether a call has its length computed in the body or the continuing block of a loop
    bool in_loop_block = false;
    /// Whether an access of a storage or uniform buffer has calls in two of its indices, whose
    /// offset a step that rewrites buffer accesses makes last index first
    bool in_two_buffer_indices = false;
};

/// @returns true when `block` is the body or the continuing block of a loop
bool IsLoopBlock(const sem::BlockStatement* block) {
    const ast::Node* decl = block->Declaration();
    // A loop's body is a child of the loop, its continuing block a child of the body.
    const sem::Statement* up = block->Parent();
    for (int level = 0; level < 2 && up != nullptr; level++, up = up->Parent()) {
        const ast::Node* node = up->Declaration();
        if (auto* loop = node->As<ast::LoopStatement>()) {
            if (loop->body == decl || loop->continuing == decl) {
                return true;
            }
        } else if (auto* for_loop = node->As<ast::ForLoopStatement>()) {
            if (for_loop->body == decl) {
                return true;
            }
        } else if (auto* while_loop = node->As<ast::WhileStatement>()) {
            if (while_loop->body == decl) {
                return true;
            }
        }
    }
    return false;
}

/// @returns true when `stmt` is a `while` or `for` loop, whose condition or continuing statement
/// holds the call, or the initializer of a `for` loop
bool InLoopHeader(const sem::Statement* stmt) {
    const ast::Node* decl = stmt->Declaration();
    const sem::Statement* parent = stmt->Parent();
    return decl->IsAnyOf<ast::WhileStatement, ast::ForLoopStatement>() ||
           (parent != nullptr && parent->Declaration()->Is<ast::ForLoopStatement>());
}

/// @returns where the arrayLength() calls of `src` stand, as far as `loops` and `indices` ask:
/// whether a call is in a loop's block, and whether calls are in two indices of a buffer access
LengthPlaces PlacesOfLengths(const Program* src, bool loops, bool indices) {
    const std::vector<const sem::Call*>& calls = LengthCallsOf(src).calls;
    LengthPlaces places;
    for (const sem::Call* call : calls) {
        if (!loops || places.in_loop_block) {
            break;
        }
        const sem::Statement* stmt = call->Stmt();
        const sem::BlockStatement* block =
            stmt ? (stmt->As<sem::BlockStatement>() ? stmt->As<sem::BlockStatement>()
                                                    : stmt->Block())
                 : nullptr;
        // A call outside of a block is an error of Edit(): no fusing is claimed for it. A call
        // in the header of a `while` or `for` loop is claimed as in the loop: a step that makes a
        // `loop` of it moves the header into the loop's body or into a block of its own.
        places.in_loop_block = block == nullptr || IsLoopBlock(block) || InLoopHeader(stmt);
    }
    // Two indices of one access hold two calls of one statement: without such a statement, the
    // accessors need no look.
    bool two_in_a_statement = false;
    if (indices) {
        std::unordered_set<const sem::Statement*> statements;
        for (size_t i = 0; i < calls.size() && !two_in_a_statement; i++) {
            two_in_a_statement = !statements.insert(calls[i]->Stmt()).second;
        }
    }
    if (!two_in_a_statement) {
        return places;
    }
    std::vector<const ast::IndexAccessorExpression*> buffer_indices;
    for (const ast::IndexAccessorExpression* access :
         NodeCensus::Of(src).Nodes<ast::IndexAccessorExpression>()) {
        const sem::ValueExpression* object = src->Sem().GetVal(access->object);
        auto* ref = object ? object->Type()->As<type::Reference>() : nullptr;
        if (ref && (ref->AddressSpace() == builtin::AddressSpace::kStorage ||
                    ref->AddressSpace() == builtin::AddressSpace::kUniform)) {
            buffer_indices.push_back(access);
        }
    }
    // The accessors whose index holds a call.
    std::unordered_set<const ast::Expression*> with_call;
    diag::List diagnostics;
    for (const ast::IndexAccessorExpression* access : buffer_indices) {
        bool found = false;
        const bool ok = ast::TraverseExpressions(
            access->index, diagnostics, [&](const ast::CallExpression* call) {
                found = ArrayLengthCall(src, call) != nullptr;
                return found ? ast::TraverseAction::kStop : ast::TraverseAction::kDescend;
            });
        // A walk that failed decides nothing: the call may be there.
        if (found || !ok) {
            with_call.insert(access);
        }
    }
    for (const ast::Expression* access : with_call) {
        // Down the accessors of the same access, each one step nearer to the buffer.
        const ast::Expression* object = access->As<ast::IndexAccessorExpression>()->object;
        while (object != nullptr && !places.in_two_buffer_indices) {
            places.in_two_buffer_indices = with_call.count(object) != 0;
            if (auto* index = object->As<ast::IndexAccessorExpression>()) {
                object = index->object;
            } else if (auto* member = object->As<ast::MemberAccessorExpression>()) {
                object = member->object;
            } else {
                object = nullptr;
            }
        }
    }
    return places;
}

}  // namespace

const std::vector<const sem::Call*>& CalculateArrayLength::ArrayLengthCalls(
    const Program* program) {
    return LengthCallsOf(program).calls;
}

Aspects CalculateArrayLength::Changes(const Program* src, const DataMap&) const {
    // The blocks that receive the lengths are made anew, with the statements that compute the
    // lengths in front of the block's own: a loop changes where such a block is its body or its
    // continuing block. The calls are those FusesAfter() and Edit() read, found once.
    const Aspects changes = kBufferViewClamps | kLengthComputations;
    return PlacesOfLengths(src, /* loops */ true, /* indices */ false).in_loop_block
               ? changes | kLoops
               : changes;
}

bool CalculateArrayLength::FusesAfter(Aspects earlier, const Program* src, const DataMap&) const {
    if ((earlier & ~(kIndexClamps | kEntryPointInterface | kBufferAccesses | kLoops |
                     kBuiltinCalls | kCompoundAssignments)) != 0) {
        return false;
    }
    if ((earlier & (kBufferAccesses | kLoops)) == 0) {
        return true;
    }
    const LengthPlaces places =
        PlacesOfLengths(src, (earlier & kLoops) != 0, (earlier & kBufferAccesses) != 0);
    return !((earlier & kLoops) != 0 && places.in_loop_block) &&
           !((earlier & kBufferAccesses) != 0 && places.in_two_buffer_indices);
}

namespace {

/// The working state of one run, shared by the builders that make the lengths during the clone.
struct LengthState {
    CloneContext& ctx;
    ProgramBuilder& b;
    std::unordered_map<const type::Reference*, Symbol> helpers;
    std::map<std::pair<const ast::BlockStatement*, const sem::Variable*>, Symbol> lengths;
    /// The statements that compute the lengths, by the block whose front receives them
    std::unordered_map<const ast::BlockStatement*, utils::Vector<const ast::Statement*, 3>> fronts;

    explicit LengthState(CloneContext& context) : ctx(context), b(*context.dst) {}

    const ast::IntLiteralExpression* U32(uint32_t value) {
        return b.create<ast::IntLiteralExpression>(Source{}, value,
                                                   ast::IntLiteralExpression::Suffix::kU);
    }

    Symbol Helper(const type::Reference* ref) {
        if (auto it = helpers.find(ref); it != helpers.end()) {
            return it->second;
        }
        const Symbol name = b.Symbols().New();
        ast::Type store = Transform::CreateASTTypeFor(ctx, ref);
        auto* param_attr =
            b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionParameter);
        auto* intrinsic = b.create<CalculateArrayLength::BufferSizeIntrinsic>();
        auto* no_body =
            b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionHasNoBody);
        utils::Vector<const ast::Parameter*, 2> params{
            b.create<ast::Parameter>(Source{}, b.Ident("buffer"),
                                     b.ty.ptr(Source{}, store, ref->AddressSpace(), ref->Access()),
                                     utils::Vector<const ast::Attribute*, 1>{param_attr}),
            b.create<ast::Parameter>(
                Source{}, b.Ident("result"),
                b.ty.ptr(Source{}, b.ty.u32(), builtin::AddressSpace::kFunction,
                         builtin::Access::kUndefined),
                utils::Empty)};
        auto* fn = b.create<ast::Function>(
            Source{}, b.Ident(name), std::move(params), ast::Type{}, nullptr,
            utils::Vector<const ast::Attribute*, 2>{intrinsic, no_body}, utils::Empty);
        // At the front of the module, also when made during the clone: the clone of the module
        // keeps the declarations made before its own.
        b.AST().AddFunction(fn);
        helpers.emplace(ref, name);
        return name;
    }

    /// @returns the name of the length of the array in `buffer_var` (named by `buffer_expr`, of
    /// reference type `ref`), computed at the front of `block`
    Symbol Length(const ast::BlockStatement* block,
                  const sem::Variable* buffer_var,
                  const ast::Expression* buffer_expr,
                  const type::Reference* ref) {
        const Symbol helper = Helper(ref);
        const auto key = std::make_pair(block, buffer_var);
        if (auto it = lengths.find(key); it != lengths.end()) {
            return it->second;
        }
        const Symbol size_var = b.Symbols().New();
        auto* var_decl = b.Decl(b.create<ast::Var>(Source{}, b.Ident(size_var), b.ty.u32(), nullptr,
                                                   nullptr, U32(0), utils::Empty));
        auto* size_call = b.create<ast::CallStatement>(
            Source{}, b.Call(Source{}, b.Expr(helper),
                             utils::Vector<const ast::Expression*, 2>{
                                 b.create<ast::UnaryOpExpression>(
                                     Source{}, ast::UnaryOp::kAddressOf, ctx.Clone(buffer_expr)),
                                 b.create<ast::UnaryOpExpression>(
                                     Source{}, ast::UnaryOp::kAddressOf, b.Expr(size_var))}));
        const Symbol length = b.Symbols().New();
        const ast::Expression* total = b.Expr(size_var);
        const type::Type* store = ref->StoreType();
        const type::Array* array = nullptr;
        if (auto* str = store->As<type::Struct>()) {
            auto* last = str->Members().IsEmpty() ? nullptr : str->Members().Back();
            if (last && IsExactly<type::Array>(last->Type())) {
                array = last->Type()->As<type::Array>();
                total = b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kSubtract, total,
                                                        U32(last->Offset()));
            }
        } else if (IsExactly<type::Array>(store)) {
            array = store->As<type::Array>();
        }
        if (array == nullptr) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << kExpectedForm;
        } else {
            auto* value = b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kDivide, total,
                                                          U32(array->Size()));
            auto* let_decl = b.Decl(
                b.create<ast::Let>(Source{}, b.Ident(length), b.ty.u32(), value, utils::Empty));
            auto& front = fronts[block];
            front.Push(var_decl);
            front.Push(size_call);
            front.Push(let_decl);
        }
        lengths.emplace(key, length);
        return length;
    }

    /// @returns the clone of `block` with the length computations made for it in front
    const ast::BlockStatement* CloneBlock(const ast::BlockStatement* block) {
        auto statements = ctx.Clone(block->statements);
        auto attributes = ctx.Clone(block->attributes);
        utils::Vector<const ast::Statement*, 8> all;
        if (auto it = fronts.find(block); it != fronts.end()) {
            for (const ast::Statement* stmt : it->second) {
                all.Push(stmt);
            }
        }
        for (const ast::Statement* stmt : statements) {
            all.Push(stmt);
        }
        return b.Create<ast::BlockStatement>(block->source, std::move(all), std::move(attributes));
    }
};

}  // namespace

bool CalculateArrayLength::Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const {
    const Program* src = ctx.src;
    if (!CallsArrayLength(src)) {
        return false;
    }
    ProgramBuilder& b = *ctx.dst;
    // The names and statements are made as the clone reaches each call, in the order of the
    // tree the clone makes (not in the order the source's nodes were made), and each block that
    // receives statements is rebuilt with them in front. Transforms that share the context then
    // see their edits apply to the clones of the buffer expressions too.
    auto state = std::make_shared<LengthState>(ctx);
    std::unordered_set<const ast::BlockStatement*> rebuilt;

    const LengthCalls& found = LengthCallsOf(src);
    for (size_t i = 0; i < found.exprs.size(); i++) {
        const ast::CallExpression* call_expr = found.exprs[i];
        const sem::Call* call = found.calls[i];
        const ast::Node* stmt_node = call->Stmt() ? call->Stmt()->Declaration() : nullptr;
        if (auto* call_stmt = stmt_node ? stmt_node->As<ast::CallStatement>() : nullptr;
            call_stmt && call_stmt->expr == call_expr) {
            RemoveStatement(ctx, call_stmt);
            continue;
        }

        auto* addr =
            call_expr->args.IsEmpty() ? nullptr : call_expr->args[0]->As<ast::UnaryOpExpression>();
        if (addr == nullptr || addr->op != ast::UnaryOp::kAddressOf) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "arrayLength() expected address-of, got "
                << (call_expr->args.IsEmpty() ? "nothing" : call_expr->args[0]->TypeInfo().name);
            continue;
        }
        const ast::Expression* buffer_expr = addr->expr;
        if (IsExactly<ast::MemberAccessorExpression>(buffer_expr)) {
            buffer_expr = buffer_expr->As<ast::MemberAccessorExpression>()->object;
        }
        auto* user = buffer_expr ? src->Sem().Get<sem::VariableUser>(buffer_expr) : nullptr;
        // A pointer-typed buffer expression has no reference type to take the size of.
        auto* ref = user ? user->Type()->As<type::Reference>() : nullptr;
        if (!IsExactly<sem::VariableUser>(user) || ref == nullptr) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << kExpectedForm;
            break;
        }
        const sem::Variable* buffer_var = user->Variable();

        const ast::BlockStatement* block = BlockOf(call);
        if (block == nullptr || block->statements.IsEmpty()) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "arrayLength() call outside of a block";
            continue;
        }
        ctx.Replace(call_expr, [state, block, buffer_var, buffer_expr, ref] {
            return state->b.Expr(state->Length(block, buffer_var, buffer_expr, ref));
        });
        if (rebuilt.insert(block).second) {
            ctx.Replace(block, [state, block] { return state->CloneBlock(block); });
        }
    }
    return true;
}

}  // namespace vesk::transform
