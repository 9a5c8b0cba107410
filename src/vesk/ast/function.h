#ifndef SRC_VESK_AST_FUNCTION_H_
#define SRC_VESK_AST_FUNCTION_H_

#include "vesk/ast/node.h"
#include "vesk/ast/pipeline_stage.h"
#include "vesk/ast/type.h"
#include "vesk/symbol.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Attribute;
class BlockStatement;
class Identifier;
class Parameter;
}  // namespace vesk::ast

namespace vesk::ast {

/// A function declaration.
class Function : public utils::Castable<Function, Node> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param n the function name
    /// @param parameters the function parameters
    /// @param return_ty the return type, empty for none
    /// @param b the function body, or null
    /// @param attrs the function attributes
    /// @param return_type_attrs the attributes of the return type
    Function(ProgramID pid,
             NodeID nid,
             const Source& src,
             const Identifier* n,
             utils::VectorRef<const Parameter*> parameters,
             Type return_ty,
             const BlockStatement* b,
             utils::VectorRef<const Attribute*> attrs,
             utils::VectorRef<const Attribute*> return_type_attrs);

    /// Destructor
    ~Function() override;

    /// @returns the stage of the first stage attribute, or PipelineStage::kNone without one
    ast::PipelineStage PipelineStage() const;

    /// @returns true if this function is an entry point (it has a pipeline stage)
    bool IsEntryPoint() const { return PipelineStage() != ast::PipelineStage::kNone; }

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const Function* Clone(CloneContext& ctx) const override;

    /// Its destructor runs only when one of its lists lives on the heap
    using ChecksHeldResources = Function;
    /// @returns true when one of the node's lists lives on the heap
    bool HoldsResources() const {
        return params.IsHeap() || attributes.IsHeap() || return_type_attributes.IsHeap();
    }

    /// The function name
    const Identifier* const name;

    /// The function parameters: four inline, more on the heap
    const utils::Vector<const Parameter*, 4> params;

    /// The return type; empty when the function returns nothing
    const Type return_type;

    /// The function body, or null
    const BlockStatement* const body;

    /// The attributes of the function
    const utils::Vector<const Attribute*, 2> attributes;

    /// The attributes of the return type
    const utils::Vector<const Attribute*, 2> return_type_attributes;
};

/// The list of functions of a module, with lookups by name and stage.
class FunctionList : public utils::Vector<const Function*, 8> {
  public:
    /// Constructor
    FunctionList();

    /// Appends a function.
    /// @param func the function to append
    void Add(const Function* func) { this->Push(func); }

    /// @param sym the function name
    /// @returns the first function named `sym`, or null
    const Function* Find(Symbol sym) const;

    /// @param sym the function name
    /// @param stage the pipeline stage
    /// @returns the first function named `sym` with the pipeline stage `stage`, or null
    const Function* Find(Symbol sym, PipelineStage stage) const;

    /// @param stage the pipeline stage
    /// @returns true if a function of the list has the pipeline stage `stage`
    bool HasStage(PipelineStage stage) const;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_FUNCTION_H_
