// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_TRANSFORM_UNSHADOW_BUILTINS_H_
#define SRC_VESK_TRANSFORM_UNSHADOW_BUILTINS_H_

#include <optional>
#include <string>

#include "vesk/transform/transform.h"

// Forward declarations
namespace vesk::ast {
class Identifier;
class Node;
}  // namespace vesk::ast
namespace vesk::sem {
class Variable;
}  // namespace vesk::sem

namespace vesk::transform {

/// UnshadowBuiltins gives a fresh name to every declaration of the program whose name is a
/// builtin word that generated code may write, and renames its uses to match. Transforms and
/// writers spell builtins (`min`, `select`, `u32`, `arrayLength`, the access mode `read`, ...)
/// as plain identifiers; once no declaration hides such a word, every one of them means the
/// builtin. It runs first in the chains of the writers and of the SPIR-V reader.
///
/// Renamed:
/// - module-scope functions, variables, constants, overrides, aliases and structures whose name
///   is any builtin word: function, type, address space, access mode, texel format, builtin
///   value, interpolation type or sampling (generated attributes name the last three);
/// - parameters and function-scope `var`, `let` and `const` whose name is a builtin function,
///   type, address space, access mode or texel format: the words that generated code writes
///   inside functions. A parameter called `position` beside `@builtin(position)` keeps its name.
///
/// A renamed entry point keeps the name it was written with in the output: the function gets
/// an ast::EntryPointNameAttribute holding it, which the writers use for the entry point's name.
/// Structure members are never renamed: member names are not in scope.
///
/// A program that hides no builtin word is not cloned: the transform declines.
class UnshadowBuiltins final : public vesk::utils::Castable<UnshadowBuiltins, Transform> {
  public:
    /// The optional configuration record.
    struct Config final : public vesk::utils::Castable<Config, Data> {
        /// Constructor
        /// @param rename_entry_points when false, entry points keep their names
        explicit Config(bool rename_entry_points);
        /// Copy constructor
        Config(const Config&);
        /// Destructor
        ~Config() override;
        /// Copy assignment
        /// @returns this
        Config& operator=(const Config&);

        /// When false, entry points are not renamed. The SPIR-V reader keeps the names its
        /// output program is written with; it keeps an entry point named after a builtin word
        /// only where the program spells that word nowhere else.
        bool rename_entry_points = true;
    };

    /// Constructor
    UnshadowBuiltins();
    /// Destructor
    ~UnshadowBuiltins() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// @param decl a module-scope declaration
    /// @param rename_entry_points whether entry points are renamed (see Config)
    /// @returns the name of `decl` when the transform renames it, else null
    static const ast::Identifier* RenamedGlobalName(const ast::Node* decl,
                                                    bool rename_entry_points);

    /// @param var a parameter or function-scope variable (a sem::Parameter or
    /// sem::LocalVariable)
    /// @returns true when the transform renames `var`
    static bool RenamesLocal(const sem::Variable* var);

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_UNSHADOW_BUILTINS_H_
