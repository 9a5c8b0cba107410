#ifndef SRC_VESK_AST_INVARIANT_ATTRIBUTE_H_
#define SRC_VESK_AST_INVARIANT_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/attribute.h"

namespace vesk::ast {

/// The `@invariant` attribute.
class InvariantAttribute : public utils::Castable<InvariantAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = InvariantAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    InvariantAttribute(ProgramID pid, NodeID nid, const Source& src);

    /// Destructor
    ~InvariantAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const InvariantAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "invariant"
    std::string Name() const override;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_INVARIANT_ATTRIBUTE_H_
