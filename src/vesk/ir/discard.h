// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_DISCARD_H_
#define SRC_VESK_IR_DISCARD_H_

#include "vesk/ir/call.h"

namespace vesk::ir {

/// Discard ends the fragment invocation. It has no result and no arguments.
class Discard final : public utils::Castable<Discard, Call> {
  public:
    Discard();
    ~Discard() override;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_DISCARD_H_
