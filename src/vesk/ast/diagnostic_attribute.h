#ifndef SRC_VESK_AST_DIAGNOSTIC_ATTRIBUTE_H_
#define SRC_VESK_AST_DIAGNOSTIC_ATTRIBUTE_H_

#include <string>
#include <type_traits>

#include "vesk/ast/attribute.h"
#include "vesk/ast/diagnostic_control.h"

namespace vesk::ast {

/// The `@diagnostic` attribute.
class DiagnosticAttribute : public utils::Castable<DiagnosticAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = DiagnosticAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param dc the diagnostic control
    DiagnosticAttribute(ProgramID pid, NodeID nid, const Source& src, DiagnosticControl dc);

    /// Destructor
    ~DiagnosticAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const DiagnosticAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "diagnostic"
    std::string Name() const override;

    /// The diagnostic control
    const DiagnosticControl control;
};

static_assert(std::is_trivially_destructible_v<DiagnosticControl>);

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_DIAGNOSTIC_ATTRIBUTE_H_
