// Copyright 2026 The vesk Authors
//
// A small Vulkan runner for the execution tests: one instance and one device for the whole
// process, buffers filled from words, one dispatch (or a draw of a fragment shader, or a
// captured draw of a vertex shader), the buffers read back.

#ifndef SRC_VESK_WRITER_SPIRV_VULKAN_RUNNER_TEST_SUPPORT_H_
#define SRC_VESK_WRITER_SPIRV_VULKAN_RUNNER_TEST_SUPPORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk::writer::spirv::test {

/// One buffer, texture or sampler bound to the shader, at descriptor set 0.
struct RunnerBuffer {
    /// The kind of descriptor: a storage buffer, a uniform buffer, a sampled 2D texture of
    /// format r32uint, a sampled or storage 2D texture of `format`, the same sampled texture
    /// with a sampler in one descriptor, or a sampler. A texture has one mip level and its
    /// texels are the words, row after row; a storage texture's words are read back after
    /// the run. Samplers take the nearest texel and clamp to the edge; their words are unused.
    /// A comparison sampler gives 1 where the reference is less than or equal to the texel,
    /// else 0.
    enum class Kind {
        kStorage,
        kUniform,
        kTexture2DUint,
        kSampledTexture2D,
        kCombinedTexture2D,
        kStorageTexture2D,
        kSampler,
        kComparisonSampler,
    };
    /// The texel formats a texture can have
    enum class Format { kR32Uint, kR32Float, kRgba8Unorm, kRgba32Float };
    /// The kind of descriptor
    Kind kind = Kind::kStorage;
    /// The binding number in set 0
    uint32_t binding = 0;
    /// The contents before the dispatch; after Run(), the contents after it (buffers only)
    std::vector<uint32_t> words;
    /// The width of a texture in texels; its height follows from the number of words
    uint32_t width = 0;
    /// The texel format of a texture of kind kSampledTexture2D, kCombinedTexture2D or
    /// kStorageTexture2D
    Format format = Format::kR32Uint;

    /// @returns true for the kinds that are textures
    bool IsTexture() const {
        return kind == Kind::kTexture2DUint || kind == Kind::kSampledTexture2D ||
               kind == Kind::kCombinedTexture2D || kind == Kind::kStorageTexture2D;
    }
    /// @returns the number of words of one texel
    uint32_t WordsPerTexel() const {
        return kind != Kind::kTexture2DUint && format == Format::kRgba32Float ? 4 : 1;
    }
};

/// A draw of one triangle that covers a square viewport, for fragment shaders.
struct RunnerDraw {
    /// The component type of a colour attachment
    enum class Component { kFloat, kUint, kSint };
    /// The vertex shader, which draws the triangle from the vertex index alone
    std::vector<uint32_t> vertex_spirv;
    /// Its entry point
    std::string vertex_entry;
    /// The width and height of the viewport and of every attachment
    uint32_t size = 8;
    /// One four-component 32-bit colour attachment per location 0, 1, ...: its type
    std::vector<Component> attachments;
    /// After the draw: the texels of each attachment, four words each, row after row
    std::vector<std::vector<uint32_t>> texels;
};

/// A draw of points whose vertex-stage outputs are captured by transform feedback, for vertex
/// shaders: the vertex buffer feeds the inputs, and the rasterizer discards the points.
struct RunnerCapture {
    /// A vertex input
    struct Attribute {
        /// Its location
        uint32_t location = 0;
        /// The type of its components
        RunnerDraw::Component component = RunnerDraw::Component::kFloat;
        /// Its number of components
        uint32_t width = 1;
    };
    /// The vertex inputs; the vertex buffer holds their words in this order for each vertex
    std::vector<Attribute> attributes;
    /// The vertex buffer: for each vertex, the words of every attribute in turn
    std::vector<uint32_t> vertices;
    /// The number of vertices drawn
    uint32_t vertex_count = 1;
    /// The bytes each vertex's captured outputs take (the shader's transform feedback stride)
    uint32_t stride = 4;
    /// After the draw: the captured outputs of every vertex, `stride` bytes each
    std::vector<uint32_t> captured;
};

/// Runs shaders on the first Vulkan device that can.
class VulkanRunner {
  public:
    /// What one run does with its shader.
    enum class Mode {
        /// Dispatches a compute shader
        kCompute,
        /// Draws a triangle with a fragment shader (RunnerDraw)
        kDraw,
        /// Draws points with a vertex shader and captures its outputs (RunnerCapture)
        kCapture,
    };

    /// @returns the process-wide runner, created on first use
    static VulkanRunner& Get();

    ~VulkanRunner();
    VulkanRunner(const VulkanRunner&) = delete;
    VulkanRunner& operator=(const VulkanRunner&) = delete;

    /// @returns true when a device was found
    bool Available() const { return available_; }

    /// @returns why no device was found, or the device's name
    const std::string& Description() const { return description_; }

    /// @returns true when workgroup variables may have OpConstantNull initializers
    bool ZeroInitWorkgroupMemory() const { return zero_init_workgroup_memory_; }

    /// Runs `entry` of `spirv` once, with `groups` workgroups along x.
    /// @param buffers the buffers; their words are replaced by the contents after the run
    /// @returns the empty string on success, else what failed
    std::string Run(const std::vector<uint32_t>& spirv,
                    const std::string& entry,
                    std::vector<RunnerBuffer>& buffers,
                    uint32_t groups = 1);

    /// Draws `draw` with the fragment shader `entry` of `spirv`.
    /// @param buffers the buffers; their words are replaced by the contents after the draw
    /// @returns the empty string on success, else what failed
    std::string Draw(const std::vector<uint32_t>& spirv,
                     const std::string& entry,
                     std::vector<RunnerBuffer>& buffers,
                     RunnerDraw& draw);

    /// Draws `capture` with the vertex shader `entry` of `spirv`, which must declare its
    /// outputs for transform feedback into buffer 0.
    /// @param buffers the buffers; their words are replaced by the contents after the draw
    /// @returns the empty string on success, else what failed
    std::string Capture(const std::vector<uint32_t>& spirv,
                        const std::string& entry,
                        std::vector<RunnerBuffer>& buffers,
                        RunnerCapture& capture);

    /// What one run is asked to do: its mode, and the description that the mode reads.
    struct Job {
        /// What the run does
        Mode mode = Mode::kCompute;
        /// kCompute: the number of workgroups along x
        uint32_t groups = 1;
        /// kDraw: the draw, whose texels are filled in
        RunnerDraw* draw = nullptr;
        /// kCapture: the captured draw, whose outputs are filled in
        RunnerCapture* capture = nullptr;
    };

    /// The Vulkan objects that live as long as the runner
    struct Device;

  private:
    VulkanRunner();

    /// Runs `job` with `entry` of `spirv`, after checking that the device can do it.
    std::string Execute(const std::vector<uint32_t>& spirv,
                        const std::string& entry,
                        std::vector<RunnerBuffer>& buffers,
                        const Job& job);

    std::unique_ptr<Device> device_;
    bool available_ = false;
    bool zero_init_workgroup_memory_ = false;
    std::string description_;
};

/// @returns true when the suite runs in CI, where a missing device is a failure
bool RunningInCI();

}  // namespace vesk::writer::spirv::test

/// Skips the running test when no Vulkan device is there, saying why; in CI (CI=true) a
/// missing device fails the test instead.
#define VESK_REQUIRE_VULKAN_DEVICE()                                               \
    do {                                                                           \
        auto& vesk_runner = ::vesk::writer::spirv::test::VulkanRunner::Get();      \
        if (!vesk_runner.Available()) {                                            \
            if (::vesk::writer::spirv::test::RunningInCI()) {                      \
                FAIL() << "no Vulkan device in CI: " << vesk_runner.Description(); \
            }                                                                      \
            GTEST_SKIP() << "no Vulkan device: " << vesk_runner.Description();     \
        }                                                                          \
    } while (false)

#endif  // SRC_VESK_WRITER_SPIRV_VULKAN_RUNNER_TEST_SUPPORT_H_
