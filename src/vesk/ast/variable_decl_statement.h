#ifndef SRC_VESK_AST_VARIABLE_DECL_STATEMENT_H_
#define SRC_VESK_AST_VARIABLE_DECL_STATEMENT_H_

#include "vesk/ast/statement.h"

// Forward declarations
namespace vesk::ast {
class Variable;
}  // namespace vesk::ast

namespace vesk::ast {

/// A variable declared in a function body.
class VariableDeclStatement : public utils::Castable<VariableDeclStatement, Statement> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = VariableDeclStatement;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param var the declared variable
    VariableDeclStatement(ProgramID pid, NodeID nid, const Source& src, const Variable* var);

    /// Destructor
    ~VariableDeclStatement() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const VariableDeclStatement* Clone(CloneContext& ctx) const override;

    /// The declared variable
    const Variable* const variable;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_VARIABLE_DECL_STATEMENT_H_
