/*
 * Builds the nodes for reading part of a value: a structure member or a selection of vector
 * components. Both concrete classes hand the accessed object to MemberAccessorExpression, which
 * keeps it for Object(), and add only what identifies the selected part. They take no stage
 * argument, since the stage follows from the object.
 */
#include "vesk/sem/member_accessor_expression.h"

#include <utility>

VESK_INSTANTIATE_TYPEINFO(vesk::sem::MemberAccessorExpression);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::StructMemberAccess);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::Swizzle);

namespace vesk::sem {

// The base takes the stage explicitly and never reads through `object`; the derived constructors
// do.
MemberAccessorExpression::MemberAccessorExpression(const ast::Expression* declaration,
                                                   const type::Type* type,
                                                   EvaluationStage stage,
                                                   const Statement* statement,
                                                   const constant::Value* constant,
                                                   const ValueExpression* object,
                                                   bool has_side_effects,
                                                   const Variable* root_ident)
    : Base(declaration, type, stage, statement, constant, has_side_effects, root_ident),
      object_(object) {}

MemberAccessorExpression::~MemberAccessorExpression() = default;

// `object` must not be null: its Stage() is read before the base is built. An access of a
// kConstant object is therefore itself kConstant.
StructMemberAccess::StructMemberAccess(const ast::Expression* declaration,
                                       const type::Type* type,
                                       const Statement* statement,
                                       const constant::Value* constant,
                                       const ValueExpression* object,
                                       const type::StructMember* member,
                                       bool has_side_effects,
                                       const Variable* root_ident)
    : Base(declaration,
           type,
           object->Stage(),
           statement,
           constant,
           object,
           has_side_effects,
           root_ident),
      member_(member) {}

StructMemberAccess::~StructMemberAccess() = default;

// As with a member access, `object` must not be null, because its stage is read here.
Swizzle::Swizzle(const ast::Expression* declaration,
                 const type::Type* type,
                 const Statement* statement,
                 const constant::Value* constant,
                 const ValueExpression* object,
                 utils::VectorRef<uint32_t> indices,
                 bool has_side_effects,
                 const Variable* root_ident)
    : Base(declaration,
           type,
           object->Stage(),
           statement,
           constant,
           object,
           has_side_effects,
           root_ident),
      indices_(std::move(indices)) {}

// The indices live in a vector that the node owns, so Swizzle, unlike StructMemberAccess, does not
// declare DestroyedWithoutDestructor and its destructor has to run.
Swizzle::~Swizzle() = default;

}  // namespace vesk::sem
