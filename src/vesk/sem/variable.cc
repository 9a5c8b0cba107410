/*
 * Implements the semantic nodes of variables and of the identifier expressions that use them. A
 * variable keeps what its constructor was given; a VariableUser copies type, stage and constant
 * from it and works out its root variable once, when it is built. The initializer of a pointer
 * therefore has to be set before a use of it is created. Creating a use does not list it: AddUser
 * links it to the variable afterwards.
 */
#include "vesk/sem/variable.h"

#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/parameter.h"
#include "vesk/type/pointer.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::Variable);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::LocalVariable);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::GlobalVariable);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::Parameter);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::VariableUser);

namespace vesk::sem {

Variable::Variable(const ast::Variable* declaration,
                   const type::Type* type,
                   EvaluationStage stage,
                   builtin::AddressSpace address_space,
                   builtin::Access access,
                   const constant::Value* constant)
    : declaration_(declaration),
      type_(type),
      stage_(stage),
      address_space_(address_space),
      access_(access),
      constant_(constant) {}

Variable::~Variable() = default;

// AddUser calls this and then returns without linking the use, so the list stays as it was.
void Variable::ReportBadUser() const {
    diag::List diagnostics;
    VESK_INTERNAL_ERROR(Semantic, diagnostics)
        << "a use of a variable that names another variable, or is added twice";
}

// Takes one step per use before `index`, so visiting 30 uses by index costs 0 + 1 + ... + 29 = 435
// steps where iterating takes 30. An index past the end, or an empty list, gives null.
const VariableUser* VariableUsers::operator[](size_t index) const {
    const VariableUser* user = first_;
    for (size_t i = 0; i < index && user != nullptr; i++) {
        user = user->NextUser();
    }
    return user;
}

LocalVariable::LocalVariable(const ast::Variable* declaration,
                             const type::Type* type,
                             EvaluationStage stage,
                             builtin::AddressSpace address_space,
                             builtin::Access access,
                             const sem::Statement* statement,
                             const constant::Value* constant)
    : Base(declaration, type, stage, address_space, access, constant), statement_(statement) {}

LocalVariable::~LocalVariable() = default;

GlobalVariable::GlobalVariable(const ast::Variable* declaration,
                               const type::Type* type,
                               EvaluationStage stage,
                               builtin::AddressSpace address_space,
                               builtin::Access access,
                               const constant::Value* constant,
                               std::optional<sem::BindingPoint> binding_point,
                               std::optional<uint32_t> location)
    : Base(declaration, type, stage, address_space, access, constant),
      binding_point_(binding_point),
      location_(location) {}

GlobalVariable::~GlobalVariable() = default;

// The stage is fixed to kRuntime and the constant to null, which gives uses of a parameter a
// pairing that the checks of ValueExpression accept.
Parameter::Parameter(const ast::Parameter* declaration,
                     uint32_t index,
                     const type::Type* type,
                     builtin::AddressSpace address_space,
                     builtin::Access access,
                     ParameterUsage usage,
                     std::optional<sem::BindingPoint> binding_point,
                     std::optional<uint32_t> location)
    : Base(declaration, type, EvaluationStage::kRuntime, address_space, access, nullptr),
      index_(index),
      usage_(usage),
      binding_point_(binding_point),
      location_(location) {}

Parameter::~Parameter() = default;

// The cast holds because the constructor takes nothing but an ast::Parameter; null stays null.
const ast::Parameter* Parameter::Declaration() const {
    return static_cast<const ast::Parameter*>(Variable::Declaration());
}

namespace {

/// @returns the variable that a use of `variable` ultimately refers to: the root of the
/// initializer of a pointer, else the variable itself
const Variable* RootOfUse(const Variable* variable) {
    // When the initializer of pointer `p` has root `x`, a use of `p` has root `x` too. If `p` then
    // initializes pointer `q`, that initializer is a use whose root is already `x`, so one step is
    // enough for a chain. A pointer without an initializer, such as a parameter, is its own root.
    if (IsExactly<type::Pointer>(variable->Type()) && variable->Initializer() != nullptr) {
        return variable->Initializer()->RootIdentifier();
    }
    return variable;
}

}  // namespace

// Reads through `variable` at once, so it must not be null.
VariableUser::VariableUser(const ast::IdentifierExpression* declaration,
                           const Statement* statement,
                           const sem::Variable* variable)
    : Base(declaration,
           variable->Type(),
           variable->Stage(),
           statement,
           variable->ConstantValue(),
           /* has_side_effects */ false,
           /* root_ident */ RootOfUse(variable)),
      variable_(variable) {}

VariableUser::~VariableUser() = default;

}  // namespace vesk::sem
