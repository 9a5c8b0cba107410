#ifndef SRC_VESK_SEM_CALL_H_
#define SRC_VESK_SEM_CALL_H_

#include "vesk/sem/call_target.h"
#include "vesk/sem/value_expression.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::ast {
class CallExpression;
}  // namespace vesk::ast

namespace vesk::sem {

/// Call is the semantic node of a call expression: its target and argument expressions.
class Call final : public utils::Castable<Call, ValueExpression> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree call expression
    /// @param target the call target
    /// @param stage the evaluation stage of the call
    /// @param arguments the argument expressions in order
    /// @param statement the enclosing statement
    /// @param constant the constant value of the call, or null
    /// @param has_side_effects true when the call may have side effects
    Call(const ast::CallExpression* declaration,
         const CallTarget* target,
         EvaluationStage stage,
         utils::VectorRef<const sem::ValueExpression*> arguments,
         const Statement* statement,
         const constant::Value* constant,
         bool has_side_effects);
    ~Call() override;

    /// @returns the call target
    const CallTarget* Target() const { return target_; }

    /// @returns the argument expressions in order
    const utils::Vector<const sem::ValueExpression*, 4>& Arguments() const { return arguments_; }

    /// @returns the syntax-tree call expression
    const ast::CallExpression* Declaration() const;

    /// Its destructor runs only when the arguments live on the heap
    using ChecksHeldResources = Call;
    /// @returns true when the arguments live on the heap
    bool HoldsResources() const { return arguments_.IsHeap(); }

  private:
    const CallTarget* const target_;
    /// The arguments: four inline, as for the syntax-tree call
    const utils::Vector<const sem::ValueExpression*, 4> arguments_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_CALL_H_
