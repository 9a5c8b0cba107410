/*
 * Holds the statement base class's destructor and finds the kind name of a statement for use in
 * messages. The lookup compares the node's runtime type information with a fixed table and returns
 * a string literal, falling back to "statement".
 */
#include "vesk/ast/statement.h"

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/variable_decl_statement.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Statement);

namespace vesk::ast {

Statement::~Statement() = default;

const char* StatementKindName(const Statement* stmt) {
    // Exact class matches only: a subclass of a listed class is just a "statement".
    struct Kind {
        // The address of a class's type information, which serves as the identity of the class.
        const utils::TypeInfo* type;
        const char* name;
    };
    // A statement class without a row here, such as WhileStatement or ForLoopStatement, gets the
    // fallback name.
    const Kind kinds[] = {
        {&utils::TypeInfo::Of<AssignmentStatement>(), "assignment statement"},
        {&utils::TypeInfo::Of<BlockStatement>(), "block statement"},
        {&utils::TypeInfo::Of<BreakStatement>(), "break statement"},
        {&utils::TypeInfo::Of<CaseStatement>(), "case statement"},
        {&utils::TypeInfo::Of<CallStatement>(), "function call"},
        {&utils::TypeInfo::Of<ContinueStatement>(), "continue statement"},
        {&utils::TypeInfo::Of<DiscardStatement>(), "discard statement"},
        {&utils::TypeInfo::Of<IfStatement>(), "if statement"},
        {&utils::TypeInfo::Of<LoopStatement>(), "loop statement"},
        {&utils::TypeInfo::Of<ReturnStatement>(), "return statement"},
        {&utils::TypeInfo::Of<SwitchStatement>(), "switch statement"},
        {&utils::TypeInfo::Of<VariableDeclStatement>(), "variable declaration"},
    };
    // Null has to be handled before TypeInfo() is called on the node.
    if (!stmt) {
        return "statement";
    }
    // This is the node's dynamic class, so a BreakStatement passed as a Statement pointer still
    // matches the "break statement" row.
    const utils::TypeInfo* type = &stmt->TypeInfo();
    for (const Kind& kind : kinds) {
        if (kind.type == type) {
            return kind.name;
        }
    }
    return "statement";
}

}  // namespace vesk::ast
