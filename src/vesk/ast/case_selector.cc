#include "vesk/ast/case_selector.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::CaseSelector);

namespace vesk::ast {

CaseSelector::CaseSelector(ProgramID pid, NodeID nid, const Source& src, const Expression* e)
    : Base(pid, nid, src), expr(e) {}

CaseSelector::~CaseSelector() = default;

const CaseSelector* CaseSelector::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->Create<CaseSelector>(source, expr_copy);
}

}  // namespace vesk::ast
