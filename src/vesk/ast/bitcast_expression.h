#ifndef SRC_VESK_AST_BITCAST_EXPRESSION_H_
#define SRC_VESK_AST_BITCAST_EXPRESSION_H_

#include <type_traits>

#include "vesk/ast/expression.h"
#include "vesk/ast/type.h"

namespace vesk::ast {

/// A bitcast expression: `bitcast<type>(expr)`.
class BitcastExpression : public utils::Castable<BitcastExpression, Expression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = BitcastExpression;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param ty the target type
    /// @param e the expression to reinterpret
    BitcastExpression(ProgramID pid, NodeID nid, const Source& src, Type ty, const Expression* e);

    /// Destructor
    ~BitcastExpression() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const BitcastExpression* Clone(CloneContext& ctx) const override;

    /// The target type
    const Type type;

    /// The expression to reinterpret
    const Expression* const expr;
};

static_assert(std::is_trivially_destructible_v<Type>);

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_BITCAST_EXPRESSION_H_
