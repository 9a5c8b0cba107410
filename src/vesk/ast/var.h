#ifndef SRC_VESK_AST_VAR_H_
#define SRC_VESK_AST_VAR_H_

#include "vesk/ast/variable.h"

namespace vesk::ast {

/// A `var` declaration.
class Var : public utils::Castable<Var, Variable> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param n the declared name
    /// @param ty the declared type, empty when inferred
    /// @param address_space the address space written after `var`, or null
    /// @param access the access mode written after `var`, or null
    /// @param init the initializer expression, or null
    /// @param attrs the attributes
    Var(ProgramID pid,
        NodeID nid,
        const Source& src,
        const Identifier* n,
        Type ty,
        const Expression* address_space,
        const Expression* access,
        const Expression* init,
        utils::VectorRef<const Attribute*> attrs);

    /// Destructor
    ~Var() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const Var* Clone(CloneContext& ctx) const override;

    /// @returns "var"
    const char* Kind() const override;

    /// Its destructor runs only when its attributes live on the heap (see HoldsResources())
    using ChecksHeldResources = Var;

    /// The address space written after `var`, or null
    const Expression* const declared_address_space;

    /// The access mode written after `var`, or null
    const Expression* const declared_access;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_VAR_H_
