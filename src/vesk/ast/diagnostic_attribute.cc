/*
 * Builds, names and copies the attribute that wraps a DiagnosticControl. The control is held by
 * value, but its rule name is a separate node, so Clone() has to copy the rule as well.
 */
#include "vesk/ast/diagnostic_attribute.h"

#include "vesk/ast/diagnostic_rule_name.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::DiagnosticAttribute);

namespace vesk::ast {

DiagnosticAttribute::DiagnosticAttribute(ProgramID pid,
                                         NodeID nid,
                                         const Source& src,
                                         DiagnosticControl dc)
    : Base(pid, nid, src), control(dc) {}

DiagnosticAttribute::~DiagnosticAttribute() = default;

const DiagnosticAttribute* DiagnosticAttribute::Clone(CloneContext& ctx) const {
    // The rule name first, so that it takes a smaller node id than this node.
    auto* rule = ctx.Clone(control.rule_name);
    // Passing `control` on unchanged would leave the copy pointing at a rule name in the source
    // program.
    DiagnosticControl dc(control.severity, rule);
    return ctx.dst->Create<DiagnosticAttribute>(source, std::move(dc));
}

std::string DiagnosticAttribute::Name() const {
    return "diagnostic";
}

}  // namespace vesk::ast
