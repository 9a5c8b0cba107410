#ifndef SRC_VESK_AST_STATEMENT_H_
#define SRC_VESK_AST_STATEMENT_H_

#include "vesk/ast/node.h"

namespace vesk::ast {

/// The base class of all statement nodes.
class Statement : public utils::Castable<Statement, Node> {
  public:
    /// Destructor
    ~Statement() override;

    const Statement* Clone(CloneContext& ctx) const override = 0;

  protected:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    Statement(ProgramID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}
};

/// @param stmt a statement
/// @returns the name of the statement's kind, as the WGSL reader's messages spell it, such as
/// "if statement" or "function call"; "statement" for kinds without a name of their own
const char* StatementKindName(const Statement* stmt);

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_STATEMENT_H_
