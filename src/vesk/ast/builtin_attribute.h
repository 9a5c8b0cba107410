#ifndef SRC_VESK_AST_BUILTIN_ATTRIBUTE_H_
#define SRC_VESK_AST_BUILTIN_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/attribute.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// The `@builtin` attribute.
class BuiltinAttribute : public utils::Castable<BuiltinAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = BuiltinAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param b the expression that names the builtin value
    BuiltinAttribute(ProgramID pid, NodeID nid, const Source& src, const Expression* b);

    /// Destructor
    ~BuiltinAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const BuiltinAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "builtin"
    std::string Name() const override;

    /// The expression that names the builtin value
    const Expression* const builtin;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_BUILTIN_ATTRIBUTE_H_
