#ifndef SRC_VESK_PROGRAM_H_
#define SRC_VESK_PROGRAM_H_

#include <string>

#include "vesk/ast/node_id.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/node_allocators.h"
#include "vesk/program_id.h"
#include "vesk/sem/info.h"
#include "vesk/symbol_table.h"
#include "vesk/type/manager.h"
#include "vesk/utils/block_allocator.h"

namespace vesk {
class ProgramBuilder;
namespace ast {
class Expression;
class Module;
class Node;
class TypeDecl;
class Variable;
}  // namespace ast
namespace constant {
class Value;
}  // namespace constant
namespace sem {
class Node;
}  // namespace sem
namespace type {
class Type;
}  // namespace type
}  // namespace vesk

namespace vesk {

/// Program is a finished, immutable program: the syntax tree, its semantic information, the types
/// and constant values, the symbols and the diagnostics, owned together.
class Program {
  public:
    /// A function that writes a program as text.
    using Printer = std::string (*)(const Program*);

    /// The process-wide program printer. Initially a function that returns
    /// "<no program printer assigned>".
    static Printer printer;

    /// Constructor: an empty, invalid program without a module.
    Program();

    /// Builds the program from `builder`, which is left moved-from. Resolves the program when the
    /// builder holds no error and resolves on build.
    explicit Program(ProgramBuilder&& builder);

    /// Move constructor
    Program(Program&& program);

    /// Destructor
    ~Program();

    /// Move assignment
    Program& operator=(Program&& program);

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    /// @returns the program id
    ProgramID ID() const {
        AssertNotMoved();
        return id_;
    }

    /// @returns the last syntax-tree node id handed out by the builder
    ast::NodeID HighestNodeID() const {
        AssertNotMoved();
        return highest_node_id_;
    }

    /// @returns the type manager
    const type::Manager& Types() const {
        AssertNotMoved();
        return types_;
    }

    /// @returns the allocator of the syntax-tree nodes
    const ASTNodeAllocator& ASTNodes() const {
        AssertNotMoved();
        return ast_nodes_;
    }

    /// @returns the allocator of the semantic nodes
    const SemNodeAllocator& SemNodes() const {
        AssertNotMoved();
        return sem_nodes_;
    }

    /// @returns the allocator of the constant values
    const ConstantAllocator& ConstantNodes() const {
        AssertNotMoved();
        return constant_nodes_;
    }

    /// @returns the module
    const ast::Module& AST() const {
        AssertNotMoved();
        return *ast_;
    }

    /// @returns the semantic table
    const sem::Info& Sem() const {
        AssertNotMoved();
        return sem_;
    }

    /// @returns the symbol table
    const SymbolTable& Symbols() const {
        AssertNotMoved();
        return symbols_;
    }

    /// @returns the diagnostics
    const diag::List& Diagnostics() const {
        AssertNotMoved();
        return diagnostics_;
    }

    /// @returns true when the program was built without errors
    bool IsValid() const;

    /// @returns the semantic type of `expr`, or null
    const type::Type* TypeOf(const ast::Expression* expr) const;
    /// @returns the type of the declared variable `var`, or null
    const type::Type* TypeOf(const ast::Variable* var) const;
    /// @returns the type declared by `type_decl`, or null
    const type::Type* TypeOf(const ast::TypeDecl* type_decl) const;

    /// @returns a deep copy of this program with a new program id, resolved again
    Program Clone() const;

    /// @returns a builder holding a deep copy of this program, not resolved
    ProgramBuilder CloneAsBuilder() const;

    /// Reports an internal error when the program was moved from.
    void AssertNotMoved() const {
        if (moved_) {
            ReportUseAfterMove();
        }
    }

  private:
    /// What Program(ProgramBuilder&&) learns from the builder before taking its parts.
    struct Prepared {
        ProgramID id;
        ast::NodeID highest_node_id;
        bool is_valid = false;
    };

    /// Makes the builder's deferred symbol registration and resolves the builder when it
    /// resolves on build and holds no error.
    /// @returns the builder's id, its last node id (both read before the resolution) and
    /// whether the program is valid
    static Prepared Prepare(ProgramBuilder& builder);

    /// Takes the parts of `builder`, which Prepare() made ready.
    Program(ProgramBuilder& builder, const Prepared& prepared);

    /// Raises the internal error of AssertNotMoved().
    void ReportUseAfterMove() const;

    ProgramID id_;
    ast::NodeID highest_node_id_;
    type::Manager types_;
    ASTNodeAllocator ast_nodes_;
    SemNodeAllocator sem_nodes_;
    ConstantAllocator constant_nodes_;
    ast::Module* ast_ = nullptr;
    sem::Info sem_;
    SymbolTable symbols_{ProgramID{}};
    diag::List diagnostics_;
    bool is_valid_ = false;
    bool moved_ = false;
};

/// @returns the id of `program`, or the invalid id for null
inline ProgramID ProgramIDFor(const Program* program) {
    return program ? program->ID() : ProgramID();
}

}  // namespace vesk

#endif  // SRC_VESK_PROGRAM_H_
