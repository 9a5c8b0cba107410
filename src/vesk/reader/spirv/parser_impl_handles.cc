// Copyright 2026 The vesk Authors
//
// Handle types: how each image and sampler is used decides its WGSL texture or sampler type.

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "source/disassemble.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"

namespace vesk::reader::spirv {
namespace {

using Op = spv::Op;

// Decoration numbers as the SPIR-V specification assigns them. They are compared with the first
// word of each entry that DecorationsOf() returns.
constexpr uint32_t kDecorationNonWritable = 24;
constexpr uint32_t kDecorationNonReadable = 25;

// The first word of a SPIR-V module. DescribeDeclarationByDisassembly() needs it at the head of
// the module it builds, as the disassembler reads the byte order from it.
constexpr uint32_t kSpirvMagic = 0x07230203;

}  // namespace

// Gives the text of a declaration for an error message, in one of three ways. An opcode other than
// OpVariable or OpFunctionParameter goes to PrettyPrint(). A declaration of the expected shape is
// written by hand: variable 20 of type 5 in storage class 0 gives `%20 = OpVariable %5
// UniformConstant`. Anything else goes to DescribeDeclarationByDisassembly().
std::string ParserImpl::DescribeDeclaration(const Instruction& decl) const {
    // PrettyPrint() writes the whole module out and reads it back up to the instruction, for the
    // context that some operands need. A variable's and a parameter's operands are ids and a
    // storage class, which read the same without that context: the disassembler writes them as
    // `%<result> = OpVariable %<type> <storage class>[ %<initializer>]` and
    // `%<result> = OpFunctionParameter %<type>`, the storage class by its name in the grammar.
    const bool is_variable = decl.opcode() == Op::OpVariable;
    if (!is_variable && decl.opcode() != Op::OpFunctionParameter) {
        return decl.PrettyPrint();
    }
    const uint32_t in_operands = decl.NumInOperands();
    // NumOperands() counts the type id and the result id, which NumInOperands() leaves out, hence
    // the difference of 2. A variable has its storage class and perhaps an initializer as
    // in-operands, a parameter has none.
    const bool plain = decl.result_id() != 0 && decl.type_id() != 0 &&
                       decl.NumOperands() == in_operands + 2 &&
                       (is_variable ? (in_operands == 1 || in_operands == 2) : in_operands == 0);
    spv_operand_desc storage_class = nullptr;
    // The order of the tests matters: operand 0 is read only once `plain` has shown that it
    // exists. A parameter skips the lookup and leaves storage_class null, which is why the code
    // below reads the name for variables alone.
    if (!plain ||
        (is_variable && (module_context_->grammar().lookupOperand(SPV_OPERAND_TYPE_STORAGE_CLASS,
                                                                  decl.GetSingleWordInOperand(0),
                                                                  &storage_class) != SPV_SUCCESS ||
                         storage_class == nullptr))) {
        return DescribeDeclarationByDisassembly(decl);
    }
    std::string text = "%";
    text += std::to_string(decl.result_id());
    text += is_variable ? " = OpVariable %" : " = OpFunctionParameter %";
    text += std::to_string(decl.type_id());
    if (is_variable) {
        text += ' ';
        text += storage_class->name;
        if (in_operands == 2) {
            text += " %";
            text += std::to_string(decl.GetSingleWordInOperand(1));
        }
    }
    return text;
}

// Fallback for declarations whose operands or storage class DescribeDeclaration() cannot write
// itself. It wraps the one instruction in a made-up module, which costs far less than writing out
// the whole module as PrettyPrint() does.
std::string ParserImpl::DescribeDeclarationByDisassembly(const Instruction& decl) const {
    // The declaration is read alone, after a bare header.
    std::vector<uint32_t> words;
    // Debug line instructions attached to the declaration would come out ahead of it, and `words`
    // has to hold exactly the one instruction that is to be printed.
    decl.ToBinaryWithoutAttachedDebugInsts(&words);
    // The five header words are magic number, version, generator, id bound and schema. Version and
    // bound come from the real module, so that the ids in the declaration lie below the bound.
    std::vector<uint32_t> module{kSpirvMagic, spirv_module_->version(), 0, spirv_module_->IdBound(),
                                 0};
    module.insert(module.end(), words.begin(), words.end());
    // The instruction is handed over twice: alone, as what to print, and inside the module, where
    // the disassembler looks for it while parsing.
    return spvtools::spvInstructionBinaryToText(module_context_->grammar().target_env(),
                                                words.data(), words.size(), module.data(),
                                                module.size(), SPV_BINARY_TO_TEXT_OPTION_NO_HEADER);
}

// Fills handle_usages_ and handle_uses_ in two passes over the functions. The first goes callees
// first and carries what a function does with a parameter up to the argument's declaration; the
// second goes callers first and carries the declaration's usage back down to the parameters. It
// has to run before GetHandleTypeForSpirvHandle(), which keeps the type it makes and would not see
// usage recorded later.
bool ParserImpl::RegisterHandleUsage() {
    if (!succeeded_) {
        return false;
    }
    // Parameters by the result id of their function, in declaration order, so that entry i - 1
    // belongs to in-operand i of a call.
    std::unordered_map<uint32_t, std::vector<const Instruction*>> function_params;
    for (const auto* function : functions_callees_first_) {
        auto& params = function_params[function->result_id()];
        function->ForEachParam([&](const Instruction* param) { params.push_back(param); });
    }
    // Applies `add` to the usage of the declaration, unless the trace found none.
    auto record = [&](const Instruction* decl, void (Usage::*add)()) {
        if (decl != nullptr) {
            (handle_usages_[decl].*add)();
        }
    };
    // The type of a parameter without its pointer
    auto handle_type = [this](const Instruction& param) {
        const auto* type = type_analysis_->GetType(param.type_id());
        // A handle may be passed by value or through a pointer. One level of pointer is removed,
        // so that both forms are told apart as image or sampler in the same way.
        if (type != nullptr && type->AsPointer() != nullptr) {
            type = type->AsPointer()->pointee_type();
        }
        return type;
    };
    // Keeps the first compare and the first plain sample of `from` that `to` lacks.
    auto merge_uses = [&](const Instruction* from, const Instruction* to) {
        auto found = handle_uses_.find(from);
        if (found == handle_uses_.end() || to == nullptr) {
            return;
        }
        // A copy, so that the values do not depend on the entry staying in place while
        // handle_uses_[to] may insert into the same map.
        const HandleUses uses = found->second;
        HandleUses& into = handle_uses_[to];
        into.compare = into.compare != nullptr ? into.compare : uses.compare;
        into.plain = into.plain != nullptr ? into.plain : uses.plain;
    };
    // First pass. When a call is reached, the body of the called function has been scanned
    // already, so its parameters carry what that body, and the calls inside it, do with them.
    for (const auto* function : functions_callees_first_) {
        for (const auto& block : *function) {
            for (const auto& inst : block) {
                const Op op = inst.opcode();
                if (op == Op::OpFunctionCall) {
                    // In-operand 0 is the called function and the arguments follow, so a call with
                    // 3 in-operands passes 2 arguments.
                    const uint32_t num_operands = inst.NumInOperands();
                    if (num_operands == 0) {
                        return Fail() << "Call instruction must have at least one operand"
                                      << inst.PrettyPrint();
                    }
                    auto found = function_params.find(inst.GetSingleWordInOperand(0));
                    // A function id that is not among the scanned functions counts as having no
                    // parameters: a call to it with arguments is refused below, one without
                    // arguments goes through.
                    static const std::vector<const Instruction*> kNone;
                    const auto& params = found != function_params.end() ? found->second : kNone;
                    // The loop below indexes the parameters by argument position, so the counts
                    // have to agree first.
                    if (params.size() != num_operands - 1) {
                        return Fail() << "Called function has " << params.size()
                                      << " parameters, but function call has " << (num_operands - 1)
                                      << " parameters" << inst.PrettyPrint();
                    }
                    for (uint32_t i = 1; i < num_operands; i++) {
                        auto usage = handle_usages_.find(params[i - 1]);
                        if (usage == handle_usages_.end()) {
                            continue;
                        }
                        // Copied before the map is written to, since handle_usages_[sampler] or
                        // handle_usages_[image] may insert an entry.
                        const Usage param_usage = usage->second;
                        const uint32_t arg = inst.GetSingleWordInOperand(i);
                        // The argument is traced on both sides. For a sampled image made from
                        // texture %10 and sampler %11 this finds both; for a plain texture or
                        // sampler both traces end at the same declaration, and the test against
                        // `sampler` below keeps it from being added twice.
                        const auto* sampler = GetMemoryObjectDeclarationForHandle(arg, false);
                        const auto* image = GetMemoryObjectDeclarationForHandle(arg, true);
                        if (sampler != nullptr) {
                            handle_usages_[sampler].Add(param_usage);
                        }
                        if (image != nullptr && image != sampler) {
                            handle_usages_[image].Add(param_usage);
                        }
                        // The instructions go to the side of the parameter: a texture's to the
                        // image of a sampled image, a sampler's to its sampler.
                        const auto* param_type = handle_type(*params[i - 1]);
                        if (param_type != nullptr) {
                            merge_uses(params[i - 1],
                                       param_type->AsImage() != nullptr ? image : sampler);
                        }
                    }
                    continue;
                }
                if (op == Op::OpImageTexelPointer) {
                    return Fail() << "WGSL has no atomic operations on texels of storage "
                                     "textures: "
                                  << inst.PrettyPrint();
                }
                // The switch chooses which Usage method to apply to each side, and null means that
                // the side is not touched. Each case that sets a sampler usage also sets an image
                // usage, so testing image_usage alone is enough to skip an instruction.
                void (Usage::*image_usage)() = nullptr;
                void (Usage::*sampler_usage)() = nullptr;
                // Whether the instruction compares with a reference, or samples plainly
                bool compares = false;
                bool samples_plainly = false;
                switch (op) {
                    case Op::OpImageSampleImplicitLod:
                    case Op::OpImageSampleExplicitLod:
                    case Op::OpImageSampleProjImplicitLod:
                    case Op::OpImageSampleProjExplicitLod:
                    case Op::OpImageGather:
                        image_usage = &Usage::AddSampledTexture;
                        sampler_usage = &Usage::AddSampler;
                        samples_plainly = true;
                        break;
                    case Op::OpImageSampleDrefImplicitLod:
                    case Op::OpImageSampleDrefExplicitLod:
                    case Op::OpImageSampleProjDrefImplicitLod:
                    case Op::OpImageSampleProjDrefExplicitLod:
                    case Op::OpImageDrefGather:
                        image_usage = &Usage::AddDepthTexture;
                        sampler_usage = &Usage::AddComparisonSampler;
                        compares = true;
                        break;
                    // These name a level of detail but take no sampler, so the image side alone is
                    // marked.
                    case Op::OpImageFetch:
                    case Op::OpImageQuerySizeLod:
                        image_usage = &Usage::AddSampledTexture;
                        break;
                    case Op::OpImageRead:
                        image_usage = &Usage::AddStorageReadTexture;
                        break;
                    case Op::OpImageWrite:
                        image_usage = &Usage::AddStorageWriteTexture;
                        break;
                    // The query takes a sampled image and so needs a sampler. It counts as a plain
                    // sample: a sampler that is used here and also in a depth comparison is
                    // refused in GetHandleTypeForSpirvHandle().
                    case Op::OpImageQueryLod:
                        image_usage = &Usage::AddSampledTexture;
                        sampler_usage = &Usage::AddSampler;
                        samples_plainly = true;
                        break;
                    case Op::OpImageQueryLevels:
                        image_usage = &Usage::AddTexture;
                        break;
                    case Op::OpImageQuerySamples:
                        image_usage = &Usage::AddMultisampledTexture;
                        break;
                    // Other instructions, OpImageQuerySize among them, record nothing. If no
                    // further instruction settles the usage, GetHandleTypeForSpirvHandle() works
                    // it out from the declared type and decorations.
                    default:
                        break;
                }
                if (image_usage == nullptr || inst.NumInOperands() == 0) {
                    continue;
                }
                const uint32_t handle = inst.GetSingleWordInOperand(0);
                // Operand 0 is the image or the sampled image for each case above. It is traced
                // once towards the image and, if the instruction uses a sampler, once more towards
                // the sampler.
                const Instruction* image = GetMemoryObjectDeclarationForHandle(handle, true);
                record(image, image_usage);
                const Instruction* sampler =
                    sampler_usage != nullptr ? GetMemoryObjectDeclarationForHandle(handle, false)
                                             : nullptr;
                record(sampler, sampler_usage);
                for (const Instruction* decl : {image, sampler}) {
                    if (decl == nullptr || (!compares && !samples_plainly)) {
                        continue;
                    }
                    // Only the first instruction of each kind is kept, as an example to quote in
                    // an error message. The pointer refers into the module, so the instruction has
                    // to outlive handle_uses_.
                    HandleUses& uses = handle_uses_[decl];
                    const Instruction*& first = compares ? uses.compare : uses.plain;
                    first = first != nullptr ? first : &inst;
                }
            }
        }
    }
    // A parameter takes the type of what is passed to it: a texture that a helper samples
    // plainly is still a depth texture when its caller compares with it. Callers come first
    // here, so that a parameter passed on to a further call has its usage complete.
    for (auto it = functions_callees_first_.rbegin(); it != functions_callees_first_.rend(); ++it) {
        for (const auto& block : **it) {
            for (const auto& inst : block) {
                if (inst.opcode() != Op::OpFunctionCall) {
                    continue;
                }
                // Operand 0 can be read without a test, because the first pass has already refused
                // calls that have no operands.
                const auto& params = function_params[inst.GetSingleWordInOperand(0)];
                if (params.size() + 1 != inst.NumInOperands()) {
                    continue;
                }
                for (uint32_t i = 1; i < inst.NumInOperands(); i++) {
                    const auto* type = handle_type(*params[i - 1]);
                    // Parameters that are neither an image nor a sampler, such as a combined
                    // sampled image or a pointer to an array, take nothing from the argument.
                    if (type == nullptr || (!type->AsImage() && !type->AsSampler())) {
                        continue;
                    }
                    // An argument is traced on the side of its parameter: the image of a
                    // sampled image passed to a texture, its sampler passed to a sampler.
                    const uint32_t arg = inst.GetSingleWordInOperand(i);
                    const auto* decl =
                        GetMemoryObjectDeclarationForHandle(arg, type->AsImage() != nullptr);
                    auto usage = decl != nullptr ? handle_usages_.find(decl) : handle_usages_.end();
                    if (usage != handle_usages_.end()) {
                        // Again a copy, because the entry for the parameter may be inserted by the
                        // very statement that reads the argument's usage.
                        const Usage arg_usage = usage->second;
                        handle_usages_[params[i - 1]].Add(arg_usage);
                        merge_uses(decl, params[i - 1]);
                    }
                }
            }
        }
    }
    // Tracing a handle can call Fail() without ending the loops, so the result is read from
    // succeeded_ and is not simply true.
    return succeeded_;
}

// Walks from a value back through loads, copies, access chains and image operations to the
// variable or parameter it came from. follow_image decides which way to go at an OpSampledImage.
// The two directions can end at different declarations, so each has its own memo. A null result
// without a failure means that the value has no such declaration.
const spvtools::opt::Instruction* ParserImpl::GetMemoryObjectDeclarationForHandle(
    uint32_t id,
    bool follow_image) {
    auto& memo = follow_image ? handle_declaration_via_image_ : handle_declaration_via_sampler_;
    std::vector<uint32_t> visited_list;
    std::unordered_set<uint32_t> visited;
    // Stores the result for each id on the path, null results included, so that a later trace
    // starting anywhere along it ends at the first lookup.
    auto finish = [&](const Instruction* result) {
        for (uint32_t visited_id : visited_list) {
            memo[visited_id] = result;
        }
        return result;
    };
    uint32_t current = id;
    while (true) {
        auto found = memo.find(current);
        if (found != memo.end()) {
            return finish(found->second);
        }
        if (!visited.insert(current).second) {
            // Coming back to an id of this same walk means that no declaration can be reached, and
            // each id on the path is remembered as having none.
            return finish(nullptr);  // a cycle
        }
        visited_list.push_back(current);
        const Instruction* inst = def_use_->GetDef(current);
        // An id without a definition is an error, unlike the other null results, and nothing is
        // put in the memo for it.
        if (inst == nullptr) {
            Fail() << "Could not find memory object declaration for the "
                   << (follow_image ? "image" : "sampler") << " underlying id " << current
                   << " (from original id " << id << ") ";
            return nullptr;
        }
        switch (inst->opcode()) {
            case Op::OpVariable:
            case Op::OpFunctionParameter:
                return finish(inst);
            case Op::OpLoad:
            case Op::OpCopyObject:
            case Op::OpAccessChain:
            case Op::OpInBoundsAccessChain:
            case Op::OpPtrAccessChain:
            case Op::OpInBoundsPtrAccessChain:
            case Op::OpImage:
                if (inst->NumInOperands() < 1) {
                    return finish(nullptr);
                }
                // In-operand 0 is the pointer, the object, the base or the sampled image,
                // whichever the opcode has. An access chain therefore leads to the whole variable:
                // an element of an array of textures ends at the array, which
                // SpirvImageOrSamplerTypeOf() then refuses.
                current = inst->GetSingleWordInOperand(0);
                break;
            case Op::OpSampledImage:
                if (inst->NumInOperands() < 2) {
                    return finish(nullptr);
                }
                // OpSampledImage has the image as in-operand 0 and the sampler as in-operand 1.
                // This is the one place where the two directions part.
                current = inst->GetSingleWordInOperand(follow_image ? 0 : 1);
                break;
            default:
                // A value chosen at run time, for instance by OpPhi or OpSelect, has no single
                // declaration. The trace ends here and the callers record no usage for it.
                return finish(nullptr);
        }
    }
}

// Returns the OpTypeImage or OpTypeSampler behind a declaration, looking through at most one
// pointer. A null declaration or an earlier failure gives null without a new message; each other
// null result has been reported through Fail().
const spvtools::opt::Instruction* ParserImpl::SpirvImageOrSamplerTypeOf(const Instruction* decl) {
    if (!succeeded_ || decl == nullptr) {
        return nullptr;
    }
    const Instruction* type = def_use_->GetDef(decl->type_id());
    if (type == nullptr ||
        (type->opcode() != Op::OpTypeImage && type->opcode() != Op::OpTypeSampler &&
         type->opcode() != Op::OpTypePointer)) {
        Fail() << "Invalid type for image, sampler, variable or function parameter to image or "
                  "sampler "
               << DescribeDeclaration(*decl);
        return nullptr;
    }
    if (type->opcode() != Op::OpTypePointer) {
        return type;
    }
    // A pointer type has its storage class as in-operand 0 and the pointee as in-operand 1.
    const Instruction* pointee =
        type->NumInOperands() > 1 ? def_use_->GetDef(type->GetSingleWordInOperand(1)) : nullptr;
    if (pointee == nullptr) {
        Fail() << "Invalid pointer type for variable or function parameter "
               << DescribeDeclaration(*decl);
        return nullptr;
    }
    switch (pointee->opcode()) {
        case Op::OpTypeImage:
        case Op::OpTypeSampler:
            return pointee;
        case Op::OpTypeArray:
        case Op::OpTypeRuntimeArray:
            Fail() << "arrays of textures or samplers are not supported in WGSL; can't "
                      "translate variable or function parameter: "
                   << DescribeDeclaration(*decl);
            return nullptr;
        case Op::OpTypeSampledImage:
            Fail() << "WGSL does not support combined image-samplers: "
                   << DescribeDeclaration(*decl);
            return nullptr;
        default:
            Fail() << "invalid type for image or sampler variable or function parameter: "
                   << DescribeDeclaration(*decl);
            return nullptr;
    }
}

// Makes the WGSL type for an image or sampler. The recorded usage comes first, the SPIR-V type and
// decorations fill in what the usage leaves open, and the type is then built for a sampler, a
// depth, multisampled or sampled texture, or a storage texture. The result is kept by the address
// of the declaration; null results are not kept, so asking again goes through the same tests.
const Type* ParserImpl::GetHandleTypeForSpirvHandle(const Instruction& decl) {
    auto memo = handle_types_.find(&decl);
    if (memo != handle_types_.end()) {
        return memo->second;
    }
    const Instruction* raw = SpirvImageOrSamplerTypeOf(&decl);
    if (raw == nullptr) {
        return nullptr;
    }
    // A copy: what is inferred below completes this local value and is not written back, so
    // HandleUsageOf() goes on returning the usage as recorded from instructions.
    Usage usage = handle_usages_[&decl];
    if (!usage.IsValid()) {
        Fail() << "Invalid sampler or texture usage for variable or function parameter "
               << DescribeDeclaration(decl) << "\n"
               << usage.to_str();
        return nullptr;
    }
    // Reached when the instructions leave the kind open, for example for a variable that nothing
    // reads. A sampler is then taken as a plain one, since nothing compares with it.
    if (!usage.IsComplete()) {
        if (raw->opcode() == Op::OpTypeSampler) {
            usage.AddSampler();
        } else {
            // The seven operands are sampled type, dimension, depth, arrayed, multisampled,
            // sampled and format. An image type with the optional access qualifier has eight and
            // is refused; operands 5 and 6 are read below.
            if (raw->NumInOperands() != 7) {
                Fail() << "invalid SPIR-V image type: expected 7 operands: " << raw->PrettyPrint();
                return nullptr;
            }
            const uint32_t sampled = raw->GetSingleWordInOperand(5);
            const uint32_t format = raw->GetSingleWordInOperand(6);
            // Sampled 2 marks an image that is used without a sampler, and a format other than 0
            // (Unknown) fixes the texel layout. Either one points to a storage image; Sampled 1
            // with format 0 gives a sampled texture.
            if (sampled == 2 || format != 0) {
                bool non_writable = false;
                bool non_readable = false;
                // The direction of access follows from what the variable rules out: NonWritable
                // alone makes it a texture that is read, NonReadable alone one that is written.
                // Both decorations consist of a single word, hence the size test.
                for (const auto& decoration : DecorationsOf(decl.result_id())) {
                    if (decoration.size() == 1) {
                        non_writable = non_writable || decoration[0] == kDecorationNonWritable;
                        non_readable = non_readable || decoration[0] == kDecorationNonReadable;
                    }
                }
                if (non_writable && non_readable) {
                    Fail() << "storage image variable is both NonWritable and NonReadable: "
                           << DescribeDeclaration(decl);
                }
                if (!non_writable && !non_readable) {
                    Fail() << "storage image variable is neither NonWritable nor NonReadable: "
                           << DescribeDeclaration(decl);
                }
                if (non_writable) {
                    usage.AddStorageReadTexture();
                } else {
                    usage.AddStorageWriteTexture();
                }
            } else {
                usage.AddSampledTexture();
            }
        }
        if (!usage.IsComplete()) {
            Fail() << "internal error: should have inferred a complete handle type. got "
                   << usage.to_str();
            return nullptr;
        }
    }

    // The count() test avoids adding an empty entry for a declaration that was never sampled.
    const HandleUses uses = handle_uses_.count(&decl) ? handle_uses_[&decl] : HandleUses{};
    const Type* result = nullptr;
    if (usage.is_sampler) {
        // A WGSL sampler is either sampler or sampler_comparison. One that serves both an
        // OpImageSampleDrefImplicitLod and an OpImageSampleImplicitLod fits neither type, and the
        // message quotes one instruction of each kind.
        if (usage.is_comparison_sampler && uses.compare != nullptr && uses.plain != nullptr) {
            Fail() << "WGSL has no sampler that both compares and samples plainly: sampler "
                   << names_.Name(decl.result_id()) << " compares in "
                   << uses.compare->PrettyPrint() << " and samples plainly in "
                   << uses.plain->PrettyPrint();
            return nullptr;
        }
        result =
            type_store_.Sampler(usage.is_comparison_sampler ? type::SamplerKind::kComparisonSampler
                                                            : type::SamplerKind::kSampler);
    } else if (usage.is_texture) {
        const auto* spv_type = type_analysis_->GetType(raw->result_id());
        const auto* image_type = spv_type != nullptr ? spv_type->AsImage() : nullptr;
        if (image_type == nullptr) {
            Fail() << "internal error: Couldn't look up image type" << raw->PrettyPrint();
            return nullptr;
        }
        const uint32_t dim = static_cast<uint32_t>(image_type->dim());
        // SPIR-V numbers the dimensions 1D as 0, 2D as 1, 3D as 2 and Cube as 3, so this refuses
        // arrayed 1D and 3D images.
        if (image_type->is_arrayed() && dim != 1 /* 2D */ && dim != 3 /* Cube */) {
            Fail() << "WGSL arrayed textures must be 2d_array or cube_array: invalid "
                      "multisampled texture variable or function parameter "
                   << names_.Name(decl.result_id()) << ": " << DescribeDeclaration(decl);
            return nullptr;
        }
        const type::TextureDimension dimension =
            enums_.ToTextureDimension(dim, image_type->is_arrayed());
        if (dimension == type::TextureDimension::kNone) {
            return nullptr;
        }
        const uint32_t format = static_cast<uint32_t>(image_type->format());
        // A storage image that is read becomes an ordinary sampled or multisampled texture here.
        // The storage branch is left with images that have a known format and are neither sampled
        // nor read, which is why it asks for write access alone.
        if (usage.is_sampled || usage.is_storage_read || format == 0) {
            const Type* sampled_type = ConvertType(raw->GetSingleWordInOperand(0));
            if (sampled_type == nullptr) {
                return nullptr;
            }
            const bool multisampled = image_type->is_multisampled();
            // WGSL's depth textures are 2d, 2d_array, cube and cube_array, and multisampled
            // only as 2d.
            const bool depth_dimension = multisampled
                                             ? dimension == type::TextureDimension::k2d
                                             : dimension == type::TextureDimension::k2d ||
                                                   dimension == type::TextureDimension::k2dArray ||
                                                   dimension == type::TextureDimension::kCube ||
                                                   dimension == type::TextureDimension::kCubeArray;
            // An arrayed multisampled 2D image, for example, has the dimension k2dArray and not
            // k2d, so comparing with it is refused.
            if (usage.is_depth && !depth_dimension) {
                Fail() << "WGSL has no " << (multisampled ? "multisampled " : "")
                       << "depth textures of dimension " << SpirvEnumName(SpirvEnum::kDim, dim)
                       << (image_type->is_arrayed() ? " (arrayed)" : "")
                       << " to compare with: image " << names_.Name(decl.result_id())
                       << " is compared in "
                       << (uses.compare != nullptr ? uses.compare->PrettyPrint()
                                                   : DescribeDeclaration(decl));
                return nullptr;
            }
            // Depth 1 declares a depth image; Depth 2 says nothing, and the image is a depth
            // texture only when an instruction compares with it.
            if (usage.is_depth || (image_type->depth() == 1 && depth_dimension)) {
                // The cast gives the conditional the type const Type*, to which the other arm
                // converts.
                result =
                    multisampled
                        ? static_cast<const Type*>(type_store_.DepthMultisampledTexture(dimension))
                        : type_store_.DepthTexture(dimension);
            } else if (multisampled) {
                if (dimension != type::TextureDimension::k2d) {
                    Fail() << "WGSL multisampled textures must be 2d and non-arrayed: invalid "
                              "multisampled texture variable or function parameter "
                           << names_.Name(decl.result_id()) << ": " << DescribeDeclaration(decl);
                }
                result = type_store_.MultisampledTexture(dimension, sampled_type);
            } else {
                result = type_store_.SampledTexture(dimension, sampled_type);
            }
        } else {
            // Cube images pass the test on arrayed dimensions above, so the storage branch has to
            // refuse them itself.
            if (dim == 3 /* Cube */) {
                Fail() << "WGSL has no cube storage textures: storage image "
                       << names_.Name(decl.result_id()) << " has dimension "
                       << SpirvEnumName(SpirvEnum::kDim, dim)
                       << (image_type->is_arrayed() ? " (arrayed): " : ": ")
                       << DescribeDeclaration(decl);
                return nullptr;
            }
            const builtin::TexelFormat texel_format = enums_.ToTexelFormat(format);
            if (texel_format == builtin::TexelFormat::kUndefined) {
                return nullptr;
            }
            result = type_store_.StorageTexture(dimension, texel_format, builtin::Access::kWrite);
        }
    } else {
        Fail() << "unsupported: UniformConstant variable or function parameter is not a "
                  "recognized sampler or texture "
               << DescribeDeclaration(decl);
        return nullptr;
    }
    // Kept under the address of the declaration, so that later calls for the same one get the same
    // type without repeating the inference.
    if (result != nullptr) {
        handle_types_[&decl] = result;
    }
    return result;
}

// Looks up without inserting, unlike the operator[] used above. An unknown id, an id without
// recorded usage, or a call before def_use_ is set gives an empty Usage.
Usage ParserImpl::HandleUsageOf(uint32_t id) const {
    const Instruction* inst = def_use_ != nullptr ? def_use_->GetDef(id) : nullptr;
    if (inst == nullptr) {
        return Usage();
    }
    auto found = handle_usages_.find(inst);
    return found == handle_usages_.end() ? Usage() : found->second;
}

// Maps a texel format to the 32-bit scalar that shaders see. Normalized and 16-bit formats take
// part in this: rgba8unorm and rgba16float both give f32, as WGSL converts the stored channels on
// access. An unlisted format fails and gives null.
const Type* ParserImpl::ComponentTypeOfFormat(builtin::TexelFormat format) {
    switch (format) {
        case builtin::TexelFormat::kR32Float:
        case builtin::TexelFormat::kRg32Float:
        case builtin::TexelFormat::kRgba16Float:
        case builtin::TexelFormat::kRgba32Float:
        case builtin::TexelFormat::kRgba8Snorm:
        case builtin::TexelFormat::kRgba8Unorm:
            return type_store_.F32();
        case builtin::TexelFormat::kR32Sint:
        case builtin::TexelFormat::kRg32Sint:
        case builtin::TexelFormat::kRgba16Sint:
        case builtin::TexelFormat::kRgba32Sint:
        case builtin::TexelFormat::kRgba8Sint:
            return type_store_.I32();
        case builtin::TexelFormat::kR32Uint:
        case builtin::TexelFormat::kRg32Uint:
        case builtin::TexelFormat::kRgba16Uint:
        case builtin::TexelFormat::kRgba32Uint:
        case builtin::TexelFormat::kRgba8Uint:
            return type_store_.U32();
        default:
            break;
    }
    Fail() << "unknown format " << builtin::ToString(format);
    return nullptr;
}

// WGSL reads and writes storage texels as four components, however many channels are stored:
// r32uint gives vec4<u32>, although ChannelCountOfTexelFormat() returns 1 for it.
const Type* ParserImpl::TexelTypeOfFormat(builtin::TexelFormat format) {
    const Type* component = ComponentTypeOfFormat(format);
    return component != nullptr ? type_store_.Vector(component, 4) : nullptr;
}

// Counts the channels actually stored, which are 1, 2 or 4 for the listed formats. An unlisted
// format fails and returns 0, so 0 is not a count to calculate with.
uint32_t ParserImpl::ChannelCountOfTexelFormat(builtin::TexelFormat format) {
    switch (format) {
        case builtin::TexelFormat::kR32Float:
        case builtin::TexelFormat::kR32Sint:
        case builtin::TexelFormat::kR32Uint:
            return 1;
        case builtin::TexelFormat::kRg32Float:
        case builtin::TexelFormat::kRg32Sint:
        case builtin::TexelFormat::kRg32Uint:
            return 2;
        case builtin::TexelFormat::kRgba16Float:
        case builtin::TexelFormat::kRgba16Sint:
        case builtin::TexelFormat::kRgba16Uint:
        case builtin::TexelFormat::kRgba32Float:
        case builtin::TexelFormat::kRgba32Sint:
        case builtin::TexelFormat::kRgba32Uint:
        case builtin::TexelFormat::kRgba8Sint:
        case builtin::TexelFormat::kRgba8Snorm:
        case builtin::TexelFormat::kRgba8Uint:
        case builtin::TexelFormat::kRgba8Unorm:
            return 4;
        default:
            break;
    }
    Fail() << "unknown format " << builtin::ToString(format);
    return 0;
}

}  // namespace vesk::reader::spirv
