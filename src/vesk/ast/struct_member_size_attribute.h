#ifndef SRC_VESK_AST_STRUCT_MEMBER_SIZE_ATTRIBUTE_H_
#define SRC_VESK_AST_STRUCT_MEMBER_SIZE_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/attribute.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// The `@size` structure member attribute.
class StructMemberSizeAttribute : public utils::Castable<StructMemberSizeAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = StructMemberSizeAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param e the byte size
    StructMemberSizeAttribute(ProgramID pid, NodeID nid, const Source& src, const Expression* e);

    /// Destructor
    ~StructMemberSizeAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const StructMemberSizeAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "size"
    std::string Name() const override;

    /// The byte size
    const Expression* const expr;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_STRUCT_MEMBER_SIZE_ATTRIBUTE_H_
