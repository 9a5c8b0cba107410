#ifndef SRC_VESK_AST_TYPE_DECL_H_
#define SRC_VESK_AST_TYPE_DECL_H_

#include "vesk/ast/node.h"

// Forward declarations
namespace vesk::ast {
class Identifier;
}  // namespace vesk::ast

namespace vesk::ast {

/// The base class of named type declarations (structures and aliases).
class TypeDecl : public utils::Castable<TypeDecl, Node> {
  protected:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param n the name of the type
    TypeDecl(ProgramID pid, NodeID nid, const Source& src, const Identifier* n);

  public:
    /// Destructor
    ~TypeDecl() override;

    const TypeDecl* Clone(CloneContext& ctx) const override = 0;

    /// The name of the type
    const Identifier* const name;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_TYPE_DECL_H_
