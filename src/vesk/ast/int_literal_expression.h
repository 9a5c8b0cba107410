#ifndef SRC_VESK_AST_INT_LITERAL_EXPRESSION_H_
#define SRC_VESK_AST_INT_LITERAL_EXPRESSION_H_

#include <cstdint>

#include "vesk/ast/literal_expression.h"

namespace vesk::ast {

/// An integer literal, such as `1`, `2i` or `3u`.
class IntLiteralExpression : public utils::Castable<IntLiteralExpression, LiteralExpression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = IntLiteralExpression;

    /// Literal suffix
    enum class Suffix : uint32_t {
        /// No suffix: an abstract integer
        kNone,
        /// 'i' suffix (i32)
        kI,
        /// 'u' suffix (u32)
        kU,
    };

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param val the value of the literal, without its suffix
    /// @param suf the literal suffix
    IntLiteralExpression(ProgramID pid, NodeID nid, const Source& src, int64_t val, Suffix suf);

    /// Destructor
    ~IntLiteralExpression() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const IntLiteralExpression* Clone(CloneContext& ctx) const override;

    /// The value of the literal, without its suffix
    const int64_t value;

    /// The literal suffix
    const Suffix suffix;
};

/// Writes the suffix as WGSL writes it ("i", "u", nothing for kNone) into the stream.
/// @param out the stream to write to
/// @param suffix the suffix to write
/// @returns out so calls can be chained
utils::StringStream& operator<<(utils::StringStream& out, IntLiteralExpression::Suffix suffix);

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_INT_LITERAL_EXPRESSION_H_
