#ifndef SRC_VESK_AST_ID_ATTRIBUTE_H_
#define SRC_VESK_AST_ID_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/attribute.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// The `@id` attribute of an override declaration.
class IdAttribute : public utils::Castable<IdAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = IdAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param e the override id
    IdAttribute(ProgramID pid, NodeID nid, const Source& src, const Expression* e);

    /// Destructor
    ~IdAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const IdAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "id"
    std::string Name() const override;

    /// The override id
    const Expression* const expr;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_ID_ATTRIBUTE_H_
