// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_AST_ENTRY_POINT_NAME_ATTRIBUTE_H_
#define SRC_VESK_AST_ENTRY_POINT_NAME_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/internal_attribute.h"

namespace vesk::ast {

class Function;

/// An internal attribute of an entry point that was renamed inside the program: the name it was
/// declared with, which the writers give the entry point in their output.
class EntryPointNameAttribute final
    : public utils::Castable<EntryPointNameAttribute, InternalAttribute> {
  public:
    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param name the name the entry point was declared with
    EntryPointNameAttribute(ProgramID pid, NodeID nid, std::string name);
    /// Destructor
    ~EntryPointNameAttribute() override;

    /// @returns "entry_point_name"
    std::string InternalName() const override;

    /// @returns a copy of this attribute in the destination program of `ctx`
    const EntryPointNameAttribute* Clone(CloneContext& ctx) const override;

    /// The name the entry point was declared with
    const std::string name;
};

/// @param func a function
/// @returns the name `func` is written with as an entry point: the name held by its
/// EntryPointNameAttribute, or else its own name
std::string EntryPointNameOf(const Function* func);

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_ENTRY_POINT_NAME_ATTRIBUTE_H_
