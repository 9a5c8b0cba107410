#ifndef SRC_VESK_AST_MODULE_H_
#define SRC_VESK_AST_MODULE_H_

#include "vesk/ast/function.h"
#include "vesk/ast/node.h"
#include "vesk/symbol.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class ConstAssert;
class DiagnosticDirective;
class Enable;
class TypeDecl;
class Variable;
}  // namespace vesk::ast
namespace vesk::diag {
class List;
}  // namespace vesk::diag

namespace vesk::ast {

/// Module is the root of a syntax tree: every module-scope declaration in declaration order, and
/// one list per kind of declaration.
class Module : public utils::Castable<Module, Node> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of the module
    Module(ProgramID pid, NodeID nid, const Source& src);

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of the module
    /// @param global_decls the global declarations, in order
    Module(ProgramID pid,
           NodeID nid,
           const Source& src,
           utils::VectorRef<const Node*> global_decls);

    /// Destructor
    ~Module() override;

    /// @param sym the name of the type
    /// @returns the first type declaration named `sym`, or null
    const TypeDecl* LookupType(Symbol sym) const;

    /// Adds a global declaration of any kind to the module.
    /// @param decl the declaration
    void AddGlobalDeclaration(const Node* decl);

    /// Adds a diagnostic directive to the module.
    /// @param directive the directive
    void AddDiagnosticDirective(const DiagnosticDirective* directive);

    /// Adds an enable directive to the module.
    /// @param enable the directive
    void AddEnable(const Enable* enable);

    /// Adds an enable directive ahead of every global declaration and every other directive.
    /// @param enable the directive
    void AddLeadingEnable(const Enable* enable);

    /// Adds a module-scope variable to the module.
    /// @param var the variable
    void AddGlobalVariable(const Variable* var);

    /// Adds a module-scope const assertion to the module.
    /// @param assertion the const assertion
    void AddConstAssert(const ConstAssert* assertion);

    /// Adds a type declaration to the module.
    /// @param type the type declaration
    void AddTypeDecl(const TypeDecl* type);

    /// Adds a function to the module.
    /// @param func the function
    void AddFunction(const Function* func);

    /// @returns every global declaration, in declaration order
    const utils::Vector<const Node*, 64>& GlobalDeclarations() const {
        return global_declarations_;
    }

    /// @returns the type declarations (structures and aliases)
    const utils::Vector<const TypeDecl*, 16>& TypeDecls() const { return type_decls_; }

    /// @returns the functions
    const FunctionList& Functions() const { return functions_; }

    /// @returns the module-scope variables
    const utils::Vector<const Variable*, 32>& GlobalVariables() const { return global_variables_; }

    /// @returns the diagnostic directives
    const utils::Vector<const DiagnosticDirective*, 8>& DiagnosticDirectives() const {
        return diagnostic_directives_;
    }

    /// @returns the enable directives
    const utils::Vector<const Enable*, 8>& Enables() const { return enables_; }

    /// @returns the module-scope const assertions
    const utils::Vector<const ConstAssert*, 8>& ConstAsserts() const { return const_asserts_; }

    /// Appends the clones of the global declarations of `src` (a module of another program) to
    /// this module and rebuilds the per-kind lists.
    /// @param ctx the clone context
    /// @param src the module to copy
    void Copy(CloneContext& ctx, const Module* src);

    /// Creates an empty module in `ctx.dst` and copies this module into it.
    /// @param ctx the clone context
    /// @return the new module
    const Module* Clone(CloneContext& ctx) const override;

  private:
    /// Adds `decl` to the list of its kind; reports an unknown kind into `diags`.
    void BinGlobalDeclaration(const Node* decl, diag::List& diags);

    utils::Vector<const Node*, 64> global_declarations_;
    utils::Vector<const TypeDecl*, 16> type_decls_;
    FunctionList functions_;
    utils::Vector<const Variable*, 32> global_variables_;
    utils::Vector<const DiagnosticDirective*, 8> diagnostic_directives_;
    utils::Vector<const Enable*, 8> enables_;
    utils::Vector<const ConstAssert*, 8> const_asserts_;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_MODULE_H_
