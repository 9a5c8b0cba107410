// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/tree_depth.h"

#include <algorithm>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/module.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/reader/spirv/function.h"

namespace vesk::reader::spirv {

namespace {

/// Measures expression heights. The emitter may make one expression the operand of several
/// others, so the tree the clone makes can be far larger than the graph: every node's height is
/// measured once, and kept for every later expression of the module that shares it. Heights are
/// kept in a table indexed by node id: the ids of one program's nodes are dense.
class HeightMeter {
  public:
    /// @returns the height of `root`: 0 for a leaf, else one more than its highest operand
    size_t Measure(const ast::Expression* root) {
        if (root == nullptr) {
            return 0;
        }
        if (const size_t known = Known(root); known != kUnmeasured) {
            return known;
        }
        if (!PushOperandsOf(root) || IsLeaf()) {
            return 0;
        }
        stack_.clear();
        stack_.push_back({root, kNoParent, 0, false});
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            size_t height = Known(frame.expr);
            if (height == kUnmeasured) {
                if (!frame.operands_pushed) {
                    frame.operands_pushed = true;
                    if (PushOperandsOf(frame.expr)) {
                        // Operands measured before count at once; the others are measured
                        // above this frame and count when they are done.
                        const size_t index = stack_.size() - 1;
                        size_t own = 0;
                        for (const auto& operand : operands_) {
                            if (operand.expr == nullptr) {
                                continue;
                            }
                            const size_t operand_height = Known(operand.expr);
                            if (operand_height != kUnmeasured) {
                                own = std::max(own, operand_height + 1);
                            } else {
                                stack_.push_back({operand.expr, index, 0, false});
                            }
                        }
                        // `frame` may have moved with the pushes.
                        stack_[index].height = std::max(stack_[index].height, own);
                        continue;
                    }
                }
                height = stack_.back().height;
                Record(stack_.back().expr, height);
            }
            const size_t parent = stack_.back().parent;
            stack_.pop_back();
            if (parent != kNoParent) {
                stack_[parent].height = std::max(stack_[parent].height, height + 1);
            }
        }
        return Known(root);
    }

  private:
    static constexpr size_t kUnmeasured = ~size_t{0};
    static constexpr size_t kNoParent = ~size_t{0};

    struct Frame {
        const ast::Expression* expr;
        /// The index of the frame of the expression this one is an operand of, or kNoParent
        size_t parent;
        /// The height found so far: one more than the highest operand measured
        size_t height;
        bool operands_pushed;
    };

    /// @returns the height recorded for `expr`, or kUnmeasured
    size_t Known(const ast::Expression* expr) const {
        const uint64_t id = expr->node_id.value;
        return id < heights_.size() ? heights_[id] : kUnmeasured;
    }

    void Record(const ast::Expression* expr, size_t height) {
        const uint64_t id = expr->node_id.value;
        if (id >= heights_.size()) {
            heights_.resize(std::max<size_t>(id + 1, heights_.size() * 2), kUnmeasured);
        }
        heights_[id] = height;
    }

    /// Fills `operands_` with the operands of `expr`.
    /// @returns false when `expr` is of no known class
    bool PushOperandsOf(const ast::Expression* expr) {
        operands_.Clear();
        return ast::detail::PushOperands(expr, 0, ast::TraverseOrder::LeftToRight, operands_,
                                         ignored_);
    }

    /// @returns true when the last expression given to PushOperandsOf() has no operand
    bool IsLeaf() const {
        for (const auto& operand : operands_) {
            if (operand.expr != nullptr) {
                return false;
            }
        }
        return true;
    }

    /// The height of each measured expression, by node id; kUnmeasured for the others
    std::vector<size_t> heights_;
    std::vector<Frame> stack_;
    diag::List ignored_;
    ast::detail::TraverseStack operands_;
};

}  // namespace

size_t ExpressionDepth(const ast::Expression* root) {
    HeightMeter meter;
    return std::min(meter.Measure(root), kMaxExpressionDepth + 1);
}

std::string CheckTreeDepth(const ast::Module& module) {
    const std::string kExpressionError =
        "reached max expression depth of " + std::to_string(kMaxExpressionDepth);
    HeightMeter meter;
    auto too_deep = [&](const ast::Expression* expr) {
        return meter.Measure(expr) > kMaxExpressionDepth;
    };
    for (const ast::Variable* var : module.GlobalVariables()) {
        if (too_deep(var->initializer)) {
            return kExpressionError;
        }
    }

    struct Entry {
        const ast::Statement* statement;
        uint32_t depth;
    };
    std::vector<Entry> stack;
    for (const ast::Function* func : module.Functions()) {
        if (func->body == nullptr) {
            continue;
        }
        // The function body counts 1, and each statement, block, clause and else part one more
        // than the statement that holds it.
        stack.push_back({func->body, 1});
        while (!stack.empty()) {
            const Entry entry = stack.back();
            stack.pop_back();
            const ast::Statement* stmt = entry.statement;
            if (stmt == nullptr) {
                continue;
            }
            if (entry.depth > kMaxStatementDepth) {
                return "statement nesting depth / chaining length exceeds limit of " +
                       std::to_string(kMaxStatementDepth);
            }
            const uint32_t inner = entry.depth + 1;
            utils::Vector<const ast::Expression*, 4> exprs;
            if (auto* block = stmt->As<ast::BlockStatement>()) {
                for (auto* child : block->statements) {
                    stack.push_back({child, inner});
                }
            } else if (auto* assign = stmt->As<ast::AssignmentStatement>()) {
                exprs.Push(assign->lhs);
                exprs.Push(assign->rhs);
            } else if (auto* compound = stmt->As<ast::CompoundAssignmentStatement>()) {
                exprs.Push(compound->lhs);
                exprs.Push(compound->rhs);
            } else if (auto* incdec = stmt->As<ast::IncrementDecrementStatement>()) {
                exprs.Push(incdec->lhs);
            } else if (auto* break_if = stmt->As<ast::BreakIfStatement>()) {
                exprs.Push(break_if->condition);
            } else if (auto* call = stmt->As<ast::CallStatement>()) {
                exprs.Push(call->expr);
            } else if (auto* ret = stmt->As<ast::ReturnStatement>()) {
                exprs.Push(ret->value);
            } else if (auto* decl = stmt->As<ast::VariableDeclStatement>()) {
                exprs.Push(decl->variable->initializer);
            } else if (auto* if_stmt = stmt->As<ast::IfStatement>()) {
                exprs.Push(if_stmt->condition);
                stack.push_back({if_stmt->body, inner});
                stack.push_back({if_stmt->else_statement, inner});
            } else if (auto* loop = stmt->As<ast::LoopStatement>()) {
                stack.push_back({loop->body, inner});
                stack.push_back({loop->continuing, inner});
            } else if (auto* switch_stmt = stmt->As<ast::SwitchStatement>()) {
                exprs.Push(switch_stmt->condition);
                for (auto* clause : switch_stmt->body) {
                    stack.push_back({clause, inner});
                }
            } else if (auto* clause = stmt->As<ast::CaseStatement>()) {
                for (auto* selector : clause->selectors) {
                    exprs.Push(selector->expr);
                }
                stack.push_back({clause->body, inner});
            } else if (auto* for_loop = stmt->As<ast::ForLoopStatement>()) {
                exprs.Push(for_loop->condition);
                stack.push_back({for_loop->initializer, inner});
                stack.push_back({for_loop->continuing, inner});
                stack.push_back({for_loop->body, inner});
            } else if (auto* while_stmt = stmt->As<ast::WhileStatement>()) {
                exprs.Push(while_stmt->condition);
                stack.push_back({while_stmt->body, inner});
            }
            for (const ast::Expression* expr : exprs) {
                if (too_deep(expr)) {
                    return kExpressionError;
                }
            }
        }
    }
    return {};
}

}  // namespace vesk::reader::spirv
