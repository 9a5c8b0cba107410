#include "vesk/ast/diagnostic_directive.h"

#include "vesk/ast/diagnostic_rule_name.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::DiagnosticDirective);

namespace vesk::ast {

DiagnosticDirective::DiagnosticDirective(ProgramID pid,
                                         NodeID nid,
                                         const Source& src,
                                         DiagnosticControl dc)
    : Base(pid, nid, src), control(dc) {}

DiagnosticDirective::~DiagnosticDirective() = default;

const DiagnosticDirective* DiagnosticDirective::Clone(CloneContext& ctx) const {
    // The rule name first, so that it takes a smaller node id than this node.
    auto* rule = ctx.Clone(control.rule_name);
    DiagnosticControl dc(control.severity, rule);
    return ctx.dst->Create<DiagnosticDirective>(source, std::move(dc));
}

}  // namespace vesk::ast
