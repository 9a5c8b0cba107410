// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_CONVERT_H_
#define SRC_VESK_IR_CONVERT_H_

#include "vesk/ir/call.h"

namespace vesk::ir {

/// Convert converts its arguments from one type to the result type.
class Convert final : public utils::Castable<Convert, Call> {
  public:
    /// Constructor
    /// @param to_type the type converted to (the result type)
    /// @param from_type the type converted from
    /// @param args the arguments
    Convert(const type::Type* to_type, const type::Type* from_type, utils::VectorRef<Value*> args);
    ~Convert() override;

    /// The type converted from
    const type::Type* from_type = nullptr;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_CONVERT_H_
