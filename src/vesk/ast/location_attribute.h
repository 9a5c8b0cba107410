#ifndef SRC_VESK_AST_LOCATION_ATTRIBUTE_H_
#define SRC_VESK_AST_LOCATION_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/attribute.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// The `@location` attribute.
class LocationAttribute : public utils::Castable<LocationAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = LocationAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param e the location number
    LocationAttribute(ProgramID pid, NodeID nid, const Source& src, const Expression* e);

    /// Destructor
    ~LocationAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const LocationAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "location"
    std::string Name() const override;

    /// The location number
    const Expression* const expr;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_LOCATION_ATTRIBUTE_H_
