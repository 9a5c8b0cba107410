// Copyright 2026 The vesk Authors
//
// A small Vulkan runner for the execution tests: one instance and one device for the whole
// process, buffers filled from words, one dispatch (or a draw of a fragment shader, or a
// captured draw of a vertex shader), the buffers read back. Header-only, so that it stays in
// the test binary.

#ifndef SRC_VESK_WRITER_SPIRV_VULKAN_RUNNER_TEST_SUPPORT_H_
#define SRC_VESK_WRITER_SPIRV_VULKAN_RUNNER_TEST_SUPPORT_H_

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if VESK_HAVE_VULKAN
#include <dlfcn.h>
#include <vulkan/vulkan.h>
#endif

namespace vesk::writer::spirv::test {

/// One buffer, texture or sampler bound to the shader, at descriptor set 0.
struct RunnerBuffer {
    /// The kind of descriptor: a storage buffer, a uniform buffer, a sampled 2D texture of
    /// format r32uint, a sampled or storage 2D texture of `format`, the same sampled texture
    /// with a sampler in one descriptor, or a sampler. A texture has one mip level and its
    /// texels are the words, row after row; a storage texture's words are read back after
    /// the run. Samplers take the nearest texel and clamp to the edge; their words are unused.
    enum class Kind {
        // A storage or uniform entry becomes a plain buffer descriptor, and its words are copied
        // back after the run. Run() chooses the buffer usage, the descriptor type and the
        // read-back from this value, so a new kind has to be handled in each of those places.
        kStorage,
        kUniform,
        // The `format` field is ignored for this kind: VkFormatOf() returns r32uint and
        // WordsPerTexel() returns 1 whatever it holds.
        kTexture2DUint,
        kSampledTexture2D,
        // This kind takes part in both branches of Run(): it gets a sampler like kSampler and an
        // image like the other textures, joined in one descriptor.
        kCombinedTexture2D,
        kStorageTexture2D,
        kSampler,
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
        // A plain sampler is left out because it has no image. Run() uses this answer to decide
        // whether to create an image and a view, and whether the host buffer serves as a copy
        // source and target instead of being bound to the shader.
        return kind == Kind::kTexture2DUint || kind == Kind::kSampledTexture2D ||
               kind == Kind::kCombinedTexture2D || kind == Kind::kStorageTexture2D;
    }
    /// @returns the number of words of one texel
    uint32_t WordsPerTexel() const {
        // An rgba8unorm texel packs its four channels into one word, so rgba32float is the one
        // format here that needs four. With width 2 and 16 words of rgba32float, a row takes 2 * 4
        // = 8 words and the texture is 16 / 8 = 2 texels high.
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

/// Runs compute shaders on the first Vulkan device that can.
class VulkanRunner {
  public:
    /// @returns the process-wide runner, created on first use
    static VulkanRunner& Get() {
        // A function-local static is built on the first call, under the language's thread-safe
        // initialization, and destroyed at process exit. Tests therefore share one instance and
        // one device, and a setup failure is remembered rather than tried again.
        static VulkanRunner runner;
        return runner;
    }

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
                    uint32_t groups = 1) {
#if VESK_HAVE_VULKAN
        // When setup failed, `description_` holds the reason, so it doubles as the error text.
        // Returning here also keeps a null device or queue from reaching Dispatch.
        if (!available_) {
            return description_;
        }
        // The Vulkan objects of this run belong to this local object. Its destructor releases them
        // on success and on an early error return alike, after Run() has copied the results out of
        // mapped memory.
        Dispatch dispatch(device_);
        return dispatch.Run(*this, spirv, entry, buffers, groups, nullptr);
#else
        (void)spirv;
        (void)entry;
        (void)buffers;
        (void)groups;
        // The constructor of this configuration puts the explanation into `description_`, so
        // callers get a non-empty error without needing a check of their own.
        return description_;
#endif
    }

    /// Draws `draw` with the fragment shader `entry` of `spirv`.
    /// @param buffers the buffers; their words are replaced by the contents after the draw
    /// @returns the empty string on success, else what failed
    std::string Draw(const std::vector<uint32_t>& spirv,
                     const std::string& entry,
                     std::vector<RunnerBuffer>& buffers,
                     RunnerDraw& draw) {
        // Passing the draw and a null capture selects the fragment path in Dispatch::Run(), where
        // `spirv` is the fragment shader and the vertex shader comes from `draw`.
        return RunGraphics(spirv, entry, buffers, &draw, nullptr);
    }

    /// Draws `capture` with the vertex shader `entry` of `spirv`, which must declare its
    /// outputs for transform feedback into buffer 0.
    /// @param buffers the buffers; their words are replaced by the contents after the draw
    /// @returns the empty string on success, else what failed
    std::string Capture(const std::vector<uint32_t>& spirv,
                        const std::string& entry,
                        std::vector<RunnerBuffer>& buffers,
                        RunnerCapture& capture) {
        // Here `spirv` is itself the vertex shader and there is no fragment stage. The null draw
        // steers Dispatch::Run() to the capture path.
        return RunGraphics(spirv, entry, buffers, nullptr, &capture);
    }

  private:
    /// Draws `draw` or `capture` (one of them) with `entry` of `spirv`.
    std::string RunGraphics(const std::vector<uint32_t>& spirv,
                            const std::string& entry,
                            std::vector<RunnerBuffer>& buffers,
                            RunnerDraw* draw,
                            RunnerCapture* capture) {
#if VESK_HAVE_VULKAN
        if (!available_) {
            return description_;
        }
        // This flag describes the one queue family the constructor picked, because commands are
        // submitted to that queue. Compute runs remain possible when it is false.
        if (!graphics_) {
            return "the device's queue does not draw";
        }
        // Transform feedback needs an extension, its feature bit and three entry points. The
        // constructor clears the flag when one of them is lacking, so passing this check means the
        // function pointers used by RecordCapture() are set.
        if (capture != nullptr && !transform_feedback_) {
            return "the device has no transform feedback";
        }
        Dispatch dispatch(device_);
        // The group count of 1 has no effect here, since Dispatch::Run() reads it only when
        // neither a draw nor a capture is given.
        return dispatch.Run(*this, spirv, entry, buffers, 1, draw, capture);
#else
        (void)spirv;
        (void)entry;
        (void)buffers;
        (void)draw;
        (void)capture;
        return description_;
#endif
    }

#if VESK_HAVE_VULKAN
    // Setup goes from instance to physical device, features, logical device, queue and memory
    // types. A failing step stores its reason in `description_` and returns with `available_`
    // still false; handles made up to then stay in the members for the destructor to release.
    VulkanRunner() {
        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.pApplicationName = "vesk_unittests";
        // Version 1.1 is requested because vkGetPhysicalDeviceFeatures2, called below, is core
        // from that version on and so needs no instance extension.
        app.apiVersion = VK_API_VERSION_1_1;
        VkInstanceCreateInfo instance_info{};
        instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        instance_info.pApplicationInfo = &app;
        if (VkResult r = vkCreateInstance(&instance_info, nullptr, &instance_); r != VK_SUCCESS) {
            // The output handle is not to be relied on after a failed call. Resetting it makes the
            // destructor skip vkDestroyInstance.
            instance_ = VK_NULL_HANDLE;
            description_ = "no Vulkan instance (vkCreateInstance gave " + std::to_string(r) + ")";
            return;
        }
        // Keep lavapipe loaded until the process ends: its graphics path leaves a few bytes
        // allocated on a thread of its own, which the leak checker reports as lost once the driver
        // is unmapped (while it stays mapped its own data still points at them).
        dlopen("libvulkan_lvp.so", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        // Vulkan lists are fetched in two calls: the first, with a null array, gives the count,
        // and the second fills an array of that size. With no devices the loop below does not run
        // and the "no Vulkan 1.1 device" message results.
        uint32_t count = 0;
        vkEnumeratePhysicalDevices(instance_, &count, nullptr);
        std::vector<VkPhysicalDevice> physical(count);
        vkEnumeratePhysicalDevices(instance_, &count, physical.data());
        for (VkPhysicalDevice candidate : physical) {
            VkPhysicalDeviceProperties properties;
            vkGetPhysicalDeviceProperties(candidate, &properties);
            // The instance version does not raise the version of a device, so older devices have
            // to be passed over one by one before a 1.1 feature query is made on them.
            if (properties.apiVersion < VK_API_VERSION_1_1) {
                continue;
            }
            uint32_t families = 0;
            vkGetPhysicalDeviceQueueFamilyProperties(candidate, &families, nullptr);
            std::vector<VkQueueFamilyProperties> family(families);
            vkGetPhysicalDeviceQueueFamilyProperties(candidate, &families, family.data());
            // The first family with compute support is taken, and the first device that has one
            // wins, in enumeration order. The choice is made for compute; whether the same family
            // can also draw is only recorded.
            for (uint32_t i = 0; i < families; ++i) {
                if (family[i].queueFlags & VK_QUEUE_COMPUTE_BIT) {
                    physical_ = candidate;
                    queue_family_ = i;
                    graphics_ = (family[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0;
                    // On success the description is the device name. Later failures in this
                    // constructor overwrite it with their reason.
                    description_ = properties.deviceName;
                    break;
                }
            }
            // The inner `break` leaves just the family loop, so this second one is needed to stop
            // at the first suitable device.
            if (physical_ != VK_NULL_HANDLE) {
                break;
            }
        }
        if (physical_ == VK_NULL_HANDLE) {
            description_ = "no Vulkan 1.1 device with a compute queue";
            return;
        }

        // Workgroup variables with OpConstantNull initializers need this feature.
        uint32_t extension_count = 0;
        vkEnumerateDeviceExtensionProperties(physical_, nullptr, &extension_count, nullptr);
        std::vector<VkExtensionProperties> device_extensions(extension_count);
        vkEnumerateDeviceExtensionProperties(physical_, nullptr, &extension_count,
                                             device_extensions.data());
        // An extension being listed is only half of the answer. It permits chaining the matching
        // feature structure below, and the feature bit in that structure then tells whether the
        // device really supports it.
        bool has_zero_init = false;
        bool has_transform_feedback = false;
        for (const VkExtensionProperties& e : device_extensions) {
            has_zero_init |=
                std::strcmp(e.extensionName,
                            VK_KHR_ZERO_INITIALIZE_WORKGROUP_MEMORY_EXTENSION_NAME) == 0;
            has_transform_feedback |=
                std::strcmp(e.extensionName, VK_EXT_TRANSFORM_FEEDBACK_EXTENSION_NAME) == 0;
        }
        // These two structures are used twice: first to query what the device supports, then to
        // ask for it at device creation. They must stay alive until vkCreateDevice returns, since
        // the chains hold plain pointers to them.
        VkPhysicalDeviceZeroInitializeWorkgroupMemoryFeaturesKHR zero_init{};
        zero_init.sType =
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ZERO_INITIALIZE_WORKGROUP_MEMORY_FEATURES_KHR;
        VkPhysicalDeviceTransformFeedbackFeaturesEXT transform_feedback{};
        transform_feedback.sType =
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TRANSFORM_FEEDBACK_FEATURES_EXT;
        VkPhysicalDeviceFeatures2 features{};
        features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        // A feature structure is chained only when its extension is listed, because a device
        // without the extension does not know the structure and need not fill it in.
        if (has_transform_feedback) {
            transform_feedback.pNext = features.pNext;
            features.pNext = &transform_feedback;
        }
        if (has_zero_init) {
            // Each structure is put at the head of the chain and takes over the old head as its
            // successor. With both extensions present the chain reads features, zero_init,
            // transform_feedback.
            zero_init.pNext = features.pNext;
            features.pNext = &zero_init;
        }
        vkGetPhysicalDeviceFeatures2(physical_, &features);
        // Both the extension and its feature bit are required. If the structure was not chained,
        // its bit is still the zero it was initialized with, and the flag stays false.
        zero_init_workgroup_memory_ =
            has_zero_init && zero_init.shaderZeroInitializeWorkgroupMemory == VK_TRUE;
        transform_feedback_ =
            has_transform_feedback && transform_feedback.transformFeedback == VK_TRUE;
        std::vector<const char*> extensions;
        // A second, mostly zero feature set is built for device creation, so that just the
        // features the runner uses are switched on. Reusing the queried `features` would enable
        // everything the device offers.
        VkPhysicalDeviceFeatures2 enabled{};
        enabled.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        // Shaders of every stage may write storage buffers and textures.
        enabled.features.vertexPipelineStoresAndAtomics =
            features.features.vertexPipelineStoresAndAtomics;
        // Copying the supported value, rather than writing VK_TRUE, keeps device creation from
        // failing on hardware without the feature. Such a device still runs the shaders that do
        // not need it.
        enabled.features.fragmentStoresAndAtomics = features.features.fragmentStoresAndAtomics;
        if (transform_feedback_) {
            extensions.push_back(VK_EXT_TRANSFORM_FEEDBACK_EXTENSION_NAME);
            // The query may have set other bits and a chain pointer in this structure. Clearing it
            // first leaves `transformFeedback` as its single request, and the type tag has to be
            // written again because the reset wiped it too.
            transform_feedback = {};
            transform_feedback.sType =
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TRANSFORM_FEEDBACK_FEATURES_EXT;
            transform_feedback.transformFeedback = VK_TRUE;
            transform_feedback.pNext = enabled.pNext;
            enabled.pNext = &transform_feedback;
        }
        if (zero_init_workgroup_memory_) {
            extensions.push_back(VK_KHR_ZERO_INITIALIZE_WORKGROUP_MEMORY_EXTENSION_NAME);
            // This structure can be reused without a reset, because its feature bit was just found
            // to be true. Only its link has to change, as it still points into the query chain.
            // With both features the new chain is enabled, zero_init, transform_feedback.
            zero_init.pNext = enabled.pNext;
            enabled.pNext = &zero_init;
        }

        // Queue creation takes a pointer to the priorities, so this variable has to live until
        // vkCreateDevice returns. With one queue the value has nothing to compete against.
        float priority = 1.0f;
        VkDeviceQueueCreateInfo queue_info{};
        queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queue_info.queueFamilyIndex = queue_family_;
        queue_info.queueCount = 1;
        queue_info.pQueuePriorities = &priority;
        VkDeviceCreateInfo device_info{};
        device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        // The core features travel in this chain through VkPhysicalDeviceFeatures2. Vulkan then
        // requires `pEnabledFeatures` to be null, which the zero initialization of `device_info`
        // provides.
        device_info.pNext = &enabled;
        device_info.queueCreateInfoCount = 1;
        device_info.pQueueCreateInfos = &queue_info;
        device_info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
        device_info.ppEnabledExtensionNames = extensions.data();
        if (VkResult r = vkCreateDevice(physical_, &device_info, nullptr, &device_);
            r != VK_SUCCESS) {
            // A null device tells the destructor that there is only an instance to destroy.
            device_ = VK_NULL_HANDLE;
            description_ = "vkCreateDevice gave " + std::to_string(r);
            return;
        }
        // Index 0 is the one queue requested above. Vulkan queues are owned by their device, so
        // there is nothing to destroy for it later.
        vkGetDeviceQueue(device_, queue_family_, 0, &queue_);
        // Extension commands have to be looked up at run time through the device. The lookup comes
        // after device creation because it needs the device handle and the extension enabled on
        // it.
        if (transform_feedback_) {
            bind_transform_feedback_ = reinterpret_cast<PFN_vkCmdBindTransformFeedbackBuffersEXT>(
                vkGetDeviceProcAddr(device_, "vkCmdBindTransformFeedbackBuffersEXT"));
            begin_transform_feedback_ = reinterpret_cast<PFN_vkCmdBeginTransformFeedbackEXT>(
                vkGetDeviceProcAddr(device_, "vkCmdBeginTransformFeedbackEXT"));
            end_transform_feedback_ = reinterpret_cast<PFN_vkCmdEndTransformFeedbackEXT>(
                vkGetDeviceProcAddr(device_, "vkCmdEndTransformFeedbackEXT"));
            // One missing entry point turns the whole feature off, so that RunGraphics() answers
            // with an error instead of RecordCapture() calling a null pointer.
            transform_feedback_ = bind_transform_feedback_ != nullptr &&
                                  begin_transform_feedback_ != nullptr &&
                                  end_transform_feedback_ != nullptr;
        }
        VkPhysicalDeviceMemoryProperties memory;
        vkGetPhysicalDeviceMemoryProperties(physical_, &memory);
        // Host-visible memory can be mapped, and coherent memory needs no explicit flush or
        // invalidate calls. The plain memcpy calls in Dispatch depend on both, so relaxing this to
        // visible memory alone would require adding those calls.
        const VkMemoryPropertyFlags wanted =
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
            if ((memory.memoryTypes[i].propertyFlags & wanted) == wanted) {
                // Bit i stands for memory type i, the same layout as `memoryTypeBits` in the
                // Vulkan requirements, so MakeHostBuffer() can combine the two with a bitwise AND.
                // If types 1 and 3 qualify, the mask is 2 + 8 = 10. Vulkan has at most 32 memory
                // types, so the shift stays within the word.
                host_memory_types_ |= 1u << i;
            }
        }
        if (host_memory_types_ == 0) {
            description_ = "the device has no host-visible coherent memory";
            return;
        }
        // This is set as the last step, so a true value implies a device, a queue and at least one
        // usable host memory type.
        available_ = true;
    }

    ~VulkanRunner() {
        // Construction may have stopped at several points, hence the separate checks. Work has to
        // be finished before a device is destroyed, and the device has to go before the instance
        // it was created from.
        if (device_ != VK_NULL_HANDLE) {
            vkDeviceWaitIdle(device_);
            vkDestroyDevice(device_, nullptr);
        }
        if (instance_ != VK_NULL_HANDLE) {
            vkDestroyInstance(instance_, nullptr);
        }
    }

    /// The objects of one dispatch, destroyed with it.
    class Dispatch {
      public:
        // The device is borrowed from the runner, which outlives this object. Everything else held
        // here is created by Run() and its helpers. Use an object for one run only, as the members
        // are filled by appending and are not reset.
        explicit Dispatch(VkDevice device) : device_(device) {}
        // Objects go before the things they refer to: views before images, and images and buffers
        // before their memory. Destroying the pools also frees the command buffer and descriptor
        // set allocated from them, and freeing mapped memory unmaps it, so none of these needs a
        // call of its own.
        ~Dispatch() {
            // Null handles are ignored by every destroy and free call.
            vkDestroyCommandPool(device_, command_pool_, nullptr);
            vkDestroyFence(device_, fence_, nullptr);
            vkDestroyPipeline(device_, pipeline_, nullptr);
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
            for (VkImageView view : views_) {
                vkDestroyImageView(device_, view, nullptr);
            }
            for (VkImage image : images_) {
                vkDestroyImage(device_, image, nullptr);
            }
            for (VkBuffer buffer : buffers_) {
                vkDestroyBuffer(device_, buffer, nullptr);
            }
            for (VkDeviceMemory memory : memories_) {
                vkFreeMemory(device_, memory, nullptr);
            }
        }

        // The order of work is: host buffers and images, shader and layouts, pipeline,
        // descriptors, command recording, submission, read-back. At most one of `draw` and
        // `capture` is given; with neither, the shader runs as compute. Buffers have to be created
        // first, because later steps use `buffers_[i]` as the storage of `buffers[i]`.
        std::string Run(const VulkanRunner& runner,
                        const std::vector<uint32_t>& spirv,
                        const std::string& entry,
                        std::vector<RunnerBuffer>& buffers,
                        uint32_t groups,
                        RunnerDraw* draw,
                        RunnerCapture* capture = nullptr) {
// A failed call leaves the enclosing function at once with the call's source text and result code,
// so the macro fits only functions that return std::string. Objects have to be stored in a member
// directly after the call that made them; a later failure would otherwise leak them.
#define VESK_VK(call)                                             \
    if (VkResult r = (call); r != VK_SUCCESS) {                   \
        return std::string(#call) + " gave " + std::to_string(r); \
    }
            // These lists run parallel to `buffers`, with one entry per element. An entry without
            // an image, view or sampler gets a null handle instead of being left out, so that
            // index i means the same thing in all of them.
            std::vector<void*> mapped;
            std::vector<VkDescriptorSetLayoutBinding> bindings;
            std::vector<VkImage> image_of;
            std::vector<VkImageView> view_of;
            std::vector<VkSampler> sampler_of;
            for (const RunnerBuffer& b : buffers) {
                // The descriptor covers the words exactly; the slack behind them takes writes
                // that a faulty shader makes out of bounds.
                const VkDeviceSize size = std::max<size_t>(b.words.size(), 1) * 4;
                // Samplers also get a small storage buffer here, though no descriptor refers to
                // it. This keeps `buffers_` and `mapped` aligned with `buffers`.
                VkBufferUsageFlags usage = b.kind == RunnerBuffer::Kind::kUniform
                                               ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT
                                               : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
                if (b.IsTexture()) {
                    // The texels are copied from this buffer into the image, and those of a
                    // storage texture back after the run.
                    usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
                }
                VkBuffer buffer = VK_NULL_HANDLE;
                void* data = nullptr;
                // The slack enlarges the allocation but not the descriptor range written further
                // down. Because the result includes the failure text of the failing call, it can
                // be passed on unchanged.
                std::string failed = MakeHostBuffer(runner, size + kSlack, usage, &buffer, &data);
                if (!failed.empty()) {
                    return failed;
                }
                // The words go to the start of the buffer. What follows them keeps the zeros from
                // MakeHostBuffer(), which for an entry without words means that the shader sees a
                // single zero word.
                std::memcpy(data, b.words.data(), b.words.size() * 4);
                mapped.push_back(data);
                VkDescriptorSetLayoutBinding binding{};
                binding.binding = b.binding;
                // This is the type for the two buffer kinds. The sampler and texture branches
                // below replace it.
                binding.descriptorType = b.kind == RunnerBuffer::Kind::kUniform
                                             ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                             : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
                binding.descriptorCount = 1;
                // For draws the resources are visible to all graphics stages, so vertex and
                // fragment shaders can both use the same bindings.
                binding.stageFlags = draw != nullptr || capture != nullptr
                                         ? VK_SHADER_STAGE_ALL_GRAPHICS
                                         : VK_SHADER_STAGE_COMPUTE_BIT;
                VkImageView view = VK_NULL_HANDLE;
                VkImage image = VK_NULL_HANDLE;
                VkSampler sampler = VK_NULL_HANDLE;
                const VkFormat format = VkFormatOf(b);
                // A combined texture enters this branch and the next one. The plain sampler type
                // set here is provisional for it, and the texture branch has to come second so
                // that the combined type is the one that remains.
                if (b.kind == RunnerBuffer::Kind::kSampler ||
                    b.kind == RunnerBuffer::Kind::kCombinedTexture2D) {
                    binding.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
                    VkSamplerCreateInfo sampler_info{};
                    sampler_info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
                    sampler_info.magFilter = VK_FILTER_NEAREST;
                    sampler_info.minFilter = VK_FILTER_NEAREST;
                    sampler_info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
                    sampler_info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
                    sampler_info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
                    sampler_info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
                    // The largest level of detail is 0 because the images have a single mip level.
                    sampler_info.maxLod = 0.0f;
                    VESK_VK(vkCreateSampler(device_, &sampler_info, nullptr, &sampler));
                    samplers_.push_back(sampler);
                }
                if (b.IsTexture()) {
                    binding.descriptorType = b.kind == RunnerBuffer::Kind::kStorageTexture2D
                                                 ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE
                                                 : (b.kind == RunnerBuffer::Kind::kCombinedTexture2D
                                                        ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER
                                                        : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
                    // The width is widened to size_t before the multiplication. Where size_t has
                    // 64 bits, a width of 2^30 with four words per texel gives 2^32 here instead
                    // of wrapping to 0.
                    const size_t row_words = size_t{b.width} * b.WordsPerTexel();
                    // The zero-width test has to come first, since it keeps the remainder from
                    // dividing by zero. A one-word format with width 3 accepts 6 words as two
                    // rows, but 7 words leave a remainder of 1 and are refused.
                    if (b.width == 0 || b.words.empty() || b.words.size() % row_words != 0) {
                        return "a texture needs width x height texels";
                    }
                    VkImageCreateInfo image_info{};
                    image_info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
                    image_info.imageType = VK_IMAGE_TYPE_2D;
                    image_info.format = format;
                    // The height is the number of whole rows. The check above has made this
                    // division exact and its result at least 1.
                    image_info.extent = {b.width, static_cast<uint32_t>(b.words.size() / row_words),
                                         1};
                    image_info.mipLevels = 1;
                    image_info.arrayLayers = 1;
                    image_info.samples = VK_SAMPLE_COUNT_1_BIT;
                    image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
                    // Each texture is a copy target, as that is how its texels arrive. A storage
                    // texture is a copy source as well, because its texels are copied back after
                    // the shader has run.
                    image_info.usage =
                        (b.kind == RunnerBuffer::Kind::kStorageTexture2D
                             ? VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT
                             : VK_IMAGE_USAGE_SAMPLED_BIT) |
                        VK_IMAGE_USAGE_TRANSFER_DST_BIT;
                    image_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
                    image_info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
                    VESK_VK(vkCreateImage(device_, &image_info, nullptr, &image));
                    images_.push_back(image);
                    VkMemoryRequirements image_needs;
                    vkGetImageMemoryRequirements(device_, image, &image_needs);
                    // Counting trailing zeros is undefined for 0, so an empty mask must not reach
                    // __builtin_ctz below.
                    if (image_needs.memoryTypeBits == 0) {
                        return "no memory type for an image";
                    }
                    VkMemoryAllocateInfo image_alloc{};
                    image_alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
                    image_alloc.allocationSize = image_needs.size;
                    // The number of trailing zeros is the index of the lowest allowed memory type:
                    // a mask of binary 0110 gives type 1. The type need not be visible to the
                    // host, since the texels pass through the host buffer.
                    image_alloc.memoryTypeIndex =
                        static_cast<uint32_t>(__builtin_ctz(image_needs.memoryTypeBits));
                    VkDeviceMemory image_memory = VK_NULL_HANDLE;
                    VESK_VK(vkAllocateMemory(device_, &image_alloc, nullptr, &image_memory));
                    // Ownership is recorded before the bind, so that the memory is freed even if
                    // binding fails.
                    memories_.push_back(image_memory);
                    VESK_VK(vkBindImageMemory(device_, image, image_memory, 0));
                    VkImageViewCreateInfo view_info{};
                    view_info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
                    view_info.image = image;
                    view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
                    view_info.format = format;
                    // The range covers the colour aspect of mip level 0 and array layer 0, which
                    // is the whole of these images.
                    view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                    VESK_VK(vkCreateImageView(device_, &view_info, nullptr, &view));
                    views_.push_back(view);
                }
                // These pushes happen for plain buffers too, then with null handles. Putting them
                // inside the texture branch would shift the indices of later entries.
                image_of.push_back(image);
                view_of.push_back(view);
                sampler_of.push_back(sampler);
                bindings.push_back(binding);
            }

            VkShaderModuleCreateInfo shader_info{};
            shader_info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            // The code size is given in bytes while the vector counts 32-bit words. The resulting
            // module serves as compute, fragment or vertex shader, depending on the pipeline built
            // below.
            shader_info.codeSize = spirv.size() * 4;
            shader_info.pCode = spirv.data();
            VESK_VK(vkCreateShaderModule(device_, &shader_info, nullptr, &shader_));

            // With no buffers the layout is simply empty. A set is still allocated and bound then,
            // so the code below needs no special case.
            VkDescriptorSetLayoutCreateInfo set_info{};
            set_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
            set_info.bindingCount = static_cast<uint32_t>(bindings.size());
            set_info.pBindings = bindings.data();
            VESK_VK(vkCreateDescriptorSetLayout(device_, &set_info, nullptr, &set_layout_));
            VkPipelineLayoutCreateInfo layout_info{};
            layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
            layout_info.setLayoutCount = 1;
            layout_info.pSetLayouts = &set_layout_;
            VESK_VK(vkCreatePipelineLayout(device_, &layout_info, nullptr, &pipeline_layout_));

            // The pipeline helpers read `shader_` and `pipeline_layout_`, so they can run only
            // after both have been created above. They also append their own buffers to
            // `buffers_`, behind those that belong to `buffers`.
            if (draw != nullptr) {
                std::string failed = MakeGraphicsPipeline(runner, entry, *draw);
                if (!failed.empty()) {
                    return failed;
                }
            } else if (capture != nullptr) {
                std::string failed = MakeCapturePipeline(runner, entry, *capture);
                if (!failed.empty()) {
                    return failed;
                }
            } else {
                VkComputePipelineCreateInfo pipeline_info{};
                pipeline_info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
                pipeline_info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
                pipeline_info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
                pipeline_info.stage.module = shader_;
                // The pipeline creation call reads the name through this pointer. `entry` is the
                // caller's string and stays alive throughout Run().
                pipeline_info.stage.pName = entry.c_str();
                pipeline_info.layout = pipeline_layout_;
                VESK_VK(vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &pipeline_info,
                                                 nullptr, &pipeline_));
            }

            // There is room for 16 descriptors of each type the runner binds, in a single set. A
            // test that needs more of one type may see the set allocation fail, so the counts
            // would have to grow with it. `poolSizeCount` below must match the length of this
            // array.
            VkDescriptorPoolSize sizes[6] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 16},
                                             {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 16},
                                             {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 16},
                                             {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 16},
                                             {VK_DESCRIPTOR_TYPE_SAMPLER, 16},
                                             {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 16}};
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
            VkDescriptorSet set = VK_NULL_HANDLE;
            VESK_VK(vkAllocateDescriptorSets(device_, &set_alloc, &set));
            // The writes keep pointers into the two info lists. Sizing the lists in advance means
            // they are not reallocated while being filled, and the pointers stay valid until
            // vkUpdateDescriptorSets has read them.
            std::vector<VkDescriptorBufferInfo> infos(buffers.size());
            std::vector<VkDescriptorImageInfo> image_infos(buffers.size());
            std::vector<VkWriteDescriptorSet> writes(buffers.size());
            for (size_t i = 0; i < buffers.size(); ++i) {
                // The range covers the words without the slack: 3 words give 12 bytes. An entry
                // without words gets 4 bytes, since a descriptor range of zero is not allowed. The
                // shader sees this range as the buffer's size, for example when it asks for the
                // length of a runtime array.
                infos[i] = {buffers_[i], 0, std::max<size_t>(buffers[i].words.size(), 1) * 4};
                writes[i] = {};
                writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
                writes[i].dstSet = set;
                writes[i].dstBinding = buffers[i].binding;
                writes[i].descriptorCount = 1;
                // The type is taken from the layout binding instead of being worked out again,
                // because Vulkan requires the two to agree.
                writes[i].descriptorType = bindings[i].descriptorType;
                writes[i].pBufferInfo = &infos[i];
                // A view or a sampler marks an entry that needs image information. Which of its
                // fields count depends on the descriptor type: a plain sampler uses just the
                // sampler handle, a sampled image the view and the layout, a combined one all
                // three.
                if (view_of[i] != VK_NULL_HANDLE || sampler_of[i] != VK_NULL_HANDLE) {
                    image_infos[i] = {sampler_of[i], view_of[i], ShaderLayoutOf(buffers[i])};
                    writes[i].pBufferInfo = nullptr;
                    writes[i].pImageInfo = &image_infos[i];
                }
            }
            vkUpdateDescriptorSets(device_, static_cast<uint32_t>(writes.size()), writes.data(), 0,
                                   nullptr);

            VkCommandPoolCreateInfo command_pool_info{};
            command_pool_info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
            // Command buffers may be submitted only to queues of the family their pool was made
            // for, so this has to be the family of `runner.queue_`.
            command_pool_info.queueFamilyIndex = runner.queue_family_;
            VESK_VK(vkCreateCommandPool(device_, &command_pool_info, nullptr, &command_pool_));
            VkCommandBufferAllocateInfo command_info{};
            command_info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
            command_info.commandPool = command_pool_;
            command_info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            command_info.commandBufferCount = 1;
            VkCommandBuffer commands = VK_NULL_HANDLE;
            VESK_VK(vkAllocateCommandBuffers(device_, &command_info, &commands));
            VkCommandBufferBeginInfo begin{};
            begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
            begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
            VESK_VK(vkBeginCommandBuffer(commands, &begin));
            // The texels are uploaded first, in the same command buffer as the shader. Entries
            // without an image are skipped; their contents were already placed in the mapped
            // buffer before submission.
            for (size_t i = 0; i < buffers.size(); ++i) {
                if (image_of[i] == VK_NULL_HANDLE) {
                    continue;
                }
                // The old layout is given as undefined, which lets the driver drop the previous
                // contents. That is fine here because the copy overwrites the whole image. The
                // source access stays empty, as nothing earlier on the device has touched the
                // image.
                VkImageMemoryBarrier to_copy{};
                to_copy.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
                to_copy.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
                to_copy.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
                to_copy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
                to_copy.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                to_copy.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                to_copy.image = image_of[i];
                to_copy.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                     VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1,
                                     &to_copy);
                // The same region function serves the upload here and the read-back below, so
                // texel and word positions agree in both directions.
                const VkBufferImageCopy region = RegionOf(buffers[i]);
                vkCmdCopyBufferToImage(commands, buffers_[i], image_of[i],
                                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
                // Starting from the first barrier keeps the image, the range and the queue family
                // fields. Just the access masks and layouts change.
                VkImageMemoryBarrier to_read = to_copy;
                to_read.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
                // Write access is included for storage textures. The wide destination stage in the
                // barrier below covers compute, vertex and fragment shaders, so one barrier suits
                // the three modes of Run().
                to_read.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
                to_read.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
                // This layout must equal the one written into the descriptor, which is why both
                // come from ShaderLayoutOf().
                to_read.newLayout = ShaderLayoutOf(buffers[i]);
                vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                     VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr,
                                     1, &to_read);
            }
            // The pipeline and the descriptor set must be bound to the same bind point, and that
            // has to match the kind of pipeline created above.
            const VkPipelineBindPoint bind_point = draw != nullptr || capture != nullptr
                                                       ? VK_PIPELINE_BIND_POINT_GRAPHICS
                                                       : VK_PIPELINE_BIND_POINT_COMPUTE;
            vkCmdBindPipeline(commands, bind_point, pipeline_);
            vkCmdBindDescriptorSets(commands, bind_point, pipeline_layout_, 0, 1, &set, 0, nullptr);
            if (draw != nullptr) {
                RecordDraw(commands, *draw);
            } else if (capture != nullptr) {
                RecordCapture(runner, commands, *capture);
            } else {
                // The counts along y and z are fixed at 1, so `groups` is the total number of
                // workgroups.
                vkCmdDispatch(commands, groups, 1, 1);
            }
            for (size_t i = 0; i < buffers.size(); ++i) {
                // Sampled textures cannot be changed by the shader, so copying storage textures
                // back is enough.
                if (buffers[i].kind != RunnerBuffer::Kind::kStorageTexture2D) {
                    continue;
                }
                // The texels of a storage texture go back into its buffer.
                VkImageMemoryBarrier to_copy{};
                // The barrier makes the copy wait for the shader's writes and moves the image to a
                // layout that can be copied from. The old layout has to be the one
                // ShaderLayoutOf() gives for storage textures; with an undefined one the results
                // could be thrown away.
                to_copy.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
                to_copy.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
                to_copy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
                to_copy.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
                to_copy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
                to_copy.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                to_copy.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                to_copy.image = image_of[i];
                to_copy.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                     VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1,
                                     &to_copy);
                const VkBufferImageCopy region = RegionOf(buffers[i]);
                // The texels replace the uploaded words in the same host buffer. The mapped
                // pointer then shows the results, and the final read-back treats them like those
                // of a storage buffer.
                vkCmdCopyImageToBuffer(commands, image_of[i], VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                       buffers_[i], 1, &region);
            }
            // Coherent memory spares the flush calls but not this barrier, which makes device
            // writes available to the host. It has to follow the copies recorded above and in
            // RecordDraw(), as those write to host buffers too.
            VkMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            // The transform feedback access bit belongs to an extension that is enabled only on
            // devices that support it, so it is added just for captures. The explicit types give
            // both branches of the conditional the same type.
            barrier.srcAccessMask =
                VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT |
                (capture != nullptr ? VkAccessFlags{VK_ACCESS_TRANSFORM_FEEDBACK_WRITE_BIT_EXT}
                                    : VkAccessFlags{0});
            barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                 VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0,
                                 nullptr);
            VESK_VK(vkEndCommandBuffer(commands));

            VkFenceCreateInfo fence_info{};
            fence_info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
            // The fence starts unsignaled, so the wait below ends when the submitted commands have
            // finished.
            VESK_VK(vkCreateFence(device_, &fence_info, nullptr, &fence_));
            VkSubmitInfo submit{};
            submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
            submit.commandBufferCount = 1;
            submit.pCommandBuffers = &commands;
            // Submission also makes earlier host writes to coherent memory visible to the device,
            // which is why the words copied in above need no host barrier.
            VESK_VK(vkQueueSubmit(runner.queue_, 1, &submit, fence_));
            // A shader that never ends shows as a time-out rather than a hung suite.
            VESK_VK(vkWaitForFences(device_, 1, &fence_, VK_TRUE, 60ull * 1000 * 1000 * 1000));
            // Sampled textures keep the caller's words, as their buffers hold nothing but the
            // upload. The vectors are not resized: the copy has the length of the original words,
            // so the slack never appears in the results.
            for (size_t i = 0; i < buffers.size(); ++i) {
                if (image_of[i] != VK_NULL_HANDLE &&
                    buffers[i].kind != RunnerBuffer::Kind::kStorageTexture2D) {
                    continue;
                }
                std::memcpy(buffers[i].words.data(), mapped[i], buffers[i].words.size() * 4);
            }
            if (draw != nullptr) {
                // Clearing first lets a caller use the same RunnerDraw again without old
                // attachments piling up in front of the new ones.
                draw->texels.clear();
                for (void* data : attachment_data_) {
                    // A texel has four words, so the default size of 8 gives 8 * 8 * 4 = 256
                    // words, or 1024 bytes. This has to match the buffer size chosen in
                    // MakeGraphicsPipeline().
                    std::vector<uint32_t> texels(size_t{draw->size} * draw->size * 4);
                    std::memcpy(texels.data(), data, texels.size() * 4);
                    draw->texels.push_back(std::move(texels));
                }
            }
            if (capture != nullptr) {
                // The bytes are turned into words: 3 vertices with a stride of 16 give 48 / 4 = 12
                // words. The division is exact because MakeCapturePipeline() refuses strides that
                // are not a multiple of 4.
                capture->captured.resize(size_t{capture->vertex_count} * capture->stride / 4);
                std::memcpy(capture->captured.data(), captured_data_, capture->captured.size() * 4);
            }
            return "";
        }

      private:
        // This many extra bytes lie behind the words of each RunnerBuffer. Attachment, vertex and
        // capture buffers are made without them.
        static constexpr VkDeviceSize kSlack = 4096;

        /// Makes the colour attachments, the render pass, the framebuffer and the graphics
        /// pipeline of `draw`.
        std::string MakeGraphicsPipeline(const VulkanRunner& runner,
                                         const std::string& entry,
                                         const RunnerDraw& draw) {
            // The vertex shader needs a module of its own, since `shader_` already holds the
            // fragment shader under test.
            VkShaderModuleCreateInfo vertex_info{};
            vertex_info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            vertex_info.codeSize = draw.vertex_spirv.size() * 4;
            vertex_info.pCode = draw.vertex_spirv.data();
            VESK_VK(vkCreateShaderModule(device_, &vertex_info, nullptr, &vertex_shader_));
            std::vector<VkAttachmentDescription> attachments;
            std::vector<VkAttachmentReference> references;
            std::vector<VkImageView> attachment_views;
            // The position in `draw.attachments` becomes the attachment index, the colour location
            // and the index into `draw.texels`. The lists filled in this loop must therefore grow
            // together, one entry per round.
            for (RunnerDraw::Component component : draw.attachments) {
                // The three formats differ in how a component is read, not in size: a texel takes
                // 16 bytes in each. The buffer size and the read-back in Run() count on that.
                const VkFormat format =
                    component == RunnerDraw::Component::kFloat
                        ? VK_FORMAT_R32G32B32A32_SFLOAT
                        : (component == RunnerDraw::Component::kUint ? VK_FORMAT_R32G32B32A32_UINT
                                                                     : VK_FORMAT_R32G32B32A32_SINT);
                VkImageCreateInfo image_info{};
                image_info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
                image_info.imageType = VK_IMAGE_TYPE_2D;
                image_info.format = format;
                image_info.extent = {draw.size, draw.size, 1};
                image_info.mipLevels = 1;
                image_info.arrayLayers = 1;
                image_info.samples = VK_SAMPLE_COUNT_1_BIT;
                image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
                // Besides being drawn to, the image has to be a copy source, as RecordDraw()
                // copies its texels into the host buffer.
                image_info.usage =
                    VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
                image_info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
                VkImage image = VK_NULL_HANDLE;
                VESK_VK(vkCreateImage(device_, &image_info, nullptr, &image));
                images_.push_back(image);
                // The handle is kept twice for different purposes: `images_` is the list the
                // destructor works through, while `attachment_images_` tells RecordDraw() what to
                // copy.
                attachment_images_.push_back(image);
                VkMemoryRequirements needs;
                vkGetImageMemoryRequirements(device_, image, &needs);
                VkMemoryAllocateInfo alloc{};
                alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
                alloc.allocationSize = needs.size;
                alloc.memoryTypeIndex = static_cast<uint32_t>(__builtin_ctz(needs.memoryTypeBits));
                VkDeviceMemory memory = VK_NULL_HANDLE;
                VESK_VK(vkAllocateMemory(device_, &alloc, nullptr, &memory));
                memories_.push_back(memory);
                VESK_VK(vkBindImageMemory(device_, image, memory, 0));
                VkImageViewCreateInfo view_info{};
                view_info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
                view_info.image = image;
                view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
                view_info.format = format;
                view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                VkImageView view = VK_NULL_HANDLE;
                VESK_VK(vkCreateImageView(device_, &view_info, nullptr, &view));
                views_.push_back(view);
                attachment_views.push_back(view);

                // The texels are copied into this buffer after the draw.
                VkBuffer buffer = VK_NULL_HANDLE;
                void* data = nullptr;
                // The size is 16 bytes per texel, so 8 by 8 texels take 1024 bytes. Widening the
                // first factor makes the product 64 bits wide.
                std::string failed =
                    MakeHostBuffer(runner, VkDeviceSize{draw.size} * draw.size * 16,
                                   VK_BUFFER_USAGE_TRANSFER_DST_BIT, &buffer, &data);
                if (!failed.empty()) {
                    return failed;
                }
                // The buffer and its mapped pointer sit at the same index as the image in
                // `attachment_images_`. RecordDraw() pairs images with buffers by that index, and
                // Run() reads the pointers in the same order.
                attachment_buffers_.push_back(buffer);
                attachment_data_.push_back(data);

                VkAttachmentDescription attachment{};
                attachment.format = format;
                attachment.samples = VK_SAMPLE_COUNT_1_BIT;
                // Together with the zero clear values from RecordDraw(), this makes texels that
                // the fragment shader discards or leaves unwritten by the triangle read back as
                // four zero words.
                attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
                attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
                attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
                attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
                attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
                // The render pass itself moves the image to this layout when it ends. RecordDraw()
                // relies on it and records its copy without a layout barrier of its own.
                attachment.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
                attachments.push_back(attachment);
                // The size is read before the push, so the attachments are numbered 0, 1, 2 and so
                // on, in step with `attachments`.
                references.push_back({static_cast<uint32_t>(references.size()),
                                      VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
            }
            VkSubpassDescription subpass{};
            subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
            subpass.colorAttachmentCount = static_cast<uint32_t>(references.size());
            // The subpass holds a pointer into `references`. The vector must not grow after this
            // point, which is why the subpass is set up after the loop.
            subpass.pColorAttachments = references.data();
            // This dependency makes the copies after the render pass wait for the colour writes
            // and for the final layout change. Without it a copy could read the image before the
            // draw has finished.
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
            // The views have to be in the same order as the attachment descriptions of the render
            // pass. Both lists were filled in one loop, so they are.
            framebuffer_info.attachmentCount = static_cast<uint32_t>(attachment_views.size());
            framebuffer_info.pAttachments = attachment_views.data();
            framebuffer_info.width = draw.size;
            framebuffer_info.height = draw.size;
            framebuffer_info.layers = 1;
            VESK_VK(vkCreateFramebuffer(device_, &framebuffer_info, nullptr, &framebuffer_));

            VkPipelineShaderStageCreateInfo stages[2] = {};
            stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
            stages[0].module = vertex_shader_;
            stages[0].pName = draw.vertex_entry.c_str();
            stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
            stages[1].module = shader_;
            stages[1].pName = entry.c_str();
            // No bindings or attributes are declared, so the vertex shader has to derive its
            // positions from the vertex index.
            VkPipelineVertexInputStateCreateInfo vertex_input{};
            vertex_input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
            VkPipelineInputAssemblyStateCreateInfo assembly{};
            assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
            assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
            // The viewport and scissor are baked into the pipeline, and no dynamic state is
            // declared. Recording the draw therefore needs no call to set them.
            const float extent = static_cast<float>(draw.size);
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
            // Without culling the triangle is drawn whichever way its vertices wind. The front
            // face setting still decides what the fragment shader is told about facing.
            raster.cullMode = VK_CULL_MODE_NONE;
            raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
            raster.lineWidth = 1.0f;
            VkPipelineMultisampleStateCreateInfo multisample{};
            multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
            multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
            // Vulkan wants one blend state per colour attachment of the subpass. Blending stays
            // off, so the shader's values reach the texels as they are, and the write mask is
            // needed because a zero mask would store nothing.
            std::vector<VkPipelineColorBlendAttachmentState> blend(draw.attachments.size());
            for (auto& b : blend) {
                b = {};
                b.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                   VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
            }
            VkPipelineColorBlendStateCreateInfo blend_state{};
            blend_state.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
            blend_state.attachmentCount = static_cast<uint32_t>(blend.size());
            blend_state.pAttachments = blend.data();
            // Depth state stays null, which is permitted because the subpass has no depth
            // attachment.
            VkGraphicsPipelineCreateInfo pipeline_info{};
            pipeline_info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
            pipeline_info.stageCount = 2;
            pipeline_info.pStages = stages;
            pipeline_info.pVertexInputState = &vertex_input;
            pipeline_info.pInputAssemblyState = &assembly;
            pipeline_info.pViewportState = &viewport_state;
            pipeline_info.pRasterizationState = &raster;
            pipeline_info.pMultisampleState = &multisample;
            pipeline_info.pColorBlendState = &blend_state;
            pipeline_info.layout = pipeline_layout_;
            pipeline_info.renderPass = render_pass_;
            VESK_VK(vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &pipeline_info, nullptr,
                                              &pipeline_));
            return "";
        }

        /// Makes a host-visible buffer of `size` bytes, zeroed and mapped to `*data`.
        std::string MakeHostBuffer(const VulkanRunner& runner,
                                   VkDeviceSize size,
                                   VkBufferUsageFlags usage,
                                   VkBuffer* buffer,
                                   void** data) {
            // The buffer is created first because its memory requirements can be asked only of an
            // existing buffer. On success both handles are in the owning lists, so callers use
            // `*buffer` and `*data` without releasing them.
            VkBufferCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
            info.size = size;
            info.usage = usage;
            info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
            VESK_VK(vkCreateBuffer(device_, &info, nullptr, buffer));
            // Appending here is what ties `buffers_[i]` to `buffers[i]`: Run() calls this function
            // once per entry, in order, before a pipeline helper adds further buffers.
            buffers_.push_back(*buffer);
            VkMemoryRequirements needs;
            vkGetBufferMemoryRequirements(device_, *buffer, &needs);
            // The memory type must suit the buffer and be host-visible and coherent. If the buffer
            // allows types 0 and 1 (mask 3) and the runner found types 1 and 3 (mask 10), the
            // result is 2, and counting trailing zeros picks type 1.
            const uint32_t types = needs.memoryTypeBits & runner.host_memory_types_;
            if (types == 0) {
                return "no host-visible memory type for a buffer";
            }
            VkMemoryAllocateInfo alloc{};
            alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
            alloc.allocationSize = needs.size;
            alloc.memoryTypeIndex = static_cast<uint32_t>(__builtin_ctz(types));
            VkDeviceMemory memory = VK_NULL_HANDLE;
            VESK_VK(vkAllocateMemory(device_, &alloc, nullptr, &memory));
            memories_.push_back(memory);
            VESK_VK(vkBindBufferMemory(device_, *buffer, memory, 0));
            // The mapping is kept for the life of the memory, so the pointer remains usable both
            // before submission and after the fence. Vulkan allows memory to stay mapped while the
            // device works on it.
            VESK_VK(vkMapMemory(device_, memory, 0, VK_WHOLE_SIZE, 0, data));
            // New device memory has unspecified contents. Zeroing it gives repeatable results for
            // words that the shader does not write, and for the slack.
            std::memset(*data, 0, size);
            return "";
        }

        /// Makes the vertex buffer, the capture buffer, an empty render pass and framebuffer,
        /// and the pipeline of `capture`: the vertex stage alone, points, rasterizer discard.
        std::string MakeCapturePipeline(const VulkanRunner& runner,
                                        const std::string& entry,
                                        const RunnerCapture& capture) {
            // The running total serves as the offset of the next attribute and, after the loop, as
            // the size of a vertex. A float input of width 3 followed by a uint of width 1 gets
            // offsets 0 and 12, and the stride is 16 bytes.
            uint32_t vertex_stride = 0;
            std::vector<VkVertexInputAttributeDescription> attributes;
            for (const RunnerCapture::Attribute& a : capture.attributes) {
                // The width minus one indexes the format table below, so values outside 1 to 4
                // must be stopped first; a width of 0 would wrap to a huge index.
                if (a.width < 1 || a.width > 4) {
                    return "a vertex input of " + std::to_string(a.width) + " components";
                }
                // Rows follow the order of RunnerDraw::Component (float, uint, sint) and columns
                // the number of components. Changing the order of that enumeration means changing
                // this table too: component kUint with width 2 reads row 1, column 1, which is
                // R32G32_UINT.
                static const VkFormat kFormats[3][4] = {
                    {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT,
                     VK_FORMAT_R32G32B32A32_SFLOAT},
                    {VK_FORMAT_R32_UINT, VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32B32_UINT,
                     VK_FORMAT_R32G32B32A32_UINT},
                    {VK_FORMAT_R32_SINT, VK_FORMAT_R32G32_SINT, VK_FORMAT_R32G32B32_SINT,
                     VK_FORMAT_R32G32B32A32_SINT}};
                attributes.push_back({a.location, 0,
                                      kFormats[static_cast<int>(a.component)][a.width - 1],
                                      vertex_stride});
                vertex_stride += a.width * 4;
            }
            // The vertex data has to match exactly: a 16-byte vertex drawn 3 times needs 16 / 4 *
            // 3 = 12 words. Without attributes the vector has to be empty. The stride must be a
            // non-zero multiple of 4 because captured data is handed back as whole words.
            if (capture.vertices.size() != size_t{vertex_stride} / 4 * capture.vertex_count ||
                capture.stride == 0 || capture.stride % 4 != 0) {
                return "the vertex buffer or the capture stride does not fit the attributes";
            }
            void* vertex_data = nullptr;
            // Vulkan does not allow buffers of size zero, so a shader without inputs still gets
            // four bytes, which RecordCapture() can bind like real vertex data.
            std::string failed =
                MakeHostBuffer(runner, std::max<VkDeviceSize>(capture.vertices.size() * 4, 4),
                               VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, &vertex_buffer_, &vertex_data);
            if (!failed.empty()) {
                return failed;
            }
            if (!capture.vertices.empty()) {
                std::memcpy(vertex_data, capture.vertices.data(), capture.vertices.size() * 4);
            }
            // The exact capture size is kept in a member, because RecordCapture() also passes it
            // as the limit of the bound range.
            captured_size_ = VkDeviceSize{capture.vertex_count} * capture.stride;
            failed = MakeHostBuffer(runner, captured_size_,
                                    VK_BUFFER_USAGE_TRANSFORM_FEEDBACK_BUFFER_BIT_EXT,
                                    &captured_buffer_, &captured_data_);
            if (!failed.empty()) {
                return failed;
            }

            // Nothing is drawn to an image, but a draw command still has to be inside a render
            // pass. This one has a single subpass without attachments.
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
            // A framebuffer must have non-zero dimensions even when it has no attachments, so the
            // smallest size is used. The render area in RecordCapture() has to stay within it.
            framebuffer_info.width = 1;
            framebuffer_info.height = 1;
            framebuffer_info.layers = 1;
            VESK_VK(vkCreateFramebuffer(device_, &framebuffer_info, nullptr, &framebuffer_));

            VkPipelineShaderStageCreateInfo stage{};
            stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stage.stage = VK_SHADER_STAGE_VERTEX_BIT;
            // In this mode `shader_` was built from the vertex shader under test, and it is the
            // pipeline's one stage.
            stage.module = shader_;
            stage.pName = entry.c_str();
            // The lower limit of 4 matches the smallest vertex buffer made above. It matters only
            // when there are no attributes, and then nothing is fetched through the binding.
            VkVertexInputBindingDescription vertex_binding = {
                0, std::max<uint32_t>(vertex_stride, 4), VK_VERTEX_INPUT_RATE_VERTEX};
            VkPipelineVertexInputStateCreateInfo vertex_input{};
            vertex_input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
            vertex_input.vertexBindingDescriptionCount = 1;
            vertex_input.pVertexBindingDescriptions = &vertex_binding;
            vertex_input.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
            vertex_input.pVertexAttributeDescriptions = attributes.data();
            VkPipelineInputAssemblyStateCreateInfo assembly{};
            assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
            // With a point list each vertex is a primitive of its own. Transform feedback records
            // primitives, so vertices come out once each and in draw order, which lets the caller
            // find vertex n at byte n * stride.
            assembly.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
            VkPipelineRasterizationStateCreateInfo raster{};
            raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
            // Discarding primitives before rasterization means that no fragment stage is needed.
            // It also allows the viewport, multisample and blend states to be left null below.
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
            VESK_VK(vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &pipeline_info, nullptr,
                                              &pipeline_));
            return "";
        }

        /// Records the draw of the points with their outputs captured.
        void RecordCapture(const VulkanRunner& runner,
                           VkCommandBuffer commands,
                           const RunnerCapture& capture) {
            // Run() has already bound the pipeline and the descriptor set at this point. No clear
            // values are given, since the render pass has no attachments.
            VkRenderPassBeginInfo begin{};
            begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
            begin.renderPass = render_pass_;
            begin.framebuffer = framebuffer_;
            begin.renderArea = {{0, 0}, {1, 1}};
            vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
            const VkDeviceSize offset = 0;
            vkCmdBindVertexBuffers(commands, 0, 1, &vertex_buffer_, &offset);
            // The capture buffer has to be bound before capturing begins, as bindings may not
            // change while it is active. The size limits what the device may write to the bytes
            // allocated for `captured_size_`.
            runner.bind_transform_feedback_(commands, 0, 1, &captured_buffer_, &offset,
                                            &captured_size_);
            // No counter buffers are passed, so capturing starts at the beginning of the bound
            // range rather than continuing from an earlier one. It has to end within the same
            // subpass, before the render pass does.
            runner.begin_transform_feedback_(commands, 0, 0, nullptr, nullptr);
            vkCmdDraw(commands, capture.vertex_count, 1, 0, 0);
            runner.end_transform_feedback_(commands, 0, 0, nullptr, nullptr);
            vkCmdEndRenderPass(commands);
        }

        /// Records the draw of one triangle and the copies of the attachments.
        void RecordDraw(VkCommandBuffer commands, const RunnerDraw& draw) {
            // The clear values are matched to attachments by index, so there has to be one for
            // each. Zero bits mean zero for float, uint and sint components alike, so the type of
            // the attachment does not matter.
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
            vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
            // Three vertices form the one triangle of the list. No vertex buffer is bound, in
            // keeping with the empty vertex input state of the pipeline.
            vkCmdDraw(commands, 3, 1, 0, 0);
            vkCmdEndRenderPass(commands);
            // Copies are not allowed inside a render pass, so they follow its end. By then its
            // final layout and dependency have put the images into the state that the copy
            // expects.
            for (size_t i = 0; i < attachment_images_.size(); ++i) {
                // The row length and image height are left at zero, which Vulkan takes as tightly
                // packed. Texel (x, y) thus starts at word (y * size + x) * 4 of the result.
                VkBufferImageCopy region{};
                region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
                region.imageExtent = {draw.size, draw.size, 1};
                vkCmdCopyImageToBuffer(commands, attachment_images_[i],
                                       VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, attachment_buffers_[i],
                                       1, &region);
            }
        }

        // The texel size of the format returned here has to agree with WordsPerTexel(): 16 bytes
        // for rgba32float and 4 for the others. Otherwise the copies would cover a different
        // number of bytes than the words take up. A new format has to be added in both places.
        static VkFormat VkFormatOf(const RunnerBuffer& b) {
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
            // The cases above cover the whole enumeration. This line is reached only with a value
            // outside it, and gives the function a result on that path.
            return VK_FORMAT_UNDEFINED;
        }

        /// @returns the layout a texture has while the shader runs
        static VkImageLayout ShaderLayoutOf(const RunnerBuffer& b) {
            // Shaders access storage images in the general layout, while sampled ones use the
            // read-only layout below. Both the descriptor writes and the barriers in Run() take
            // their layout from here, which keeps them in agreement.
            if (b.kind == RunnerBuffer::Kind::kStorageTexture2D) {
                return VK_IMAGE_LAYOUT_GENERAL;
            }
            // A sampler has no image, so the layout in its descriptor is ignored, and this is
            // merely a placeholder.
            if (b.kind == RunnerBuffer::Kind::kSampler) {
                return VK_IMAGE_LAYOUT_UNDEFINED;
            }
            return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        }

        /// @returns the copy of all texels of texture `b` from or to its buffer
        static VkBufferImageCopy RegionOf(const RunnerBuffer& b) {
            // Offsets, row length and image height stay zero, so the words are read as tightly
            // packed rows from the start of the buffer.
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            const size_t row_words = size_t{b.width} * b.WordsPerTexel();
            // This is the same height calculation as for the image extent in Run(). The division
            // is sound because Run() has refused textures of width 0 before a region is asked for.
            region.imageExtent = {b.width, static_cast<uint32_t>(b.words.size() / row_words), 1};
            return region;
        }

        // Borrowed from the runner and used for each create and destroy call; not destroyed here.
        VkDevice device_;
        // The first entries correspond one to one to the caller's `buffers`. Attachment, vertex
        // and capture buffers come after them.
        std::vector<VkBuffer> buffers_;
        std::vector<VkDeviceMemory> memories_;
        // Holds both the images of bound textures and the colour attachments; they are destroyed
        // from this list alone.
        std::vector<VkImage> images_;
        std::vector<VkImageView> views_;
        std::vector<VkSampler> samplers_;
        // Holds the shader under test in each of the three modes, whereas `vertex_shader_` below
        // is filled only for a RunnerDraw.
        VkShaderModule shader_ = VK_NULL_HANDLE;
        VkShaderModule vertex_shader_ = VK_NULL_HANDLE;
        VkRenderPass render_pass_ = VK_NULL_HANDLE;
        VkFramebuffer framebuffer_ = VK_NULL_HANDLE;
        // This list and the next two share an index, the colour location. The handles are also in
        // `images_` and `buffers_`, which are the lists that own them.
        std::vector<VkImage> attachment_images_;
        std::vector<VkBuffer> attachment_buffers_;
        // Points into mapped memory, so it may be read only until the destructor frees that
        // memory.
        std::vector<void*> attachment_data_;
        // This handle and the next are also in `buffers_`, so the destructor does not destroy them
        // a second time through these members.
        VkBuffer vertex_buffer_ = VK_NULL_HANDLE;
        VkBuffer captured_buffer_ = VK_NULL_HANDLE;
        VkDeviceSize captured_size_ = 0;
        void* captured_data_ = nullptr;
        VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
        VkPipelineLayout pipeline_layout_ = VK_NULL_HANDLE;
        VkPipeline pipeline_ = VK_NULL_HANDLE;
        VkDescriptorPool descriptor_pool_ = VK_NULL_HANDLE;
        VkCommandPool command_pool_ = VK_NULL_HANDLE;
        VkFence fence_ = VK_NULL_HANDLE;
    };
#undef VESK_VK

    // A null handle here or in `device_` means that the step creating it did not succeed or was
    // not reached, and the destructor goes by that.
    VkInstance instance_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    // Command pools have to be created for this family, since `queue_` belongs to it.
    uint32_t queue_family_ = 0;
    bool graphics_ = false;
    bool transform_feedback_ = false;
    // These three pointers are either all set or `transform_feedback_` is false, so that flag has
    // to be checked before they are called.
    PFN_vkCmdBindTransformFeedbackBuffersEXT bind_transform_feedback_ = nullptr;
    PFN_vkCmdBeginTransformFeedbackEXT begin_transform_feedback_ = nullptr;
    PFN_vkCmdEndTransformFeedbackEXT end_transform_feedback_ = nullptr;
    // One bit per memory type that is host-visible and coherent. It is not zero once `available_`
    // is true.
    uint32_t host_memory_types_ = 0;
#else
    // `available_` keeps its default of false in this configuration, so the public methods answer
    // with this text.
    VulkanRunner() : description_("the test binary was built without the Vulkan loader") {}
#endif

    // Turned true only at the very end of a successful setup, and not changed afterwards.
    bool available_ = false;
    bool zero_init_workgroup_memory_ = false;
    // Holds the device name after a successful setup and the reason for the failure otherwise, so
    // read it together with `available_`.
    std::string description_;
};

/// @returns true when the suite runs in CI, where a missing device is a failure
inline bool RunningInCI() {
    // An unset variable gives a null pointer, which must not be passed to std::string, so the null
    // test comes first. The comparison is exact: a value such as "1" or "TRUE" does not count as
    // CI.
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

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
