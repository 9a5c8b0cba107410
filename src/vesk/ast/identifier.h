#ifndef SRC_VESK_AST_IDENTIFIER_H_
#define SRC_VESK_AST_IDENTIFIER_H_

#include <type_traits>

#include "vesk/ast/node.h"
#include "vesk/symbol.h"

namespace vesk::ast {

/// A name as written: a variable, function, type, enumerant or member name.
class Identifier : public utils::Castable<Identifier, Node> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = Identifier;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param sym the symbol of the name
    Identifier(ProgramID pid, NodeID nid, const Source& src, Symbol sym);

    /// Destructor
    ~Identifier() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const Identifier* Clone(CloneContext& ctx) const override;

    /// The symbol of the name
    const Symbol symbol;
};

static_assert(std::is_trivially_destructible_v<Symbol>);

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_IDENTIFIER_H_
