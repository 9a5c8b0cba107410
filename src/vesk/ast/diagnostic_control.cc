/*
 * Builds the pair of severity and rule, either with its defaults or from both parts, checking that
 * the rule is not null.
 */
#include "vesk/ast/diagnostic_control.h"

#include "vesk/ast/node.h"
#include "vesk/utils/ice.h"

namespace vesk::ast {

DiagnosticControl::DiagnosticControl() = default;

DiagnosticControl::DiagnosticControl(builtin::DiagnosticSeverity sev,
                                     const DiagnosticRuleName* rule)
    : severity(sev), rule_name(rule) {
    VESK_NODE_ASSERT(rule != nullptr);
}

}  // namespace vesk::ast
