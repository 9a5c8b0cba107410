#ifndef SRC_VESK_AST_STRUCT_MEMBER_H_
#define SRC_VESK_AST_STRUCT_MEMBER_H_

#include "vesk/ast/node.h"
#include "vesk/ast/type.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Attribute;
class Identifier;
}  // namespace vesk::ast

namespace vesk::ast {

/// A member of a structure declaration.
class StructMember : public utils::Castable<StructMember, Node> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param n the name of the member
    /// @param ty the type of the member
    /// @param attrs the attributes
    StructMember(ProgramID pid,
                 NodeID nid,
                 const Source& src,
                 const Identifier* n,
                 Type ty,
                 utils::VectorRef<const Attribute*> attrs);

    /// Destructor
    ~StructMember() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const StructMember* Clone(CloneContext& ctx) const override;

    /// The name of the member
    const Identifier* const name;

    /// The type of the member
    const Type type;

    /// The attributes
    const utils::Vector<const Attribute*, 4> attributes;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_STRUCT_MEMBER_H_
