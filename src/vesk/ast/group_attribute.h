#ifndef SRC_VESK_AST_GROUP_ATTRIBUTE_H_
#define SRC_VESK_AST_GROUP_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/attribute.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// The `@group` attribute.
class GroupAttribute : public utils::Castable<GroupAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = GroupAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param e the group number
    GroupAttribute(ProgramID pid, NodeID nid, const Source& src, const Expression* e);

    /// Destructor
    ~GroupAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const GroupAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "group"
    std::string Name() const override;

    /// The group number
    const Expression* const expr;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_GROUP_ATTRIBUTE_H_
