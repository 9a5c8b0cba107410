#ifndef SRC_VESK_SEM_VARIABLE_H_
#define SRC_VESK_SEM_VARIABLE_H_

#include <cstdint>
#include <optional>
#include <type_traits>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/sem/binding_point.h"
#include "vesk/sem/evaluation_stage.h"
#include "vesk/sem/parameter_usage.h"
#include "vesk/sem/value_expression.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class IdentifierExpression;
class Parameter;
class Variable;
}  // namespace vesk::ast
namespace vesk::sem {
class CallTarget;
class VariableUser;
}  // namespace vesk::sem

namespace vesk::sem {

/// The uses of a variable in resolution order: a view of the list that the VariableUser nodes
/// form among themselves, each linking to the next use of the same variable.
class VariableUsers {
  public:
    /// Iterator over the uses
    class Iterator {
      public:
        /// @returns the use
        const VariableUser* operator*() const { return user_; }
        /// Moves to the next use
        Iterator& operator++();
        bool operator==(const Iterator& other) const { return user_ == other.user_; }
        bool operator!=(const Iterator& other) const { return user_ != other.user_; }

      private:
        friend class VariableUsers;
        explicit Iterator(const VariableUser* user) : user_(user) {}
        const VariableUser* user_;
    };

    /// Constructor
    /// @param first the first use, or null
    /// @param last the last use, or null
    /// @param count the number of uses
    VariableUsers(const VariableUser* first, const VariableUser* last, uint32_t count)
        : first_(first), last_(last), count_(count) {}

    /// @returns an iterator to the first use
    Iterator begin() const { return Iterator(first_); }
    /// @returns the end iterator
    Iterator end() const { return Iterator(nullptr); }
    /// @returns the number of uses
    size_t Length() const { return count_; }
    /// @returns true when the variable has no use
    bool IsEmpty() const { return count_ == 0; }
    /// @returns the first use, or null
    const VariableUser* Front() const { return first_; }
    /// @returns the last use, or null
    const VariableUser* Back() const { return last_; }
    /// @returns the use at `index` (less than Length()); walks the uses before it
    const VariableUser* operator[](size_t index) const;

  private:
    const VariableUser* const first_;
    const VariableUser* const last_;
    const uint32_t count_;
};

/// Variable is the semantic node of a declaration of a value: `var`, `let`, `const`, `override`
/// and parameters.
class Variable : public utils::Castable<Variable, Node> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree declaration, null for builtin parameters
    /// @param type the type of the variable (a reference type for a `var`)
    /// @param stage the evaluation stage
    /// @param address_space the address space
    /// @param access the access mode
    /// @param constant the constant value of a `const`, else null
    Variable(const ast::Variable* declaration,
             const type::Type* type,
             EvaluationStage stage,
             builtin::AddressSpace address_space,
             builtin::Access access,
             const constant::Value* constant);
    ~Variable() override;

    /// @returns the syntax-tree declaration, null for builtin parameters
    const ast::Variable* Declaration() const { return declaration_; }

    /// @returns the type of the variable
    const type::Type* Type() const { return type_; }

    /// @returns the evaluation stage
    EvaluationStage Stage() const { return stage_; }

    /// @returns the address space
    builtin::AddressSpace AddressSpace() const { return address_space_; }

    /// @returns the access mode
    builtin::Access Access() const { return access_; }

    /// @returns the constant value of a `const`, else null
    const constant::Value* ConstantValue() const { return constant_; }

    /// @returns the initializer expression, or null
    const ValueExpression* Initializer() const { return initializer_; }

    /// Sets the initializer expression
    void SetInitializer(const ValueExpression* initializer) { initializer_ = initializer; }

    /// @returns the expressions that use the variable, in resolution order
    VariableUsers Users() const { return VariableUsers(first_user_, last_user_, num_users_); }

    /// Appends a use of the variable: `user` names this variable and is appended once.
    inline void AddUser(const VariableUser* user);

  private:
    /// Reports a use that names another variable or is appended again (an internal error)
    [[gnu::cold, gnu::noinline]] void ReportBadUser() const;

    const ast::Variable* const declaration_;
    const type::Type* const type_;
    const EvaluationStage stage_;
    const builtin::AddressSpace address_space_;
    const builtin::Access access_;
    uint32_t num_users_ = 0;
    const constant::Value* constant_;
    const ValueExpression* initializer_ = nullptr;
    /// The uses, linked through VariableUser::next_user_
    const VariableUser* first_user_ = nullptr;
    const VariableUser* last_user_ = nullptr;
};

/// LocalVariable is a function-scope `var`, `let` or `const`.
class LocalVariable final : public utils::Castable<LocalVariable, Variable> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = LocalVariable;

    /// Constructor
    /// @param declaration the syntax-tree declaration
    /// @param type the type of the variable
    /// @param stage the evaluation stage
    /// @param address_space the address space
    /// @param access the access mode
    /// @param statement the statement that declares the variable
    /// @param constant the constant value of a `const`, else null
    LocalVariable(const ast::Variable* declaration,
                  const type::Type* type,
                  EvaluationStage stage,
                  builtin::AddressSpace address_space,
                  builtin::Access access,
                  const sem::Statement* statement,
                  const constant::Value* constant = nullptr);
    ~LocalVariable() override;

    /// @returns the statement that declares the variable
    const sem::Statement* Statement() const { return statement_; }

    /// @returns the object whose name this declaration hides, or null
    const utils::CastableBase* Shadows() const { return shadows_; }

    /// Sets the object whose name this declaration hides
    void SetShadows(const utils::CastableBase* shadows) { shadows_ = shadows; }

  private:
    const sem::Statement* const statement_;
    const utils::CastableBase* shadows_ = nullptr;
};

/// GlobalVariable is a module-scope `var`, `let`, `const` or `override`.
class GlobalVariable final : public utils::Castable<GlobalVariable, Variable> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree declaration
    /// @param type the type of the variable
    /// @param stage the evaluation stage
    /// @param address_space the address space
    /// @param access the access mode
    /// @param constant the constant value of a `const`, else null
    /// @param binding_point the binding point, present with both `group` and `binding`
    /// @param location the value of a `location` attribute
    GlobalVariable(const ast::Variable* declaration,
                   const type::Type* type,
                   EvaluationStage stage,
                   builtin::AddressSpace address_space,
                   builtin::Access access,
                   const constant::Value* constant = nullptr,
                   std::optional<sem::BindingPoint> binding_point = std::nullopt,
                   std::optional<uint32_t> location = std::nullopt);
    ~GlobalVariable() override;

    /// @returns the binding point, if any
    std::optional<sem::BindingPoint> BindingPoint() const { return binding_point_; }

    /// @returns the override id, 0 until set
    uint16_t OverrideId() const { return override_id_; }

    /// Sets the override id
    void SetOverrideId(uint16_t id) { override_id_ = id; }

    /// @returns the value of the `location` attribute, if any
    std::optional<uint32_t> Location() const { return location_; }

  private:
    const std::optional<sem::BindingPoint> binding_point_;
    uint16_t override_id_ = 0;
    const std::optional<uint32_t> location_;
};

/// Parameter is a parameter of a function, builtin or value constructor.
class Parameter final : public utils::Castable<Parameter, Variable> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = Parameter;

    /// Constructor
    /// @param declaration the syntax-tree declaration, null for builtin parameters
    /// @param index the position in the parameter list
    /// @param type the type of the parameter
    /// @param address_space the address space
    /// @param access the access mode
    /// @param usage the role of the parameter
    /// @param binding_point the binding point, if any
    /// @param location the value of a `location` attribute
    Parameter(const ast::Parameter* declaration,
              uint32_t index,
              const type::Type* type,
              builtin::AddressSpace address_space,
              builtin::Access access,
              ParameterUsage usage = ParameterUsage::kNone,
              std::optional<sem::BindingPoint> binding_point = std::nullopt,
              std::optional<uint32_t> location = std::nullopt);
    ~Parameter() override;

    /// @returns the syntax-tree parameter, null for builtin parameters
    const ast::Parameter* Declaration() const;

    /// @returns the position in the parameter list
    uint32_t Index() const { return index_; }

    /// @returns the role of the parameter
    ParameterUsage Usage() const { return usage_; }

    /// @returns the call target whose parameter this is, or null
    const CallTarget* Owner() const { return owner_; }

    /// Sets the call target whose parameter this is
    void SetOwner(const CallTarget* owner) { owner_ = owner; }

    /// @returns the object whose name this declaration hides, or null
    const utils::CastableBase* Shadows() const { return shadows_; }

    /// Sets the object whose name this declaration hides
    void SetShadows(const utils::CastableBase* shadows) { shadows_ = shadows; }

    /// @returns the binding point, if any
    std::optional<sem::BindingPoint> BindingPoint() const { return binding_point_; }

    /// @returns the value of the `location` attribute, if any
    std::optional<uint32_t> Location() const { return location_; }

  private:
    const uint32_t index_;
    const ParameterUsage usage_;
    const CallTarget* owner_ = nullptr;
    const utils::CastableBase* shadows_ = nullptr;
    const std::optional<sem::BindingPoint> binding_point_;
    const std::optional<uint32_t> location_;
};

/// VariableUser is the semantic node of an identifier expression that names a variable.
class VariableUser final : public utils::Castable<VariableUser, ValueExpression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = VariableUser;

    /// Constructor
    /// @param declaration the identifier expression
    /// @param statement the enclosing statement
    /// @param variable the variable that the identifier names
    VariableUser(const ast::IdentifierExpression* declaration,
                 const Statement* statement,
                 const sem::Variable* variable);
    ~VariableUser() override;

    /// @returns the variable that the identifier names
    const sem::Variable* Variable() const { return variable_; }

    /// @returns the next use of the same variable in resolution order, or null
    const VariableUser* NextUser() const { return next_user_; }

  private:
    friend class sem::Variable;

    const sem::Variable* const variable_;
    /// Set once, by the variable, when its next use is appended
    mutable const VariableUser* next_user_ = nullptr;
};

static_assert(std::is_trivially_destructible_v<std::optional<sem::BindingPoint>> &&
              std::is_trivially_destructible_v<std::optional<uint32_t>> &&
              std::is_trivially_destructible_v<ParameterUsage>);

inline VariableUsers::Iterator& VariableUsers::Iterator::operator++() {
    user_ = user_->NextUser();
    return *this;
}

void Variable::AddUser(const VariableUser* user) {
    if (__builtin_expect(user->variable_ != this || user == last_user_ || user->next_user_, 0)) {
        ReportBadUser();
        return;
    }
    if (last_user_ != nullptr) {
        last_user_->next_user_ = user;
    } else {
        first_user_ = user;
    }
    last_user_ = user;
    num_users_++;
}

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_VARIABLE_H_
