// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_BITCAST_H_
#define SRC_VESK_IR_BITCAST_H_

#include "vesk/ir/call.h"

namespace vesk::ir {

/// Bitcast reinterprets the bits of its one argument as the result type.
class Bitcast final : public utils::Castable<Bitcast, Call> {
  public:
    /// Constructor
    /// @param result_type the type of the result
    /// @param val the value reinterpreted
    Bitcast(const type::Type* result_type, Value* val);
    ~Bitcast() override;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_BITCAST_H_
