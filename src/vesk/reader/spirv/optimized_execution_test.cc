// Copyright 2026 The vesk Authors
//
// What the optimized corpus modules compute. Every compute, fragment and vertex module of the
// SPIR-V corpus that loads both as shipped and after the optimizer's performance passes is read
// in both forms to WGSL, written again as SPIR-V by our writer, and run on a Vulkan device with
// the same inputs; the two runs must leave the same bytes in every storage buffer and storage
// texture, draw the same colours, or give the same vertex outputs. The same holds for each module
// in SSA form (its function variables rewritten into values and phis), which must also load. The
// modules as shipped are run too, where the device takes them, and the unoptimized read-back
// must match them as well.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/corpus_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/reader/spirv/ssa_form_test_support.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/vulkan_runner_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using writer::spirv::test::RunnerBuffer;
using writer::spirv::test::RunnerCapture;
using writer::spirv::test::RunnerDraw;
using writer::spirv::test::VulkanRunner;

// SPIR-V enumerants used by the reflection below.
constexpr uint32_t kExecutionModelVertex = 0;
constexpr uint32_t kExecutionModelFragment = 4;
constexpr uint32_t kExecutionModelGLCompute = 5;
constexpr uint32_t kStorageClassInput = 1;
constexpr uint32_t kStorageClassOutput = 3;
constexpr uint32_t kDecorationFlat = 14;
constexpr uint32_t kDecorationLocation = 30;
constexpr uint32_t kExecutionModeLocalSize = 17;
constexpr uint32_t kStorageClassUniformConstant = 0;
constexpr uint32_t kStorageClassUniform = 2;
constexpr uint32_t kStorageClassStorageBuffer = 12;
constexpr uint32_t kDecorationRowMajor = 4;
constexpr uint32_t kDecorationArrayStride = 6;
constexpr uint32_t kDecorationMatrixStride = 7;
constexpr uint32_t kDecorationBufferBlock = 3;
constexpr uint32_t kDecorationBinding = 33;
constexpr uint32_t kDecorationDescriptorSet = 34;
constexpr uint32_t kDecorationOffset = 35;
constexpr uint32_t kDecorationBuiltIn = 11;
constexpr uint32_t kDecorationXfbBuffer = 36;
constexpr uint32_t kDecorationXfbStride = 37;
constexpr uint32_t kBuiltInPosition = 0;
constexpr uint32_t kExecutionModeXfb = 11;
constexpr uint32_t kDim2D = 1;
constexpr uint32_t kImageFormatUnknown = 0;
constexpr uint32_t kImageFormatRgba32f = 1;
constexpr uint32_t kImageFormatR32f = 3;
constexpr uint32_t kImageFormatRgba8 = 4;
constexpr uint32_t kImageFormatR32ui = 33;

/// The elements given to a runtime-sized array, at least; more when a workgroup has more
/// invocations, so that each can have one.
constexpr uint32_t kRuntimeArrayElements = 64;

/// What a word of a buffer holds, for filling and comparing it.
enum class WordKind : uint8_t { kPadding, kFloat, kInt };

/// One resource of a module, at set 0.
struct Resource {
    RunnerBuffer::Kind kind = RunnerBuffer::Kind::kStorage;
    RunnerBuffer::Format format = RunnerBuffer::Format::kR32Uint;
    /// For buffers: what each word holds
    std::vector<WordKind> words;
};

/// A stage input or output with a location.
struct StageVariable {
    uint32_t location = 0;
    /// The type of its components
    RunnerDraw::Component component = RunnerDraw::Component::kFloat;
    /// 1 for a scalar, else the width of the vector
    uint32_t width = 1;
    bool flat = false;
};

/// The interface of a module, as far as the runs need it.
struct Reflection {
    /// Why the module cannot be run, or empty
    std::string refusal;
    std::string entry;
    uint32_t execution_model = 0;
    uint32_t local_size[3] = {1, 1, 1};
    /// The resources by binding number
    std::map<uint32_t, Resource> resources;
    /// The stage inputs and outputs with a location, by location
    std::map<uint32_t, StageVariable> inputs;
    std::map<uint32_t, StageVariable> outputs;
};

/// Finds the words of a buffer from its SPIR-V type, with the explicit layout decorations.
class LayoutWalker {
  public:
    LayoutWalker(spvtools::opt::IRContext* context, uint32_t runtime_elements)
        : context_(context), runtime_elements_(runtime_elements) {
        for (const spvtools::opt::Instruction& a : context->annotations()) {
            if (a.opcode() == spv::Op::OpDecorate && a.NumInOperands() >= 3) {
                decorations_[{a.GetSingleWordInOperand(0), a.GetSingleWordInOperand(1)}] =
                    a.GetSingleWordInOperand(2);
            } else if (a.opcode() == spv::Op::OpMemberDecorate && a.NumInOperands() >= 3) {
                const uint32_t value = a.NumInOperands() >= 4 ? a.GetSingleWordInOperand(3) : 1;
                member_decorations_[{a.GetSingleWordInOperand(0), a.GetSingleWordInOperand(1),
                                     a.GetSingleWordInOperand(2)}] = value;
            }
        }
    }

    /// @returns the decoration `decoration` of `id`, or `fallback`
    uint32_t Decoration(uint32_t id, uint32_t decoration, uint32_t fallback = 0) const {
        auto found = decorations_.find({id, decoration});
        return found == decorations_.end() ? fallback : found->second;
    }

    /// @returns the decoration `decoration` of member `member` of structure `id`, or `fallback`
    uint32_t MemberDecoration(uint32_t id,
                              uint32_t member,
                              uint32_t decoration,
                              uint32_t fallback = 0) const {
        auto found = member_decorations_.find({id, member, decoration});
        return found == member_decorations_.end() ? fallback : found->second;
    }

    /// Marks the words of a value of type `type_id` at byte `offset`.
    /// @returns the refusal, or empty
    std::string Walk(uint32_t type_id,
                     uint32_t offset,
                     uint32_t matrix_stride,
                     bool row_major,
                     uint32_t depth,
                     std::vector<WordKind>* words) const {
        if (depth > 16) {
            return "buffer type nested too deeply";
        }
        const spvtools::opt::Instruction* type = context_->get_def_use_mgr()->GetDef(type_id);
        if (type == nullptr) {
            return "unknown type";
        }
        switch (type->opcode()) {
            case spv::Op::OpTypeFloat:
            case spv::Op::OpTypeInt: {
                if (type->GetSingleWordInOperand(0) != 32 || offset % 4 != 0) {
                    return "a scalar that is not 32-bit";
                }
                if (words->size() <= offset / 4) {
                    words->resize(offset / 4 + 1, WordKind::kPadding);
                }
                (*words)[offset / 4] =
                    type->opcode() == spv::Op::OpTypeFloat ? WordKind::kFloat : WordKind::kInt;
                return "";
            }
            case spv::Op::OpTypeVector: {
                for (uint32_t i = 0; i < type->GetSingleWordInOperand(1); ++i) {
                    auto r = Walk(type->GetSingleWordInOperand(0), offset + 4 * i, 0, false,
                                  depth + 1, words);
                    if (!r.empty()) {
                        return r;
                    }
                }
                return "";
            }
            case spv::Op::OpTypeMatrix: {
                const spvtools::opt::Instruction* column =
                    context_->get_def_use_mgr()->GetDef(type->GetSingleWordInOperand(0));
                const uint32_t rows = column->GetSingleWordInOperand(1);
                for (uint32_t c = 0; c < type->GetSingleWordInOperand(1); ++c) {
                    for (uint32_t r = 0; r < rows; ++r) {
                        const uint32_t at =
                            row_major ? r * matrix_stride + c * 4 : c * matrix_stride + r * 4;
                        auto e = Walk(column->GetSingleWordInOperand(0), offset + at, 0, false,
                                      depth + 1, words);
                        if (!e.empty()) {
                            return e;
                        }
                    }
                }
                return "";
            }
            case spv::Op::OpTypeArray:
            case spv::Op::OpTypeRuntimeArray: {
                uint32_t count = runtime_elements_;
                if (type->opcode() == spv::Op::OpTypeArray) {
                    const spvtools::opt::Instruction* length =
                        context_->get_def_use_mgr()->GetDef(type->GetSingleWordInOperand(1));
                    if (length->opcode() != spv::Op::OpConstant) {
                        return "an array whose length is not a constant";
                    }
                    count = length->GetSingleWordInOperand(0);
                }
                const uint32_t stride = Decoration(type_id, kDecorationArrayStride);
                if (stride == 0 || count > 65536) {
                    return "an array without stride, or too long";
                }
                for (uint32_t i = 0; i < count; ++i) {
                    auto r = Walk(type->GetSingleWordInOperand(0), offset + stride * i,
                                  matrix_stride, row_major, depth + 1, words);
                    if (!r.empty()) {
                        return r;
                    }
                }
                return "";
            }
            case spv::Op::OpTypeStruct: {
                for (uint32_t m = 0; m < type->NumInOperands(); ++m) {
                    auto member_offset = member_decorations_.find({type_id, m, kDecorationOffset});
                    if (member_offset == member_decorations_.end()) {
                        return "a member without offset";
                    }
                    auto stride = member_decorations_.find({type_id, m, kDecorationMatrixStride});
                    const bool member_row_major =
                        member_decorations_.count({type_id, m, kDecorationRowMajor}) != 0;
                    auto r = Walk(type->GetSingleWordInOperand(m), offset + member_offset->second,
                                  stride == member_decorations_.end() ? 16 : stride->second,
                                  member_row_major, depth + 1, words);
                    if (!r.empty()) {
                        return r;
                    }
                }
                return "";
            }
            default:
                return std::string("a buffer member of type ") +
                       spvOpcodeString(static_cast<uint32_t>(type->opcode()));
        }
    }

  private:
    spvtools::opt::IRContext* context_;
    uint32_t runtime_elements_;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> decorations_;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> member_decorations_;
};

/// @returns the texel format of a texture of image type `image`, or a refusal
std::string FormatOf(const spvtools::opt::Instruction* image,
                     const spvtools::opt::Instruction* sampled_type,
                     RunnerBuffer::Format* format) {
    if (image->GetSingleWordInOperand(1) != kDim2D || image->GetSingleWordInOperand(2) == 1 ||
        image->GetSingleWordInOperand(3) != 0 || image->GetSingleWordInOperand(4) != 0) {
        return "a texture that is not a plain 2D colour texture";
    }
    switch (image->GetSingleWordInOperand(6)) {
        case kImageFormatRgba32f:
            *format = RunnerBuffer::Format::kRgba32Float;
            return "";
        case kImageFormatR32f:
            *format = RunnerBuffer::Format::kR32Float;
            return "";
        case kImageFormatRgba8:
            *format = RunnerBuffer::Format::kRgba8Unorm;
            return "";
        case kImageFormatR32ui:
            *format = RunnerBuffer::Format::kR32Uint;
            return "";
        case kImageFormatUnknown:
            // A sampled texture: float textures are given rgba8 texels, integer ones r32uint.
            *format = sampled_type->opcode() == spv::Op::OpTypeFloat
                          ? RunnerBuffer::Format::kRgba8Unorm
                          : RunnerBuffer::Format::kR32Uint;
            return "";
        default:
            return "a texel format the runner lacks";
    }
}

Reflection Reflect(const std::vector<uint32_t>& words) {
    Reflection out;
    std::unique_ptr<spvtools::opt::IRContext> context =
        spvtools::BuildModule(SPV_ENV_UNIVERSAL_1_6, nullptr, words.data(), words.size());
    if (!context) {
        out.refusal = "the module does not build";
        return out;
    }
    uint32_t function = 0;
    for (const spvtools::opt::Instruction& e : context->module()->entry_points()) {
        if (function != 0) {
            out.refusal = "several entry points";
            return out;
        }
        out.execution_model = e.GetSingleWordInOperand(0);
        function = e.GetSingleWordInOperand(1);
        out.entry = e.GetInOperand(2).AsString();
    }
    for (const spvtools::opt::Instruction& m : context->module()->execution_modes()) {
        if (m.GetSingleWordInOperand(0) == function &&
            m.GetSingleWordInOperand(1) == kExecutionModeLocalSize) {
            for (uint32_t i = 0; i < 3; ++i) {
                out.local_size[i] = m.GetSingleWordInOperand(2 + i);
            }
        }
    }
    const uint32_t invocations = out.local_size[0] * out.local_size[1] * out.local_size[2];
    LayoutWalker layout(context.get(), std::max(kRuntimeArrayElements, invocations));
    auto* defs = context->get_def_use_mgr();
    for (const spvtools::opt::Instruction& v : context->types_values()) {
        if (v.opcode() != spv::Op::OpVariable) {
            continue;
        }
        const uint32_t storage = v.GetSingleWordInOperand(0);
        if ((storage == kStorageClassInput || storage == kStorageClassOutput) &&
            layout.Decoration(v.result_id(), kDecorationLocation, ~0u) != ~0u) {
            StageVariable stage_variable;
            stage_variable.location = layout.Decoration(v.result_id(), kDecorationLocation);
            stage_variable.flat = layout.Decoration(v.result_id(), kDecorationFlat, ~0u) != ~0u;
            const spvtools::opt::Instruction* type =
                defs->GetDef(defs->GetDef(v.type_id())->GetSingleWordInOperand(1));
            if (type->opcode() == spv::Op::OpTypeVector) {
                stage_variable.width = type->GetSingleWordInOperand(1);
                type = defs->GetDef(type->GetSingleWordInOperand(0));
            }
            if (type->opcode() == spv::Op::OpTypeFloat && type->GetSingleWordInOperand(0) == 32) {
                stage_variable.component = RunnerDraw::Component::kFloat;
            } else if (type->opcode() == spv::Op::OpTypeInt &&
                       type->GetSingleWordInOperand(0) == 32) {
                stage_variable.component = type->GetSingleWordInOperand(1) != 0
                                               ? RunnerDraw::Component::kSint
                                               : RunnerDraw::Component::kUint;
            } else {
                out.refusal = "a stage variable that is not a 32-bit scalar or vector";
                return out;
            }
            (storage == kStorageClassInput ? out.inputs : out.outputs)[stage_variable.location] =
                stage_variable;
            continue;
        }
        if (storage != kStorageClassUniformConstant && storage != kStorageClassUniform &&
            storage != kStorageClassStorageBuffer) {
            continue;
        }
        if (layout.Decoration(v.result_id(), kDecorationDescriptorSet, 0) != 0) {
            out.refusal = "a resource outside descriptor set 0";
            return out;
        }
        const uint32_t binding = layout.Decoration(v.result_id(), kDecorationBinding, 0);
        const uint32_t pointee = defs->GetDef(v.type_id())->GetSingleWordInOperand(1);
        const spvtools::opt::Instruction* type = defs->GetDef(pointee);
        Resource r;
        std::string refusal;
        switch (type->opcode()) {
            case spv::Op::OpTypeSampler:
                r.kind = RunnerBuffer::Kind::kSampler;
                break;
            case spv::Op::OpTypeSampledImage:
                type = defs->GetDef(type->GetSingleWordInOperand(0));
                r.kind = RunnerBuffer::Kind::kCombinedTexture2D;
                refusal = FormatOf(type, defs->GetDef(type->GetSingleWordInOperand(0)), &r.format);
                break;
            case spv::Op::OpTypeImage:
                r.kind = type->GetSingleWordInOperand(5) == 2
                             ? RunnerBuffer::Kind::kStorageTexture2D
                             : RunnerBuffer::Kind::kSampledTexture2D;
                refusal = FormatOf(type, defs->GetDef(type->GetSingleWordInOperand(0)), &r.format);
                break;
            case spv::Op::OpTypeStruct:
                r.kind = storage == kStorageClassStorageBuffer ||
                                 layout.Decoration(pointee, kDecorationBufferBlock, 0) != 0
                             ? RunnerBuffer::Kind::kStorage
                             : RunnerBuffer::Kind::kUniform;
                refusal = layout.Walk(pointee, 0, 16, false, 0, &r.words);
                break;
            default:
                refusal = "an array of resources, or a resource of another type";
                break;
        }
        if (!refusal.empty()) {
            out.refusal = refusal;
            return out;
        }
        out.resources[binding] = r;
    }
    return out;
}

/// The bindings of each descriptor set that InSetZero() gives a set of its own.
constexpr uint32_t kBindingsPerSet = 16;

/// @returns `words` with every resource moved to descriptor set 0 at binding
/// kBindingsPerSet × set + binding, since the runner binds set 0 alone; a module with resources
/// in set 0 alone, or whose bindings do not fit, as it is
std::vector<uint32_t> InSetZero(const std::vector<uint32_t>& words) {
    std::unique_ptr<spvtools::opt::IRContext> context =
        spvtools::BuildModule(SPV_ENV_UNIVERSAL_1_6, nullptr, words.data(), words.size());
    if (!context) {
        return words;
    }
    std::map<uint32_t, uint32_t> set_of;
    bool moved = false;
    for (const spvtools::opt::Instruction& a : context->annotations()) {
        if (a.opcode() == spv::Op::OpDecorate && a.NumInOperands() >= 3 &&
            a.GetSingleWordInOperand(1) == kDecorationDescriptorSet) {
            set_of[a.GetSingleWordInOperand(0)] = a.GetSingleWordInOperand(2);
            moved |= a.GetSingleWordInOperand(2) != 0;
        }
    }
    if (!moved) {
        return words;
    }
    for (spvtools::opt::Instruction& a : context->module()->annotations()) {
        if (a.opcode() != spv::Op::OpDecorate || a.NumInOperands() < 3) {
            continue;
        }
        if (a.GetSingleWordInOperand(1) == kDecorationDescriptorSet) {
            a.SetInOperand(2, {0});
        } else if (a.GetSingleWordInOperand(1) == kDecorationBinding) {
            const uint32_t binding = a.GetSingleWordInOperand(2);
            if (binding >= kBindingsPerSet) {
                return words;
            }
            a.SetInOperand(2, {set_of[a.GetSingleWordInOperand(0)] * kBindingsPerSet + binding});
        }
    }
    std::vector<uint32_t> out;
    context->module()->ToBinary(&out, /* skip_nop */ false);
    return out;
}

/// Deterministic inputs: a float is a positive multiple of 1/16 up to 2, an integer is below
/// 16, an rgba8 texel has any bytes. None of them leads a shader to infinities or NaNs by itself.
class Inputs {
  public:
    explicit Inputs(uint32_t seed) : random_(seed) {}

    uint32_t Float() {
        float f = static_cast<float>(1 + random_() % 32) / 16.0f;
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    }
    uint32_t Int() { return random_() % 16; }
    uint32_t Any() { return random_(); }

  private:
    std::mt19937 random_;
};

/// The bindings of one run, filled the same way for every form of a module.
/// @param inputs the resources of the module as shipped, which give the words their kinds
/// @param form the resources of the form that runs, which give the descriptor kinds
/// @param texture_width the width and height of every texture
std::vector<RunnerBuffer> Bindings(const Reflection& inputs,
                                   const Reflection& form,
                                   uint32_t texture_width,
                                   std::string* refusal) {
    std::vector<RunnerBuffer> out;
    Inputs random(0x5eed);
    for (const auto& [binding, input] : inputs.resources) {
        auto it = form.resources.find(binding);
        // A resource that the form does not use is filled all the same, so that the inputs
        // advance alike for every form, and left out.
        const bool used = it != form.resources.end();
        RunnerBuffer b;
        b.kind = used ? it->second.kind : input.kind;
        b.binding = binding;
        b.format = input.format;
        if (!input.words.empty()) {
            if (b.IsTexture() || b.kind == RunnerBuffer::Kind::kSampler) {
                *refusal = "binding " + std::to_string(binding) + " changes its kind";
                return {};
            }
            // Whole 16-byte rows, so that a uniform buffer is as large as its type.
            b.words.resize((input.words.size() + 3) / 4 * 4, 0);
            for (size_t i = 0; i < input.words.size(); ++i) {
                switch (input.words[i]) {
                    case WordKind::kFloat:
                        b.words[i] = random.Float();
                        break;
                    case WordKind::kInt:
                        b.words[i] = random.Int();
                        break;
                    case WordKind::kPadding:
                        break;
                }
            }
        } else if (b.IsTexture()) {
            b.width = texture_width;
            b.words.resize(size_t{texture_width} * texture_width * b.WordsPerTexel());
            for (uint32_t& w : b.words) {
                switch (b.format) {
                    case RunnerBuffer::Format::kRgba8Unorm:
                        w = random.Any();
                        break;
                    case RunnerBuffer::Format::kR32Uint:
                        w = random.Int();
                        break;
                    default:
                        w = random.Float();
                        break;
                }
            }
        }
        if (used) {
            out.push_back(std::move(b));
        }
    }
    return out;
}

/// The distance in units in the last place that two float results may have: the optimizer
/// reshapes expressions (a product and a sum may become one fused operation on the device, or
/// stop being one), which moves the rounding of a result.
constexpr uint32_t kFloatUlps = 4;

/// How far two outputs are apart.
enum class Agreement { kExact, kRounding, kDiffer };

/// The distance that two float vertex outputs may have whatever their size: vertex shaders sum
/// products of terms near 1 (matrix products, normalizations), which the optimizer reorders, so
/// a small result can move by a few units in the last place of 1 (here 16 of them).
constexpr float kVertexTermRounding = 1.0f / (1 << 19);

/// @returns how far apart words `a` and `b` are; floats within kFloatUlps or within
/// `absolute` of each other, and rgba8 texels whose channels are at most one step apart (a
/// rounding moved across the middle of a step before the conversion to 8 bits) agree up to
/// rounding
Agreement Compare(uint32_t a, uint32_t b, WordKind kind, bool unorm8, float absolute = 0.0f) {
    if (a == b) {
        return Agreement::kExact;
    }
    if (unorm8) {
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            const int da = static_cast<int>((a >> shift) & 0xff);
            const int db = static_cast<int>((b >> shift) & 0xff);
            if (std::abs(da - db) > 1) {
                return Agreement::kDiffer;
            }
        }
        return Agreement::kRounding;
    }
    if (kind == WordKind::kFloat) {
        float fa, fb;
        std::memcpy(&fa, &a, 4);
        std::memcpy(&fb, &b, 4);
        if (std::isnan(fa) && std::isnan(fb)) {
            return Agreement::kExact;
        }
        if (std::isfinite(fa) && std::isfinite(fb) && std::fabs(fa - fb) <= absolute) {
            return Agreement::kRounding;
        }
        // Floats of one sign are ordered as their bits are.
        if (!std::isnan(fa) && !std::isnan(fb) && (a >> 31) == (b >> 31)) {
            const uint32_t ulps = a > b ? a - b : b - a;
            if (ulps <= kFloatUlps) {
                return Agreement::kRounding;
            }
        }
    }
    return Agreement::kDiffer;
}

/// Where the outputs of two runs differ: the first few words, and how many.
class Differences {
  public:
    /// @param rounded counts the words that agree up to rounding
    explicit Differences(size_t* rounded) : rounded_(rounded) {}

    /// Adds the comparison of word `w` of output `output` of the two runs, `a` and `b`.
    /// @param what the kind of output: "binding", "attachment", "vertex"
    void Add(Agreement agreement,
             const char* what,
             size_t output,
             size_t w,
             uint32_t a,
             uint32_t b) {
        switch (agreement) {
            case Agreement::kExact:
                break;
            case Agreement::kRounding:
                (*rounded_)++;
                break;
            case Agreement::kDiffer:
                if (differing_++ < 8) {
                    std::ostringstream line;
                    line << "  " << what << " " << output << " word " << w << ": 0x" << std::hex
                         << a << " vs 0x" << b << "\n";
                    text_ += line.str();
                }
                break;
        }
    }

    /// @returns the differing words, or empty when the runs agree
    std::string Text() const {
        if (differing_ > 8) {
            return text_ + "  ... " + std::to_string(differing_) + " words differ\n";
        }
        return text_;
    }

  private:
    size_t* rounded_;
    size_t differing_ = 0;
    std::string text_;
};

/// @returns where the outputs of two runs differ, or empty when they agree; `rounded` counts
/// the words that agree up to rounding
std::string Compare(const std::vector<RunnerBuffer>& a,
                    const std::vector<RunnerBuffer>& b,
                    const Reflection& inputs,
                    size_t* rounded) {
    Differences differences(rounded);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].kind != RunnerBuffer::Kind::kStorage &&
            a[i].kind != RunnerBuffer::Kind::kStorageTexture2D) {
            continue;
        }
        const std::vector<WordKind>& kinds = inputs.resources.at(a[i].binding).words;
        for (size_t w = 0; w < a[i].words.size() && w < b[i].words.size(); ++w) {
            const WordKind kind = w < kinds.size() ? kinds[w] : WordKind::kInt;
            const bool unorm8 = a[i].kind == RunnerBuffer::Kind::kStorageTexture2D &&
                                a[i].format == RunnerBuffer::Format::kRgba8Unorm;
            differences.Add(Compare(a[i].words[w], b[i].words[w], kind, unorm8), "binding",
                            a[i].binding, w, a[i].words[w], b[i].words[w]);
        }
    }
    return differences.Text();
}

/// A form of a module read by our reader and written again by our writer.
struct ReadBack {
    std::string error;
    std::string wgsl;
    /// The module as our writer writes it by default
    std::vector<uint32_t> spirv;
    /// The module written without clamping indices and texel coordinates, which accesses
    /// memory as the module as shipped does
    std::vector<uint32_t> unclamped_spirv;
};

ReadBack ReadAndWrite(const std::vector<uint32_t>& words) {
    ReadBack out;
    Program program = Parse(words, Options{});
    if (!program.IsValid()) {
        out.error = test::FirstErrorLine(program);
        return out;
    }
    writer::wgsl::Result wgsl = writer::wgsl::Generate(&program, writer::wgsl::Options{});
    if (!wgsl.success) {
        out.error = "WGSL writer: " + wgsl.error;
        return out;
    }
    // Specialization constants run with their defaults: each override becomes a constant.
    static const std::regex kOverride(
        R"((@id\([0-9]+\) )?override ([A-Za-z0-9_]+ : [a-z0-9]+ = ))");
    out.wgsl = std::regex_replace(wgsl.wgsl, kOverride, "const $2");
    Source::File file("read.wgsl", out.wgsl);
    Program read = reader::wgsl::Parse(&file);
    if (!read.IsValid()) {
        out.error = "WGSL reads back with " + read.Diagnostics().Str();
        return out;
    }
    writer::spirv::Result spirv = writer::spirv::Generate(&read, writer::spirv::Options{});
    writer::spirv::Options unclamped_options;
    unclamped_options.disable_robustness = true;
    writer::spirv::Result unclamped = writer::spirv::Generate(&read, unclamped_options);
    if (!spirv.success || !unclamped.success) {
        out.error = "SPIR-V writer: " + spirv.error + unclamped.error;
        return out;
    }
    out.spirv = std::move(spirv.spirv);
    out.unclamped_spirv = std::move(unclamped.spirv);
    return out;
}

/// A corpus module of one stage in the forms that the tests compare.
struct CorpusModule {
    /// The module as shipped, with its resources in set 0
    std::vector<uint32_t> words;
    /// Its interface
    Reflection inputs;
    /// The module as shipped and after the optimizer's performance passes, each read by our
    /// reader and written again by our writer
    ReadBack plain;
    ReadBack optimized;
    /// The module as shipped in SSA form, read and written again
    ReadBack ssa;
};

/// @returns corpus module `name` in its three forms, or nothing when it is not of
/// `execution_model`
std::optional<CorpusModule> LoadCorpusModule(const std::string& name, uint32_t execution_model) {
    CorpusModule module;
    module.words = InSetZero(test::ReadSpirvCorpusModule(name));
    module.inputs = Reflect(module.words);
    if (module.inputs.execution_model != execution_model) {
        return std::nullopt;
    }
    std::string messages;
    const std::vector<uint32_t> optimized_words =
        test::OptimizeForPerformance(module.words, &messages);
    if (optimized_words.empty()) {
        ADD_FAILURE() << "the optimizer failed: " << messages;
        return std::nullopt;
    }
    const std::vector<uint32_t> ssa_words = test::SsaForm(module.words, &messages);
    if (ssa_words.empty()) {
        ADD_FAILURE() << "the optimizer failed: " << messages;
        return std::nullopt;
    }
    module.plain = ReadAndWrite(module.words);
    module.optimized = ReadAndWrite(optimized_words);
    module.ssa = ReadAndWrite(ssa_words);
    return module;
}

/// The outcome of running one form.
struct FormRun {
    std::string error;
    std::vector<RunnerBuffer> bindings;
};

FormRun RunForm(const std::vector<uint32_t>& spirv,
                const Reflection& inputs,
                uint32_t width,
                uint32_t groups) {
    FormRun out;
    const Reflection form = Reflect(spirv);
    if (!form.refusal.empty()) {
        out.error = form.refusal;
        return out;
    }
    out.bindings = Bindings(inputs, form, width, &out.error);
    if (!out.error.empty()) {
        return out;
    }
    out.error = VulkanRunner::Get().Run(spirv, form.entry, out.bindings, groups);
    return out;
}

/// Judges module `name` as shipped against its read-back `read`, whose outputs differ by
/// `difference` (empty when they agree): they must agree, unless `differs` lists the module, in
/// which case they must still differ. Adds an agreeing module to `agrees`.
void ExpectShippedAgrees(const std::string& name,
                         const std::string& difference,
                         const std::map<std::string, std::string>& differs,
                         const ReadBack& read,
                         std::set<std::string>* agrees) {
    if (differs.count(name) != 0) {
        EXPECT_NE(difference, "") << "agrees now: take it off the list";
        return;
    }
    EXPECT_EQ(difference, "") << "the module as shipped against its read-back:\n" << read.wgsl;
    if (difference.empty()) {
        agrees->insert(name);
    }
}

TEST(SpirvReaderOptimizedExecutionTest, OptimizedComputeModulesComputeWhatTheOriginalsCompute) {
    VESK_REQUIRE_CORPUS();
    VESK_REQUIRE_VULKAN_DEVICE();
    const auto files = test::SpirvCorpusFiles();
    ASSERT_EQ(files.size(), 293u) << "corpus not found in " << test::SpirvCorpusDir();

    // The modules as shipped whose read-back computes something else, each with why.
    const std::map<std::string, std::string> shipped_differs = {
        // The shipped module writes black to every texel on the device; both read-backs
        // write colours, and they agree with each other.
        {"computeraytracing__raytracing.comp.spv", "cause not found"},
    };

    std::set<std::string> compared;
    std::set<std::string> shipped_compared;
    size_t rounded = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::optional<CorpusModule> module = LoadCorpusModule(name, kExecutionModelGLCompute);
        if (!module) {
            continue;
        }
        const auto& [words, inputs, plain, optimized, ssa] = *module;
        if (!plain.error.empty() || !optimized.error.empty()) {
            // Refused in one form at least; the load tests pin which and why.
            continue;
        }
        ASSERT_EQ(inputs.refusal, "");
        // At least 16 invocations along x; textures as wide and high as a workgroup, or 16
        // texels.
        const uint32_t width = std::max<uint32_t>(inputs.local_size[0], 16);
        const uint32_t groups = std::max<uint32_t>(1, 16 / inputs.local_size[0]);
        const FormRun plain_run = RunForm(plain.spirv, inputs, width, groups);
        ASSERT_EQ(plain_run.error, "") << plain.wgsl;
        const FormRun optimized_run = RunForm(optimized.spirv, inputs, width, groups);
        ASSERT_EQ(optimized_run.error, "") << optimized.wgsl;
        // The module computes something: it changes an output.
        std::string refusal;
        const std::vector<RunnerBuffer> before =
            Bindings(inputs, Reflect(plain.spirv), width, &refusal);
        bool changed = false;
        for (size_t i = 0; i < before.size(); ++i) {
            changed |= before[i].words != plain_run.bindings[i].words;
        }
        EXPECT_TRUE(changed) << "no output changed";
        EXPECT_EQ(Compare(plain_run.bindings, optimized_run.bindings, inputs, &rounded), "")
            << "read as shipped:\n"
            << plain.wgsl << "\nread optimized:\n"
            << optimized.wgsl;
        ASSERT_EQ(ssa.error, "") << "the module in SSA form";
        const FormRun ssa_run = RunForm(ssa.spirv, inputs, width, groups);
        ASSERT_EQ(ssa_run.error, "") << ssa.wgsl;
        EXPECT_EQ(Compare(plain_run.bindings, ssa_run.bindings, inputs, &rounded), "")
            << "read as shipped:\n"
            << plain.wgsl << "\nread in SSA form:\n"
            << ssa.wgsl;
        compared.insert(name);

        // The module as shipped reads texels outside the texture at the border, which the
        // default read-back clamps to the edge: it is compared with the unclamped read-back.
        const FormRun shipped_run = RunForm(words, inputs, width, groups);
        ASSERT_EQ(shipped_run.error, "");
        const FormRun unclamped_run = RunForm(plain.unclamped_spirv, inputs, width, groups);
        ASSERT_EQ(unclamped_run.error, "");
        size_t shipped_rounded = 0;
        const std::string shipped_difference =
            Compare(shipped_run.bindings, unclamped_run.bindings, inputs, &shipped_rounded);
        ExpectShippedAgrees(name, shipped_difference, shipped_differs, plain, &shipped_compared);
    }
    std::cout << "compute modules run in all three forms: " << compared.size() << " (" << rounded
              << " output words agree up to rounding); as shipped against the read-back: "
              << shipped_compared.size() << " agree, " << shipped_differs.size() << " differ\n";
    EXPECT_EQ(compared, (std::set<std::string>{
                            "computeheadless__headless.comp.spv",
                            "computenbody__particle_integrate.comp.spv",
                            "computeparticles__particle.comp.spv",
                            "computeraytracing__raytracing.comp.spv",
                            "computeshader__edgedetect.comp.spv",
                            "computeshader__emboss.comp.spv",
                            "computeshader__sharpen.comp.spv",
                        }));
}

/// @returns the WGSL type of `v`
std::string WgslType(const StageVariable& v) {
    const char* scalar = v.component == RunnerDraw::Component::kFloat  ? "f32"
                         : v.component == RunnerDraw::Component::kUint ? "u32"
                                                                       : "i32";
    return v.width == 1 ? scalar
                        : "vec" + std::to_string(v.width) + "<" + std::string(scalar) + ">";
}

/// @returns a vertex shader that draws one triangle over the viewport and gives each input
/// of the fragment stage values that differ between its components and its vertices
std::string VertexStageFor(const Reflection& fragment) {
    std::string members = "  @builtin(position) position : vec4f,\n";
    std::string body;
    for (const auto& [location, v] : fragment.inputs) {
        const std::string name = "v" + std::to_string(location);
        members += "  @location(" + std::to_string(location) + ") " +
                   (v.flat ? "@interpolate(flat) " : "") + name + " : " + WgslType(v) + ",\n";
        std::string components;
        for (uint32_t c = 0; c < v.width; ++c) {
            const std::string k =
                "((" + std::to_string(location * 5 + c * 3) + "u + i * 7u) % 11u)";
            components += c ? ", " : "";
            components += v.component == RunnerDraw::Component::kFloat
                              ? "f32(" + k + ") / 8.0 + 0.0625"
                              : WgslType({0, v.component, 1, false}) + "(" + k + ")";
        }
        body += "  out." + name + " = " + WgslType(v) + "(" + components + ");\n";
    }
    return "struct VertexOut {\n" + members +
           "}\n"
           "@vertex fn main(@builtin(vertex_index) i : u32) -> VertexOut {\n"
           "  var out : VertexOut;\n"
           "  out.position = vec4f(select(-1.0, 3.0, i == 1u), select(-1.0, 3.0, i == 2u), "
           "0.5, 1.0);\n" +
           body + "  return out;\n}\n";
}

/// @returns `wgsl` written as SPIR-V, or nothing with the error in `error`
std::vector<uint32_t> WriteWgsl(const std::string& wgsl, std::string* error) {
    Source::File file("vertex.wgsl", wgsl);
    Program program = reader::wgsl::Parse(&file);
    if (!program.IsValid()) {
        *error = program.Diagnostics().Str();
        return {};
    }
    writer::spirv::Result spirv = writer::spirv::Generate(&program, writer::spirv::Options{});
    *error = spirv.error;
    return spirv.spirv;
}

/// The outcome of drawing with one form of a fragment module.
struct DrawRun {
    std::string error;
    RunnerDraw draw;
};

DrawRun DrawForm(const std::vector<uint32_t>& spirv,
                 const Reflection& inputs,
                 const RunnerDraw& draw) {
    DrawRun out;
    out.draw = draw;
    const Reflection form = Reflect(spirv);
    if (!form.refusal.empty()) {
        out.error = form.refusal;
        return out;
    }
    std::vector<RunnerBuffer> bindings = Bindings(inputs, form, 16, &out.error);
    if (!out.error.empty()) {
        return out;
    }
    out.error = VulkanRunner::Get().Draw(spirv, form.entry, bindings, out.draw);
    return out;
}

/// @returns where the attachments of two draws differ, or empty when they agree
std::string CompareDraws(const RunnerDraw& a, const RunnerDraw& b, size_t* rounded) {
    Differences differences(rounded);
    for (size_t i = 0; i < a.texels.size() && i < b.texels.size(); ++i) {
        const WordKind kind =
            a.attachments[i] == RunnerDraw::Component::kFloat ? WordKind::kFloat : WordKind::kInt;
        for (size_t w = 0; w < a.texels[i].size(); ++w) {
            differences.Add(Compare(a.texels[i][w], b.texels[i][w], kind, false), "attachment", i,
                            w, a.texels[i][w], b.texels[i][w]);
        }
    }
    return differences.Text();
}

TEST(SpirvReaderOptimizedExecutionTest, OptimizedFragmentModulesDrawWhatTheOriginalsDraw) {
    VESK_REQUIRE_CORPUS();
    VESK_REQUIRE_VULKAN_DEVICE();
    const auto files = test::SpirvCorpusFiles();
    ASSERT_EQ(files.size(), 293u) << "corpus not found in " << test::SpirvCorpusDir();

    // The modules as shipped whose read-back draws something else, each with why.
    const std::map<std::string, std::string> shipped_differs = {
        // It follows a linked list of fragments through a storage texture and a buffer,
        // here filled with pseudo-random links; both read-backs agree with each other.
        {"oit__color.frag.spv", "cause not found"},
    };
    std::set<std::string> compared;
    std::set<std::string> compared_optimized_with_shipped;
    std::map<std::string, std::string> not_run;
    std::set<std::string> shipped_agrees;
    size_t rounded = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::optional<CorpusModule> module = LoadCorpusModule(name, kExecutionModelFragment);
        if (!module) {
            continue;
        }
        const auto& [words, inputs, plain, optimized, ssa] = *module;
        if (!optimized.error.empty()) {
            continue;
        }
        // Where only the optimized form loads, it is compared with the module as shipped.
        const bool only_optimized = !plain.error.empty();
        if (!inputs.refusal.empty()) {
            not_run[name] = inputs.refusal;
            continue;
        }
        RunnerDraw draw;
        bool contiguous = true;
        for (const auto& [location, v] : inputs.outputs) {
            contiguous &= location == draw.attachments.size();
            draw.attachments.push_back(v.component);
        }
        if (!contiguous || draw.attachments.empty()) {
            not_run[name] = "colour outputs not at locations 0, 1, ...";
            continue;
        }
        std::string error;
        const std::string vertex_wgsl = VertexStageFor(inputs);
        draw.vertex_spirv = WriteWgsl(vertex_wgsl, &error);
        ASSERT_FALSE(draw.vertex_spirv.empty()) << error << vertex_wgsl;
        draw.vertex_entry = "main";

        if (!only_optimized) {
            const DrawRun plain_run = DrawForm(plain.spirv, inputs, draw);
            ASSERT_EQ(plain_run.error, "") << plain.wgsl;
            const DrawRun optimized_run = DrawForm(optimized.spirv, inputs, draw);
            ASSERT_EQ(optimized_run.error, "") << optimized.wgsl;
            EXPECT_EQ(CompareDraws(plain_run.draw, optimized_run.draw, &rounded), "")
                << "read as shipped:\n"
                << plain.wgsl << "\nread optimized:\n"
                << optimized.wgsl;
            ASSERT_EQ(ssa.error, "") << "the module in SSA form";
            const DrawRun ssa_run = DrawForm(ssa.spirv, inputs, draw);
            ASSERT_EQ(ssa_run.error, "") << ssa.wgsl;
            EXPECT_EQ(CompareDraws(plain_run.draw, ssa_run.draw, &rounded), "")
                << "read as shipped:\n"
                << plain.wgsl << "\nread in SSA form:\n"
                << ssa.wgsl;
            compared.insert(name);
        } else {
            compared_optimized_with_shipped.insert(name);
        }

        const DrawRun shipped_run = DrawForm(words, inputs, draw);
        ASSERT_EQ(shipped_run.error, "");
        const ReadBack& read = only_optimized ? optimized : plain;
        const DrawRun unclamped_run = DrawForm(read.unclamped_spirv, inputs, draw);
        ASSERT_EQ(unclamped_run.error, "");
        size_t shipped_rounded = 0;
        const std::string shipped_difference =
            CompareDraws(shipped_run.draw, unclamped_run.draw, &shipped_rounded);
        ExpectShippedAgrees(name, shipped_difference, shipped_differs, read, &shipped_agrees);
    }
    std::cout << "fragment modules drawn in all three forms: " << compared.size() << " (" << rounded
              << " output words agree up to rounding); optimized form only, against the module "
                 "as shipped: "
              << compared_optimized_with_shipped.size()
              << "; as shipped against the read-back: " << shipped_agrees.size()
              << " agree; not drawn:";
    for (const auto& [name, why] : not_run) {
        std::cout << " " << name << " (" << why << ")";
    }
    std::cout << "\n";
    EXPECT_EQ(compared.size(), 38u);
    // The optimizer drops the unused combined image-samplers that the reader refuses.
    EXPECT_EQ(
        compared_optimized_with_shipped,
        (std::set<std::string>{"bloom__colorpass.frag.spv", "bloom__phongpass.frag.spv",
                               "debugprintf__toon.frag.spv", "debugutils__toon.frag.spv",
                               "indirectdraw__skysphere.frag.spv", "pipelines__phong.frag.spv",
                               "pipelines__toon.frag.spv", "shaderobjects__phong.frag.spv",
                               "stencilbuffer__toon.frag.spv", "vulkanscene__mesh.frag.spv"}));
    EXPECT_EQ(not_run, (std::map<std::string, std::string>{}));
}

/// The vertex-stage outputs that a capture takes: the position and every output with a
/// location, in that order, each a 32-bit scalar or vector.
struct CaptureLayout {
    /// Why the outputs cannot be captured, or empty
    std::string refusal;
    /// The bytes of one vertex's outputs
    uint32_t stride = 0;
    /// What each captured word of a vertex holds
    std::vector<WordKind> words;
};

/// @returns `spirv` with its position (a variable, or a member of an output block) and its
/// located outputs declared for transform feedback into buffer 0; their layout in `*layout`
std::vector<uint32_t> WithTransformFeedback(const std::vector<uint32_t>& spirv,
                                            CaptureLayout* layout) {
    std::unique_ptr<spvtools::opt::IRContext> context =
        spvtools::BuildModule(SPV_ENV_UNIVERSAL_1_6, nullptr, spirv.data(), spirv.size());
    if (!context || context->module()->entry_points().empty()) {
        layout->refusal = "the module does not build";
        return {};
    }
    const LayoutWalker decorations(context.get(), 1);
    auto* defs = context->get_def_use_mgr();
    // A captured output: the variable, the member of its block that holds the position (or
    // none), and the value type.
    struct Output {
        uint32_t variable;
        std::optional<uint32_t> member;
        const spvtools::opt::Instruction* type;
    };
    // The captured outputs by position (-1) or location.
    std::map<int64_t, Output> outputs;
    for (const spvtools::opt::Instruction& v : context->types_values()) {
        if (v.opcode() != spv::Op::OpVariable ||
            v.GetSingleWordInOperand(0) != kStorageClassOutput) {
            continue;
        }
        const spvtools::opt::Instruction* type =
            defs->GetDef(defs->GetDef(v.type_id())->GetSingleWordInOperand(1));
        if (type->opcode() == spv::Op::OpTypeStruct) {
            for (uint32_t m = 0; m < type->NumInOperands(); ++m) {
                if (decorations.MemberDecoration(type->result_id(), m, kDecorationBuiltIn, ~0u) ==
                    kBuiltInPosition) {
                    outputs[-1] = {v.result_id(), m, defs->GetDef(type->GetSingleWordInOperand(m))};
                }
            }
        } else if (decorations.Decoration(v.result_id(), kDecorationBuiltIn, ~0u) ==
                   kBuiltInPosition) {
            outputs[-1] = {v.result_id(), std::nullopt, type};
        } else if (uint32_t location =
                       decorations.Decoration(v.result_id(), kDecorationLocation, ~0u);
                   location != ~0u) {
            outputs[location] = {v.result_id(), std::nullopt, type};
        }
    }
    std::vector<std::pair<const Output*, uint32_t>> offsets;
    for (const auto& [key, output] : outputs) {
        const spvtools::opt::Instruction* type = output.type;
        uint32_t width = 1;
        if (type->opcode() == spv::Op::OpTypeVector) {
            width = type->GetSingleWordInOperand(1);
            type = defs->GetDef(type->GetSingleWordInOperand(0));
        }
        const bool is_float = type->opcode() == spv::Op::OpTypeFloat;
        if ((!is_float && type->opcode() != spv::Op::OpTypeInt) ||
            type->GetSingleWordInOperand(0) != 32) {
            layout->refusal = "an output that is not a 32-bit scalar or vector";
            return {};
        }
        offsets.emplace_back(&output, layout->stride);
        layout->stride += width * 4;
        layout->words.insert(layout->words.end(), width,
                             is_float ? WordKind::kFloat : WordKind::kInt);
    }
    if (offsets.empty()) {
        layout->refusal = "no output to capture";
        return {};
    }
    auto* decoration_manager = context->get_decoration_mgr();
    for (const auto& [output, offset] : offsets) {
        decoration_manager->AddDecorationVal(output->variable, kDecorationXfbBuffer, 0);
        decoration_manager->AddDecorationVal(output->variable, kDecorationXfbStride,
                                             layout->stride);
        if (output->member) {
            const uint32_t block =
                defs->GetDef(defs->GetDef(output->variable)->type_id())->GetSingleWordInOperand(1);
            // The definition takes the structure first, whatever the declaration's names say.
            decoration_manager->AddMemberDecoration(block, *output->member, kDecorationOffset,
                                                    offset);
        } else {
            decoration_manager->AddDecorationVal(output->variable, kDecorationOffset, offset);
        }
    }
    context->AddCapability(spv::Capability::TransformFeedback);
    const uint32_t entry = context->module()->entry_points().begin()->GetSingleWordInOperand(1);
    context->AddExecutionMode(std::make_unique<spvtools::opt::Instruction>(
        context.get(), spv::Op::OpExecutionMode, 0, 0,
        std::initializer_list<spvtools::opt::Operand>{
            {SPV_OPERAND_TYPE_ID, {entry}},
            {SPV_OPERAND_TYPE_EXECUTION_MODE, {kExecutionModeXfb}}}));
    std::vector<uint32_t> out;
    context->module()->ToBinary(&out, /* skip_nop */ false);
    return out;
}

/// The outcome of a captured draw with one form of a vertex module.
struct CaptureRun {
    std::string error;
    CaptureLayout layout;
    RunnerCapture capture;
};

CaptureRun CaptureForm(const std::vector<uint32_t>& spirv,
                       const Reflection& inputs,
                       const RunnerCapture& capture) {
    CaptureRun out;
    out.capture = capture;
    const Reflection form = Reflect(spirv);
    if (!form.refusal.empty()) {
        out.error = form.refusal;
        return out;
    }
    const std::vector<uint32_t> captured = WithTransformFeedback(spirv, &out.layout);
    if (!out.layout.refusal.empty()) {
        out.error = out.layout.refusal;
        return out;
    }
    out.capture.stride = out.layout.stride;
    std::vector<RunnerBuffer> bindings = Bindings(inputs, form, 16, &out.error);
    if (!out.error.empty()) {
        return out;
    }
    out.error = VulkanRunner::Get().Capture(captured, form.entry, bindings, out.capture);
    return out;
}

/// @returns where the captured outputs of two draws differ, or empty when they agree
std::string CompareCaptures(const CaptureRun& a, const CaptureRun& b, size_t* rounded) {
    const std::vector<uint32_t>& x = a.capture.captured;
    const std::vector<uint32_t>& y = b.capture.captured;
    if (a.layout.words != b.layout.words || x.size() != y.size()) {
        return "the two draws capture different outputs";
    }
    const size_t per_vertex = a.layout.words.size();
    Differences differences(rounded);
    for (size_t w = 0; w < x.size(); ++w) {
        differences.Add(
            Compare(x[w], y[w], a.layout.words[w % per_vertex], false, kVertexTermRounding),
            "vertex", w / per_vertex, w % per_vertex, x[w], y[w]);
    }
    return differences.Text();
}

TEST(SpirvReaderOptimizedExecutionTest, OptimizedVertexModulesComputeWhatTheOriginalsCompute) {
    VESK_REQUIRE_CORPUS();
    VESK_REQUIRE_VULKAN_DEVICE();
    const auto files = test::SpirvCorpusFiles();
    ASSERT_EQ(files.size(), 293u) << "corpus not found in " << test::SpirvCorpusDir();

    // The modules as shipped whose read-back computes something else, each with why.
    const std::map<std::string, std::string> shipped_differs = {};
    std::set<std::string> compared;
    std::map<std::string, std::string> not_run;
    std::set<std::string> shipped_agrees;
    size_t rounded = 0;
    size_t shipped_rounded = 0;
    size_t words_compared = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::optional<CorpusModule> module = LoadCorpusModule(name, kExecutionModelVertex);
        if (!module) {
            continue;
        }
        const auto& [words, inputs, plain, optimized, ssa] = *module;
        if (!plain.error.empty() || !optimized.error.empty()) {
            continue;
        }
        if (!inputs.refusal.empty()) {
            not_run[name] = inputs.refusal;
            continue;
        }
        // Eight vertices, each input of each with its own values.
        RunnerCapture capture;
        capture.vertex_count = 8;
        for (const auto& [location, v] : inputs.inputs) {
            capture.attributes.push_back({location, v.component, v.width});
        }
        Inputs random(0x7e47);
        for (uint32_t vertex = 0; vertex < capture.vertex_count; ++vertex) {
            for (const RunnerCapture::Attribute& a : capture.attributes) {
                for (uint32_t c = 0; c < a.width; ++c) {
                    capture.vertices.push_back(a.component == RunnerDraw::Component::kFloat
                                                   ? random.Float()
                                                   : random.Int());
                }
            }
        }

        const CaptureRun plain_run = CaptureForm(plain.spirv, inputs, capture);
        ASSERT_EQ(plain_run.error, "") << plain.wgsl;
        const CaptureRun optimized_run = CaptureForm(optimized.spirv, inputs, capture);
        ASSERT_EQ(optimized_run.error, "") << optimized.wgsl;
        ASSERT_EQ(plain_run.layout.words, optimized_run.layout.words)
            << "the two forms have different outputs";
        const std::vector<uint32_t>& a = plain_run.capture.captured;
        words_compared += a.size();
        // The captured words hold what the shader wrote.
        EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](uint32_t w) { return w != 0; }))
            << "nothing was captured";
        EXPECT_EQ(CompareCaptures(plain_run, optimized_run, &rounded), "")
            << "read as shipped:\n"
            << plain.wgsl << "\nread optimized:\n"
            << optimized.wgsl;
        ASSERT_EQ(ssa.error, "") << "the module in SSA form";
        const CaptureRun ssa_run = CaptureForm(ssa.spirv, inputs, capture);
        ASSERT_EQ(ssa_run.error, "") << ssa.wgsl;
        ASSERT_EQ(plain_run.layout.words, ssa_run.layout.words);
        EXPECT_EQ(CompareCaptures(plain_run, ssa_run, &rounded), "")
            << "read as shipped:\n"
            << plain.wgsl << "\nread in SSA form:\n"
            << ssa.wgsl;
        compared.insert(name);

        // The module as shipped, against the read-back without index clamps.
        const CaptureRun shipped_run = CaptureForm(words, inputs, capture);
        ASSERT_EQ(shipped_run.error, "");
        const CaptureRun unclamped_run = CaptureForm(plain.unclamped_spirv, inputs, capture);
        ASSERT_EQ(unclamped_run.error, "");
        ASSERT_EQ(shipped_run.layout.words, unclamped_run.layout.words);
        const std::string shipped_difference =
            CompareCaptures(shipped_run, unclamped_run, &shipped_rounded);
        ExpectShippedAgrees(name, shipped_difference, shipped_differs, plain, &shipped_agrees);
    }
    std::cout << "vertex modules run in all three forms: " << compared.size() << " ("
              << words_compared << " output words, " << rounded
              << " agree up to rounding); as shipped against the read-back: "
              << shipped_agrees.size() << " agree (" << shipped_rounded
              << " words up to rounding); not run:";
    for (const auto& [module, why] : not_run) {
        std::cout << " " << module << " (" << why << ")";
    }
    std::cout << "\n";
    EXPECT_EQ(compared.size(), 110u);
    EXPECT_EQ(not_run, (std::map<std::string, std::string>{}));
}

}  // namespace
}  // namespace vesk::reader::spirv
