#ifndef SRC_VESK_AST_TEMPLATED_IDENTIFIER_H_
#define SRC_VESK_AST_TEMPLATED_IDENTIFIER_H_

#include "vesk/ast/identifier.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Attribute;
class Expression;
}  // namespace vesk::ast

namespace vesk::ast {

/// A name followed by a template argument list, such as `array<f32, 4>`.
class TemplatedIdentifier : public utils::Castable<TemplatedIdentifier, Identifier> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param sym the symbol of the name
    /// @param args the template arguments
    /// @param attrs the attributes
    TemplatedIdentifier(ProgramID pid,
                        NodeID nid,
                        const Source& src,
                        Symbol sym,
                        utils::VectorRef<const Expression*> args,
                        utils::VectorRef<const Attribute*> attrs);

    /// Destructor
    ~TemplatedIdentifier() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const TemplatedIdentifier* Clone(CloneContext& ctx) const override;

    /// Its destructor runs only when one of its lists lives on the heap
    using ChecksHeldResources = TemplatedIdentifier;
    /// @returns true when one of the node's lists lives on the heap
    bool HoldsResources() const { return arguments.IsHeap() || attributes.IsHeap(); }

    /// The template arguments
    const utils::Vector<const Expression*, 3> arguments;

    /// The attributes
    const utils::Vector<const Attribute*, 0> attributes;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_TEMPLATED_IDENTIFIER_H_
