#ifndef SRC_VESK_AST_INTERNAL_ATTRIBUTE_H_
#define SRC_VESK_AST_INTERNAL_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/attribute.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class IdentifierExpression;
}  // namespace vesk::ast

namespace vesk::ast {

/// The base class of the attributes that transforms attach to generated code. They are never
/// written in WGSL and carry no Source.
class InternalAttribute : public utils::Castable<InternalAttribute, Attribute> {
  public:
    /// Destructor
    ~InternalAttribute() override;

    const InternalAttribute* Clone(CloneContext& ctx) const override = 0;

    /// @returns "internal"
    std::string Name() const override;

    /// @returns the name of this internal attribute
    virtual std::string InternalName() const = 0;

    /// The identifiers whose declarations the attribute refers to
    const utils::Vector<const IdentifierExpression*, 1> dependencies;

  protected:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param deps the identifiers whose declarations the attribute refers to
    InternalAttribute(ProgramID pid,
                      NodeID nid,
                      utils::VectorRef<const IdentifierExpression*> deps);
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_INTERNAL_ATTRIBUTE_H_
