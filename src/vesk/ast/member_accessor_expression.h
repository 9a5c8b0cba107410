#ifndef SRC_VESK_AST_MEMBER_ACCESSOR_EXPRESSION_H_
#define SRC_VESK_AST_MEMBER_ACCESSOR_EXPRESSION_H_

#include "vesk/ast/accessor_expression.h"

// Forward declarations
namespace vesk::ast {
class Identifier;
}  // namespace vesk::ast

namespace vesk::ast {

/// A member accessor expression: `object.member`, also used for swizzles.
class MemberAccessorExpression
    : public utils::Castable<MemberAccessorExpression, AccessorExpression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = MemberAccessorExpression;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param obj the object whose member is accessed
    /// @param mem the member name
    MemberAccessorExpression(ProgramID pid,
                             NodeID nid,
                             const Source& src,
                             const Expression* obj,
                             const Identifier* mem);

    /// Destructor
    ~MemberAccessorExpression() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const MemberAccessorExpression* Clone(CloneContext& ctx) const override;

    /// The member name
    const Identifier* const member;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_MEMBER_ACCESSOR_EXPRESSION_H_
