#ifndef SRC_VESK_SEM_VALUE_CONVERSION_H_
#define SRC_VESK_SEM_VALUE_CONVERSION_H_

#include "vesk/sem/call_target.h"

namespace vesk::sem {

/// ValueConversion is the call target of a value conversion to another type.
class ValueConversion final : public utils::Castable<ValueConversion, CallTarget> {
  public:
    /// Constructor
    /// @param type the target type of the conversion
    /// @param parameter the source parameter
    /// @param stage the earliest stage at which a call can be evaluated
    ValueConversion(const type::Type* type, const sem::Parameter* parameter, EvaluationStage stage);
    ~ValueConversion() override;

    /// @returns the type of the source value
    const type::Type* Source() const;

    /// @returns the type of the converted value
    const type::Type* Target() const { return ReturnType(); }
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_VALUE_CONVERSION_H_
