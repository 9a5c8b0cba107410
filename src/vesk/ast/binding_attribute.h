#ifndef SRC_VESK_AST_BINDING_ATTRIBUTE_H_
#define SRC_VESK_AST_BINDING_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/attribute.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// The `@binding` attribute.
class BindingAttribute : public utils::Castable<BindingAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = BindingAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param e the binding number
    BindingAttribute(ProgramID pid, NodeID nid, const Source& src, const Expression* e);

    /// Destructor
    ~BindingAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const BindingAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "binding"
    std::string Name() const override;

    /// The binding number
    const Expression* const expr;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_BINDING_ATTRIBUTE_H_
