#ifndef SRC_VESK_AST_MUST_USE_ATTRIBUTE_H_
#define SRC_VESK_AST_MUST_USE_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/attribute.h"

namespace vesk::ast {

/// The `@must_use` function attribute.
class MustUseAttribute : public utils::Castable<MustUseAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = MustUseAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    MustUseAttribute(ProgramID pid, NodeID nid, const Source& src);

    /// Destructor
    ~MustUseAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const MustUseAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "must_use"
    std::string Name() const override;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_MUST_USE_ATTRIBUTE_H_
