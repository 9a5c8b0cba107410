// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/vulkan_runner_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "vesk/utils/corpus_test_support.h"

#if VESK_HAVE_VULKAN
#include <dlfcn.h>
#include <vulkan/vulkan.h>
#endif

namespace vesk::writer::spirv::test {

// Runs one SPIR-V entry point on a Vulkan device and returns what it wrote, as a compute dispatch,
// a one-triangle draw or a captured vertex stage. The three public calls each pack a Job and meet
// in Execute(), which refuses when no device is usable or the device lacks what the mode needs.
// Otherwise a Dispatch makes its own objects, records, submits, waits, copies the results to the
// caller and destroys everything. The runs share one Device. Failures travel as strings, and an
// empty string means success.
bool RunningInCI() {
    return vesk::test::RunningInCI();
}

// The static is built on the first call, so the search for a device happens once per process and
// its result, good or bad, holds for later calls.
VulkanRunner& VulkanRunner::Get() {
    static VulkanRunner runner;
    return runner;
}

// The buffers go both ways: their words are uploaded before the run and overwritten after a
// successful one. On failure they keep their words, as reading back is the last step. `groups` is
// the count in x; y and z are 1.
std::string VulkanRunner::Run(const std::vector<uint32_t>& spirv,
                              const std::string& entry,
                              std::vector<RunnerBuffer>& buffers,
                              uint32_t groups) {
    return Execute(spirv, entry, buffers, Job{Mode::kCompute, groups, nullptr, nullptr});
}

// Here `spirv` holds the fragment stage, while the vertex stage comes with `draw`, which also
// receives the texels. The group count of 1 is not used by a draw.
std::string VulkanRunner::Draw(const std::vector<uint32_t>& spirv,
                               const std::string& entry,
                               std::vector<RunnerBuffer>& buffers,
                               RunnerDraw& draw) {
    return Execute(spirv, entry, buffers, Job{Mode::kDraw, 1, &draw, nullptr});
}

// Here `spirv` holds the vertex stage, the only stage of the pipeline, and its outputs end up in
// `capture.captured`.
std::string VulkanRunner::Capture(const std::vector<uint32_t>& spirv,
                                  const std::string& entry,
                                  std::vector<RunnerBuffer>& buffers,
                                  RunnerCapture& capture) {
    return Execute(spirv, entry, buffers, Job{Mode::kCapture, 1, nullptr, &capture});
}

#if !VESK_HAVE_VULKAN

// An empty definition completes the nested type in this build too, so that code which destroys a
// Device compiles.
struct VulkanRunner::Device {};

VulkanRunner::VulkanRunner()
    : description_("the test binary was built without the Vulkan loader") {}

VulkanRunner::~VulkanRunner() = default;

std::string VulkanRunner::Execute(const std::vector<uint32_t>&,
                                  const std::string&,
                                  std::vector<RunnerBuffer>&,
                                  const Job&) {
    // This text is not empty, so callers see a failure and cannot take the missing run for a
    // success.
    return description_;
}

#else  // VESK_HAVE_VULKAN

/// Returns what failed from the enclosing function when a Vulkan call does not succeed.
#define VESK_VK(call)                                             \
    if (VkResult r = (call); r != VK_SUCCESS) {                   \
        return std::string(#call) + " gave " + std::to_string(r); \
    }

/// Returns the enclosing function's failure when `failure` is not empty.
#define VESK_TRY(failure)                        \
    if (std::string f = (failure); !f.empty()) { \
        return f;                                \
    }

// Owns the instance and the logical device. The runner calls FindDevice(), CreateDevice() and
// FindHostMemory() in this order, since each needs the handles that the one before it set. If one
// fails, the later fields keep their initial values.
struct VulkanRunner::Device {
    // The logical device goes before the instance it was made from. The null checks cover a setup
    // that stopped early.
    ~Device() {
        if (device != VK_NULL_HANDLE) {
            // A device may be destroyed only when no work is pending on its queues.
            vkDeviceWaitIdle(device);
            vkDestroyDevice(device, nullptr);
        }
        if (instance != VK_NULL_HANDLE) {
            vkDestroyInstance(instance, nullptr);
        }
    }

    /// Creates the instance and picks the first Vulkan 1.1 device with a compute queue.
    /// @returns "" on success, else why no device can be used
    std::string FindDevice();
    /// Creates the device with the features and extensions the shaders may use.
    std::string CreateDevice();
    /// Looks up the memory types that are host-visible and coherent.
    std::string FindHostMemory();

    VkInstance instance = VK_NULL_HANDLE;
    // Belongs to the instance, so nothing destroys it separately.
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    // Belongs to the logical device and goes with it.
    VkQueue queue = VK_NULL_HANDLE;
    // The family of `queue`; each run's command pool must be made for the same family, or its
    // command buffers could not be submitted there.
    uint32_t queue_family = 0;
    /// The device's description: its name
    std::string name;
    // Whether the chosen queue family can also draw. Execute() turns the two drawing modes away
    // when it cannot.
    bool graphics = false;
    bool zero_init_workgroup_memory = false;
    // True only when the extension, its feature and all three functions below are present, so a
    // set flag means that the pointers can be called.
    bool transform_feedback = false;
    // Extension functions are looked up at run time. RecordCapture() calls these without a null
    // check and relies on Execute() having tested transform_feedback.
    PFN_vkCmdBindTransformFeedbackBuffersEXT bind_transform_feedback = nullptr;
    PFN_vkCmdBeginTransformFeedbackEXT begin_transform_feedback = nullptr;
    PFN_vkCmdEndTransformFeedbackEXT end_transform_feedback = nullptr;
    // Bit i stands for memory type i, the same layout as VkMemoryRequirements::memoryTypeBits, so
    // the two can be combined with a bitwise and.
    uint32_t host_memory_types = 0;
};

std::string VulkanRunner::Device::FindDevice() {
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "vesk_unittests";
    // Version 1.1 is needed for vkGetPhysicalDeviceFeatures2(), which CreateDevice() calls as a
    // core function.
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instance_info{};
    instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instance_info.pApplicationInfo = &app;
    if (VkResult r = vkCreateInstance(&instance_info, nullptr, &instance); r != VK_SUCCESS) {
        // The handle is not to be relied on after a failed call; null keeps the destructor from
        // destroying it.
        instance = VK_NULL_HANDLE;
        return "no Vulkan instance (vkCreateInstance gave " + std::to_string(r) + ")";
    }
    // Keep lavapipe loaded until the process ends: its graphics path leaves a few bytes
    // allocated on a thread of its own, which the leak checker reports as lost once the driver
    // is unmapped (while it stays mapped its own data still points at them).
    dlopen("libvulkan_lvp.so", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    // The usual two calls: the first asks for the count, the second fills an array of that size.
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> candidates(count);
    vkEnumeratePhysicalDevices(instance, &count, candidates.data());
    // The first device that fits wins, in the order the loader lists them; there is no ranking by
    // kind or speed.
    for (VkPhysicalDevice candidate : candidates) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(candidate, &properties);
        // Versions pack major, minor and patch from the high bits down, so a plain comparison
        // orders them: 1.0.200 is 4194504, below 4198400 for 1.1.0.
        if (properties.apiVersion < VK_API_VERSION_1_1) {
            continue;
        }
        uint32_t families = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &families, nullptr);
        std::vector<VkQueueFamilyProperties> family(families);
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &families, family.data());
        for (uint32_t i = 0; i < families; ++i) {
            // The first family with compute is taken, even when a later one could also draw. A
            // compute-only family listed ahead of a mixed one therefore leaves `graphics` false.
            if (family[i].queueFlags & VK_QUEUE_COMPUTE_BIT) {
                physical = candidate;
                queue_family = i;
                graphics = (family[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0;
                name = properties.deviceName;
                return "";
            }
        }
    }
    // Also reached when the instance lists no devices at all.
    return "no Vulkan 1.1 device with a compute queue";
}

// Works in two passes over the same structures: the first chain asks what the device supports, the
// second enables only what the runs use.
std::string VulkanRunner::Device::CreateDevice() {
    // Workgroup variables with OpConstantNull initializers need this feature.
    uint32_t extension_count = 0;
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &extension_count, nullptr);
    std::vector<VkExtensionProperties> device_extensions(extension_count);
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &extension_count,
                                         device_extensions.data());
    bool has_zero_init = false;
    bool has_transform_feedback = false;
    // The extension names must be known before the feature query, because a structure may be
    // chained only when its extension is supported.
    for (const VkExtensionProperties& e : device_extensions) {
        has_zero_init |= std::strcmp(e.extensionName,
                                     VK_KHR_ZERO_INITIALIZE_WORKGROUP_MEMORY_EXTENSION_NAME) == 0;
        has_transform_feedback |=
            std::strcmp(e.extensionName, VK_EXT_TRANSFORM_FEEDBACK_EXTENSION_NAME) == 0;
    }
    VkPhysicalDeviceZeroInitializeWorkgroupMemoryFeaturesKHR zero_init{};
    zero_init.sType =
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ZERO_INITIALIZE_WORKGROUP_MEMORY_FEATURES_KHR;
    VkPhysicalDeviceTransformFeedbackFeaturesEXT feedback{};
    feedback.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TRANSFORM_FEEDBACK_FEATURES_EXT;
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    // Each structure is put at the head of the chain. With both extensions the order is features,
    // zero_init, feedback.
    if (has_transform_feedback) {
        feedback.pNext = features.pNext;
        features.pNext = &feedback;
    }
    if (has_zero_init) {
        zero_init.pNext = features.pNext;
        features.pNext = &zero_init;
    }
    vkGetPhysicalDeviceFeatures2(physical, &features);
    // Listing the extension is not enough: the driver may still report the feature itself as off.
    zero_init_workgroup_memory =
        has_zero_init && zero_init.shaderZeroInitializeWorkgroupMemory == VK_TRUE;
    transform_feedback = has_transform_feedback && feedback.transformFeedback == VK_TRUE;
    std::vector<const char*> extensions;
    // A fresh structure instead of the queried one, which would enable every core feature the
    // device has.
    VkPhysicalDeviceFeatures2 enabled{};
    enabled.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    // Shaders of every stage may write storage buffers and textures.
    enabled.features.vertexPipelineStoresAndAtomics =
        features.features.vertexPipelineStoresAndAtomics;
    // Copied from the query and not forced on, since vkCreateDevice() fails when an unsupported
    // feature is requested.
    enabled.features.fragmentStoresAndAtomics = features.features.fragmentStoresAndAtomics;
    if (transform_feedback) {
        extensions.push_back(VK_EXT_TRANSFORM_FEEDBACK_EXTENSION_NAME);
        // Reset because the query may also have set the structure's other feature, geometry
        // streams, which is not wanted here.
        feedback = {};
        feedback.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TRANSFORM_FEEDBACK_FEATURES_EXT;
        feedback.transformFeedback = VK_TRUE;
        feedback.pNext = enabled.pNext;
        enabled.pNext = &feedback;
    }
    if (zero_init_workgroup_memory) {
        extensions.push_back(VK_KHR_ZERO_INITIALIZE_WORKGROUP_MEMORY_EXTENSION_NAME);
        // The feature bit is still true from the query, so only the link is replaced; it may still
        // point into the query's chain.
        zero_init.pNext = enabled.pNext;
        enabled.pNext = &zero_init;
    }

    // A priority is required even for a single queue, and it must stay alive until
    // vkCreateDevice() returns.
    float priority = 1.0f;
    VkDeviceQueueCreateInfo queue_info{};
    queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue_info.queueFamilyIndex = queue_family;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;
    VkDeviceCreateInfo device_info{};
    device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    // The features travel in the chain, so pEnabledFeatures must stay null; Vulkan does not allow
    // both.
    device_info.pNext = &enabled;
    device_info.queueCreateInfoCount = 1;
    device_info.pQueueCreateInfos = &queue_info;
    device_info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    device_info.ppEnabledExtensionNames = extensions.data();
    if (VkResult r = vkCreateDevice(physical, &device_info, nullptr, &device); r != VK_SUCCESS) {
        // As with the instance, null tells the destructor that there is nothing to destroy.
        device = VK_NULL_HANDLE;
        return "vkCreateDevice gave " + std::to_string(r);
    }
    vkGetDeviceQueue(device, queue_family, 0, &queue);
    if (transform_feedback) {
        bind_transform_feedback = reinterpret_cast<PFN_vkCmdBindTransformFeedbackBuffersEXT>(
            vkGetDeviceProcAddr(device, "vkCmdBindTransformFeedbackBuffersEXT"));
        begin_transform_feedback = reinterpret_cast<PFN_vkCmdBeginTransformFeedbackEXT>(
            vkGetDeviceProcAddr(device, "vkCmdBeginTransformFeedbackEXT"));
        end_transform_feedback = reinterpret_cast<PFN_vkCmdEndTransformFeedbackEXT>(
            vkGetDeviceProcAddr(device, "vkCmdEndTransformFeedbackEXT"));
        // One missing function turns the whole ability off, so Execute() reports it and no null
        // pointer is called.
        transform_feedback = bind_transform_feedback != nullptr &&
                             begin_transform_feedback != nullptr &&
                             end_transform_feedback != nullptr;
    }
    return "";
}

// Builds the mask that MakeHostBuffer() picks its memory types from.
std::string VulkanRunner::Device::FindHostMemory() {
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(physical, &memory);
    // Coherent memory lets the runs use plain memcpy() on mapped pointers, without flush or
    // invalidate calls.
    const VkMemoryPropertyFlags wanted =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        // Both properties are needed; a type that is visible but not coherent fails this
        // comparison.
        if ((memory.memoryTypes[i].propertyFlags & wanted) == wanted) {
            // With types 0 and 3 suitable, the mask becomes 1 + 8 = 9.
            host_memory_types |= 1u << i;
        }
    }
    return host_memory_types == 0 ? "the device has no host-visible coherent memory" : "";
}

// Runs the setup steps until one fails. A failure does not throw: it is kept as text, and each
// later Execute() returns it.
VulkanRunner::VulkanRunner() : device_(std::make_unique<Device>()) {
    Device& d = *device_;
    std::string failure = d.FindDevice();
    if (failure.empty()) {
        // Set as soon as a device is found, and replaced below by the reason if a later step
        // fails.
        description_ = d.name;
        failure = d.CreateDevice();
    }
    if (failure.empty()) {
        zero_init_workgroup_memory_ = d.zero_init_workgroup_memory;
        failure = d.FindHostMemory();
    }
    if (!failure.empty()) {
        // The same field serves as the device's name and as the reason it cannot be used,
        // depending on available_.
        description_ = failure;
        return;
    }
    // Set last, so a runner marked available has a device, a queue and at least one usable memory
    // type.
    available_ = true;
}

VulkanRunner::~VulkanRunner() = default;

namespace {

/// Extra bytes behind every buffer's words, which take writes that a faulty shader makes out
/// of bounds.
constexpr VkDeviceSize kSlack = 4096;

/// A shader that never ends shows as a time-out rather than a hung suite. A run that is only
/// slow, a draw under the sanitizers on a machine busy with much else, must not time out: the
/// wait is longer than a whole run of the suite takes on two cores, so only a hang reaches it.
constexpr uint64_t kFenceTimeout = 30ull * 60 * 1000 * 1000 * 1000;

/// @returns the Vulkan format of texture `b`
VkFormat VkFormatOf(const RunnerBuffer& b) {
    // This kind fixes the format by itself, so `b.format` is not looked at.
    if (b.kind == RunnerBuffer::Kind::kTexture2DUint) {
        return VK_FORMAT_R32_UINT;
    }
    switch (b.format) {
        case RunnerBuffer::Format::kR32Uint:
            return VK_FORMAT_R32_UINT;
        case RunnerBuffer::Format::kR32Float:
            return VK_FORMAT_R32_SFLOAT;
        case RunnerBuffer::Format::kRgba8Unorm:
            return VK_FORMAT_R8G8B8A8_UNORM;
        case RunnerBuffer::Format::kRgba32Float:
            return VK_FORMAT_R32G32B32A32_SFLOAT;
    }
    // Reached only for a value outside the enumerators. With no default case, compilers can warn
    // about an enumerator that is not handled.
    return VK_FORMAT_UNDEFINED;
}

/// @returns the format of a four-component 32-bit colour attachment
VkFormat VkFormatOf(RunnerDraw::Component component) {
    // Each of these formats takes 16 bytes a texel, the size that MakeDrawTargets() and ReadBack()
    // count with.
    switch (component) {
        case RunnerDraw::Component::kFloat:
            return VK_FORMAT_R32G32B32A32_SFLOAT;
        case RunnerDraw::Component::kUint:
            return VK_FORMAT_R32G32B32A32_UINT;
        case RunnerDraw::Component::kSint:
            return VK_FORMAT_R32G32B32A32_SINT;
    }
    return VK_FORMAT_UNDEFINED;
}

/// @returns the layout a texture has while the shader runs
VkImageLayout ShaderLayoutOf(const RunnerBuffer& b) {
    // Shaders can load from and store to a storage image in the general layout.
    if (b.kind == RunnerBuffer::Kind::kStorageTexture2D) {
        return VK_IMAGE_LAYOUT_GENERAL;
    }
    // A sampler has no image, so the layout in its descriptor is ignored.
    if (b.kind == RunnerBuffer::Kind::kSampler ||
        b.kind == RunnerBuffer::Kind::kComparisonSampler) {
        return VK_IMAGE_LAYOUT_UNDEFINED;
    }
    return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

/// @returns the descriptor type of `b`
VkDescriptorType DescriptorTypeOf(const RunnerBuffer& b) {
    // AddBinding() stores this type in the set layout and WriteDescriptors() takes it from there,
    // so the layout and the written descriptor agree.
    switch (b.kind) {
        case RunnerBuffer::Kind::kStorage:
            return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        case RunnerBuffer::Kind::kUniform:
            return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case RunnerBuffer::Kind::kTexture2DUint:
        case RunnerBuffer::Kind::kSampledTexture2D:
            return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case RunnerBuffer::Kind::kCombinedTexture2D:
            return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        case RunnerBuffer::Kind::kStorageTexture2D:
            return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        case RunnerBuffer::Kind::kSampler:
        case RunnerBuffer::Kind::kComparisonSampler:
            return VK_DESCRIPTOR_TYPE_SAMPLER;
    }
    return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
}

/// @returns the copy of all texels of texture `b` from or to its buffer
VkBufferImageCopy RegionOf(const RunnerBuffer& b) {
    // The zeroed offset, row length and image height mean that the texels start at byte 0 and lie
    // tightly packed.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // With width 4 and 4 words a texel, a row has 16 words, so 48 words give a height of 3.
    // MakeTexture() has already refused a zero width and partial rows, so the division leaves no
    // remainder.
    const size_t row_words = size_t{b.width} * b.WordsPerTexel();
    region.imageExtent = {b.width, static_cast<uint32_t>(b.words.size() / row_words), 1};
    return region;
}

/// One side of an image barrier: a layout, the accesses and the pipeline stages.
struct ImageUse {
    VkImageLayout layout;
    VkAccessFlags access;
    VkPipelineStageFlags stages;
};

/// Records the move of the one-level, one-layer colour image `image` from use `from` to use
/// `to`.
void ImageBarrier(VkCommandBuffer commands, VkImage image, ImageUse from, ImageUse to) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = from.access;
    barrier.dstAccessMask = to.access;
    // An old layout of VK_IMAGE_LAYOUT_UNDEFINED lets the driver drop the image's contents, so it
    // suits only an image about to be overwritten.
    barrier.oldLayout = from.layout;
    barrier.newLayout = to.layout;
    // The image stays on one queue family. Left at zero, these fields would name family 0 instead
    // of asking for no transfer.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commands, from.stages, to.stages, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

/// The objects of one run, destroyed with it. A run goes through four steps: Create() makes
/// the buffers, images, pipeline and descriptors; Upload() starts the command buffer with the
/// copies of the textures' texels into their images; Record() adds the dispatch or draw and
/// the copies back; Submit() runs it and ReadBack() hands the results to the caller.
class Dispatch {
  public:
    // The device is kept by reference and must outlive the run. The job is copied, but its
    // pointers still lead to the caller's draw or capture.
    Dispatch(const VulkanRunner::Device& gpu, const VulkanRunner::Job& job)
        : gpu_(gpu), device_(gpu.device), job_(job) {}
    ~Dispatch();

    /// Runs `entry` of `spirv` with `buffers` bound.
    std::string Run(const std::vector<uint32_t>& spirv,
                    const std::string& entry,
                    std::vector<RunnerBuffer>& buffers) {
        // Each step needs the one before it. A failure returns at once, and the destructor then
        // cleans up whatever had been made.
        VESK_TRY(Create(spirv, entry, buffers));
        VESK_TRY(Upload(buffers));
        VESK_TRY(Record(buffers));
        VESK_TRY(Submit());
        // Comes after the fence wait, so the device has finished writing the memory read here.
        ReadBack(buffers);
        return "";
    }

  private:
    // Covers both the draw and the capture, which use a graphics pipeline and the graphics bind
    // point.
    bool Graphics() const { return job_.mode != VulkanRunner::Mode::kCompute; }

    // The steps of a run
    std::string Create(const std::vector<uint32_t>& spirv,
                       const std::string& entry,
                       const std::vector<RunnerBuffer>& buffers);
    std::string Upload(const std::vector<RunnerBuffer>& buffers);
    std::string Record(const std::vector<RunnerBuffer>& buffers);
    std::string Submit();
    void ReadBack(std::vector<RunnerBuffer>& buffers);

    // Create()'s parts
    std::string AddBinding(const RunnerBuffer& b);
    std::string MakeSampler(VkSampler* sampler, bool compare = false);
    std::string MakeTexture(const RunnerBuffer& b, VkImage* image, VkImageView* view);
    std::string MakeImage(const VkImageCreateInfo& info, VkImage* image, VkImageView* view);
    std::string MakeLayouts(const std::vector<uint32_t>& spirv);
    std::string MakeComputePipeline(const std::string& entry);
    std::string MakeGraphicsPipeline(const std::string& entry);
    std::string MakeDrawTargets();
    std::string MakeCaptureBuffers(std::vector<VkVertexInputAttributeDescription>* attributes,
                                   uint32_t* vertex_stride);
    std::string MakeCapturePipeline(const std::string& entry);
    std::string WriteDescriptors(const std::vector<RunnerBuffer>& buffers);
    std::string MakeHostBuffer(VkDeviceSize size,
                               VkBufferUsageFlags usage,
                               VkBuffer* buffer,
                               void** data);

    // Record()'s parts
    void RecordDraw();
    void RecordCapture();

    const VulkanRunner::Device& gpu_;
    VkDevice device_;
    const VulkanRunner::Job job_;

    // Everything made, destroyed with the run
    std::vector<VkBuffer> buffers_;
    // Freed last, after the buffers and images bound to it.
    std::vector<VkDeviceMemory> memories_;
    std::vector<VkImage> images_;
    std::vector<VkImageView> views_;
    std::vector<VkSampler> samplers_;
    // The module under test: the compute stage, the fragment stage of a draw or the vertex stage
    // of a capture.
    VkShaderModule shader_ = VK_NULL_HANDLE;
    // Made only for a draw, from the vertex stage that comes with it.
    VkShaderModule vertex_shader_ = VK_NULL_HANDLE;
    VkRenderPass render_pass_ = VK_NULL_HANDLE;
    VkFramebuffer framebuffer_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkDescriptorPool descriptor_pool_ = VK_NULL_HANDLE;
    VkCommandPool command_pool_ = VK_NULL_HANDLE;
    VkFence fence_ = VK_NULL_HANDLE;
    /// Whether the command buffer went to the queue
    bool submitted_ = false;

    // For each RunnerBuffer, in order: its host buffer's memory, its descriptor binding, and its
    // image, view and sampler (null where it has none)
    std::vector<void*> mapped_;
    // Passed whole to the set layout, and read again by index for the descriptor types.
    std::vector<VkDescriptorSetLayoutBinding> bindings_;
    std::vector<VkImage> image_of_;
    std::vector<VkImageView> view_of_;
    std::vector<VkSampler> sampler_of_;

    // Allocated from descriptor_pool_ and freed with it.
    VkDescriptorSet set_ = VK_NULL_HANDLE;
    // Allocated from command_pool_ and freed with it. Upload() begins it and Record() ends it.
    VkCommandBuffer commands_ = VK_NULL_HANDLE;

    // kDraw: the colour attachments and the host buffers their texels are copied into
    std::vector<VkImage> attachment_images_;
    std::vector<VkImageView> attachment_views_;
    // One for each attachment, in the order of the colour locations, like the mapped pointers in
    // attachment_data_.
    std::vector<VkBuffer> attachment_buffers_;
    std::vector<void*> attachment_data_;

    // kCapture: the vertex buffer and the buffer the outputs are captured into
    VkBuffer vertex_buffer_ = VK_NULL_HANDLE;
    VkBuffer captured_buffer_ = VK_NULL_HANDLE;
    // In bytes; RecordCapture() hands it to the device as the limit of the captured range.
    VkDeviceSize captured_size_ = 0;
    void* captured_data_ = nullptr;
};

Dispatch::~Dispatch() {
    // A wait that timed out or failed leaves the work on the queue: the device's threads may
    // still read the objects below, so they go only once the queue is idle.
    if (submitted_) {
        vkQueueWaitIdle(gpu_.queue);
    }
    // Null handles are ignored by every destroy and free call.
    vkDestroyCommandPool(device_, command_pool_, nullptr);
    vkDestroyFence(device_, fence_, nullptr);
    vkDestroyPipeline(device_, pipeline_, nullptr);
    // Frees the descriptor set as well, so set_ needs no call of its own.
    vkDestroyDescriptorPool(device_, descriptor_pool_, nullptr);
    vkDestroyPipelineLayout(device_, pipeline_layout_, nullptr);
    vkDestroyDescriptorSetLayout(device_, set_layout_, nullptr);
    vkDestroyShaderModule(device_, shader_, nullptr);
    vkDestroyShaderModule(device_, vertex_shader_, nullptr);
    vkDestroyFramebuffer(device_, framebuffer_, nullptr);
    vkDestroyRenderPass(device_, render_pass_, nullptr);
    for (VkSampler sampler : samplers_) {
        vkDestroySampler(device_, sampler, nullptr);
    }
    // Views go before the images they look at.
    for (VkImageView view : views_) {
        vkDestroyImageView(device_, view, nullptr);
    }
    for (VkImage image : images_) {
        vkDestroyImage(device_, image, nullptr);
    }
    for (VkBuffer buffer : buffers_) {
        vkDestroyBuffer(device_, buffer, nullptr);
    }
    // The memory goes once nothing is bound to it. Freeing it also ends its mapping, so there is
    // no unmap call.
    for (VkDeviceMemory memory : memories_) {
        vkFreeMemory(device_, memory, nullptr);
    }
}

std::string Dispatch::Create(const std::vector<uint32_t>& spirv,
                             const std::string& entry,
                             const std::vector<RunnerBuffer>& buffers) {
    // These buffers must come first: later steps take buffers_[i] as the one of buffers[i], while
    // those for attachments, vertices and captures are appended behind them.
    for (const RunnerBuffer& b : buffers) {
        VESK_TRY(AddBinding(b));
    }
    // Needs the bindings gathered above, and gives the pipeline its layout and shader module.
    VESK_TRY(MakeLayouts(spirv));
    switch (job_.mode) {
        case VulkanRunner::Mode::kCompute:
            VESK_TRY(MakeComputePipeline(entry));
            break;
        case VulkanRunner::Mode::kDraw:
            VESK_TRY(MakeGraphicsPipeline(entry));
            break;
        case VulkanRunner::Mode::kCapture:
            VESK_TRY(MakeCapturePipeline(entry));
            break;
    }
    // Needs the set layout and the views and samplers that AddBinding() collected.
    return WriteDescriptors(buffers);
}

// Appends exactly one entry to each per-buffer list, null where it does not apply, so that one
// index works across all of them.
std::string Dispatch::AddBinding(const RunnerBuffer& b) {
    // The descriptor covers the words exactly; the slack behind them takes writes that a
    // faulty shader makes out of bounds.
    const VkDeviceSize size = std::max<size_t>(b.words.size(), 1) * 4;
    VkBufferUsageFlags usage = b.kind == RunnerBuffer::Kind::kUniform
                                   ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT
                                   : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (b.IsTexture()) {
        // The texels are copied from this buffer into the image, and those of a storage
        // texture back after the run.
        usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    }
    VkBuffer buffer = VK_NULL_HANDLE;
    void* data = nullptr;
    // Three words make 12 + 4096 = 4108 bytes, and an empty list still counts as one word, 4 +
    // 4096. Samplers get a buffer too, which keeps the indices in step.
    VESK_TRY(MakeHostBuffer(size + kSlack, usage, &buffer, &data));
    // Only the words are copied; the slack keeps the zeros that MakeHostBuffer() wrote.
    std::memcpy(data, b.words.data(), b.words.size() * 4);
    mapped_.push_back(data);
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = b.binding;
    binding.descriptorType = DescriptorTypeOf(b);
    binding.descriptorCount = 1;
    // In a drawing mode the binding is visible to all graphics stages, so the vertex shader of a
    // draw can use it as well.
    binding.stageFlags = Graphics() ? VK_SHADER_STAGE_ALL_GRAPHICS : VK_SHADER_STAGE_COMPUTE_BIT;
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    // A combined texture needs a sampler here and also an image below.
    if (b.kind == RunnerBuffer::Kind::kSampler ||
        b.kind == RunnerBuffer::Kind::kCombinedTexture2D) {
        VESK_TRY(MakeSampler(&sampler));
    }
    if (b.kind == RunnerBuffer::Kind::kComparisonSampler) {
        VESK_TRY(MakeSampler(&sampler, true));
    }
    if (b.IsTexture()) {
        VESK_TRY(MakeTexture(b, &image, &view));
    }
    image_of_.push_back(image);
    view_of_.push_back(view);
    sampler_of_.push_back(sampler);
    bindings_.push_back(binding);
    return "";
}

// Nearest filtering hands the shader stored texels without blending neighbours, and clamping makes
// coordinates outside the image read its edge.
std::string Dispatch::MakeSampler(VkSampler* sampler, bool compare) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_NEAREST;
    info.minFilter = VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // The images have a single level, so the level of detail is held at 0.
    info.maxLod = 0.0f;
    info.compareEnable = compare ? VK_TRUE : VK_FALSE;
    // Has an effect only with compareEnable. The reference passes when it is at most the texel:
    // 0.5 passes against 0.5 and 0.75, but not against 0.25.
    info.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    VESK_VK(vkCreateSampler(device_, &info, nullptr, sampler));
    samplers_.push_back(*sampler);
    return "";
}

std::string Dispatch::MakeTexture(const RunnerBuffer& b, VkImage* image, VkImageView* view) {
    const size_t row_words = size_t{b.width} * b.WordsPerTexel();
    // The zero width is tested first because row_words would be 0 and the remainder would divide
    // by it. With width 2 and 1 word a texel, 5 words leave a remainder of 1 and are refused.
    if (b.width == 0 || b.words.empty() || b.words.size() % row_words != 0) {
        return "a texture needs width x height texels";
    }
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VkFormatOf(b);
    info.extent = {b.width, static_cast<uint32_t>(b.words.size() / row_words), 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Every texture is the target of the upload copy; a storage texture is also the source of the
    // copy back after the run.
    info.usage = (b.kind == RunnerBuffer::Kind::kStorageTexture2D
                      ? VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT
                      : VK_IMAGE_USAGE_SAMPLED_BIT) |
                 VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return MakeImage(info, image, view);
}

// Shared by textures and colour attachments: makes the image, gives it memory of its own and then
// a view.
std::string Dispatch::MakeImage(const VkImageCreateInfo& info, VkImage* image, VkImageView* view) {
    VESK_VK(vkCreateImage(device_, &info, nullptr, image));
    // Listed right after its creation, so that a failure further down still gets it destroyed.
    images_.push_back(*image);
    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(device_, *image, &needs);
    // __builtin_ctz() is undefined for 0, so an empty mask must not reach it.
    if (needs.memoryTypeBits == 0) {
        return "no memory type for an image";
    }
    VkMemoryAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    alloc.allocationSize = needs.size;
    // Takes the lowest allowed type: a mask of 12, bits 2 and 3, gives type 2. Image memory is not
    // mapped, so it need not be host-visible.
    alloc.memoryTypeIndex = static_cast<uint32_t>(__builtin_ctz(needs.memoryTypeBits));
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VESK_VK(vkAllocateMemory(device_, &alloc, nullptr, &memory));
    memories_.push_back(memory);
    // The memory must be bound before a view of the image can be made.
    VESK_VK(vkBindImageMemory(device_, *image, memory, 0));
    VkImageViewCreateInfo view_info{};
    view_info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view_info.image = *image;
    view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view_info.format = info.format;
    view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VESK_VK(vkCreateImageView(device_, &view_info, nullptr, view));
    views_.push_back(*view);
    return "";
}

// On success `*data` points to zeroed memory that stays mapped until the run's objects are
// destroyed.
std::string Dispatch::MakeHostBuffer(VkDeviceSize size,
                                     VkBufferUsageFlags usage,
                                     VkBuffer* buffer,
                                     void** data) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VESK_VK(vkCreateBuffer(device_, &info, nullptr, buffer));
    buffers_.push_back(*buffer);
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(device_, *buffer, &needs);
    // The type must suit both the buffer and the host: 7 & 10 = 2, for instance, which gives type
    // 1.
    const uint32_t types = needs.memoryTypeBits & gpu_.host_memory_types;
    if (types == 0) {
        return "no host-visible memory type for a buffer";
    }
    VkMemoryAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The driver may need more than the buffer's own size, for alignment, so its figure is used.
    alloc.allocationSize = needs.size;
    alloc.memoryTypeIndex = static_cast<uint32_t>(__builtin_ctz(types));
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VESK_VK(vkAllocateMemory(device_, &alloc, nullptr, &memory));
    memories_.push_back(memory);
    VESK_VK(vkBindBufferMemory(device_, *buffer, memory, 0));
    VESK_VK(vkMapMemory(device_, memory, 0, VK_WHOLE_SIZE, 0, data));
    // New device memory has undefined contents. Zeros make the words that a shader leaves alone
    // predictable.
    std::memset(*data, 0, size);
    return "";
}

std::string Dispatch::MakeLayouts(const std::vector<uint32_t>& spirv) {
    VkShaderModuleCreateInfo shader_info{};
    shader_info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // The size is in bytes while the vector counts 32-bit words.
    shader_info.codeSize = spirv.size() * 4;
    shader_info.pCode = spirv.data();
    VESK_VK(vkCreateShaderModule(device_, &shader_info, nullptr, &shader_));

    VkDescriptorSetLayoutCreateInfo set_info{};
    set_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    set_info.bindingCount = static_cast<uint32_t>(bindings_.size());
    set_info.pBindings = bindings_.data();
    VESK_VK(vkCreateDescriptorSetLayout(device_, &set_info, nullptr, &set_layout_));
    VkPipelineLayoutCreateInfo layout_info{};
    layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    // There is only set 0, so a shader's resources must all be declared in group 0.
    layout_info.setLayoutCount = 1;
    layout_info.pSetLayouts = &set_layout_;
    VESK_VK(vkCreatePipelineLayout(device_, &layout_info, nullptr, &pipeline_layout_));
    return "";
}

std::string Dispatch::MakeComputePipeline(const std::string& entry) {
    VkComputePipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = shader_;
    // Must name an entry point of the module. The string has to live only until the pipeline is
    // made.
    info.stage.pName = entry.c_str();
    info.layout = pipeline_layout_;
    VESK_VK(vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline_));
    return "";
}

/// Makes the colour attachments, their read-back buffers, the render pass and the framebuffer
/// of the draw.
std::string Dispatch::MakeDrawTargets() {
    const RunnerDraw& draw = *job_.draw;
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> references;
    // The position in the list is the colour location that the fragment shader writes to.
    for (RunnerDraw::Component component : draw.attachments) {
        VkImageCreateInfo image_info{};
        image_info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        image_info.imageType = VK_IMAGE_TYPE_2D;
        image_info.format = VkFormatOf(component);
        image_info.extent = {draw.size, draw.size, 1};
        image_info.mipLevels = 1;
        image_info.arrayLayers = 1;
        image_info.samples = VK_SAMPLE_COUNT_1_BIT;
        image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
        // Drawn to first, then read by the copy into the host buffer.
        image_info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        image_info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        VkImage image = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
        VESK_TRY(MakeImage(image_info, &image, &view));
        attachment_images_.push_back(image);
        attachment_views_.push_back(view);

        // The texels are copied into this buffer after the draw.
        VkBuffer buffer = VK_NULL_HANDLE;
        void* data = nullptr;
        // Four components of 4 bytes make 16 bytes a texel, so a size of 4 needs 4 * 4 * 16 = 256
        // bytes. The first factor is widened so that the product is computed in 64 bits.
        VESK_TRY(MakeHostBuffer(VkDeviceSize{draw.size} * draw.size * 16,
                                VK_BUFFER_USAGE_TRANSFER_DST_BIT, &buffer, &data));
        attachment_buffers_.push_back(buffer);
        attachment_data_.push_back(data);

        VkAttachmentDescription attachment{};
        attachment.format = image_info.format;
        attachment.samples = VK_SAMPLE_COUNT_1_BIT;
        // The clear makes texels that the triangle does not cover defined.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        // The render pass itself moves the image to this layout at its end, which is why
        // RecordDraw() copies without an image barrier.
        attachment.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        attachments.push_back(attachment);
        // The list's size before the insertion is the index of the attachment just added.
        references.push_back(
            {static_cast<uint32_t>(references.size()), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }
    // Filled only after the loop, since growing the vector could have moved the references it
    // points to.
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(references.size());
    subpass.pColorAttachments = references.data();
    // Makes the copies after the render pass wait for the colour writes and see them.
    VkSubpassDependency after{};
    after.srcSubpass = 0;
    after.dstSubpass = VK_SUBPASS_EXTERNAL;
    after.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    after.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    after.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    after.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    VkRenderPassCreateInfo pass_info{};
    pass_info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    pass_info.attachmentCount = static_cast<uint32_t>(attachments.size());
    pass_info.pAttachments = attachments.data();
    pass_info.subpassCount = 1;
    pass_info.pSubpasses = &subpass;
    pass_info.dependencyCount = 1;
    pass_info.pDependencies = &after;
    VESK_VK(vkCreateRenderPass(device_, &pass_info, nullptr, &render_pass_));
    VkFramebufferCreateInfo framebuffer_info{};
    framebuffer_info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebuffer_info.renderPass = render_pass_;
    framebuffer_info.attachmentCount = static_cast<uint32_t>(attachment_views_.size());
    framebuffer_info.pAttachments = attachment_views_.data();
    framebuffer_info.width = draw.size;
    framebuffer_info.height = draw.size;
    framebuffer_info.layers = 1;
    VESK_VK(vkCreateFramebuffer(device_, &framebuffer_info, nullptr, &framebuffer_));
    return "";
}

/// Makes the vertex shader, the targets and the pipeline of the draw of one triangle.
std::string Dispatch::MakeGraphicsPipeline(const std::string& entry) {
    const RunnerDraw& draw = *job_.draw;
    VkShaderModuleCreateInfo vertex_info{};
    vertex_info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    vertex_info.codeSize = draw.vertex_spirv.size() * 4;
    vertex_info.pCode = draw.vertex_spirv.data();
    VESK_VK(vkCreateShaderModule(device_, &vertex_info, nullptr, &vertex_shader_));
    // Has to come before the pipeline, which is made for this render pass.
    VESK_TRY(MakeDrawTargets());

    VkPipelineShaderStageCreateInfo stages[2] = {};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex_shader_;
    stages[0].pName = draw.vertex_entry.c_str();
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = shader_;
    stages[1].pName = entry.c_str();
    // No vertex buffers are bound, so the vertex shader has to work out its three positions
    // without inputs, for example from the vertex index.
    VkPipelineVertexInputStateCreateInfo vertex_input{};
    vertex_input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    const float extent = static_cast<float>(draw.size);
    // Covers the whole attachment. Viewport and scissor are fixed in the pipeline, so nothing sets
    // them while recording.
    VkViewport viewport = {0.0f, 0.0f, extent, extent, 0.0f, 1.0f};
    VkRect2D scissor = {{0, 0}, {draw.size, draw.size}};
    VkPipelineViewportStateCreateInfo viewport_state{};
    viewport_state.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport_state.viewportCount = 1;
    viewport_state.pViewports = &viewport;
    viewport_state.scissorCount = 1;
    viewport_state.pScissors = &scissor;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Without culling, the triangle is drawn whichever way its corners run.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // There must be one blend state for each colour attachment of the subpass.
    std::vector<VkPipelineColorBlendAttachmentState> blend(draw.attachments.size());
    for (auto& b : blend) {
        b = {};
        // Blending stays off, so the shader's values are stored as they are; a mask left at zero
        // would drop them.
        b.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                           VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    }
    VkPipelineColorBlendStateCreateInfo blend_state{};
    blend_state.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend_state.attachmentCount = static_cast<uint32_t>(blend.size());
    blend_state.pAttachments = blend.data();
    VkGraphicsPipelineCreateInfo pipeline_info{};
    pipeline_info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    pipeline_info.stageCount = 2;
    pipeline_info.pStages = stages;
    pipeline_info.pVertexInputState = &vertex_input;
    pipeline_info.pInputAssemblyState = &assembly;
    pipeline_info.pViewportState = &viewport_state;
    pipeline_info.pRasterizationState = &raster;
    pipeline_info.pMultisampleState = &multisample;
    // The depth and stencil state stays null because the subpass has no such attachment.
    pipeline_info.pColorBlendState = &blend_state;
    pipeline_info.layout = pipeline_layout_;
    pipeline_info.renderPass = render_pass_;
    VESK_VK(
        vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &pipeline_));
    return "";
}

/// Makes the vertex buffer and the capture buffer of the captured draw, and describes the
/// vertex inputs.
std::string Dispatch::MakeCaptureBuffers(std::vector<VkVertexInputAttributeDescription>* attributes,
                                         uint32_t* vertex_stride) {
    const RunnerCapture& capture = *job_.capture;
    // The component's enum value picks the row and the width minus one the column, so the enum's
    // order must match these rows. An unsigned pair, width 2, gives VK_FORMAT_R32G32_UINT.
    static const VkFormat kFormats[3][4] = {
        {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT,
         VK_FORMAT_R32G32B32A32_SFLOAT},
        {VK_FORMAT_R32_UINT, VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32B32_UINT,
         VK_FORMAT_R32G32B32A32_UINT},
        {VK_FORMAT_R32_SINT, VK_FORMAT_R32G32_SINT, VK_FORMAT_R32G32B32_SINT,
         VK_FORMAT_R32G32B32A32_SINT}};
    *vertex_stride = 0;
    for (const RunnerCapture::Attribute& a : capture.attributes) {
        // Keeps the column index below within 0 to 3.
        if (a.width < 1 || a.width > 4) {
            return "a vertex input of " + std::to_string(a.width) + " components";
        }
        // The stride so far is the attribute's byte offset. Widths 3 and 2 get offsets 0 and 12
        // and leave a stride of 20.
        attributes->push_back(
            {a.location, 0, kFormats[static_cast<int>(a.component)][a.width - 1], *vertex_stride});
        *vertex_stride += a.width * 4;
    }
    // With a stride of 20 and 3 vertices, 20 / 4 * 3 = 15 words are expected. The capture stride
    // is in bytes and must be whole words, because the results are read back as 32-bit values.
    if (capture.vertices.size() != size_t{*vertex_stride} / 4 * capture.vertex_count ||
        capture.stride == 0 || capture.stride % 4 != 0) {
        return "the vertex buffer or the capture stride does not fit the attributes";
    }
    void* vertex_data = nullptr;
    // At least 4 bytes, since Vulkan allows no empty buffer and a shader without inputs has no
    // vertex data.
    VESK_TRY(MakeHostBuffer(std::max<VkDeviceSize>(capture.vertices.size() * 4, 4),
                            VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, &vertex_buffer_, &vertex_data));
    if (!capture.vertices.empty()) {
        std::memcpy(vertex_data, capture.vertices.data(), capture.vertices.size() * 4);
    }
    // For 3 vertices of 16 bytes this is 48 bytes, the exact size, with no slack behind it.
    captured_size_ = VkDeviceSize{capture.vertex_count} * capture.stride;
    return MakeHostBuffer(captured_size_, VK_BUFFER_USAGE_TRANSFORM_FEEDBACK_BUFFER_BIT_EXT,
                          &captured_buffer_, &captured_data_);
}

/// Makes the buffers, an empty render pass and framebuffer, and the pipeline of the captured
/// draw: the vertex stage alone, points, rasterizer discard.
std::string Dispatch::MakeCapturePipeline(const std::string& entry) {
    std::vector<VkVertexInputAttributeDescription> attributes;
    uint32_t vertex_stride = 0;
    // Fills the attributes and the stride that the vertex input state below points to.
    VESK_TRY(MakeCaptureBuffers(&attributes, &vertex_stride));

    // A draw needs a render pass even without attachments; the one here has a single empty
    // subpass.
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    VkRenderPassCreateInfo pass_info{};
    pass_info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    pass_info.subpassCount = 1;
    pass_info.pSubpasses = &subpass;
    VESK_VK(vkCreateRenderPass(device_, &pass_info, nullptr, &render_pass_));
    VkFramebufferCreateInfo framebuffer_info{};
    framebuffer_info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebuffer_info.renderPass = render_pass_;
    // With no attachments there is nothing to set the size, so the smallest one will do.
    framebuffer_info.width = 1;
    framebuffer_info.height = 1;
    framebuffer_info.layers = 1;
    VESK_VK(vkCreateFramebuffer(device_, &framebuffer_info, nullptr, &framebuffer_));

    VkPipelineShaderStageCreateInfo stage{};
    stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage.stage = VK_SHADER_STAGE_VERTEX_BIT;
    stage.module = shader_;
    stage.pName = entry.c_str();
    // All the attributes are interleaved in binding 0, one record for each vertex. The minimum of
    // 4 matches the smallest vertex buffer.
    VkVertexInputBindingDescription vertex_binding = {0, std::max<uint32_t>(vertex_stride, 4),
                                                      VK_VERTEX_INPUT_RATE_VERTEX};
    VkPipelineVertexInputStateCreateInfo vertex_input{};
    vertex_input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertex_input.vertexBindingDescriptionCount = 1;
    vertex_input.pVertexBindingDescriptions = &vertex_binding;
    vertex_input.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertex_input.pVertexAttributeDescriptions = attributes.data();
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    // Each point is one vertex, so every vertex is captured once and in order. Strips or fans
    // would repeat vertices.
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    // Nothing is rasterized, so there is no fragment stage, and the viewport and multisample
    // states may stay null.
    raster.rasterizerDiscardEnable = VK_TRUE;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1.0f;
    VkGraphicsPipelineCreateInfo pipeline_info{};
    pipeline_info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    pipeline_info.stageCount = 1;
    pipeline_info.pStages = &stage;
    pipeline_info.pVertexInputState = &vertex_input;
    pipeline_info.pInputAssemblyState = &assembly;
    pipeline_info.pRasterizationState = &raster;
    pipeline_info.layout = pipeline_layout_;
    pipeline_info.renderPass = render_pass_;
    VESK_VK(
        vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &pipeline_));
    return "";
}

std::string Dispatch::WriteDescriptors(const std::vector<RunnerBuffer>& buffers) {
    // Sets a limit of 16 descriptors for each type; a program that needs more does not fit this
    // pool.
    VkDescriptorPoolSize sizes[6] = {
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 16}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 16},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 16},  {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 16},
        {VK_DESCRIPTOR_TYPE_SAMPLER, 16},        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 16}};
    VkDescriptorPoolCreateInfo pool_info{};
    pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pool_info.maxSets = 1;
    pool_info.poolSizeCount = 6;
    pool_info.pPoolSizes = sizes;
    VESK_VK(vkCreateDescriptorPool(device_, &pool_info, nullptr, &descriptor_pool_));
    VkDescriptorSetAllocateInfo set_alloc{};
    set_alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    set_alloc.descriptorPool = descriptor_pool_;
    set_alloc.descriptorSetCount = 1;
    set_alloc.pSetLayouts = &set_layout_;
    VESK_VK(vkAllocateDescriptorSets(device_, &set_alloc, &set_));
    // Sized up front because the writes keep pointers into the other two vectors, which must not
    // move before vkUpdateDescriptorSets().
    std::vector<VkDescriptorBufferInfo> infos(buffers.size());
    std::vector<VkDescriptorImageInfo> image_infos(buffers.size());
    std::vector<VkWriteDescriptorSet> writes(buffers.size());
    for (size_t i = 0; i < buffers.size(); ++i) {
        // The buffers of the RunnerBuffers were made first, one each, in order.
        infos[i] = {buffers_[i], 0, std::max<size_t>(buffers[i].words.size(), 1) * 4};
        writes[i] = {};
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set_;
        writes[i].dstBinding = buffers[i].binding;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = bindings_[i].descriptorType;
        writes[i].pBufferInfo = &infos[i];
        // Textures and samplers are described by their image info. The buffer info set above is
        // dropped for them, although they have a host buffer too.
        if (view_of_[i] != VK_NULL_HANDLE || sampler_of_[i] != VK_NULL_HANDLE) {
            image_infos[i] = {sampler_of_[i], view_of_[i], ShaderLayoutOf(buffers[i])};
            writes[i].pBufferInfo = nullptr;
            writes[i].pImageInfo = &image_infos[i];
        }
    }
    vkUpdateDescriptorSets(device_, static_cast<uint32_t>(writes.size()), writes.data(), 0,
                           nullptr);
    return "";
}

std::string Dispatch::Upload(const std::vector<RunnerBuffer>& buffers) {
    VkCommandPoolCreateInfo command_pool_info{};
    command_pool_info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // The pool must belong to the family of the queue that Submit() uses.
    command_pool_info.queueFamilyIndex = gpu_.queue_family;
    VESK_VK(vkCreateCommandPool(device_, &command_pool_info, nullptr, &command_pool_));
    VkCommandBufferAllocateInfo command_info{};
    command_info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    command_info.commandPool = command_pool_;
    command_info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    command_info.commandBufferCount = 1;
    VESK_VK(vkAllocateCommandBuffers(device_, &command_info, &commands_));
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // The commands are recorded for a single submission and thrown away with the run.
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VESK_VK(vkBeginCommandBuffer(commands_, &begin));
    const ImageUse transfer_dst = {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                   VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    for (size_t i = 0; i < buffers.size(); ++i) {
        // Plain buffers need no copy, because the shader uses their host memory directly, and host
        // writes made before the submission are visible to the device.
        if (image_of_[i] == VK_NULL_HANDLE) {
            continue;
        }
        // Nothing in the new image is worth keeping or waiting for, so it starts from the
        // undefined layout with no accesses.
        ImageBarrier(commands_, image_of_[i],
                     {VK_IMAGE_LAYOUT_UNDEFINED, 0, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT},
                     transfer_dst);
        const VkBufferImageCopy region = RegionOf(buffers[i]);
        vkCmdCopyBufferToImage(commands_, buffers_[i], image_of_[i],
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        // Makes the shader wait for the copied texels and puts the image in the layout that its
        // descriptor names.
        ImageBarrier(
            commands_, image_of_[i], transfer_dst,
            {ShaderLayoutOf(buffers[i]), VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT,
             VK_PIPELINE_STAGE_ALL_COMMANDS_BIT});
    }
    return "";
}

std::string Dispatch::Record(const std::vector<RunnerBuffer>& buffers) {
    // The pipeline and its descriptors must be bound to the same point, or the shader would run
    // without its resources.
    const VkPipelineBindPoint bind_point =
        Graphics() ? VK_PIPELINE_BIND_POINT_GRAPHICS : VK_PIPELINE_BIND_POINT_COMPUTE;
    vkCmdBindPipeline(commands_, bind_point, pipeline_);
    vkCmdBindDescriptorSets(commands_, bind_point, pipeline_layout_, 0, 1, &set_, 0, nullptr);
    switch (job_.mode) {
        case VulkanRunner::Mode::kCompute:
            // This counts workgroups, not invocations: 2 groups of a shader with workgroup size 4
            // make 8 invocations.
            vkCmdDispatch(commands_, job_.groups, 1, 1);
            break;
        case VulkanRunner::Mode::kDraw:
            RecordDraw();
            break;
        case VulkanRunner::Mode::kCapture:
            RecordCapture();
            break;
    }
    for (size_t i = 0; i < buffers.size(); ++i) {
        // Only storage textures can be changed by the shader, so only they are copied back.
        if (buffers[i].kind != RunnerBuffer::Kind::kStorageTexture2D) {
            continue;
        }
        // The texels of a storage texture go back into its buffer.
        ImageBarrier(commands_, image_of_[i],
                     {VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_WRITE_BIT,
                      VK_PIPELINE_STAGE_ALL_COMMANDS_BIT},
                     {VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
                      VK_PIPELINE_STAGE_TRANSFER_BIT});
        const VkBufferImageCopy region = RegionOf(buffers[i]);
        // Overwrites the texels uploaded at the start, in the same buffer that ReadBack() reads.
        vkCmdCopyImageToBuffer(commands_, image_of_[i], VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                               buffers_[i], 1, &region);
    }
    // Waiting on a fence does not by itself make device writes visible to the host; this barrier
    // does. It is recorded last so that it also covers the copies above.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    // This access flag belongs to the transform feedback extension, so it is used only in the mode
    // that needs that extension.
    if (job_.mode == VulkanRunner::Mode::kCapture) {
        barrier.srcAccessMask |= VK_ACCESS_TRANSFORM_FEEDBACK_WRITE_BIT_EXT;
    }
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commands_, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                         0, 1, &barrier, 0, nullptr, 0, nullptr);
    VESK_VK(vkEndCommandBuffer(commands_));
    return "";
}

/// Records the draw of one triangle and the copies of the attachments.
void Dispatch::RecordDraw() {
    const RunnerDraw& draw = *job_.draw;
    // One clear value for each attachment. All-zero bits read as 0 in the float, unsigned and
    // signed formats alike.
    std::vector<VkClearValue> clears(draw.attachments.size());
    for (auto& c : clears) {
        c = {};
    }
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = render_pass_;
    begin.framebuffer = framebuffer_;
    begin.renderArea = {{0, 0}, {draw.size, draw.size}};
    begin.clearValueCount = static_cast<uint32_t>(clears.size());
    begin.pClearValues = clears.data();
    vkCmdBeginRenderPass(commands_, &begin, VK_SUBPASS_CONTENTS_INLINE);
    // Three vertices and one instance, the single triangle.
    vkCmdDraw(commands_, 3, 1, 0, 0);
    vkCmdEndRenderPass(commands_);
    // Copies are not allowed inside a render pass, so they follow its end.
    for (size_t i = 0; i < attachment_images_.size(); ++i) {
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {draw.size, draw.size, 1};
        vkCmdCopyImageToBuffer(commands_, attachment_images_[i],
                               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, attachment_buffers_[i], 1,
                               &region);
    }
}

/// Records the draw of the points with their outputs captured.
void Dispatch::RecordCapture() {
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = render_pass_;
    begin.framebuffer = framebuffer_;
    begin.renderArea = {{0, 0}, {1, 1}};
    vkCmdBeginRenderPass(commands_, &begin, VK_SUBPASS_CONTENTS_INLINE);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commands_, 0, 1, &vertex_buffer_, &offset);
    // The capture buffer must be bound before capturing begins. Its size stops the device from
    // writing past the end.
    gpu_.bind_transform_feedback(commands_, 0, 1, &captured_buffer_, &offset, &captured_size_);
    // Without counter buffers, capturing starts at the beginning of the bound range.
    gpu_.begin_transform_feedback(commands_, 0, 0, nullptr, nullptr);
    vkCmdDraw(commands_, job_.capture->vertex_count, 1, 0, 0);
    // Capturing has to end in the subpass where it began, so this comes before the end of the
    // render pass.
    gpu_.end_transform_feedback(commands_, 0, 0, nullptr, nullptr);
    vkCmdEndRenderPass(commands_);
}

std::string Dispatch::Submit() {
    VkFenceCreateInfo fence_info{};
    fence_info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VESK_VK(vkCreateFence(device_, &fence_info, nullptr, &fence_));
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands_;
    VESK_VK(vkQueueSubmit(gpu_.queue, 1, &submit, fence_));
    // Set between submission and wait: a wait that fails must still make the destructor wait for
    // the queue, while a failed submission leaves nothing to wait for.
    submitted_ = true;
    // The limit is in nanoseconds: 30 * 60 * 10^9 is half an hour. A time-out is not VK_SUCCESS,
    // so it returns as a failure text like the others.
    VESK_VK(vkWaitForFences(device_, 1, &fence_, VK_TRUE, kFenceTimeout));
    return "";
}

void Dispatch::ReadBack(std::vector<RunnerBuffer>& buffers) {
    for (size_t i = 0; i < buffers.size(); ++i) {
        // A sampled texture's words stay as they were; a storage texture's were copied back.
        if (image_of_[i] != VK_NULL_HANDLE &&
            buffers[i].kind != RunnerBuffer::Kind::kStorageTexture2D) {
            continue;
        }
        // Copies just the caller's words, so the vector keeps its size and whatever landed in the
        // slack is left behind.
        std::memcpy(buffers[i].words.data(), mapped_[i], buffers[i].words.size() * 4);
    }
    switch (job_.mode) {
        case VulkanRunner::Mode::kCompute:
            break;
        case VulkanRunner::Mode::kDraw: {
            RunnerDraw& draw = *job_.draw;
            // Drops the texels of an earlier run, so the same RunnerDraw can be used again.
            draw.texels.clear();
            for (void* data : attachment_data_) {
                // Four words a texel: a size of 4 gives 4 * 4 * 4 = 64 words for each attachment.
                std::vector<uint32_t> texels(size_t{draw.size} * draw.size * 4);
                std::memcpy(texels.data(), data, texels.size() * 4);
                draw.texels.push_back(std::move(texels));
            }
            break;
        }
        case VulkanRunner::Mode::kCapture: {
            RunnerCapture& capture = *job_.capture;
            // The stride is in bytes and the result in words: 3 vertices of 16 bytes give 12
            // words.
            capture.captured.resize(size_t{capture.vertex_count} * capture.stride / 4);
            std::memcpy(capture.captured.data(), captured_data_, capture.captured.size() * 4);
            break;
        }
    }
}

}  // namespace

std::string VulkanRunner::Execute(const std::vector<uint32_t>& spirv,
                                  const std::string& entry,
                                  std::vector<RunnerBuffer>& buffers,
                                  const Job& job) {
    // Without a usable device nothing is attempted, and the reason kept by the constructor is
    // returned.
    if (!available_) {
        return description_;
    }
    // The device was chosen for compute alone, so drawing has to be checked for each job.
    if (job.mode != Mode::kCompute && !device_->graphics) {
        return "the device's queue does not draw";
    }
    // Has to be checked here, since RecordCapture() calls the extension's function pointers
    // directly.
    if (job.mode == Mode::kCapture && !device_->transform_feedback) {
        return "the device has no transform feedback";
    }
    // Lives for this call only. The results are in the caller's structures before its destructor
    // frees the objects they were read from.
    Dispatch dispatch(*device_, job);
    return dispatch.Run(spirv, entry, buffers);
}

#undef VESK_TRY
#undef VESK_VK

#endif  // VESK_HAVE_VULKAN

}  // namespace vesk::writer::spirv::test
