// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_BUILTIN_H_
#define SRC_VESK_IR_BUILTIN_H_

#include "vesk/builtin/function.h"
#include "vesk/ir/call.h"

namespace vesk::ir {

/// Builtin calls a builtin function.
class Builtin final : public utils::Castable<Builtin, Call> {
  public:
    /// Constructor
    /// @param result_type the type of the result
    /// @param func the builtin called
    /// @param args the arguments
    Builtin(const type::Type* result_type, builtin::Function func, utils::VectorRef<Value*> args);
    ~Builtin() override;

    /// The builtin called
    builtin::Function func;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_BUILTIN_H_
