// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_USER_CALL_H_
#define SRC_VESK_IR_USER_CALL_H_

#include "vesk/ir/call.h"
#include "vesk/symbol.h"

namespace vesk::ir {

/// UserCall calls a function of the module.
class UserCall final : public utils::Castable<UserCall, Call> {
  public:
    /// Constructor
    /// @param result_type the type of the result
    /// @param name the called function's name
    /// @param args the arguments
    UserCall(const type::Type* result_type, Symbol name, utils::VectorRef<Value*> args);
    ~UserCall() override;

    /// The called function's name in the module's symbol table
    Symbol name;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_USER_CALL_H_
