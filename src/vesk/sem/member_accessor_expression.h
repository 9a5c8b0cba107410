#ifndef SRC_VESK_SEM_MEMBER_ACCESSOR_EXPRESSION_H_
#define SRC_VESK_SEM_MEMBER_ACCESSOR_EXPRESSION_H_

#include <cstdint>

#include "vesk/sem/value_expression.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::type {
class StructMember;
}  // namespace vesk::type

namespace vesk::sem {

/// MemberAccessorExpression is the base of structure member accesses and swizzles.
class MemberAccessorExpression : public utils::Castable<MemberAccessorExpression, ValueExpression> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree member accessor
    /// @param type the type of the result
    /// @param stage the evaluation stage
    /// @param statement the enclosing statement
    /// @param constant the constant value, or null
    /// @param object the accessed expression
    /// @param has_side_effects true when the expression may have side effects
    /// @param root_ident the variable that the value ultimately refers to, or null
    MemberAccessorExpression(const ast::Expression* declaration,
                             const type::Type* type,
                             EvaluationStage stage,
                             const Statement* statement,
                             const constant::Value* constant,
                             const ValueExpression* object,
                             bool has_side_effects,
                             const Variable* root_ident = nullptr);
    ~MemberAccessorExpression() override;

    /// @returns the accessed expression
    const ValueExpression* Object() const { return object_; }

  private:
    const ValueExpression* const object_;
};

/// StructMemberAccess is an access of a structure member.
class StructMemberAccess final
    : public utils::Castable<StructMemberAccess, MemberAccessorExpression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = StructMemberAccess;

    /// Constructor
    /// @param declaration the syntax-tree member accessor
    /// @param type the type of the member
    /// @param statement the enclosing statement
    /// @param constant the constant value, or null
    /// @param object the accessed expression; its stage becomes this expression's
    /// @param member the accessed structure member
    /// @param has_side_effects true when the expression may have side effects
    /// @param root_ident the variable that the value ultimately refers to, or null
    StructMemberAccess(const ast::Expression* declaration,
                       const type::Type* type,
                       const Statement* statement,
                       const constant::Value* constant,
                       const ValueExpression* object,
                       const type::StructMember* member,
                       bool has_side_effects,
                       const Variable* root_ident = nullptr);
    ~StructMemberAccess() override;

    /// @returns the accessed structure member
    const type::StructMember* Member() const { return member_; }

  private:
    const type::StructMember* const member_;
};

/// Swizzle is a vector swizzle.
class Swizzle final : public utils::Castable<Swizzle, MemberAccessorExpression> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree member accessor
    /// @param type the type of the result
    /// @param statement the enclosing statement
    /// @param constant the constant value, or null
    /// @param object the swizzled expression; its stage becomes this expression's
    /// @param indices the component indices in source order
    /// @param has_side_effects true when the expression may have side effects
    /// @param root_ident the variable that the value ultimately refers to, or null
    Swizzle(const ast::Expression* declaration,
            const type::Type* type,
            const Statement* statement,
            const constant::Value* constant,
            const ValueExpression* object,
            utils::VectorRef<uint32_t> indices,
            bool has_side_effects,
            const Variable* root_ident = nullptr);
    ~Swizzle() override;

    /// @returns the component indices in source order
    const utils::Vector<uint32_t, 4>& Indices() const { return indices_; }

  private:
    const utils::Vector<uint32_t, 4> indices_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_MEMBER_ACCESSOR_EXPRESSION_H_
