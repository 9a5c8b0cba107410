// Copyright 2026 The vesk Authors

#include "vesk/transform/node_walk.h"

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable_decl_statement.h"

namespace vesk::transform {

NodeCensus::NodeCensus() = default;

NodeCensus::~NodeCensus() = default;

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
    auto& assignments = std::get<std::vector<const ast::AssignmentStatement*>>(lists_);
    auto& calls = std::get<std::vector<const ast::CallExpression*>>(lists_);
    auto& call_statements = std::get<std::vector<const ast::CallStatement*>>(lists_);
    auto& accessors = std::get<std::vector<const ast::IndexAccessorExpression*>>(lists_);
    auto& unaries = std::get<std::vector<const ast::UnaryOpExpression*>>(lists_);
    auto& declarations = std::get<std::vector<const ast::VariableDeclStatement*>>(lists_);
    assignments.clear();
    calls.clear();
    call_statements.clear();
    accessors.clear();
    unaries.clear();
    declarations.clear();
    // No class of the census derives from another: a node is of one at most. Most nodes are
    // neither expressions nor statements (identifiers, types, attributes, declarations): two
    // tests set them aside.
    for (const ast::Node* node : program->ASTNodes().Objects()) {
        const vesk::utils::TypeInfo& info = node->TypeInfo();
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
