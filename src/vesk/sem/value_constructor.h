#ifndef SRC_VESK_SEM_VALUE_CONSTRUCTOR_H_
#define SRC_VESK_SEM_VALUE_CONSTRUCTOR_H_

#include "vesk/sem/call_target.h"

namespace vesk::sem {

/// ValueConstructor is the call target of a type's value constructor.
class ValueConstructor final : public utils::Castable<ValueConstructor, CallTarget> {
  public:
    /// Constructor
    /// @param type the type that is constructed
    /// @param parameters the constructor parameters
    /// @param stage the earliest stage at which a call can be evaluated
    ValueConstructor(const type::Type* type,
                     utils::VectorRef<const sem::Parameter*> parameters,
                     EvaluationStage stage);
    ~ValueConstructor() override;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_VALUE_CONSTRUCTOR_H_
