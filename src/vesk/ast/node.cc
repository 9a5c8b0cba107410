/*
 * Defines the destructor of the syntax-tree base class and the reporting half of VESK_NODE_ASSERT.
 */
#include "vesk/ast/node.h"

#include "vesk/diag/diagnostic.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Node);

namespace vesk::ast {

Node::~Node() = default;

namespace detail {

// `file` and `line` come from where the macro is expanded, so the report points at the failed
// check, not here.
void ReportFailedNodeCheck(const char* text, const char* file, size_t line) {
    diag::List diagnostics;
    IceReport(file, line, diag::System::AST, diagnostics) << text;
}

}  // namespace detail

}  // namespace vesk::ast
