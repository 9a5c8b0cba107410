// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_IR_TEST_SUPPORT_H_
#define SRC_VESK_IR_IR_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/constant/scalar.h"
#include "vesk/ir/builder.h"
#include "vesk/type/bool.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/utils/ice.h"

namespace vesk::ir {

/// One internal error seen by the test reporter.
struct ReportedIce {
    diag::System system;
    std::string message;
};

/// A test fixture with an IR builder and a reporter that records internal errors and returns.
class IrTest : public testing::Test {
  protected:
    void SetUp() override {
        Ices().clear();
        SetIceReporter([](const diag::List& list) {
            for (auto& d : list) {
                Ices().push_back({d.system, d.message});
            }
        });
    }
    void TearDown() override {
        SetIceReporter(nullptr);
        Ices().clear();
    }

    /// @returns the internal errors reported so far
    static std::vector<ReportedIce>& Ices() {
        static std::vector<ReportedIce> ices;
        return ices;
    }

    /// @returns the messages of the internal errors reported so far
    static std::vector<std::string> IceMessages() {
        std::vector<std::string> out;
        for (auto& ice : Ices()) {
            out.push_back(ice.message);
        }
        return out;
    }

    /// @returns the module's bool type
    const type::Type* Bool() { return b.ir_module.types.Get<type::Bool>(); }
    /// @returns the module's i32 type
    const type::Type* I32() { return b.ir_module.types.Get<type::I32>(); }
    /// @returns the module's f32 type
    const type::Type* F32() { return b.ir_module.types.Get<type::F32>(); }

    /// @returns a new IR constant holding the i32 `v`
    Constant* Const(int32_t v) {
        return b.CreateConstant(
            b.ir_module.constant_values.Create<constant::Scalar<i32>>(I32(), i32(v)));
    }

    Builder b;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_IR_TEST_SUPPORT_H_
