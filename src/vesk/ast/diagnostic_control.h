#ifndef SRC_VESK_AST_DIAGNOSTIC_CONTROL_H_
#define SRC_VESK_AST_DIAGNOSTIC_CONTROL_H_

#include "vesk/builtin/diagnostic_severity.h"

// Forward declarations
namespace vesk::ast {
class DiagnosticRuleName;
}  // namespace vesk::ast

namespace vesk::ast {

/// The value carried by diagnostic directives and attributes: a severity for a rule.
struct DiagnosticControl {
    /// Default constructor: undefined severity and no rule name.
    DiagnosticControl();

    /// Constructor
    /// @param sev the diagnostic severity
    /// @param rule the diagnostic rule name
    DiagnosticControl(builtin::DiagnosticSeverity sev, const DiagnosticRuleName* rule);

    /// The diagnostic severity control
    builtin::DiagnosticSeverity severity = builtin::DiagnosticSeverity::kUndefined;

    /// The diagnostic rule name
    const DiagnosticRuleName* rule_name = nullptr;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_DIAGNOSTIC_CONTROL_H_
