#include "vesk/transform/promote_initializers_to_let.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/load.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/calculate_array_length.h"
#include "vesk/transform/canonicalize_entry_point_io.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/hoist_to_decl_before.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/array.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::PromoteInitializersToLet);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::PromoteInitializersToLet::NamedLast);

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

/// @returns true when `node`, a call of `program`, constructs an array or structure value
bool IsConstructorCall(const Program& program, const ast::CallExpression* node) {
    auto* expr = program.Sem().Get<sem::ValueExpression>(node);
    if (expr == nullptr) {
        return false;
    }
    const type::Type* ty = expr->Type();
    if (!ty->Is<type::Array>() && !ty->Is<type::Struct>()) {
        return false;
    }
    auto* call = AsExactly<sem::Call>(expr->UnwrapMaterialize());
    return call != nullptr && IsExactly<sem::ValueConstructor>(call->Target());
}

/// @returns true when `program` holds a constructor call of an array or structure value, anywhere
/// in the module. Every expression that Apply() moves is such a call or a constant whose value
/// comes from one, so without one there is nothing to move, and the walk of the function bodies
/// can be skipped.
bool HasArrayOrStructConstructor(const Program& program) {
    return AnyNode<ast::CallExpression>(program, [&program](const ast::CallExpression* node) {
        return IsConstructorCall(program, node);
    });
}

/// The expressions of the function bodies of a program, in the order in which a clone of the
/// program makes them: function by function in declaration order, the parts of each statement in
/// the order of its fields, and each expression after its operands. The order depends on the tree
/// alone, not on the order in which the program's nodes were made.
class TreeOrder {
  public:
    /// Constructor
    /// @param diagnostics receives the internal error of a node of a class the walk does not know
    explicit TreeOrder(diag::List& diagnostics) : diagnostics_(diagnostics) {}

    /// Calls `visit(expr)` for each expression of the function bodies of `program`, in order.
    /// @returns false after an internal error
    template <typename VISIT>
    bool Walk(const Program& program, VISIT&& visit) {
        for (const ast::Node* decl : program.AST().GlobalDeclarations()) {
            auto* fn = decl->As<ast::Function>();
            if (fn == nullptr || fn->body == nullptr) {
                continue;
            }
            pending_.Push(fn->body);
            while (!pending_.IsEmpty()) {
                const ast::Node* node = pending_.Pop();
                if (node == nullptr) {
                    continue;
                }
                if (auto* expr = node->As<ast::Expression>()) {
                    if (!Expression(expr, visit)) {
                        return false;
                    }
                } else if (!PushParts(node->As<ast::Statement>())) {
                    return false;
                }
            }
        }
        return true;
    }

  private:
    /// Visits `root` and its operands, operands first.
    template <typename VISIT>
    bool Expression(const ast::Expression* root, VISIT&& visit) {
        // Visited before its operands, last operand first, a walk read backwards visits each
        // expression after its operands, first operand first.
        order_.Clear();
        const bool ok = ast::TraverseExpressions<ast::TraverseOrder::RightToLeft>(
            root, diagnostics_, [&](const ast::Expression* e) {
                order_.Push(e);
                return ast::TraverseAction::kDescend;
            });
        if (!ok) {
            return false;
        }
        for (size_t i = order_.Length(); i > 0; i--) {
            if (!visit(order_[i - 1])) {
                return false;
            }
        }
        return true;
    }

    /// Pushes the parts of `stmt`, so that they pop in the order of its fields.
    /// @returns false after an internal error for a statement of a class the walk does not know
    bool PushParts(const ast::Statement* stmt) {
        const size_t first = pending_.Length();
        if (auto* block = stmt ? stmt->As<ast::BlockStatement>() : nullptr) {
            for (const ast::Statement* s : block->statements) {
                pending_.Push(s);
            }
        } else if (auto* if_stmt = stmt ? stmt->As<ast::IfStatement>() : nullptr) {
            Push(if_stmt->condition, if_stmt->body, if_stmt->else_statement);
        } else if (auto* for_loop = stmt ? stmt->As<ast::ForLoopStatement>() : nullptr) {
            Push(for_loop->initializer, for_loop->condition, for_loop->continuing, for_loop->body);
        } else if (auto* while_loop = stmt ? stmt->As<ast::WhileStatement>() : nullptr) {
            Push(while_loop->condition, while_loop->body);
        } else if (auto* loop = stmt ? stmt->As<ast::LoopStatement>() : nullptr) {
            Push(loop->body, loop->continuing);
        } else if (auto* switch_stmt = stmt ? stmt->As<ast::SwitchStatement>() : nullptr) {
            pending_.Push(switch_stmt->condition);
            for (const ast::CaseStatement* c : switch_stmt->body) {
                pending_.Push(c);
            }
        } else if (auto* case_stmt = stmt ? stmt->As<ast::CaseStatement>() : nullptr) {
            for (const ast::CaseSelector* selector : case_stmt->selectors) {
                pending_.Push(selector->expr);
            }
            pending_.Push(case_stmt->body);
        } else if (auto* decl = stmt ? stmt->As<ast::VariableDeclStatement>() : nullptr) {
            Push(decl->variable->initializer);
        } else if (auto* assign = stmt ? stmt->As<ast::AssignmentStatement>() : nullptr) {
            Push(assign->lhs, assign->rhs);
        } else if (auto* compound = stmt ? stmt->As<ast::CompoundAssignmentStatement>() : nullptr) {
            Push(compound->lhs, compound->rhs);
        } else if (auto* inc = stmt ? stmt->As<ast::IncrementDecrementStatement>() : nullptr) {
            Push(inc->lhs);
        } else if (auto* ret = stmt ? stmt->As<ast::ReturnStatement>() : nullptr) {
            Push(ret->value);
        } else if (auto* call = stmt ? stmt->As<ast::CallStatement>() : nullptr) {
            Push(call->expr);
        } else if (auto* break_if = stmt ? stmt->As<ast::BreakIfStatement>() : nullptr) {
            Push(break_if->condition);
        } else if (auto* assertion = stmt ? stmt->As<ast::ConstAssert>() : nullptr) {
            Push(assertion->condition);
        } else if (stmt == nullptr || !stmt->IsAnyOf<ast::BreakStatement, ast::ContinueStatement,
                                                     ast::DiscardStatement>()) {
            VESK_INTERNAL_ERROR(Transform, diagnostics_)
                << "PromoteInitializersToLet: unexpected node "
                << (stmt ? stmt->TypeInfo().name : "<none>");
            return false;
        }
        // Pushed in field order: reversed, they pop in it.
        std::reverse(pending_.begin() + static_cast<std::ptrdiff_t>(first), pending_.end());
        return true;
    }

    /// Pushes `parts`, in order.
    template <typename... PARTS>
    void Push(PARTS... parts) {
        (pending_.Push(parts), ...);
    }

    diag::List& diagnostics_;
    /// The statements and expressions still to walk, the next one last
    utils::Vector<const ast::Node*, 64> pending_;
    /// The expressions of one root, each before its operands, last operand first
    utils::Vector<const ast::Expression*, 32> order_;
};

/// The expressions that PromoteInitializersToLet moves out of `src`, each with its place in the
/// order of the tree, in that order.
using Initializers = utils::Vector<std::pair<size_t, const sem::ValueExpression*>, 32>;

/// Finds the expressions to move out of `src` into `to_hoist`.
/// @param diagnostics receives the internal error of a node the walk does not know
/// @returns false after an internal error
bool FindInitializers(const Program& src, diag::List& diagnostics, Initializers& to_hoist) {
    // The constant expressions that no larger constant expression has taken over yet: those of
    // `const_roots` whose flag, indexed by node ID, is still set.
    utils::Vector<std::pair<size_t, const ast::Expression*>, 32> const_roots;
    std::vector<bool> is_const_head;
    auto set_head = [&](const ast::Expression* e, bool head) {
        const size_t id = static_cast<size_t>(e->node_id.value);
        if (id >= is_const_head.size()) {
            is_const_head.resize(id + 1, false);
        }
        is_const_head[id] = head;
    };

    size_t place = 0;
    TreeOrder tree{diagnostics};
    const bool walked = tree.Walk(src, [&](const ast::Expression* node) {
        place++;
        auto* expr = src.Sem().Get<sem::ValueExpression>(node);
        if (expr == nullptr || expr->Stmt() == nullptr) {
            return true;
        }
        if (expr->Stage() == sem::EvaluationStage::kConstant) {
            const ast::Expression* root = expr->Declaration();
            if (root->Is<ast::LiteralExpression>()) {
                // A scalar, never hoisted; it has no operands to take over.
                return true;
            }
            // An identifier has no operands either: only a larger expression is walked.
            if (!root->Is<ast::IdentifierExpression>()) {
                const bool ok =
                    ast::TraverseExpressions(root, diagnostics, [&](const ast::Expression* e) {
                        set_head(e, false);
                        return e == root ? ast::TraverseAction::kDescend
                                         : ast::TraverseAction::kSkip;
                    });
                if (!ok) {
                    return false;
                }
            }
            set_head(root, true);
            const_roots.Push({place, root});
            return true;
        }
        // A value that is not constant is hoisted only as a constructor call itself.
        if (node->Is<ast::CallExpression>() && ShouldHoist(expr)) {
            to_hoist.Push({place, expr});
        }
        return true;
    });
    if (!walked) {
        return false;
    }
    for (const auto& [at, head] : const_roots) {
        if (!is_const_head[static_cast<size_t>(head->node_id.value)]) {
            continue;
        }
        auto* expr = src.Sem().GetVal(head);
        if (expr && ShouldHoist(expr)) {
            to_hoist.Push({at, expr});
        }
    }
    // In the order of the tree: an initializer nested inside another comes before it.
    std::sort(to_hoist.begin(), to_hoist.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    return true;
}

/// What FindInitializers() finds in a program
struct FoundInitializers {
    /// False after an internal error, which `diagnostics` holds
    bool ok = false;
    diag::List diagnostics;
    Initializers to_hoist;
};

/// @returns what FindInitializers() finds in `src`. NamedLast::FusesAfter() and then the edit of
/// a shared clone ask about one program: the last program's answer is kept.
const FoundInitializers& InitializersOf(const Program* src) {
    return LastAnswer<FoundInitializers>(src, [](const Program* program) {
        FoundInitializers found;
        found.ok = FindInitializers(*program, found.diagnostics, found.to_hoist);
        return found;
    });
}

/// @returns true when `stmt`, which holds an expression to move, takes the declaration in front
/// of itself in its block: a statement of a block that is no loop's or else-if's own part
bool InPlainBlock(const sem::Statement* stmt) {
    if (stmt == nullptr ||
        stmt->Declaration()->IsAnyOf<ast::ForLoopStatement, ast::WhileStatement>()) {
        return false;
    }
    return stmt->Parent() != nullptr && stmt->Parent()->Is<sem::BlockStatement>();
}

/// @returns true when an entry point of `src` takes a parameter of structure type, which a wrapper
/// of CanonicalizeEntryPointIO builds with a constructor
bool TakesStructure(const Program& src) {
    for (const ast::Function* fn : src.AST().Functions()) {
        if (!fn->IsEntryPoint()) {
            continue;
        }
        for (const ast::Parameter* param : fn->params) {
            auto* var = src.Sem().Get(param);
            if (var != nullptr && var->Type()->Is<type::Struct>()) {
                return true;
            }
        }
    }
    return false;
}

/// @returns true when `ty` is a structure, or an array whose elements hold one
bool HoldsStructure(const type::Type* ty) {
    // Bounded by the nesting of the type: each step takes an element type.
    while (auto* arr = ty->As<type::Array>()) {
        ty = arr->ElemType();
    }
    return ty->Is<type::Struct>();
}

/// What one scan of the nodes of a program finds for NamedLast::FusesAfter()
struct Scan {
    /// A constructor call of an array or structure value
    bool constructor = false;
    /// A for-loop, a while-loop or an else-if, whose parts take no declaration in front of them
    bool loop_or_else_if = false;
    /// A load of a structure (or an array holding one) from a storage or uniform buffer, which
    /// a load helper of DecomposeMemoryAccess builds with a constructor
    bool structure_load = false;
};

/// @returns the scan of the nodes of `src`; loads are looked for only with `loads`
Scan ScanNodes(const Program& src, bool loads) {
    Scan scan;
    for (const ast::Node* node : src.ASTNodes().Objects()) {
        if (auto* call = node->As<ast::CallExpression>()) {
            if (!scan.constructor && IsConstructorCall(src, call)) {
                scan.constructor = true;
            }
        } else if (node->IsAnyOf<ast::ForLoopStatement, ast::WhileStatement>()) {
            scan.loop_or_else_if = true;
        } else if (auto* if_stmt = node->As<ast::IfStatement>()) {
            scan.loop_or_else_if =
                scan.loop_or_else_if || (if_stmt->else_statement != nullptr &&
                                         if_stmt->else_statement->Is<ast::IfStatement>());
        }
        if (loads && !scan.structure_load && node->Is<ast::Expression>()) {
            if (auto* load = src.Sem().Get<sem::Load>(node)) {
                auto* ref = load->Reference()->Type()->As<type::Reference>();
                scan.structure_load = ref != nullptr &&
                                      (ref->AddressSpace() == builtin::AddressSpace::kStorage ||
                                       ref->AddressSpace() == builtin::AddressSpace::kUniform) &&
                                      HoldsStructure(ref->StoreType());
            }
        }
    }
    return scan;
}

/// @returns true when the configuration of CanonicalizeEntryPointIO in `inputs` gives entry points
/// structures and wrappers and nothing else that this step could move
bool PlainInterface(const DataMap& inputs) {
    auto* cfg = inputs.Get<CanonicalizeEntryPointIO::Config>();
    return cfg != nullptr && cfg->style == CanonicalizeEntryPointIO::ShaderStyle::kStructs &&
           cfg->sample_mask == 0xFFFFFFFF && !cfg->emit_point_size;
}

}  // namespace

PromoteInitializersToLet::PromoteInitializersToLet() = default;

PromoteInitializersToLet::~PromoteInitializersToLet() = default;

std::optional<Program> PromoteInitializersToLet::Apply(const Program* src,
                                                       const DataMap& inputs,
                                                       DataMap&) const {
    if (!HasArrayOrStructConstructor(*src)) {
        return std::nullopt;
    }
    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    Initializers to_hoist;
    if (!FindInitializers(*src, b.Diagnostics(), to_hoist)) {
        return Transform::ResolveOutput(std::move(b), inputs);
    }
    if (to_hoist.IsEmpty()) {
        return std::nullopt;
    }
    HoistToDeclBefore hoist{ctx};
    for (const auto& [at, expr] : to_hoist) {
        if (!hoist.Add(expr, expr->Declaration(), HoistToDeclBefore::VariableKind::kLet)) {
            return Transform::ResolveOutput(std::move(b), inputs);
        }
    }
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

bool PromoteInitializersToLet::EditForms(const Program*,
                                         const DataMap&,
                                         std::vector<const EditTransform*>& forms) const {
    forms.push_back(&named_last_);
    return true;
}

template <>
bool PromoteInitializersToLet::NamedLast::Edit(CloneContext& ctx,
                                               const DataMap&,
                                               DataMap&,
                                               Sharing sharing) const {
    const Program* src = ctx.src;
    const bool last = sharing == Sharing::kAlone;
    // The structure arguments that the wrappers of CanonicalizeEntryPointIO build, sharing the
    // context ahead of this, follow the expressions of their entry points (the inner functions)
    // in the order of the tree. They are reserved places, which the wrappers take (see
    // CanonicalizeEntryPointIO::Build::kAsCloned); alone, no wrapper takes them.
    const bool wrappers = last && TakesStructure(*src);
    const Initializers* to_hoist = nullptr;
    if (HasArrayOrStructConstructor(*src)) {
        const FoundInitializers& found = InitializersOf(src);
        if (!found.ok) {
            ctx.dst->Diagnostics().Add(found.diagnostics);
            return true;
        }
        to_hoist = &found.to_hoist;
    }
    const size_t count = to_hoist != nullptr ? to_hoist->Length() : 0;
    if (count == 0 && !wrappers) {
        return false;
    }
    // The declarations are made during the clone: the replacements keep the object alive.
    auto hoist = std::make_shared<HoistToDeclBefore>(ctx);
    ProgramBuilder* b = ctx.dst;
    size_t next = 0;
    for (const ast::Function* fn : src->AST().Functions()) {
        for (; next < count; next++) {
            const sem::ValueExpression* expr = (*to_hoist)[next].second;
            if (expr->Stmt()->Function() == nullptr ||
                expr->Stmt()->Function()->Declaration() != fn) {
                break;
            }
            // Last on the context, named once the clone has made every other name, in this
            // order: the order of the tree. Ahead of other edits, named at once, as alone.
            const Symbol name = last ? b->Symbols().Reserve() : b->Symbols().New();
            if (!hoist->DeclareBefore(expr, expr->Declaration(),
                                      HoistToDeclBefore::VariableKind::kLet, name)) {
                return true;
            }
            // A node of its own for each clone of the expression, should another edit clone it.
            ctx.Replace(expr->Declaration(), [hoist, b, name] { return b->Expr(name); });
        }
        if (wrappers && fn->IsEntryPoint()) {
            for (const ast::Parameter* param : fn->params) {
                auto* var = src->Sem().Get(param);
                if (var != nullptr && var->Type()->Is<type::Struct>()) {
                    b->Symbols().Reserve(param);
                }
            }
        }
    }
    if (next != count) {
        VESK_INTERNAL_ERROR(Transform, b->Diagnostics())
            << "PromoteInitializersToLet: an expression to move outside of the functions";
    }
    return true;
}

template <>
Aspects PromoteInitializersToLet::NamedLast::Changes(const Program*, const DataMap&) const {
    return kOtherAspects;
}

template <>
bool PromoteInitializersToLet::NamedLast::FusesAfter(Aspects earlier,
                                                     const Program* src,
                                                     const DataMap& inputs) const {
    if (earlier == 0) {
        // First on the context: it names as it goes, as it does alone.
        return true;
    }
    constexpr Aspects kMakesNoOtherConstructor =
        kIndexClamps | kEntryPointInterface | kBufferAccesses | kCompoundAssignments |
        kBufferViewClamps | kLengthComputations | kBuiltinCalls | kLoops;
    if ((earlier & ~kMakesNoOtherConstructor) != 0) {
        return false;
    }
    // Where an entry point takes a structure, its wrapper builds it: in the structure style,
    // built as the clone reaches it, the wrapper moves it into the `let` reserved for it.
    if ((earlier & kEntryPointInterface) != 0 &&
        (!PlainInterface(inputs) ||
         (TakesStructure(*src) && !CanonicalizeEntryPointIO::BuildsAsCloned(src, inputs)))) {
        return false;
    }
    const Scan scan = ScanNodes(*src, (earlier & kBufferAccesses) != 0);
    if (scan.structure_load) {
        return false;
    }
    // The statements that hold an arrayLength() call. Its length is named as the clone reaches
    // the call: inside an expression this moves, the call would be reached with the `let`, ahead
    // of the calls before the expression in its statement.
    std::unordered_set<const sem::Statement*> with_length;
    if (scan.constructor && (earlier & kBufferViewClamps) != 0) {
        for (const sem::Call* call : CalculateArrayLength::ArrayLengthCalls(src)) {
            with_length.insert(call->Stmt());
        }
    }
    // The loops that the steps ahead write hold no constructor of their own (the copies of whole
    // arrays of DecomposeMemoryAccess, the loops made of `for` and `while` statements, the blocks
    // that receive lengths): an expression it moves then takes its `let` in front of its
    // statement where that statement stands in a plain block of the source.
    const bool loops = scan.loop_or_else_if || (earlier & kLoops) != 0;
    if (!scan.constructor || (!loops && with_length.empty())) {
        // Every expression it moves, if any, is in a statement of a plain block, and holds no
        // length.
        return true;
    }
    const FoundInitializers& found = InitializersOf(src);
    if (!found.ok) {
        return false;
    }
    for (const auto& [at, expr] : found.to_hoist) {
        if ((loops && !InPlainBlock(expr->Stmt())) || with_length.count(expr->Stmt()) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace vesk::transform
