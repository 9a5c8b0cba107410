#ifndef SRC_VESK_SEM_STRUCT_H_
#define SRC_VESK_SEM_STRUCT_H_

#include <cstdint>

#include "vesk/symbol.h"
#include "vesk/type/struct.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class Struct;
class StructMember;
}  // namespace vesk::ast
namespace vesk::sem {
class StructMember;
}  // namespace vesk::sem

namespace vesk::sem {

/// Struct is the structure type of a declared structure, with a link to its declaration.
class Struct final : public utils::Castable<Struct, type::Struct> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree structure, not null
    /// @param name the name of the structure
    /// @param members the members in declaration order
    /// @param align the byte alignment
    /// @param size the byte size
    /// @param size_no_padding the byte size without the trailing padding
    Struct(const ast::Struct* declaration,
           Symbol name,
           utils::VectorRef<const StructMember*> members,
           uint32_t align,
           uint32_t size,
           uint32_t size_no_padding);
    ~Struct() override;

    /// @returns the syntax-tree structure
    const ast::Struct* Declaration() const { return declaration_; }

  private:
    const ast::Struct* const declaration_;
};

/// StructMember is a member of a declared structure, with a link to its declaration.
class StructMember final : public utils::Castable<StructMember, type::StructMember> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree member, not null
    /// @param name the name of the member
    /// @param type the type of the member
    /// @param index the position of the member in its structure
    /// @param offset the byte offset
    /// @param align the byte alignment
    /// @param size the byte size
    /// @param attributes the member attributes
    StructMember(const ast::StructMember* declaration,
                 Symbol name,
                 const type::Type* type,
                 uint32_t index,
                 uint32_t offset,
                 uint32_t align,
                 uint32_t size,
                 const type::StructMemberAttributes& attributes);
    ~StructMember() override;

    /// @returns the syntax-tree member
    const ast::StructMember* Declaration() const { return declaration_; }

  private:
    const ast::StructMember* const declaration_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_STRUCT_H_
