#ifndef SRC_VESK_AST_EXTENSION_H_
#define SRC_VESK_AST_EXTENSION_H_

#include "vesk/ast/node.h"
#include "vesk/builtin/extension.h"

namespace vesk::ast {

/// One extension named by an `enable` directive.
class Extension : public utils::Castable<Extension, Node> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param ext the extension
    Extension(ProgramID pid, NodeID nid, const Source& src, builtin::Extension ext);

    /// Destructor
    ~Extension() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const Extension* Clone(CloneContext& ctx) const override;

    /// The extension
    const builtin::Extension name;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_EXTENSION_H_
