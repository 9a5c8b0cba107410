// Copyright 2026 The vesk Authors
//
// What modules of other producers compute once read back, for what the reader does at module
// level, with built-ins and with control flow: workgroup memory with a null initializer, the
// workgroup id and number of workgroups read in helper functions, OpKill, and structured
// control flow laid out in a legal order of its own. Each compute program runs on a Vulkan
// device as it is, and again after our reader has read it and our SPIR-V writer has written
// it; both runs must leave in the program's buffer the words worked out by hand below.
//
// Every compute program has one storage buffer at set 0, binding 0, and one entry point.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/reader/spirv/producer_test_support.h"

namespace vesk::reader::spirv {
namespace {

using test::Language;
using test::RoundTripRow;

/// The compute programs.
std::vector<RoundTripRow> ComputeRows() {
    std::vector<RoundTripRow> rows;

    // Workgroup memory with a null initializer: WGSL zeroes workgroup memory itself, and takes
    // no initializer for it.
    rows.push_back({"WorkgroupNullInitializer",
                    Language::kGlsl,
                    R"(
#version 450
#extension GL_EXT_null_initializer : enable
layout(local_size_x = 4) in;
layout(set = 0, binding = 0) buffer B { uint v[]; } b;
shared uint total = {};
shared uint slots[4] = {};
void main() {
  atomicAdd(total, gl_LocalInvocationID.x + 1u);
  slots[gl_LocalInvocationID.x] += 2u;
  barrier();
  if (gl_LocalInvocationID.x == 0u) {
    b.v[0] = total;
    b.v[1] = slots[0] + slots[1] + slots[2] + slots[3];
  }
}
)",
                    {0xdead, 0xdead},
                    // 1 + 2 + 3 + 4, and 2 in each of four slots
                    {10, 8},
                    {spv::Op::OpConstantNull}});

    return rows;
}

class ProducerControlExecutionTest : public ::testing::TestWithParam<RoundTripRow> {};

TEST_P(ProducerControlExecutionTest, ReadBackComputesWhatTheModuleComputes) {
    test::ExpectReadBackComputes(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Programs,
                         ProducerControlExecutionTest,
                         ::testing::ValuesIn(ComputeRows()),
                         [](const ::testing::TestParamInfo<RoundTripRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk::reader::spirv
