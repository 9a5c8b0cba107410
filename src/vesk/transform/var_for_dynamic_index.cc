#include "vesk/transform/var_for_dynamic_index.h"

#include <memory>
#include <utility>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/while_statement.h"
#include "vesk/transform/for_loop_to_loop.h"
#include "vesk/transform/hoist_to_decl_before.h"
#include "vesk/type/array.h"
#include "vesk/type/matrix.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::EarlyVarForDynamicIndex);

namespace vesk::transform {

namespace {

/// The name of the copies
constexpr const char* kCopyName = "var_for_index";

}  // namespace

VarForDynamicIndex::VarForDynamicIndex() = default;

VarForDynamicIndex::~VarForDynamicIndex() = default;

std::optional<Program> VarForDynamicIndex::Apply(const Program* src,
                                                 const DataMap& inputs,
                                                 DataMap&) const {
    // The dynamic indexings of a value array or matrix, found before a builder is made: most
    // programs have none.
    utils::Vector<std::pair<const ast::IndexAccessorExpression*, const sem::ValueExpression*>, 8>
        work;
    for (const ast::Node* node : src->ASTNodes().Objects()) {
        if (!IsExactly<ast::IndexAccessorExpression>(node)) {
            continue;
        }
        auto* access = static_cast<const ast::IndexAccessorExpression*>(node);
        if (const sem::ValueExpression* object = CopiedObject(src, access)) {
            work.Push({access, object});
        }
    }
    if (work.IsEmpty()) {
        return std::nullopt;
    }

    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    HoistToDeclBefore hoist{ctx};
    for (const auto& [access, object] : work) {
        if (!hoist.Add(object, access->object, HoistToDeclBefore::VariableKind::kVar, kCopyName)) {
            // The internal error is in b's diagnostics: the program is invalid.
            return Transform::ResolveOutput(std::move(b), inputs);
        }
    }
    if (ctx.IsPlainCopy()) {
        return std::nullopt;
    }
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

const sem::ValueExpression* VarForDynamicIndex::CopiedObject(
    const Program* src,
    const ast::IndexAccessorExpression* access) {
    const sem::ValueExpression* index = src->Sem().GetVal(access->index);
    if (index == nullptr || index->ConstantValue() != nullptr) {
        return nullptr;  // a constant index needs no copy
    }
    const sem::ValueExpression* object = src->Sem().GetVal(access->object);
    if (object == nullptr) {
        return nullptr;
    }
    // A reference type is a memory view, which can be indexed dynamically as it is.
    const type::Type* ty = object->Type();
    if (!ty->Is<type::Array>() && !ty->Is<type::Matrix>()) {
        return nullptr;
    }
    return object;
}

EarlyVarForDynamicIndex::EarlyVarForDynamicIndex() = default;

EarlyVarForDynamicIndex::~EarlyVarForDynamicIndex() = default;

bool EarlyVarForDynamicIndex::Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const {
    const Program* src = ctx.src;
    struct Copy {
        const ast::IndexAccessorExpression* access;
        const sem::Statement* stmt;
        const ast::BlockStatement* block;
    };
    utils::Vector<Copy, 8> copies;
    for (const ast::Node* node : src->ASTNodes().Objects()) {
        if (!IsExactly<ast::IndexAccessorExpression>(node)) {
            continue;
        }
        auto* access = static_cast<const ast::IndexAccessorExpression*>(node);
        const sem::ValueExpression* object = VarForDynamicIndex::CopiedObject(src, access);
        if (object == nullptr) {
            continue;
        }
        const sem::Statement* stmt = object->Stmt();
        if (stmt == nullptr || stmt->Is<sem::ForLoopStatement>() ||
            stmt->Is<sem::WhileStatement>()) {
            return false;
        }
        auto* block = stmt->Parent() ? stmt->Parent()->As<sem::BlockStatement>() : nullptr;
        if (block == nullptr) {
            return false;
        }
        for (const Copy& other : copies) {
            if (other.stmt == stmt) {
                return false;
            }
        }
        copies.Push(Copy{access, stmt, block->Declaration()});
    }
    if (copies.IsEmpty() || src->Symbols().Get(kCopyName).IsValid() ||
        !EarlyForLoopToLoop::LowersAheadOfHoists(src)) {
        return false;
    }

    ProgramBuilder* b = ctx.dst;
    CloneContext* context = &ctx;
    for (const Copy& copy : copies) {
        const ast::Expression* expr = copy.access->object;
        const type::Type* ty = src->TypeOf(expr);
        // Made by the declaration, which the clone builds ahead of the statement that holds the
        // indexing.
        auto name = std::make_shared<Symbol>();
        ctx.InsertBefore(
            copy.block->statements, copy.stmt->Declaration(),
            [b, context, name, expr, ty]() -> const ast::Statement* {
                *name = b->Symbols().New(kCopyName);
                // The expression's own Clone(): its replacement below does not apply to the
                // initializer, while those of its sub-expressions do.
                const ast::Expression* init = context->CloneDirect(expr);
                return b->Decl(b->create<ast::Var>(b->GetSource(), b->Ident(*name),
                                                   Transform::CreateASTTypeFor(*context, ty),
                                                   nullptr, nullptr, init, utils::Empty));
            });
        ctx.Replace(expr, [b, name]() -> const ast::Expression* {
            if (!name->IsValid()) {
                VESK_INTERNAL_ERROR(Transform, b->Diagnostics())
                    << "a copied value is cloned ahead of its declaration";
                return b->Expr(kCopyName);
            }
            return b->Expr(*name);
        });
    }
    return true;
}

namespace {

/// @returns true when VarForDynamicIndex copies an object of `src` that is itself an indexing
bool CopiesAnIndexing(const Program* src) {
    for (const ast::Node* node : src->ASTNodes().Objects()) {
        auto* access = AsExactly<ast::IndexAccessorExpression>(node);
        if (access != nullptr && IsExactly<ast::IndexAccessorExpression>(access->object) &&
            VarForDynamicIndex::CopiedObject(src, access) != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool EarlyVarForDynamicIndex::FusesAfter(Aspects earlier,
                                         const Program* src,
                                         const DataMap&) const {
    if ((earlier & ~(kIndexClamps | kBufferViewClamps | kEntryPointInterface | kBuiltinValues |
                     kBufferWrappers | kLoops)) != 0) {
        return false;
    }
    return (earlier & (kIndexClamps | kBufferViewClamps)) == 0 || !CopiesAnIndexing(src);
}

}  // namespace vesk::transform
