#include "vesk/transform/direct_variable_access.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/test_helper.h"

namespace vesk::transform {
namespace {

constexpr const char* kEnable = "enable quorvane_experimental_full_ptr_parameters;\n";

/// A case: a program (after the enable directive, which the output keeps) and its written
/// result after the directive, with both switches on (SPIR-V chain) and without a configuration
/// (HLSL chain). "<skipped>" stands for the empty optional.
struct Case {
    const char* name;
    const char* wgsl;
    const char* spirv_chain;
    const char* hlsl_chain;
};

class DirectVariableAccessTest : public ::testing::TestWithParam<Case>,
                                 public test::TransformTestBase {
  protected:
    std::string Run(const std::string& wgsl, bool switches_on) {
        DataMap inputs;
        if (switches_on) {
            inputs.Add<DirectVariableAccess::Config>(DirectVariableAccess::Options{true, true});
        }
        std::string out = RunTransform(DirectVariableAccess(), kEnable + wgsl, inputs);
        const std::string enable = std::string(kEnable) + "\n";
        if (out.compare(0, enable.size(), enable) == 0) {
            out = out.substr(enable.size());
        }
        return out;
    }
};

TEST_P(DirectVariableAccessTest, SpirvChain) {
    EXPECT_EQ(Run(GetParam().wgsl, true), GetParam().spirv_chain);
}

TEST_P(DirectVariableAccessTest, HlslChain) {
    const char* expected = GetParam().hlsl_chain ? GetParam().hlsl_chain : GetParam().spirv_chain;
    EXPECT_EQ(Run(GetParam().wgsl, false), expected);
}

/// Written as its own output: nothing changes in either chain.
constexpr const char* kSame = nullptr;

INSTANTIATE_TEST_SUITE_P(DirectVariableAccess,
                         DirectVariableAccessTest,
                         ::testing::Values(Case{"StorageMemberAndIndex",
                                                R"(struct str {
  arr : array<i32, 4>,
}

@group(0) @binding(0) var<storage> S : str;

fn a(pre : i32, p : ptr<storage, i32>, post : i32) -> i32 {
  return *p;
}

fn b() {
  a(10, &S.arr[3], 20);
}
)",
                                                R"(struct str {
  arr : array<i32, 4>,
}

@group(0) @binding(0) var<storage> S : str;

alias S_arr_X = array<u32, 1u>;

fn a_S_arr_X(pre : i32, p : S_arr_X, post : i32) -> i32 {
  return S.arr[p[0]];
}

fn b() {
  a_S_arr_X(10, S_arr_X(3), 20);
}
)",
                                                kSame},
                                           Case{"FunctionPointer",
                                                R"(fn c(p : ptr<function, i32>) -> i32 {
  return *p;
}

fn d(i : i32) {
  var v : array<i32, 4>;
  c(&v[i]);
}
)",
                                                R"(alias F_X = array<u32, 1u>;

fn c_F_X(p_base : ptr<function, array<i32, 4u>>, p_indices : F_X) -> i32 {
  return (*(p_base))[p_indices[0]];
}

alias F_X_1 = array<u32, 1u>;

fn d(i : i32) {
  var v : array<i32, 4>;
  c_F_X(&(v), F_X_1(u32(i)));
}
)",
                                                R"(fn c(p : ptr<function, i32>) -> i32 {
  return *(p);
}

fn d(i : i32) {
  var v : array<i32, 4>;
  c(&(v[i]));
}
)"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace vesk::transform
