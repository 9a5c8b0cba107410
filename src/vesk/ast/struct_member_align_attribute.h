#ifndef SRC_VESK_AST_STRUCT_MEMBER_ALIGN_ATTRIBUTE_H_
#define SRC_VESK_AST_STRUCT_MEMBER_ALIGN_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/attribute.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// The `@align` structure member attribute.
class StructMemberAlignAttribute : public utils::Castable<StructMemberAlignAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = StructMemberAlignAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param e the alignment
    StructMemberAlignAttribute(ProgramID pid, NodeID nid, const Source& src, const Expression* e);

    /// Destructor
    ~StructMemberAlignAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const StructMemberAlignAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "align"
    std::string Name() const override;

    /// The alignment
    const Expression* const expr;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_STRUCT_MEMBER_ALIGN_ATTRIBUTE_H_
