/*
 * Builds the semantic node of an indexed access: the base receives the arguments shared by value
 * expressions, while the object and index pointers are kept here and stay fixed after
 * construction.
 */
#include "vesk/sem/index_accessor_expression.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::IndexAccessorExpression);

namespace vesk::sem {

IndexAccessorExpression::IndexAccessorExpression(const ast::Expression* declaration,
                                                 const type::Type* type,
                                                 EvaluationStage stage,
                                                 const ValueExpression* object,
                                                 const ValueExpression* index,
                                                 const Statement* statement,
                                                 const constant::Value* constant,
                                                 bool has_side_effects,
                                                 const Variable* root_ident)
    : Base(declaration, type, stage, statement, constant, has_side_effects, root_ident),
      object_(object),
      index_(index) {}

// The allocator frees these nodes without running this destructor, so a member that owned memory
// would leak.
IndexAccessorExpression::~IndexAccessorExpression() = default;

}  // namespace vesk::sem
