#ifndef SRC_VESK_TRANSFORM_HOIST_TO_DECL_BEFORE_H_
#define SRC_VESK_TRANSFORM_HOIST_TO_DECL_BEFORE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "vesk/symbol.h"

// Forward declarations
namespace vesk {
class CloneContext;
}  // namespace vesk
namespace vesk::ast {
class Expression;
class Statement;
}  // namespace vesk::ast
namespace vesk::sem {
class Statement;
class ValueExpression;
}  // namespace vesk::sem

namespace vesk::transform {

/// HoistToDeclBefore places new statements in front of the statement that evaluates an
/// expression, or in front of a given statement. Where WGSL has no place in front of the
/// evaluation point (the condition of an else-if, the condition, initializer or continuing
/// statement of a for-loop, the condition of a while-loop) the enclosing construct is rewritten
/// while the program is cloned: an else-if becomes an else block holding the new statements and
/// the if; for- and while-loops become `loop` statements with an explicit break test.
///
/// All edits are registered on the clone context and take effect during CloneContext::Clone();
/// new statements are made then, by the stored builders. The object must therefore live until
/// the clone has finished. A transform that uses it must register no ReplaceAll() handler of its
/// own for ast::IfStatement, ast::ForLoopStatement, ast::WhileStatement or their base classes.
class HoistToDeclBefore {
  public:
    /// A function that makes a statement of the destination program during the clone.
    using StmtBuilder = std::function<const ast::Statement*()>;

    /// The form of a hoisted declaration.
    enum class VariableKind : uint8_t {
        kVar = 0,
        kLet = 1,
        kConst = 2,
    };

    /// Constructor
    /// @param ctx the clone context of the transform; must outlive this object
    explicit HoistToDeclBefore(CloneContext& ctx);

    /// Destructor
    ~HoistToDeclBefore();

    HoistToDeclBefore(const HoistToDeclBefore&) = delete;
    HoistToDeclBefore& operator=(const HoistToDeclBefore&) = delete;

    /// Declares a new variable of the form `kind`, named after `name` and initialized with a copy
    /// of `expr`, before the statement that holds `before_expr`, and replaces `expr` in the
    /// destination by an identifier naming the new variable. The name is made at once, also when
    /// the call fails.
    /// @param before_expr the expression whose statement receives the declaration
    /// @param expr the expression to hoist
    /// @param kind the form of the declaration
    /// @param name the prefix of the new name; empty for the default name of the symbol table
    /// @returns false after an internal error, when the statement takes no declaration before it
    bool Add(const sem::ValueExpression* before_expr,
             const ast::Expression* expr,
             VariableKind kind,
             std::string_view name = "");

    /// Declares the variable `symbol`, a symbol of the destination, of the form `kind` and
    /// initialized with a copy of `expr`, before the statement that holds `before_expr`, as Add()
    /// does, but leaves `expr` in place: the caller replaces it. The declaration is made as the
    /// clone reaches the statement, so this object must live until the clone is done.
    /// @param before_expr the expression whose statement receives the declaration
    /// @param expr the expression to hoist
    /// @param kind the form of the declaration
    /// @param symbol the name of the new variable
    /// @returns false after an internal error, when the statement takes no declaration before it
    bool DeclareBefore(const sem::ValueExpression* before_expr,
                       const ast::Expression* expr,
                       VariableKind kind,
                       Symbol symbol);

    /// Inserts `stmt` before `before_stmt`. With a null `stmt` only the insertion point is
    /// prepared, as PrepareInsertionPoint() does.
    /// @param before_stmt a statement of the source program
    /// @param stmt a statement of the destination program, or null
    /// @returns false after an internal error, when nothing can be inserted before `before_stmt`
    bool InsertBefore(const sem::Statement* before_stmt, const ast::Statement* stmt);

    /// Inserts the statement that `builder` makes during the clone before `before_stmt`.
    /// @param before_stmt a statement of the source program
    /// @param builder the statement builder
    /// @returns false after an internal error, when nothing can be inserted before `before_stmt`
    bool InsertBefore(const sem::Statement* before_stmt, const StmtBuilder& builder);

    /// Replaces `what` by `with` after preparing the insertion point of `what`.
    /// @param what a statement of the source program
    /// @param with a statement of the destination program
    /// @returns the result of the preparation; nothing is registered when it fails
    bool Replace(const sem::Statement* what, const ast::Statement* with);

    /// Replaces `what` by the statement that `with` makes during the clone, after preparing the
    /// insertion point of `what`.
    /// @param what a statement of the source program
    /// @param with the statement builder
    /// @returns the result of the preparation; nothing is registered when it fails
    bool Replace(const sem::Statement* what, const StmtBuilder& with);

    /// Marks the else-if, for-loop or while-loop around the statement holding `before_expr` for
    /// rewriting, exactly as an insertion there would, but inserts nothing.
    /// @param before_expr an expression of the source program
    /// @returns false after an internal error, when the statement takes nothing before it
    bool PrepareInsertionPoint(const sem::ValueExpression* before_expr);

  private:
    struct State;
    /// @returns the state, made on first use: most transforms that hold this object find
    /// nothing to hoist, and the state with its maps is large.
    State& GetState();

    CloneContext& ctx_;
    std::unique_ptr<State> state_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_HOIST_TO_DECL_BEFORE_H_
