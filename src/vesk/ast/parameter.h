#ifndef SRC_VESK_AST_PARAMETER_H_
#define SRC_VESK_AST_PARAMETER_H_

#include "vesk/ast/variable.h"

namespace vesk::ast {

/// A function parameter.
class Parameter : public utils::Castable<Parameter, Variable> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param n the declared name
    /// @param ty the declared type, empty when inferred
    /// @param attrs the attributes
    Parameter(ProgramID pid,
              NodeID nid,
              const Source& src,
              const Identifier* n,
              Type ty,
              utils::VectorRef<const Attribute*> attrs);

    /// Destructor
    ~Parameter() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const Parameter* Clone(CloneContext& ctx) const override;

    /// Its destructor runs only when its attributes live on the heap (see HoldsResources())
    using ChecksHeldResources = Parameter;

    /// @returns "parameter"
    const char* Kind() const override;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_PARAMETER_H_
