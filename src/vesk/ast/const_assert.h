#ifndef SRC_VESK_AST_CONST_ASSERT_H_
#define SRC_VESK_AST_CONST_ASSERT_H_

#include "vesk/ast/statement.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// A `const_assert` statement, in a function body or at module scope.
class ConstAssert : public utils::Castable<ConstAssert, Statement> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = ConstAssert;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param cond the asserted expression
    ConstAssert(ProgramID pid, NodeID nid, const Source& src, const Expression* cond);

    /// Destructor
    ~ConstAssert() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const ConstAssert* Clone(CloneContext& ctx) const override;

    /// The asserted expression
    const Expression* const condition;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_CONST_ASSERT_H_
