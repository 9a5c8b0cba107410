#ifndef SRC_VESK_AST_CONST_H_
#define SRC_VESK_AST_CONST_H_

#include "vesk/ast/variable.h"

namespace vesk::ast {

/// A `const` declaration.
class Const : public utils::Castable<Const, Variable> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param n the declared name
    /// @param ty the declared type, empty when inferred
    /// @param init the initializer expression, or null
    /// @param attrs the attributes
    Const(ProgramID pid,
          NodeID nid,
          const Source& src,
          const Identifier* n,
          Type ty,
          const Expression* init,
          utils::VectorRef<const Attribute*> attrs);

    /// Destructor
    ~Const() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const Const* Clone(CloneContext& ctx) const override;

    /// Its destructor runs only when its attributes live on the heap (see HoldsResources())
    using ChecksHeldResources = Const;

    /// @returns "const"
    const char* Kind() const override;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_CONST_H_
