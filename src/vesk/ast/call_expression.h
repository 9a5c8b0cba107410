#ifndef SRC_VESK_AST_CALL_EXPRESSION_H_
#define SRC_VESK_AST_CALL_EXPRESSION_H_

#include "vesk/ast/expression.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class IdentifierExpression;
}  // namespace vesk::ast

namespace vesk::ast {

/// A call of a function, a builtin function or a value constructor: `target(args...)`.
class CallExpression : public utils::Castable<CallExpression, Expression> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param target the function, builtin or type being called
    /// @param arguments the arguments
    CallExpression(ProgramID pid,
                   NodeID nid,
                   const Source& src,
                   const IdentifierExpression* target,
                   utils::VectorRef<const Expression*> arguments);

    /// Destructor
    ~CallExpression() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const CallExpression* Clone(CloneContext& ctx) const override;

    /// Its destructor runs only when one of its lists lives on the heap
    using ChecksHeldResources = CallExpression;
    /// @returns true when one of the node's lists lives on the heap
    bool HoldsResources() const { return args.IsHeap(); }

    /// The function, builtin or type being called
    const IdentifierExpression* const target;

    /// The arguments
    const utils::Vector<const Expression*, 4> args;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_CALL_EXPRESSION_H_
