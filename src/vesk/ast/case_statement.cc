/*
 * Builds and clones a switch clause, made of a selector list and a body, and tells whether the
 * clause covers the default case.
 */
#include "vesk/ast/case_statement.h"

#include <utility>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::CaseStatement);

namespace vesk::ast {

CaseStatement::CaseStatement(ProgramID pid,
                             NodeID nid,
                             const Source& src,
                             utils::VectorRef<const CaseSelector*> sels,
                             const BlockStatement* b)
    : Base(pid, nid, src), selectors(std::move(sels)), body(b) {
    VESK_NODE_ASSERT(body);
    // A plain default clause is no exception: it has one selector, whose expr is null, rather than
    // an empty list.
    VESK_NODE_ASSERT(!selectors.IsEmpty());
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, body, program_id);
    for (auto* selector : selectors) {
        VESK_NODE_ASSERT(selector);
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, selector, program_id);
    }
}

CaseStatement::~CaseStatement() = default;

const CaseStatement* CaseStatement::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto selectors_copy = ctx.Clone(selectors);
    // A separate step after the selectors, which fixes the order of the node ids; as arguments of
    // Create the two clones could run in either order.
    auto* body_copy = ctx.Clone(body);
    return ctx.dst->Create<CaseStatement>(source, std::move(selectors_copy), body_copy);
}

// For case 1, default the first selector has an expr and is passed over, and the second has none,
// so the result is true. For case 1, 2 the loop runs out and the result is false.
bool CaseStatement::ContainsDefault() const {
    // A null selector (already reported by the constructor) is not a default selector.
    for (auto* sel : selectors) {
        if (sel && sel->IsDefault()) {
            return true;
        }
    }
    return false;
}

}  // namespace vesk::ast
