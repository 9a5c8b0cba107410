#ifndef SRC_VESK_RESOLVER_SEM_HELPER_H_
#define SRC_VESK_RESOLVER_SEM_HELPER_H_

#include <string>
#include <string_view>
#include <type_traits>

#include "vesk/sem/info.h"
#include "vesk/utils/castable.h"

// Forward declarations
namespace vesk {
class ProgramBuilder;
class Source;
}  // namespace vesk
namespace vesk::ast {
class Expression;
class Node;
}  // namespace vesk::ast
namespace vesk::sem {
class Expression;
}  // namespace vesk::sem
namespace vesk::type {
class Type;
}  // namespace vesk::type

namespace vesk::resolver {

/// SemHelper reads back what the resolver recorded, names types for messages,
/// describes resolved expressions and reports expressions of the wrong kind.
/// The resolver and the validator share one.
class SemHelper {
  public:
    /// Constructor
    /// @param builder the program being resolved
    explicit SemHelper(ProgramBuilder* builder);

    /// Destructor
    ~SemHelper();

    /// Looks up the semantic entry of `ast`.
    /// @param ast the syntax-tree node, not null
    /// @returns the entry when it is a `SEM` (or derives from it); otherwise
    /// null after an internal error
    template <typename SEM = utils::CastableBase>
    const SEM* Get(const ast::Node* ast) const {
        const utils::CastableBase* entry = Lookup(ast);
        if constexpr (std::is_same_v<SEM, utils::CastableBase>) {
            if (entry) {
                return entry;
            }
        } else {
            if (entry) {
                if (auto* sem = entry->template As<SEM>()) {
                    return sem;
                }
            }
        }
        ErrorNoSemInfo(ast);
        return nullptr;
    }

    /// @returns the friendly name of `ty`, a reference naming its store type
    std::string TypeName(const type::Type* ty) const;

    /// @returns the friendly name of `ty` itself, a reference included
    std::string RawTypeName(const type::Type* ty) const;

    /// @param expr the syntax-tree expression
    /// @returns the type of the expression's value; null (after a report) when
    /// the expression is not a value
    const type::Type* ValueTypeOf(const ast::Expression* expr) const;

    /// @param expr the resolved expression, may be null
    /// @returns a description of what `expr` denotes, such as "var 'x'"
    std::string DescribeExpression(const sem::Expression* expr) const;

    /// Reports "cannot use <description> as <expected_kind>" at `expr`, and a
    /// note at the declaration of the misused name.
    /// @param expr the resolved expression
    /// @param expected_kind what was wanted, such as "type" or "function"
    void ReportWrongExpressionKind(const sem::Expression* expr,
                                   std::string_view expected_kind) const;

    /// Adds a note at the declaration of what `node` names, when it names a
    /// declaration of the program.
    /// @param node the syntax-tree node, may be null
    void NoteDeclaredHere(const ast::Node* node) const;

    /// Reports that `expr` cannot be used as a value, with a hint for a type
    /// written where a value constructor was probably meant.
    /// @param expr the resolved expression
    void ReportNotAValue(const sem::Expression* expr) const;

    /// Adds an error.
    /// @param msg the message
    /// @param source the source of the error
    void AddError(std::string_view msg, const Source& source) const;

    /// Adds a warning.
    /// @param msg the message
    /// @param source the source of the warning
    void AddWarning(std::string_view msg, const Source& source) const;

    /// Adds a note.
    /// @param msg the message
    /// @param source the source of the note
    void AddNote(std::string_view msg, const Source& source) const;

  private:
    /// @returns the entry of `ast`, or null when there is none
    const utils::CastableBase* Lookup(const ast::Node* ast) const {
        // sem::Info treats an id past the end of its table as having no entry.
        return info_.Get(ast);
    }

    /// Raises the internal error for a node without the wanted semantic entry.
    void ErrorNoSemInfo(const ast::Node* ast) const;

    ProgramBuilder* builder_;
    /// The semantic table of `builder_`, read on every lookup
    const sem::Info& info_;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_SEM_HELPER_H_
