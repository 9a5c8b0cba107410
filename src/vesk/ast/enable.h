#ifndef SRC_VESK_AST_ENABLE_H_
#define SRC_VESK_AST_ENABLE_H_

#include "vesk/ast/node.h"
#include "vesk/builtin/extension.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Extension;
}  // namespace vesk::ast

namespace vesk::ast {

/// An `enable` directive.
class Enable : public utils::Castable<Enable, Node> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param exts the extensions
    Enable(ProgramID pid, NodeID nid, const Source& src, utils::VectorRef<const Extension*> exts);

    /// Destructor
    ~Enable() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const Enable* Clone(CloneContext& ctx) const override;

    /// @param ext the extension to look for
    /// @returns true if the directive names the extension `ext`
    bool HasExtension(builtin::Extension ext) const;

    /// The extensions
    const utils::Vector<const Extension*, 4> extensions;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_ENABLE_H_
