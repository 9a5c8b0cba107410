#ifndef SRC_VESK_AST_ALIAS_H_
#define SRC_VESK_AST_ALIAS_H_

#include "vesk/ast/type.h"
#include "vesk/ast/type_decl.h"

namespace vesk::ast {

/// A type alias: `alias name = type;`.
class Alias : public utils::Castable<Alias, TypeDecl> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param n the name of the alias
    /// @param subtype the aliased type
    Alias(ProgramID pid, NodeID nid, const Source& src, const Identifier* n, Type subtype);

    /// Destructor
    ~Alias() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const Alias* Clone(CloneContext& ctx) const override;

    /// The aliased type
    const Type type;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_ALIAS_H_
