// Copyright 2026 The vesk Authors
//
// Each writer keeps the chains and configuration records it made on a thread. One thread that
// meets every shape of the options in turn, forwards then backwards, must write what a fresh
// thread writes for each: whatever option the chain or its records read, no call may get what
// other options made.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/sanitizer_cache.h"
#include "vesk/writer/spirv/generator.h"

namespace vesk::writer {
namespace {

/// A module that each option of the writers but the external textures' bindings changes the
/// output of: robust indices, workgroup memory, interstage outputs, a reflect() of vec2<f32>, a
/// saturate(), the workgroup count, an array length, a fragment depth, bindings to remap and a
/// `while` loop. Without an external texture, the options need no binding map.
constexpr const char* kModule = R"(
struct Out {
  @builtin(position) pos : vec4<f32>,
  @location(0) a : f32,
  @location(1) b : f32,
}
@group(0) @binding(0) var<storage, read_write> buf : array<f32>;
var<workgroup> wg : array<u32, 4>;

@vertex fn vs() -> Out {
  var o : Out;
  o.pos = vec4<f32>(1.0);
  o.a = 1.0;
  o.b = 2.0;
  return o;
}

@fragment fn fs(@builtin(position) p : vec4<f32>) -> @builtin(frag_depth) f32 {
  return saturate(p.z);
}

@compute @workgroup_size(1)
fn cs(@builtin(num_workgroups) n : vec3<u32>, @builtin(local_invocation_index) i : u32) {
  var k = 0u;
  while (k < n.x) {
    k = k + 1u;
  }
  let r = reflect(vec2<f32>(f32(i), 2.0), vec2<f32>(0.0, 1.0));
  buf[i] = f32(arrayLength(&buf)) + r.x + f32(wg[i % 4u]);
}
)";

/// A module of an external texture, which the writers require new bindings for
constexpr const char* kTextureModule = R"(
@group(0) @binding(1) var ext : texture_external;
@fragment fn fs() -> @location(0) vec4<f32> {
  return textureLoad(ext, vec2<i32>(0));
}
)";

/// Writes `module` through `write` on the calling thread for each of `shapes`, forwards then
/// backwards, and on a fresh thread for each; expects the same output for each shape.
template <typename OPTIONS, typename WRITE>
void ExpectSameOnOneThreadAsOnFresh(const char* module,
                                    const std::vector<std::function<void(OPTIONS&)>>& shapes,
                                    WRITE&& write) {
    Source::File file("cache.wgsl", module);
    Program program = reader::wgsl::Parse(&file);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    auto options_of = [&](size_t i) {
        OPTIONS options;
        shapes[i](options);
        return options;
    };
    std::vector<std::string> fresh(shapes.size());
    for (size_t i = 0; i < shapes.size(); i++) {
        std::thread([&] { fresh[i] = write(&program, options_of(i)); }).join();
    }
    for (size_t i = 1; i < shapes.size(); i++) {
        EXPECT_NE(fresh[i], fresh[0]) << "shape " << i << " changes nothing in the module";
    }
    std::vector<size_t> order;
    for (size_t i = 0; i < shapes.size(); i++) {
        order.push_back(i);
    }
    for (size_t i = shapes.size(); i-- > 0;) {
        order.push_back(i);
    }
    std::thread([&] {
        for (size_t i : order) {
            EXPECT_EQ(write(&program, options_of(i)), fresh[i]) << "shape " << i;
        }
    }).join();
}

/// @returns two shapes of the options that bind the external texture of kTextureModule apart
template <typename OPTIONS>
std::vector<std::function<void(OPTIONS&)>> TextureShapes() {
    auto bind = [](uint32_t first) {
        return [first](OPTIONS& o) {
            o.external_texture_options.bindings_map[BindingPoint{0, 1}] = {
                BindingPoint{0, first}, BindingPoint{0, first + 1}};
        };
    };
    return {bind(5), bind(7)};
}

TEST(SanitizerCacheTest, HlslOnOneThreadWritesWhatFreshThreadsWrite) {
    using Options = hlsl::Options;
    const std::vector<std::function<void(Options&)>> shapes = {
        [](Options&) {},
        [](Options& o) { o.disable_robustness = true; },
        [](Options& o) { o.disable_workgroup_init = true; },
        [](Options& o) {
            o.truncate_interstage_variables = true;
            o.interstage_locations = 0b01;
        },
        [](Options& o) {
            o.truncate_interstage_variables = true;
            o.interstage_locations = 0b10;
        },
        [](Options& o) { o.polyfill_reflect_vec2_f32 = true; },
        [](Options& o) {
            o.root_constant_binding_point = BindingPoint{3, 0};
        },
        [](Options& o) {
            o.array_length_from_uniform.sizes_buffer_binding = BindingPoint{4, 0};
            o.array_length_from_uniform.size_index_by_binding[BindingPoint{0, 0}] = 0;
        },
        [](Options& o) {
            o.binding_remapper_options.binding_points[BindingPoint{0, 0}] = BindingPoint{1, 7};
        },
        [](Options& o) {
            o.binding_remapper_options.access_modes[BindingPoint{0, 0}] = builtin::Access::kRead;
        },
    };
    auto write = [](const Program* program, const Options& options) {
        hlsl::Result result = hlsl::Generate(program, options);
        return (result.success ? "" : "failed: " + result.error + "\n") + result.hlsl;
    };
    ExpectSameOnOneThreadAsOnFresh(kModule, shapes, write);
    ExpectSameOnOneThreadAsOnFresh(kTextureModule, TextureShapes<Options>(), write);
}

TEST(SanitizerCacheTest, SpirvOnOneThreadWritesWhatFreshThreadsWrite) {
    using Options = spirv::Options;
    const std::vector<std::function<void(Options&)>> shapes = {
        [](Options&) {},
        [](Options& o) { o.disable_robustness = true; },
        [](Options& o) { o.emit_vertex_point_size = false; },
        [](Options& o) { o.disable_workgroup_init = true; },
        [](Options& o) { o.clamp_frag_depth = true; },
        [](Options& o) { o.use_zero_init_extension = true; },
        [](Options& o) {
            o.binding_remapper_options.binding_points[BindingPoint{0, 0}] = BindingPoint{1, 7};
        },
    };
    auto write = [](const Program* program, const Options& options) {
        spirv::Result result = spirv::Generate(program, options);
        std::string out = result.success ? "" : "failed: " + result.error + "\n";
        for (uint32_t word : result.spirv) {
            out += std::to_string(word) + " ";
        }
        return out;
    };
    ExpectSameOnOneThreadAsOnFresh(kModule, shapes, write);
    ExpectSameOnOneThreadAsOnFresh(kTextureModule, TextureShapes<Options>(), write);
}

// A thread that meets more options than the cache keeps makes the chain of the oldest again,
// so that its cache does not grow with every options record it meets.
TEST(SanitizerCacheTest, KeepsTheMostRecentlyUsedEntries) {
    SanitizerCache<int> cache;
    std::vector<int> made;
    auto get = [&](int options) {
        return cache
            .For(
                options, [](int a, int b) { return a == b; },
                [&](int o) {
                    made.push_back(o);
                    return std::make_unique<transform::Manager>();
                },
                [](int) { return transform::DataMap{}; })
            .options;
    };
    const int kept = static_cast<int>(SanitizerCache<int>::kEntries);
    for (int o = 0; o < kept; o++) {
        EXPECT_EQ(get(o), o);
    }
    EXPECT_EQ(get(0), 0);        // kept, and now the most recently used
    EXPECT_EQ(get(kept), kept);  // the oldest, 1, gives way
    EXPECT_EQ(get(0), 0);
    EXPECT_EQ(get(1), 1);
    std::vector<int> expected;
    for (int o = 0; o <= kept; o++) {
        expected.push_back(o);
    }
    expected.push_back(1);
    EXPECT_EQ(made, expected);
}

}  // namespace
}  // namespace vesk::writer
