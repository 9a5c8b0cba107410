// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_CONSTRUCT_H_
#define SRC_VESK_IR_CONSTRUCT_H_

#include "vesk/ir/call.h"

namespace vesk::ir {

/// Construct builds a value of the result type from its arguments.
class Construct final : public utils::Castable<Construct, Call> {
  public:
    /// Constructor
    /// @param result_type the type of the result
    /// @param args the arguments
    Construct(const type::Type* result_type, utils::VectorRef<Value*> args);
    ~Construct() override;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_CONSTRUCT_H_
