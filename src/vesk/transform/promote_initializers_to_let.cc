#include "vesk/transform/promote_initializers_to_let.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/hoist_to_decl_before.h"
#include "vesk/type/array.h"
#include "vesk/type/struct.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::PromoteInitializersToLet);

namespace vesk::transform {
namespace {

/// @returns true when `expr` is an array or structure constructor (seen through `const`
/// declarations when constant) that is not the whole initializer of its statement's variable
bool ShouldHoist(const sem::ValueExpression* expr) {
    const type::Type* ty = expr->Type();
    if (!ty->Is<type::Array>() && !ty->Is<type::Struct>()) {
        return false;
    }
    const sem::ValueExpression* value = expr;
    if (expr->Stage() == sem::EvaluationStage::kConstant) {
        if (ty->HoldsAbstract()) {
            return false;
        }
        // Bounded by the number of declarations: each step moves to an earlier one.
        while (auto* user = AsExactly<sem::VariableUser>(value->UnwrapMaterialize())) {
            value = user->Variable()->Initializer();
            if (value == nullptr) {
                return false;
            }
        }
    }
    auto* call = AsExactly<sem::Call>(value->UnwrapMaterialize());
    if (call == nullptr || !IsExactly<sem::ValueConstructor>(call->Target())) {
        return false;
    }
    if (const sem::Statement* stmt = expr->Stmt()) {
        if (auto* decl = AsExactly<ast::VariableDeclStatement>(stmt->Declaration())) {
            if (decl->variable->initializer == expr->Declaration()) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

PromoteInitializersToLet::PromoteInitializersToLet()
    : by_declarations_(std::make_unique<PromoteInitializersToLet>(Order::kDeclarations)) {}

PromoteInitializersToLet::PromoteInitializersToLet(Order order)
    : order_(order),
      by_declarations_(order == Order::kNodes
                           ? std::make_unique<PromoteInitializersToLet>(Order::kDeclarations)
                           : nullptr) {}

const Transform* PromoteInitializersToLet::InCloneOrder() const {
    return by_declarations_.get();
}

PromoteInitializersToLet::~PromoteInitializersToLet() = default;

std::optional<Program> PromoteInitializersToLet::Apply(const Program* src,
                                                       const DataMap& inputs,
                                                       DataMap&) const {
    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    utils::Vector<const sem::ValueExpression*, 32> to_hoist;
    // The constant expressions that no larger constant expression has taken over yet: those of
    // `const_roots` whose flag, indexed by node ID, is still set.
    utils::Vector<const ast::Expression*, 32> const_roots;
    std::vector<bool> is_const_head;
    auto set_head = [&](const ast::Expression* e, bool head) {
        const size_t id = static_cast<size_t>(e->node_id.value);
        if (id >= is_const_head.size()) {
            is_const_head.resize(id + 1, false);
        }
        is_const_head[id] = head;
    };

    for (const ast::Node* node : src->ASTNodes().Objects()) {
        auto* expr = src->Sem().Get<sem::ValueExpression>(node);
        if (expr == nullptr || expr->Stmt() == nullptr) {
            continue;
        }
        if (expr->Stage() == sem::EvaluationStage::kConstant) {
            const ast::Expression* root = expr->Declaration();
            if (root->Is<ast::LiteralExpression>()) {
                // A scalar, never hoisted; it has no operands to take over.
                continue;
            }
            // An identifier has no operands either: only a larger expression is walked.
            if (!root->Is<ast::IdentifierExpression>()) {
                const bool ok =
                    ast::TraverseExpressions(root, b.Diagnostics(), [&](const ast::Expression* e) {
                        set_head(e, false);
                        return e == root ? ast::TraverseAction::kDescend
                                         : ast::TraverseAction::kSkip;
                    });
                if (!ok) {
                    return Transform::ResolveOutput(std::move(b), inputs);
                }
            }
            set_head(root, true);
            const_roots.Push(root);
            continue;
        }
        // A value that is not constant is hoisted only as a constructor call itself.
        if (node->Is<ast::CallExpression>() && ShouldHoist(expr)) {
            to_hoist.Push(expr);
        }
    }
    for (const ast::Expression* head : const_roots) {
        if (!is_const_head[static_cast<size_t>(head->node_id.value)]) {
            continue;
        }
        auto* expr = src->Sem().GetVal(head);
        if (expr && ShouldHoist(expr)) {
            to_hoist.Push(expr);
        }
    }
    if (to_hoist.IsEmpty()) {
        return std::nullopt;
    }
    if (order_ == Order::kDeclarations) {
        // Each moved constructor is inside a function (it has a statement).
        std::unordered_map<const ast::Node*, size_t> position;
        const auto& decls = src->AST().GlobalDeclarations();
        for (size_t i = 0; i < decls.Length(); i++) {
            position.emplace(decls[i], i);
        }
        auto key = [&](const sem::ValueExpression* e) {
            const sem::Function* fn = e->Stmt()->Function();
            auto it = fn ? position.find(fn->Declaration()) : position.end();
            const size_t at = it == position.end() ? 0 : it->second;
            return std::make_pair(at, e->Declaration()->node_id);
        };
        std::stable_sort(to_hoist.begin(), to_hoist.end(),
                         [&](const sem::ValueExpression* x, const sem::ValueExpression* y) {
                             return key(x) < key(y);
                         });
    } else {
        std::sort(to_hoist.begin(), to_hoist.end(),
                  [](const sem::ValueExpression* x, const sem::ValueExpression* y) {
                      return x->Declaration()->node_id < y->Declaration()->node_id;
                  });
    }
    HoistToDeclBefore hoist{ctx};
    for (const sem::ValueExpression* expr : to_hoist) {
        if (!hoist.Add(expr, expr->Declaration(), HoistToDeclBefore::VariableKind::kLet)) {
            return Transform::ResolveOutput(std::move(b), inputs);
        }
    }
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

}  // namespace vesk::transform
