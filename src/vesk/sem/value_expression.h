#ifndef SRC_VESK_SEM_VALUE_EXPRESSION_H_
#define SRC_VESK_SEM_VALUE_EXPRESSION_H_

#include <cstdint>
#include <type_traits>

#include "vesk/constant/value.h"
#include "vesk/sem/behavior.h"
#include "vesk/sem/evaluation_stage.h"
#include "vesk/sem/expression.h"

// Forward declarations
namespace vesk::type {
class Type;
}  // namespace vesk::type
namespace vesk::sem {
class Variable;
}  // namespace vesk::sem

namespace vesk::sem {

/// ValueExpression is an expression that yields a value.
class ValueExpression : public utils::Castable<ValueExpression, Expression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = ValueExpression;

    /// Constructor
    /// @param declaration the syntax-tree expression
    /// @param type the type of the value, never null
    /// @param stage the evaluation stage
    /// @param statement the enclosing statement, null outside function bodies
    /// @param constant the constant value, present exactly when the stage is kConstant
    /// @param has_side_effects true when evaluating the expression may have side effects
    /// @param root_ident the variable that the value ultimately refers to, or null
    ValueExpression(const ast::Expression* declaration,
                    const type::Type* type,
                    EvaluationStage stage,
                    const Statement* statement,
                    const constant::Value* constant,
                    bool has_side_effects,
                    const Variable* root_ident = nullptr)
        : Base(declaration, statement, has_side_effects),
          root_word_(reinterpret_cast<uintptr_t>(root_ident)),
          type_(type),
          constant_word_(reinterpret_cast<uintptr_t>(constant) | static_cast<uintptr_t>(stage) |
                         kNextBit) {
        // The invariants are tested inline; they are reported out of line.
        if (type == nullptr || (constant != nullptr) != (stage == EvaluationStage::kConstant) ||
            (constant != nullptr && type != constant->Type())) {
            CheckInvariants();
        }
    }
    ~ValueExpression() override;

    /// @returns the type of the value
    const type::Type* Type() const { return type_; }

    /// @returns the evaluation stage
    EvaluationStage Stage() const {
        return static_cast<EvaluationStage>(constant_word_ & kStageMask);
    }

    /// @returns the constant value, or null when the stage is not kConstant
    const constant::Value* ConstantValue() const {
        return reinterpret_cast<const constant::Value*>(constant_word_ & ~kLowBits);
    }

    /// @returns the variable that the value ultimately refers to, or null
    const Variable* RootIdentifier() const {
        return reinterpret_cast<const Variable*>(root_word_ & ~kLowBits);
    }

    /// @returns the behaviours of the expression. The value is a copy: SetBehaviors() changes
    /// them.
    const sem::Behaviors Behaviors() const {
        return sem::Behaviors::FromMask((root_word_ & kLowBits) |
                                        ((constant_word_ & kNextBit) << 1));
    }

    /// Replaces the behaviours of the expression. An expression holds the return, break,
    /// continue and next behaviours; others are dropped.
    /// @param behaviors the new behaviours
    void SetBehaviors(sem::Behaviors behaviors) {
        const uintptr_t mask = static_cast<uintptr_t>(behaviors.Mask());
        root_word_ = (root_word_ & ~kLowBits) | (mask & kLowBits);
        constant_word_ = (constant_word_ & ~kNextBit) | ((mask >> 1) & kNextBit);
    }

    /// Sets the behaviours to those of `a`
    /// @param a the expression whose behaviours this one has
    void SetBehaviorsOf(const ValueExpression* a) {
        root_word_ = (root_word_ & ~kLowBits) | (a->root_word_ & kLowBits);
        constant_word_ = (constant_word_ & ~kNextBit) | (a->constant_word_ & kNextBit);
    }

    /// Sets the behaviours to the union of those of `a` and `b`
    /// @param a the first expression
    /// @param b the second expression
    void SetBehaviorsOf(const ValueExpression* a, const ValueExpression* b) {
        root_word_ = (root_word_ & ~kLowBits) | ((a->root_word_ | b->root_word_) & kLowBits);
        constant_word_ =
            (constant_word_ & ~kNextBit) | ((a->constant_word_ | b->constant_word_) & kNextBit);
    }

    /// @returns true when evaluating the expression may have side effects
    bool HasSideEffects() const { return Flag(); }

    /// @returns the materialized expression when this is a Materialize, else this expression
    const ValueExpression* UnwrapMaterialize() const;

    /// @returns the reference expression when this is a Load, else this expression
    const ValueExpression* UnwrapLoad() const;

    /// @returns the inner expression when this is a Materialize or a Load, else this expression.
    /// Only one level is removed.
    const ValueExpression* Unwrap() const;

  protected:
    /// Takes the variable that `inner` ultimately refers to and its behaviours: for an expression
    /// that wraps `inner`, made with no root variable
    /// @param inner the wrapped expression
    void TakeRootAndBehaviorsOf(const ValueExpression* inner) {
        root_word_ = inner->root_word_;
        constant_word_ = (constant_word_ & ~kNextBit) | (inner->constant_word_ & kNextBit);
    }

  private:
    /// Raises an internal error for each invariant that the constructor's arguments break.
    void CheckInvariants() const;

    // The small fields ride in the low bits of the pointers: variables, types and constant
    // values are aligned to 8 bytes (value_expression.cc checks it), which leaves three free
    // bits in each word, and the node has no padding. The side-effects flag is
    // the flag bit of the statement's word in Expression.
    /// The low bits of a word that hold small fields
    static constexpr uintptr_t kLowBits = 7;
    /// The bits of `constant_word_` that hold the stage
    static constexpr uintptr_t kStageMask = 3;
    /// The bit of `constant_word_` that holds the next behaviour
    static constexpr uintptr_t kNextBit = 4;

    /// The variable that the value ultimately refers to, with the return, break and continue
    /// behaviours in bits 0 to 2 (the bits of their behaviour mask)
    uintptr_t root_word_;
    const type::Type* const type_;
    /// The constant value, with the stage in bits 0 and 1 and the next behaviour in bit 2
    uintptr_t constant_word_;
};

// The behaviour bits of the words above are the behaviours' bits of the mask.
static_assert(sem::Behaviors(Behavior::kReturn).Mask() == 1 &&
              sem::Behaviors(Behavior::kBreak).Mask() == 2 &&
              sem::Behaviors(Behavior::kContinue).Mask() == 4 &&
              sem::Behaviors(Behavior::kNext).Mask() == 8);
static_assert(static_cast<uintptr_t>(EvaluationStage::kRuntime) <= 3, "the stage takes two bits");
// The castable base's two words, the declaration and statement words, and the three above.
static_assert(sizeof(void*) != 8 || sizeof(ValueExpression) == 7 * sizeof(void*),
              "a value expression takes seven words");

static_assert(std::is_trivially_destructible_v<sem::Behaviors>);

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_VALUE_EXPRESSION_H_
