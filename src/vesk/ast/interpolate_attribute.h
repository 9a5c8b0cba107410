#ifndef SRC_VESK_AST_INTERPOLATE_ATTRIBUTE_H_
#define SRC_VESK_AST_INTERPOLATE_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/attribute.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// The `@interpolate` attribute.
class InterpolateAttribute : public utils::Castable<InterpolateAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = InterpolateAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param ty the interpolation type
    /// @param smpl the interpolation sampling, or null
    InterpolateAttribute(ProgramID pid,
                         NodeID nid,
                         const Source& src,
                         const Expression* ty,
                         const Expression* smpl);

    /// Destructor
    ~InterpolateAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const InterpolateAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "interpolate"
    std::string Name() const override;

    /// The interpolation type
    const Expression* const type;

    /// The interpolation sampling, or null
    const Expression* const sampling;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_INTERPOLATE_ATTRIBUTE_H_
