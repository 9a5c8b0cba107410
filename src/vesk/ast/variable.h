#ifndef SRC_VESK_AST_VARIABLE_H_
#define SRC_VESK_AST_VARIABLE_H_

#include "vesk/ast/node.h"
#include "vesk/ast/type.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Attribute;
class Expression;
class Identifier;
}  // namespace vesk::ast

namespace vesk::ast {

/// The base class of the variable declarations: `var`, `let`, `const`, `override` and function
/// parameters.
class Variable : public utils::Castable<Variable, Node> {
  protected:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param n the declared name
    /// @param ty the declared type, empty when inferred
    /// @param init the initializer expression, or null
    /// @param attrs the attributes
    Variable(ProgramID pid,
             NodeID nid,
             const Source& src,
             const Identifier* n,
             Type ty,
             const Expression* init,
             utils::VectorRef<const Attribute*> attrs);

  public:
    /// Destructor
    ~Variable() override;

    const Variable* Clone(CloneContext& ctx) const override = 0;

    /// @returns the keyword of the declaration, such as "var" or "let"
    virtual const char* Kind() const = 0;

    /// @returns true when the attributes live on the heap. The declarations add only pointers
    /// to these fields, so this is whether destroying one frees anything.
    bool HoldsResources() const { return attributes.IsHeap(); }

    /// The declared name
    const Identifier* const name;

    /// The declared type, empty when inferred
    const Type type;

    /// The initializer expression, or null
    const Expression* const initializer;

    /// The attributes
    const utils::Vector<const Attribute*, 2> attributes;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_VARIABLE_H_
