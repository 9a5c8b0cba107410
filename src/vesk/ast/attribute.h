#ifndef SRC_VESK_AST_ATTRIBUTE_H_
#define SRC_VESK_AST_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/node.h"

namespace vesk::ast {

/// The base class of all attributes.
class Attribute : public utils::Castable<Attribute, Node> {
  protected:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    Attribute(ProgramID pid, NodeID nid, const Source& src);

  public:
    /// Destructor
    ~Attribute() override;

    const Attribute* Clone(CloneContext& ctx) const override = 0;

    /// @returns the WGSL name of the attribute, without the leading '@'
    virtual std::string Name() const = 0;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_ATTRIBUTE_H_
