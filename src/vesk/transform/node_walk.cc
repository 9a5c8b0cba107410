// Copyright 2026 The vesk Authors

#include "vesk/transform/node_walk.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

#include "vesk/ast/alias.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/diagnostic_attribute.h"
#include "vesk/ast/diagnostic_directive.h"
#include "vesk/ast/diagnostic_rule_name.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/extension.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/id_attribute.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/internal_attribute.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/struct_member_align_attribute.h"
#include "vesk/ast/struct_member_offset_attribute.h"
#include "vesk/ast/struct_member_size_attribute.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/ast/workgroup_attribute.h"
#include "vesk/utils/vector.h"

namespace vesk::transform {
namespace {

/// The nodes still to visit: Push() takes a node's children in the order in which its clone clones
/// them (that of its fields), and skips the null ones.
struct Children {
    /// Pushes `node` unless it is null
    void Push(const ast::Node* node) {
        // This lets the functions below pass optional fields, such as an else branch, an
        // initializer or a return value, without a test of their own.
        if (node != nullptr) {
            stack.push_back(node);
        }
    }
    /// The nodes pushed
    std::vector<const ast::Node*> stack;
};

/// Appends to `out` the children of an expression
void ExpressionChildren(const ast::Expression* expr, Children& out) {
    if (auto* ident = expr->As<ast::IdentifierExpression>()) {
        out.Push(ident->identifier);
    } else if (auto* call = expr->As<ast::CallExpression>()) {
        for (const ast::Expression* arg : call->args) {
            out.Push(arg);
        }
        // The target goes in after the arguments, so in the finished order the arguments of `f(a,
        // b)` come first, then `f`, then the call itself.
        out.Push(call->target);
    } else if (auto* member = expr->As<ast::MemberAccessorExpression>()) {
        out.Push(member->object);
        out.Push(member->member);
    } else if (auto* index = expr->As<ast::IndexAccessorExpression>()) {
        out.Push(index->object);
        out.Push(index->index);
    } else if (auto* binary = expr->As<ast::BinaryExpression>()) {
        out.Push(binary->lhs);
        out.Push(binary->rhs);
    } else if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
        out.Push(unary->expr);
    } else if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
        out.Push(bitcast->type.expr);
        out.Push(bitcast->expr);
    }
    // Literals and the phony expression have no children.
}

/// Appends to `out` the children of a statement
void StatementChildren(const ast::Statement* stmt, Children& out) {
    // A generic lambda, because the lists hold pointers to different node classes; each element
    // converts to a plain node pointer.
    auto all = [&out](const auto& list) {
        for (const ast::Node* node : list) {
            out.Push(node);
        }
    };
    if (auto* block = stmt->As<ast::BlockStatement>()) {
        all(block->statements);
        all(block->attributes);
    } else if (auto* decl = stmt->As<ast::VariableDeclStatement>()) {
        out.Push(decl->variable);
    } else if (auto* assign = stmt->As<ast::AssignmentStatement>()) {
        out.Push(assign->lhs);
        out.Push(assign->rhs);
    } else if (auto* call = stmt->As<ast::CallStatement>()) {
        out.Push(call->expr);
    } else if (auto* ret = stmt->As<ast::ReturnStatement>()) {
        out.Push(ret->value);
    } else if (auto* if_stmt = stmt->As<ast::IfStatement>()) {
        out.Push(if_stmt->condition);
        out.Push(if_stmt->body);
        out.Push(if_stmt->else_statement);
        all(if_stmt->attributes);
    } else if (auto* compound = stmt->As<ast::CompoundAssignmentStatement>()) {
        out.Push(compound->lhs);
        out.Push(compound->rhs);
    } else if (auto* incdec = stmt->As<ast::IncrementDecrementStatement>()) {
        out.Push(incdec->lhs);
    } else if (auto* for_loop = stmt->As<ast::ForLoopStatement>()) {
        out.Push(for_loop->initializer);
        out.Push(for_loop->condition);
        // The continuing statement goes before the body here, while a `loop` below has its body
        // first. The difference is part of the order that the clone follows, so the two branches
        // must not be made alike.
        out.Push(for_loop->continuing);
        out.Push(for_loop->body);
        all(for_loop->attributes);
    } else if (auto* loop = stmt->As<ast::LoopStatement>()) {
        out.Push(loop->body);
        out.Push(loop->continuing);
        all(loop->attributes);
    } else if (auto* while_loop = stmt->As<ast::WhileStatement>()) {
        out.Push(while_loop->condition);
        out.Push(while_loop->body);
        all(while_loop->attributes);
    } else if (auto* break_if = stmt->As<ast::BreakIfStatement>()) {
        out.Push(break_if->condition);
    } else if (auto* switch_stmt = stmt->As<ast::SwitchStatement>()) {
        out.Push(switch_stmt->condition);
        all(switch_stmt->body);
        all(switch_stmt->attributes);
        all(switch_stmt->body_attributes);
    } else if (auto* case_stmt = stmt->As<ast::CaseStatement>()) {
        // Selectors come before the body. A case is itself a statement, so it arrives here through
        // the body list of its switch.
        all(case_stmt->selectors);
        out.Push(case_stmt->body);
    } else if (auto* assertion = stmt->As<ast::ConstAssert>()) {
        out.Push(assertion->condition);
    }
    // break, continue and discard have no children.
}

/// Appends to `out` the children of an attribute
void AttributeChildren(const ast::Attribute* attr, Children& out) {
    if (auto* location = attr->As<ast::LocationAttribute>()) {
        out.Push(location->expr);
    } else if (auto* builtin = attr->As<ast::BuiltinAttribute>()) {
        out.Push(builtin->builtin);
    } else if (auto* binding = attr->As<ast::BindingAttribute>()) {
        out.Push(binding->expr);
    } else if (auto* group = attr->As<ast::GroupAttribute>()) {
        out.Push(group->expr);
    } else if (auto* workgroup = attr->As<ast::WorkgroupAttribute>()) {
        // WGSL allows the y and z sizes to be left out; a null one adds nothing.
        out.Push(workgroup->x);
        out.Push(workgroup->y);
        out.Push(workgroup->z);
    } else if (auto* interpolate = attr->As<ast::InterpolateAttribute>()) {
        out.Push(interpolate->type);
        out.Push(interpolate->sampling);
    } else if (auto* id = attr->As<ast::IdAttribute>()) {
        out.Push(id->expr);
    } else if (auto* align = attr->As<ast::StructMemberAlignAttribute>()) {
        out.Push(align->expr);
    } else if (auto* offset = attr->As<ast::StructMemberOffsetAttribute>()) {
        out.Push(offset->expr);
    } else if (auto* size = attr->As<ast::StructMemberSizeAttribute>()) {
        out.Push(size->expr);
    } else if (auto* diagnostic = attr->As<ast::DiagnosticAttribute>()) {
        // The control is a plain member and not a node, so its rule name is pushed directly. The
        // diagnostic directive in ChildrenOf() does the same.
        out.Push(diagnostic->control.rule_name);
    } else if (auto* internal = attr->As<ast::InternalAttribute>()) {
        for (const ast::IdentifierExpression* dependency : internal->dependencies) {
            out.Push(dependency);
        }
    }
    // The other attributes have no children.
}

/// Appends to `out` the children of `node`, in the order in which its clone clones them
void ChildrenOf(const ast::Node* node, Children& out) {
    // A node that matches no branch below counts as a leaf. A new node class with children
    // therefore needs a branch here or in one of the helpers above, or its whole subtree is
    // silently absent from the tree order and from the census.
    auto all = [&out](const auto& list) {
        for (const ast::Node* child : list) {
            out.Push(child);
        }
    };
    const utils::TypeInfo& info = node->TypeInfo();
    // The outer test takes in plain identifiers too. They have no children and leave at once,
    // instead of running through the casts further down. A templated one such as `array<f32, 4>`
    // yields its arguments.
    if (info.Is<ast::Identifier>()) {
        if (auto* templated = node->As<ast::TemplatedIdentifier>()) {
            all(templated->arguments);
            all(templated->attributes);
        }
    } else if (info.Is<ast::Expression>()) {
        ExpressionChildren(static_cast<const ast::Expression*>(node), out);
    } else if (info.Is<ast::Statement>()) {
        StatementChildren(static_cast<const ast::Statement*>(node), out);
    } else if (info.Is<ast::Attribute>()) {
        AttributeChildren(static_cast<const ast::Attribute*>(node), out);
    } else if (auto* var = node->As<ast::Variable>()) {
        out.Push(var->name);
        out.Push(var->type.expr);
        // The address space and the access mode exist on `var` alone, and they belong between the
        // type and the initializer. Moving them past the common fields would change the order.
        if (auto* v = var->As<ast::Var>()) {
            out.Push(v->declared_address_space);
            out.Push(v->declared_access);
        }
        out.Push(var->initializer);
        all(var->attributes);
    } else if (auto* fn = node->As<ast::Function>()) {
        out.Push(fn->name);
        all(fn->params);
        out.Push(fn->return_type.expr);
        out.Push(fn->body);
        all(fn->attributes);
        all(fn->return_type_attributes);
    } else if (auto* member = node->As<ast::StructMember>()) {
        out.Push(member->name);
        out.Push(member->type.expr);
        all(member->attributes);
    } else if (auto* str = node->As<ast::Struct>()) {
        out.Push(str->name);
        all(str->members);
        all(str->attributes);
    } else if (auto* alias = node->As<ast::Alias>()) {
        out.Push(alias->name);
        out.Push(alias->type.expr);
    } else if (auto* selector = node->As<ast::CaseSelector>()) {
        out.Push(selector->expr);
    } else if (auto* enable = node->As<ast::Enable>()) {
        all(enable->extensions);
    } else if (auto* directive = node->As<ast::DiagnosticDirective>()) {
        out.Push(directive->control.rule_name);
    } else if (auto* rule = node->As<ast::DiagnosticRuleName>()) {
        out.Push(rule->name);
        out.Push(rule->category);
    }
}

/// Fills `nodes` with the nodes of `module` in the order of the tree
void Fill(const ast::Module& module, TreeOrder::Nodes& nodes) {
    // clear() keeps the vector's capacity, so a refill seldom allocates. The module is put in
    // front by hand and is the one node that comes before its children.
    nodes.clear();
    nodes.push_back(&module);
    // Each declaration is walked node first, its children taken last to first from the stack;
    // reversed, that is children first, first to last, and each node after its children.
    Children pending;
    for (const ast::Node* decl : module.GlobalDeclarations()) {
        // For a declaration holding `a + b`, the walk appends the sum, then b, then a; turned
        // round, this reads a, b, sum. Had the children been pushed last to first, the operands
        // would end up swapped.
        const size_t start = nodes.size();
        pending.Push(decl);
        while (!pending.stack.empty()) {
            const ast::Node* node = pending.stack.back();
            pending.stack.pop_back();
            nodes.push_back(node);
            ChildrenOf(node, pending);
        }
        // Just the part added for this declaration is turned round. Reversing the whole list at
        // the end would also reverse the declarations and move the module to the back.
        std::reverse(nodes.begin() + static_cast<std::ptrdiff_t>(start), nodes.end());
    }
}

}  // namespace

// Keeps one list per thread, that of the program last asked for, so several walks over one program
// fill it once. The caller shares ownership: its list stays unchanged while it holds the pointer,
// even when another program is asked for meanwhile. The nodes themselves are raw pointers into the
// program and last no longer than it does.
std::shared_ptr<const TreeOrder::Nodes> TreeOrder::Of(const Program& program) {
    struct Last {
        ProgramKey key;
        std::shared_ptr<Nodes> nodes;
    };
    thread_local Last last;
    const ProgramKey key = ProgramKey::Of(&program);
    if (last.nodes != nullptr && last.key == key) {
        return last.nodes;
    }
    // The key is cleared before the list changes and set again after Fill() is done, so a refill
    // that is cut short by an exception does not leave the old key beside a half-filled list.
    last.key = ProgramKey{};
    // The cache is one owner itself, so a count above one means that a caller still holds the
    // list. If a walk over A asks for B, the count is 2 and B gets a new vector; once A's pointer
    // is gone the count is 1, and the vector is refilled in place.
    if (last.nodes == nullptr || last.nodes.use_count() > 1) {
        // A walk still reads the list: this program's is a new one.
        last.nodes = std::make_shared<Nodes>();
    }
    Fill(program.AST(), *last.nodes);
    last.key = key;
    return last.nodes;
}

NodeCensus::NodeCensus() = default;

NodeCensus::~NodeCensus() = default;

// Returns a reference to the thread's single census, which the next call for another program on
// this thread overwrites. Unlike the pointer from TreeOrder::Of(), it does not keep the old
// contents alive, so finish with the lists or copy them before asking for a different program.
const NodeCensus& NodeCensus::Of(const Program* program) {
    // The lists keep their room from one program to the next.
    thread_local NodeCensus last;
    const ProgramKey key = ProgramKey::Of(program);
    if (!(last.key_ == key)) {
        last.key_ = ProgramKey{};
        last.Take(program);
        last.key_ = key;
    }
    return last;
}

void NodeCensus::Take(const Program* program) {
    // std::get picks a list by its type, which compiles as long as that type occurs once in
    // `lists_`. A further node class needs three things here: its list, a clear() and a branch in
    // the loop.
    auto& assignments = std::get<std::vector<const ast::AssignmentStatement*>>(lists_);
    auto& calls = std::get<std::vector<const ast::CallExpression*>>(lists_);
    auto& call_statements = std::get<std::vector<const ast::CallStatement*>>(lists_);
    auto& accessors = std::get<std::vector<const ast::IndexAccessorExpression*>>(lists_);
    auto& unaries = std::get<std::vector<const ast::UnaryOpExpression*>>(lists_);
    auto& declarations = std::get<std::vector<const ast::VariableDeclStatement*>>(lists_);
    // The lists still hold the nodes of the previous program, which may no longer exist; any list
    // not cleared would mix those pointers with the new ones.
    assignments.clear();
    calls.clear();
    call_statements.clear();
    accessors.clear();
    unaries.clear();
    declarations.clear();
    // No class of the census derives from another: a node is of one at most. Most nodes are
    // neither expressions nor statements (identifiers, types, attributes, declarations): two
    // tests set them aside.
    const auto nodes = TreeOrder::Of(*program);
    // Each list comes out in tree order, so for `f(g(x))` the call of `g` stands before that of
    // `f`.
    for (const ast::Node* node : *nodes) {
        const vesk::utils::TypeInfo& info = node->TypeInfo();
        // The static_casts below rely on the exact Is test just before them. An expression of
        // another class, such as a literal or a binary one, goes into no list and skips the
        // statement tests.
        if (info.Is<ast::Expression>()) {
            if (info.Is<ast::CallExpression>()) {
                calls.push_back(static_cast<const ast::CallExpression*>(node));
            } else if (info.Is<ast::IndexAccessorExpression>()) {
                accessors.push_back(static_cast<const ast::IndexAccessorExpression*>(node));
            } else if (info.Is<ast::UnaryOpExpression>()) {
                unaries.push_back(static_cast<const ast::UnaryOpExpression*>(node));
            }
        } else if (info.Is<ast::Statement>()) {
            if (info.Is<ast::VariableDeclStatement>()) {
                declarations.push_back(static_cast<const ast::VariableDeclStatement*>(node));
            } else if (info.Is<ast::AssignmentStatement>()) {
                assignments.push_back(static_cast<const ast::AssignmentStatement*>(node));
            } else if (info.Is<ast::CallStatement>()) {
                call_statements.push_back(static_cast<const ast::CallStatement*>(node));
            }
        }
    }
}

}  // namespace vesk::transform
