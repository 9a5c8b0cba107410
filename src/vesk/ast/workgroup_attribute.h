#ifndef SRC_VESK_AST_WORKGROUP_ATTRIBUTE_H_
#define SRC_VESK_AST_WORKGROUP_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/attribute.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// The `@workgroup_size` attribute.
class WorkgroupAttribute : public utils::Castable<WorkgroupAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = WorkgroupAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param x the width
    /// @param y the height, or null
    /// @param z the depth, or null
    WorkgroupAttribute(ProgramID pid,
                       NodeID nid,
                       const Source& src,
                       const Expression* x,
                       const Expression* y,
                       const Expression* z);

    /// Destructor
    ~WorkgroupAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const WorkgroupAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "workgroup_size"
    std::string Name() const override;

    /// The width
    const Expression* const x;

    /// The height, or null
    const Expression* const y;

    /// The depth, or null
    const Expression* const z;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_WORKGROUP_ATTRIBUTE_H_
