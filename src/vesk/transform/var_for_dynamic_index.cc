#include "vesk/transform/var_for_dynamic_index.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/module.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/while_statement.h"
#include "vesk/transform/hoist_to_decl_before.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/array.h"
#include "vesk/type/matrix.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::VarForDynamicIndex);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::VarForDynamicIndex::AsCloned);

namespace vesk::transform {

namespace {

/// The name of the copies
constexpr const char* kCopyName = "var_for_index";

/// A copy that AsCloned declares.
struct Copy {
    /// The indexing
    const ast::IndexAccessorExpression* access;
    /// The statement the copy goes in front of
    const sem::Statement* stmt;
    /// The block that holds the statement
    const ast::BlockStatement* block;
};

/// The indexings of a program whose object is copied (see VarForDynamicIndex::CopiedObject()),
/// in the order of its nodes, each with the object
struct CopiedIndexings {
    utils::Vector<std::pair<const ast::IndexAccessorExpression*, const sem::ValueExpression*>, 8>
        work;
};

/// @returns the indexings of `src` whose object is copied. A fused span asks HasWork(),
/// EditForms(), FusesAfter() and the edit of one program in turn: the last program's are kept.
const CopiedIndexings& CopiedIndexingsOf(const Program* src) {
    return LastAnswer<CopiedIndexings>(src, [](const Program* program) {
        CopiedIndexings found;
        for (const ast::IndexAccessorExpression* access :
             NodeCensus::Of(program).Nodes<ast::IndexAccessorExpression>()) {
            if (!IsExactly<ast::IndexAccessorExpression>(access)) {
                continue;
            }
            if (const sem::ValueExpression* object =
                    VarForDynamicIndex::CopiedObject(program, access)) {
                found.work.Push({access, object});
            }
        }
        return found;
    });
}

/// Finds the copies of `src`, in the order of its nodes, where each goes in front of a statement
/// of a block and no two in front of the same one.
/// @param copies receives the copies
/// @returns false when some copy goes elsewhere
bool CopiesInBlocks(const Program* src, utils::Vector<Copy, 8>& copies) {
    for (const auto& [access, object] : CopiedIndexingsOf(src).work) {
        const sem::Statement* stmt = object->Stmt();
        // The condition of a `for` or `while` loop.
        if (stmt == nullptr || stmt->Is<sem::ForLoopStatement>() ||
            stmt->Is<sem::WhileStatement>()) {
            return false;
        }
        // A loop's initializer or continuing statement, or an `else if` condition.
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
    return true;
}

/// @returns the position of each statement of the functions of `src` in the order in which a
/// clone makes their expressions: a statement before the statements of its blocks, the blocks in
/// order, and a `for` loop's initializer ahead of the loop (its condition), then its continuing
/// statement and its body
utils::Hashmap<const ast::Node*, size_t, 32> StatementOrder(const Program* src) {
    utils::Hashmap<const ast::Node*, size_t, 32> order;
    // A statement to walk, or (with `itself`) a `for` loop to number after its initializer.
    struct Entry {
        const ast::Statement* stmt;
        bool itself;
    };
    std::vector<Entry> pending;
    for (const ast::Function* fn : src->AST().Functions()) {
        if (fn->body != nullptr) {
            pending.push_back({fn->body, false});
        }
        while (!pending.empty()) {
            const Entry entry = pending.back();
            pending.pop_back();
            const ast::Statement* stmt = entry.stmt;
            if (stmt == nullptr) {
                continue;
            }
            auto* for_loop = stmt->As<ast::ForLoopStatement>();
            if (entry.itself || for_loop == nullptr) {
                order.Add(stmt, order.Count());
            }
            if (entry.itself) {
                continue;
            }
            // The children, pushed last to first.
            if (for_loop != nullptr) {
                pending.push_back({for_loop->body, false});
                pending.push_back({for_loop->continuing, false});
                pending.push_back({for_loop, true});
                pending.push_back({for_loop->initializer, false});
            } else if (auto* block = stmt->As<ast::BlockStatement>()) {
                for (size_t i = block->statements.Length(); i > 0; --i) {
                    pending.push_back({block->statements[i - 1], false});
                }
            } else if (auto* if_stmt = stmt->As<ast::IfStatement>()) {
                pending.push_back({if_stmt->else_statement, false});
                pending.push_back({if_stmt->body, false});
            } else if (auto* loop = stmt->As<ast::LoopStatement>()) {
                pending.push_back({loop->continuing, false});
                pending.push_back({loop->body, false});
            } else if (auto* while_loop = stmt->As<ast::WhileStatement>()) {
                pending.push_back({while_loop->body, false});
            } else if (auto* switch_stmt = stmt->As<ast::SwitchStatement>()) {
                for (size_t i = switch_stmt->body.Length(); i > 0; --i) {
                    pending.push_back({switch_stmt->body[i - 1], false});
                }
            } else if (auto* case_stmt = stmt->As<ast::CaseStatement>()) {
                pending.push_back({case_stmt->body, false});
            }
        }
    }
    return order;
}

/// @returns true when a copied object of `src` is itself an indexing
bool CopiesAnIndexing(const Program* src) {
    for (const auto& copied : CopiedIndexingsOf(src).work) {
        if (IsExactly<ast::IndexAccessorExpression>(copied.first->object)) {
            return true;
        }
    }
    return false;
}

}  // namespace

VarForDynamicIndex::VarForDynamicIndex() : as_cloned_(std::make_unique<AsCloned>()) {}

VarForDynamicIndex::~VarForDynamicIndex() = default;

Transform::Work VarForDynamicIndex::HasWork(const Program* src, const DataMap&) const {
    return CopiedIndexingsOf(src).work.IsEmpty() ? Work::kNone : Work::kSome;
}

Aspects VarForDynamicIndex::HasWorkReads() const {
    return kOtherAspects;
}

Aspects VarForDynamicIndex::Changes(const Program*, const DataMap&) const {
    return kOtherAspects;
}

bool VarForDynamicIndex::EditForms(const Program* src,
                                   const DataMap&,
                                   std::vector<const EditTransform*>& forms) const {
    if (!CopiesAsCloned(src)) {
        return false;
    }
    forms.push_back(as_cloned_.get());
    return true;
}

std::optional<Program> VarForDynamicIndex::Apply(const Program* src,
                                                 const DataMap& inputs,
                                                 DataMap&) const {
    // Most programs have no copy: that is found before a builder is made.
    if (HasWork(src, inputs) == Work::kNone) {
        return std::nullopt;
    }
    utils::Vector<std::pair<const ast::IndexAccessorExpression*, const sem::ValueExpression*>, 8>
        work = CopiedIndexingsOf(src).work;
    // The copies are named in the order of their statements, those of one statement in the
    // order of their nodes.
    const auto order = StatementOrder(src);
    auto position = [&order](const sem::ValueExpression* object) -> size_t {
        const sem::Statement* stmt = object->Stmt();
        const size_t* found = stmt != nullptr ? order.Find(stmt->Declaration()) : nullptr;
        return found != nullptr ? *found + 1 : 0;
    };
    std::stable_sort(work.begin(), work.end(), [&position](const auto& a, const auto& b) {
        return position(a.second) < position(b.second);
    });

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

bool VarForDynamicIndex::CopiesAsCloned(const Program* src) {
    utils::Vector<Copy, 8> copies;
    return CopiesInBlocks(src, copies) && !src->Symbols().Get(kCopyName).IsValid();
}

template <>
bool VarForDynamicIndex::AsCloned::Edit(CloneContext& ctx,
                                        const DataMap&,
                                        DataMap&,
                                        Sharing) const {
    const Program* src = ctx.src;
    utils::Vector<Copy, 8> copies;
    if (!CopiesInBlocks(src, copies) || copies.IsEmpty() ||
        src->Symbols().Get(kCopyName).IsValid()) {
        return false;
    }

    ProgramBuilder* b = ctx.dst;
    CloneContext* context = &ctx;
    for (const Copy& copy : copies) {
        const ast::Expression* expr = copy.access->object;
        const type::Type* ty = src->TypeOf(expr);
        // Made by the declaration, which the clone builds ahead of the statement that holds the
        // indexing: in the order of the statements, as VarForDynamicIndex names the copies.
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

template <>
Aspects VarForDynamicIndex::AsCloned::Changes(const Program*, const DataMap&) const {
    return kOtherAspects;
}

template <>
bool VarForDynamicIndex::AsCloned::FusesAfter(Aspects earlier,
                                              const Program* src,
                                              const DataMap&) const {
    // BuiltinPolyfill's helpers take values, never an array this copies to index it.
    if ((earlier & ~(kIndexClamps | kBufferViewClamps | kEntryPointInterface | kBuiltinValues |
                     kBufferWrappers | kLoops | kBuiltinCalls)) != 0) {
        return false;
    }
    return (earlier & (kIndexClamps | kBufferViewClamps)) == 0 || !CopiesAnIndexing(src);
}

}  // namespace vesk::transform
