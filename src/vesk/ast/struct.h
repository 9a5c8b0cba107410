#ifndef SRC_VESK_AST_STRUCT_H_
#define SRC_VESK_AST_STRUCT_H_

#include "vesk/ast/type_decl.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Attribute;
class StructMember;
}  // namespace vesk::ast

namespace vesk::ast {

/// A structure declaration.
class Struct : public utils::Castable<Struct, TypeDecl> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param n the name of the structure
    /// @param mems the members
    /// @param attrs the attributes
    Struct(ProgramID pid,
           NodeID nid,
           const Source& src,
           const Identifier* n,
           utils::VectorRef<const StructMember*> mems,
           utils::VectorRef<const Attribute*> attrs);

    /// Destructor
    ~Struct() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const Struct* Clone(CloneContext& ctx) const override;

    /// The members
    const utils::Vector<const StructMember*, 8> members;

    /// The attributes
    const utils::Vector<const Attribute*, 4> attributes;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_STRUCT_H_
