#ifndef SRC_VESK_AST_FLOAT_LITERAL_EXPRESSION_H_
#define SRC_VESK_AST_FLOAT_LITERAL_EXPRESSION_H_

#include <cstdint>

#include "vesk/ast/literal_expression.h"

namespace vesk::ast {

/// A floating-point literal, such as `1.0`, `2f` or `3h`.
class FloatLiteralExpression : public utils::Castable<FloatLiteralExpression, LiteralExpression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = FloatLiteralExpression;

    /// Literal suffix
    enum class Suffix : uint32_t {
        /// No suffix: an abstract float
        kNone,
        /// 'f' suffix (f32)
        kF,
        /// 'h' suffix (f16)
        kH,
    };

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param val the value of the literal, without its suffix
    /// @param suf the literal suffix
    FloatLiteralExpression(ProgramID pid, NodeID nid, const Source& src, double val, Suffix suf);

    /// Destructor
    ~FloatLiteralExpression() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const FloatLiteralExpression* Clone(CloneContext& ctx) const override;

    /// The value of the literal, without its suffix
    const double value;

    /// The literal suffix
    const Suffix suffix;
};

/// Writes the suffix as WGSL writes it ("f", "h", nothing for kNone) into the stream.
/// @param out the stream to write to
/// @param suffix the suffix to write
/// @returns out so calls can be chained
utils::StringStream& operator<<(utils::StringStream& out, FloatLiteralExpression::Suffix suffix);

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_FLOAT_LITERAL_EXPRESSION_H_
