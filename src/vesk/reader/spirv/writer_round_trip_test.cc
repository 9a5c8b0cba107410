// Copyright 2026 The vesk Authors
//
// What our own SPIR-V writer writes must read back: each WGSL program below is written as SPIR-V
// with writer::spirv::Generate, read with reader::spirv::Parse and printed as WGSL; that text is
// pinned. The read program is written as SPIR-V once more, which must validate and read back.

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "spirv-tools/libspirv.hpp"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

/// @returns the empty string when `words` validate for Vulkan 1.1, else the messages
std::string Validate(const std::vector<uint32_t>& words) {
    // The target environment decides which rules the validator applies, so a module that needs a
    // later Vulkan or SPIR-V version would be reported as a failure here.
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string messages;
    // The consumer captures `messages` by reference and adds to it during the Validate call below,
    // so it has to be set before that call. The position is given by its index, since the input is
    // a list of words with no source lines or columns.
    tools.SetMessageConsumer(
        [&](spv_message_level_t, const char*, const spv_position_t& position, const char* text) {
            messages += std::to_string(position.index) + ": " + text + "\n";
        });
    // An empty result means success to the caller. A failure that produced no message therefore
    // returns "invalid", so that it cannot be taken for a pass. Messages that come with a
    // successful validation are dropped.
    return tools.Validate(words) ? "" : (messages.empty() ? "invalid" : messages);
}

/// @returns `text` without its `/* @offset(n) */` comment lines
std::string WithoutOffsetComments(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("/* @offset(") == std::string::npos) {
            // std::getline removes the line end, so it is put back here. The last line gets one
            // even if the input had none, which is why the expected texts have to end with a
            // newline.
            out += line + "\n";
        }
    }
    return out;
}

/// The outcome of writing a program as SPIR-V and reading it back.
struct ReadBack {
    /// The failure, empty on success
    std::string error;
    /// The read program printed as WGSL
    std::string wgsl;
    /// The words our writer wrote
    std::vector<uint32_t> words;
};

/// Writes `program` with our SPIR-V writer, validates the words, reads them back and prints
/// the result as WGSL.
ReadBack WriteAndRead(const Program& program) {
    // The steps run in a fixed order, each on the result of the one before, and the first failure
    // ends the run. Its message starts with the step's name, such as "writer: " or "spirv-val: ",
    // so a failed test shows at once how far the program got.
    ReadBack out;
    // Callers pass the result of the WGSL parser unchecked, so syntax and type errors in a test
    // program surface here, with the diagnostics as the message.
    if (!program.IsValid()) {
        out.error = "input: " + program.Diagnostics().Str();
        return out;
    }
    writer::spirv::Result written = writer::spirv::Generate(&program, writer::spirv::Options{});
    if (!written.success) {
        out.error = "writer: " + written.error;
        return out;
    }
    // Stored before validation, so the words stay available in the result when a later step fails.
    // `wgsl`, in contrast, is filled only once every step has succeeded.
    out.words = written.spirv;
    // Validation comes before reading, so that a module our writer got wrong is reported as the
    // writer's fault and not as a puzzling reader error.
    if (std::string invalid = Validate(out.words); !invalid.empty()) {
        out.error = "spirv-val: " + invalid;
        return out;
    }
    // These are the reader's own Options, found in the enclosing namespace; the two writers'
    // options are named with their namespaces. Default options are used throughout, so the pinned
    // texts hold for the defaults only.
    Program read = Parse(out.words, Options{});
    if (!read.IsValid()) {
        out.error = "reader: " + read.Diagnostics().Str();
        return out;
    }
    // Reading can succeed and printing still fail, for instance on something WGSL cannot express,
    // so this step has its own error prefix.
    writer::wgsl::Result wgsl = writer::wgsl::Generate(&read, writer::wgsl::Options{});
    if (!wgsl.success) {
        out.error = "WGSL writer: " + wgsl.error;
        return out;
    }
    out.wgsl = wgsl.wgsl;
    return out;
}

// One program and the text it must come back as. The members point at string literals, so copying
// a case into the parameter list is cheap and the pointers stay valid for the whole run.
struct RoundTripCase {
    const char* name;
    // The WGSL program written as SPIR-V
    const char* wgsl;
    // The WGSL text of the module read back
    const char* expected;
};

// GoogleTest finds this operator by argument-dependent lookup when it prints a parameter. Without
// it, a failure or a test listing would show the raw contents of the struct instead of the short
// case name.
std::ostream& operator<<(std::ostream& out, const RoundTripCase& c) {
    return out << c.name;
}

class SpirvWriterRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// Makes two trips. The first starts from the case's WGSL and its text is compared with the pinned
// one; the second starts from the text the first trip printed and only has to succeed. Both use
// WriteAndRead, so a failure in either names its step.
TEST_P(SpirvWriterRoundTripTest, ReadsBackAndWritesAgain) {
    const RoundTripCase& c = GetParam();
    // The parser gets the file by address, so the file is kept as a local that lives until the end
    // of the test, beyond the last use of the program.
    Source::File file("test.wgsl", c.wgsl);
    Program program = reader::wgsl::Parse(&file);
    ReadBack first = WriteAndRead(program);
    // This has to be fatal: on an error first.wgsl is empty, and the comparison and second trip
    // below would only add misleading failures.
    ASSERT_EQ(first.error, "");
    // Offset comments are removed from the actual text only, so an expected text must not contain
    // any. Everything else is compared exactly, including blank lines and generated names.
    EXPECT_EQ(WithoutOffsetComments(first.wgsl), c.expected);

    // The read program is written again, validates and reads back. (Its text is not the same:
    // the writer wraps the buffer structures in block structures once more.)
    Source::File reread_file("reread.wgsl", first.wgsl);
    // The second trip goes through the printed text and not the Program that was read, so it also
    // shows that the printed WGSL parses. If it does not, the error below starts with "input: ".
    Program reread = reader::wgsl::Parse(&reread_file);
    ReadBack second = WriteAndRead(reread);
    EXPECT_EQ(second.error, "");
}

// Storage arrays come back inside a block structure, so `o[0]` in the input is `o.inner[0i]` in
// the expected text. Literals may come back in another notation: 0x80ff7f01u is pinned as
// 2164227841u. Generated names such as x_24 are pinned too, so a change that shifts their numbers
// means updating the cases. An expected text starts right after the opening parenthesis of its raw
// string, because a leading newline would count as a difference; the input programs may start with
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SpirvWriterRoundTripTest,
    ::testing::ValuesIn(std::vector<RoundTripCase>{
        // The writer's packed dot products read back as the same builtins, with the enable.
        {"PackedDotProducts", R"(
enable quorvane_experimental_dp4a;
@group(0) @binding(0) var<storage, read_write> o : array<i32, 2>;
@group(0) @binding(1) var<storage, read_write> p : array<u32, 3>;
@compute @workgroup_size(1) fn main() {
  o[0] = dot4I8Packed(p[0], p[1]);
  o[1] = dot4I8Packed(p[1], 0x80ff7f01u);
  p[2] = dot4U8Packed(p[0], p[1]);
}
)",
         R"(enable quorvane_experimental_dp4a;

alias Arr = array<i32, 2u>;

struct o_block {
  inner : Arr,
}

alias Arr_1 = array<u32, 3u>;

struct p_block {
  inner : Arr_1,
}

@group(0) @binding(0) var<storage, read_write> o : o_block;

@group(0) @binding(1) var<storage, read_write> p : p_block;

fn main_1() {
  let x_24 : u32 = p.inner[0i];
  let x_27 : u32 = p.inner[1i];
  o.inner[0i] = dot4I8Packed(x_24, x_27);
  let x_31 : u32 = p.inner[1i];
  o.inner[1i] = dot4I8Packed(x_31, 2164227841u);
  let x_37 : u32 = p.inner[0i];
  let x_39 : u32 = p.inner[1i];
  p.inner[2i] = dot4U8Packed(x_37, x_39);
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)"},
        // Pointer parameters into workgroup and storage memory: the writer drops the function that
        // nothing calls and passes the called function's pointers as indices, so the module
        // reads back without the extension.
        {"PointerParametersIntoSharedMemory", R"(
enable quorvane_experimental_full_ptr_parameters;
@group(0) @binding(0) var<storage, read_write> o : array<u32, 2>;
var<private> pv : u32;
var<workgroup> wv : u32;
fn unused(q0 : ptr<private, u32>, q1 : ptr<workgroup, u32>) { *q1 = *q0; }
fn add(q : ptr<storage, u32, read_write>, w : ptr<workgroup, u32>) { *q = *q + *w; }
@compute @workgroup_size(1) fn main() {
  add(&o[1], &wv);
}
)",
         R"(alias Arr = array<u32, 2u>;

struct o_block {
  inner : Arr,
}

alias Arr_1 = array<u32, 1u>;

var<private> local_invocation_index_1 : u32;

@group(0) @binding(0) var<storage, read_write> o : o_block;

var<private> pv : u32 = 0u;

var<workgroup> wv : u32;

fn add_o_X_wv(q : Arr_1) {
  let x_29 : u32 = o.inner[q[0u]];
  let x_30 : u32 = wv;
  o.inner[q[0u]] = (x_29 + x_30);
  return;
}

fn main_inner(local_invocation_index_2 : u32) {
  wv = 0u;
  workgroupBarrier();
  add_o_X_wv(Arr_1(1u));
  return;
}

fn main_1() {
  let x_44 : u32 = local_invocation_index_1;
  main_inner(x_44);
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main(@builtin(local_invocation_index) local_invocation_index_1_param : u32) {
  local_invocation_index_1 = local_invocation_index_1_param;
  main_1();
}
)"},
        // Plain members of a structure with an atomic member stay plain, whether reached
        // through an index, a vector component or a nested structure.
        {"AtomicStructPlainStores", R"(
struct N { x : u32, z : u32 }
struct C { cnt : atomic<u32>, arr : array<u32, 4>, v : vec4<u32>, n : N, plain : u32 }
@group(0) @binding(0) var<storage, read_write> c : C;
@compute @workgroup_size(1) fn main() {
  _ = atomicAdd(&c.cnt, 3u);
  c.arr[1] = 7u;
  c.v.y = 9u;
  c.n.z = 11u;
  c.plain = 5u;
}
)",
         R"(alias Arr = array<u32, 4u>;

struct N {
  x : u32,
  z : u32,
}

struct C_atomic {
  cnt : atomic<u32>,
  arr : Arr,
  v : vec4u,
  n : N,
  plain : u32,
}

struct C {
  cnt : u32,
  arr : Arr,
  v : vec4u,
  n : N,
  plain : u32,
}

struct c_block_atomic {
  inner : C_atomic,
}

struct c_block {
  inner : C,
}

@group(0) @binding(0) var<storage, read_write> c : c_block_atomic;

fn main_1() {
  let x_14 : u32 = atomicAdd(&(c.inner.cnt), 3u);
  c.inner.arr[1i] = 7u;
  c.inner.v.y = 9u;
  c.inner.n.z = 11u;
  c.inner.plain = 5u;
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)"},
        {"AtomicStructPlainLoads", R"(
struct N { x : u32, z : u32 }
struct C { cnt : atomic<u32>, arr : array<u32, 4>, v : vec4<u32>, n : N, plain : u32 }
@group(0) @binding(0) var<storage, read_write> c : C;
@group(0) @binding(1) var<storage, read_write> o : array<u32, 5>;
@compute @workgroup_size(1) fn main() {
  o[0] = atomicLoad(&c.cnt);
  o[1] = c.arr[1];
  o[2] = c.v.y;
  o[3] = c.n.z;
  o[4] = c.plain;
}
)",
         R"(alias Arr = array<u32, 4u>;

struct N {
  x : u32,
  z : u32,
}

struct C_atomic {
  cnt : atomic<u32>,
  arr : Arr,
  v : vec4u,
  n : N,
  plain : u32,
}

struct C {
  cnt : u32,
  arr : Arr,
  v : vec4u,
  n : N,
  plain : u32,
}

struct c_block_atomic {
  inner : C_atomic,
}

struct c_block {
  inner : C,
}

alias Arr_1 = array<u32, 5u>;

struct o_block {
  inner : Arr_1,
}

@group(0) @binding(0) var<storage, read_write> c : c_block_atomic;

@group(0) @binding(1) var<storage, read_write> o : o_block;

fn main_1() {
  let x_24 : u32 = atomicLoad(&(c.inner.cnt));
  o.inner[0i] = x_24;
  let x_32 : u32 = c.inner.arr[1i];
  o.inner[1i] = x_32;
  let x_37 : u32 = c.inner.v.y;
  o.inner[2i] = x_37;
  let x_42 : u32 = c.inner.n.z;
  o.inner[3i] = x_42;
  let x_46 : u32 = c.inner.plain;
  o.inner[4i] = x_46;
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)"},
        {"SizeOfStorageTexture", R"(
@group(0) @binding(0) var img : texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(1) var<storage, read_write> o : array<u32, 1>;
@compute @workgroup_size(1) fn main() {
  let d = textureDimensions(img);
  o[0] = d.x;
}
)",
         R"(alias Arr = array<u32, 1u>;

struct o_block {
  inner : Arr,
}

@group(0) @binding(0) var img : texture_storage_2d<rgba8unorm, write>;

@group(0) @binding(1) var<storage, read_write> o : o_block;

fn main_1() {
  let x_15 : vec2u = textureDimensions(img);
  o.inner[0i] = x_15.x;
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)"},
        {"SizeOfSampledTexture", R"(
@group(0) @binding(0) var img : texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> o : array<u32, 1>;
@compute @workgroup_size(1) fn main() {
  let d = textureDimensions(img);
  o[0] = d.x;
}
)",
         R"(alias Arr = array<u32, 1u>;

struct o_block {
  inner : Arr,
}

@group(0) @binding(0) var img : texture_2d<f32>;

@group(0) @binding(1) var<storage, read_write> o : o_block;

fn main_1() {
  let x_15 : vec2u = textureDimensions(img, 0i);
  o.inner[0i] = x_15.x;
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)"},
        {"SizeOfSampledTextureLevel", R"(
@group(0) @binding(0) var img : texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> o : array<u32, 1>;
@compute @workgroup_size(1) fn main() {
  let d = textureDimensions(img, 1u);
  o[0] = d.x;
}
)",
         R"(alias Arr = array<u32, 1u>;

struct o_block {
  inner : Arr,
}

@group(0) @binding(0) var img : texture_2d<f32>;

@group(0) @binding(1) var<storage, read_write> o : o_block;

fn main_1() {
  let x_17 : u32 = textureNumLevels(img);
  let x_20 : vec2u = textureDimensions(img, min(1u, (x_17 - 1u)));
  o.inner[0i] = x_20.x;
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)"},
        {"SizeOfTextureArrayLevel", R"(
@group(0) @binding(0) var img : texture_2d_array<f32>;
@group(0) @binding(1) var<storage, read_write> o : array<u32, 2>;
@compute @workgroup_size(1) fn main() {
  let d = textureDimensions(img, 2i);
  o[0] = d.x;
  o[1] = textureNumLayers(img);
}
)",
         R"(alias Arr = array<u32, 2u>;

struct o_block {
  inner : Arr,
}

@group(0) @binding(0) var img : texture_2d_array<f32>;

@group(0) @binding(1) var<storage, read_write> o : o_block;

fn main_1() {
  let x_17 : u32 = textureNumLevels(img);
  let x_23 : vec3u = vec3u(textureDimensions(img, min(2u, (x_17 - 1u))), textureNumLayers(img));
  o.inner[0i] = vec2u(x_23.x, x_23.y).x;
  let x_35 : vec3u = vec3u(textureDimensions(img, 0i), textureNumLayers(img));
  o.inner[1i] = x_35.z;
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)"},
        // Gathers of integer textures read back as gathers of the same texture.
        {"IntegerGathers", R"(
@group(0) @binding(0) var tu : texture_2d<u32>;
@group(0) @binding(1) var ti : texture_2d<i32>;
@group(0) @binding(2) var s : sampler;
@group(0) @binding(3) var<storage, read_write> o : array<vec4u, 2>;
@compute @workgroup_size(1) fn main() {
  o[0] = textureGather(0, tu, s, vec2f(0.5));
  o[1] = bitcast<vec4u>(textureGather(1, ti, s, vec2f(0.5)));
}
)",
         R"(alias Arr = array<vec4u, 2u>;

struct o_block {
  inner : Arr,
}

@group(0) @binding(0) var tu : texture_2d<u32>;

@group(0) @binding(1) var ti : texture_2d<i32>;

@group(0) @binding(2) var s : sampler;

@group(0) @binding(3) var<storage, read_write> o : o_block;

const x_34 = vec2f(0.5f, 0.5f);

fn main_1() {
  let x_26 : vec4u = textureGather(0i, tu, s, x_34);
  o.inner[0i] = x_26;
  let x_38 : vec4i = textureGather(1i, ti, s, x_34);
  o.inner[1i] = bitcast<vec4u>(x_38);
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)"},
        {"Barriers", R"(
@group(0) @binding(0) var<storage, read_write> o : array<u32, 1>;
@compute @workgroup_size(1) fn main() {
  o[0] = 1u;
  storageBarrier();
  workgroupBarrier();
}
)",
         R"(alias Arr = array<u32, 1u>;

struct o_block {
  inner : Arr,
}

@group(0) @binding(0) var<storage, read_write> o : o_block;

fn main_1() {
  o.inner[0i] = 1u;
  storageBarrier();
  workgroupBarrier();
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)"},
    }),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) {
        // Turns the case name into the test's suffix, so a new case needs a unique name made of
        // letters and digits.
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace vesk::reader::spirv
