#ifndef SRC_VESK_AST_DIAGNOSTIC_DIRECTIVE_H_
#define SRC_VESK_AST_DIAGNOSTIC_DIRECTIVE_H_

#include "vesk/ast/diagnostic_control.h"
#include "vesk/ast/node.h"

namespace vesk::ast {

/// A `diagnostic` directive at module scope.
class DiagnosticDirective : public utils::Castable<DiagnosticDirective, Node> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param dc the diagnostic control
    DiagnosticDirective(ProgramID pid, NodeID nid, const Source& src, DiagnosticControl dc);

    /// Destructor
    ~DiagnosticDirective() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const DiagnosticDirective* Clone(CloneContext& ctx) const override;

    /// The diagnostic control
    const DiagnosticControl control;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_DIAGNOSTIC_DIRECTIVE_H_
