/*
 * Builds and copies the node of a switch statement, made of a selector, its case clauses and two
 * separate attribute lists, one for the statement and one for its body. The constructor checks the
 * children after storing them; Clone() copies them one after another and constructs the new node
 * from the copies.
 */
#include "vesk/ast/switch_statement.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::SwitchStatement);

namespace vesk::ast {

SwitchStatement::SwitchStatement(ProgramID pid,
                                 NodeID nid,
                                 const Source& src,
                                 const Expression* cond,
                                 utils::VectorRef<const CaseStatement*> cases,
                                 utils::VectorRef<const Attribute*> attrs,
                                 utils::VectorRef<const Attribute*> body_attrs)
    : Base(pid, nid, src),
      condition(cond),
      body(std::move(cases)),
      attributes(std::move(attrs)),
      body_attributes(std::move(body_attrs)) {
    // A selector is mandatory, whereas the three lists below may be empty, in which case their
    // loops check nothing.
    VESK_NODE_ASSERT(condition);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, condition, program_id);
    for (auto* stmt : body) {
        VESK_NODE_ASSERT(stmt);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, stmt, program_id);
    }
    for (auto* attr : attributes) {
        VESK_NODE_ASSERT(attr);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id);
    }
    for (auto* attr : body_attributes) {
        VESK_NODE_ASSERT(attr);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id);
    }
}

// Runs only when HoldsResources() returns true, so a new field that owns memory must be added to
// that test or its memory is not released.
SwitchStatement::~SwitchStatement() = default;

const SwitchStatement* SwitchStatement::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* condition_copy = ctx.Clone(condition);
    // The sequence of these statements fixes the order in which children are cloned, and with it
    // their node ids.
    auto body_copy = ctx.Clone(body);
    auto attributes_copy = ctx.Clone(attributes);
    auto body_attributes_copy = ctx.Clone(body_attributes);
    return ctx.dst->Create<SwitchStatement>(source, condition_copy, std::move(body_copy),
                                            std::move(attributes_copy),
                                            std::move(body_attributes_copy));
}

}  // namespace vesk::ast
