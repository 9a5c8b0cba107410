#ifndef SRC_VESK_AST_INDEX_ACCESSOR_EXPRESSION_H_
#define SRC_VESK_AST_INDEX_ACCESSOR_EXPRESSION_H_

#include "vesk/ast/accessor_expression.h"

namespace vesk::ast {

/// An index accessor expression: `object[index]`.
class IndexAccessorExpression
    : public utils::Castable<IndexAccessorExpression, AccessorExpression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = IndexAccessorExpression;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param obj the object being indexed
    /// @param idx the index expression
    IndexAccessorExpression(ProgramID pid,
                            NodeID nid,
                            const Source& src,
                            const Expression* obj,
                            const Expression* idx);

    /// Destructor
    ~IndexAccessorExpression() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const IndexAccessorExpression* Clone(CloneContext& ctx) const override;

    /// The index expression
    const Expression* const index;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_INDEX_ACCESSOR_EXPRESSION_H_
