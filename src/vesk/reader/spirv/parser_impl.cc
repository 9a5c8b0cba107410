// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/parser_impl.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "source/table.h"
#include "vesk/ast/module.h"
#include "vesk/ast/var.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/reader/wgsl/keywords.h"
#include "vesk/symbol.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {
namespace {

constexpr spv_target_env kTargetEnv = SPV_ENV_VULKAN_1_1;

// SPIR-V opcodes, execution modes, decorations and built-ins used here.
constexpr uint32_t kOpName = 5;
constexpr uint32_t kOpMemberName = 6;
constexpr uint32_t kOpLine = 8;
constexpr uint32_t kOpTypeStruct = 30;
constexpr uint32_t kOpConstant = 43;
constexpr uint32_t kOpConstantComposite = 44;
constexpr uint32_t kOpSpecConstant = 50;
constexpr uint32_t kOpSpecConstantComposite = 51;
constexpr uint32_t kOpFunctionCall = 57;
constexpr uint32_t kOpVariable = 59;
constexpr uint32_t kOpKill = 252;
constexpr uint32_t kOpReturn = 253;
constexpr uint32_t kOpReturnValue = 254;
constexpr uint32_t kOpDecorate = 71;
constexpr uint32_t kOpNoLine = 317;
constexpr uint32_t kOpTypePointer = 32;
constexpr uint32_t kOpStore = 62;
constexpr uint32_t kOpCopyMemory = 63;
constexpr uint32_t kOpCopyMemorySized = 64;
constexpr uint32_t kOpImageWrite = 99;
constexpr uint32_t kOpAtomicLoad = 227;
constexpr uint32_t kOpAtomicXor = 242;
constexpr uint32_t kOpAtomicFlagTestAndSet = 318;
constexpr uint32_t kOpAtomicFlagClear = 319;
constexpr uint32_t kExecutionModeEarlyFragmentTests = 9;
constexpr uint32_t kExecutionModeLocalSize = 17;
constexpr uint32_t kDecorationBuiltIn = 11;
constexpr uint32_t kBuiltInFragDepth = 22;
constexpr uint32_t kBuiltInNumWorkgroups = 24;
constexpr uint32_t kBuiltInWorkgroupSize = 25;
constexpr uint32_t kBuiltInWorkgroupId = 26;
constexpr uint32_t kStorageClassInput = 1;
constexpr uint32_t kStorageClassUniform = 2;
constexpr uint32_t kStorageClassOutput = 3;
constexpr uint32_t kStorageClassImage = 11;
constexpr uint32_t kStorageClassStorageBuffer = 12;

constexpr uint32_t kSpirvMagic = 0x07230203;
constexpr uint32_t kHeaderWords = 5;

uint32_t OpcodeOf(const spvtools::opt::Instruction& inst) {
    return static_cast<uint32_t>(inst.opcode());
}

uint32_t ByteSwap(uint32_t w) {
    return ((w & 0xff) << 24) | ((w & 0xff00) << 8) | ((w >> 8) & 0xff00) | (w >> 24);
}

/// The words of a module as they are before validation, read in the module's own byte order.
class RawWords {
  public:
    /// @returns the words of `words`, or nullopt when they do not start with a module header
    static std::optional<RawWords> Of(const std::vector<uint32_t>& words) {
        if (words.size() < kHeaderWords) {
            return std::nullopt;
        }
        if (words[0] == kSpirvMagic) {
            return RawWords(words, false);
        }
        if (ByteSwap(words[0]) == kSpirvMagic) {
            return RawWords(words, true);
        }
        return std::nullopt;
    }

    /// @returns word `i`
    uint32_t operator[](size_t i) const { return swap_ ? ByteSwap(words_[i]) : words_[i]; }

    /// @returns the number of words
    size_t Size() const { return words_.size(); }

    /// Calls `visit(at, opcode, count)` for each instruction in order, `at` being the index of its
    /// first word, up to the first whose word count does not fit (left to the validator).
    /// @returns false as soon as `visit` does, true otherwise
    template <typename Visit>
    bool ForEachInstruction(Visit&& visit) const {
        size_t i = kHeaderWords;
        while (i < words_.size()) {
            const uint32_t first = (*this)[i];
            const uint32_t count = first >> 16;
            if (count == 0 || count > words_.size() - i) {
                break;
            }
            if (!visit(i, first & 0xffff, count)) {
                return false;
            }
            i += count;
        }
        return true;
    }

  private:
    RawWords(const std::vector<uint32_t>& words, bool swap) : words_(words), swap_(swap) {}

    const std::vector<uint32_t>& words_;
    const bool swap_;
};

/// A value for each id of a module read before validation. Ids below the module's bound are
/// kept in a table indexed by id when the module has at least as many words; other ids (and
/// every id of a module whose bound is larger) are kept in a hash map.
class IdValues {
  public:
    /// @param words the module
    /// @param none the value of an id that was given none
    IdValues(const RawWords& words, uint32_t none)
        : table_(words[3] <= words.Size() ? words[3] : 0, none), none_(none) {}

    /// @returns the value of `id`
    uint32_t Get(uint32_t id) const {
        if (id < table_.size()) {
            return table_[id];
        }
        const uint32_t* found = map_.Find(id);
        return found ? *found : none_;
    }

    /// Sets the value of `id`.
    void Set(uint32_t id, uint32_t value) {
        if (id < table_.size()) {
            table_[id] = value;
        } else {
            map_.Replace(id, value);
        }
    }

  private:
    std::vector<uint32_t> table_;
    utils::Hashmap<uint32_t, uint32_t, 8> map_;
    const uint32_t none_;
};

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The observer of the readers on this thread, told of each call into SPIRV-Tools.
thread_local SpirvToolsObserver* tools_observer = nullptr;

// Brackets a call into SPIRV-Tools for the thread's observer, when there is one.
class SpirvToolsCall {
  public:
    SpirvToolsCall() : observer_(tools_observer) {
        if (observer_) {
            observer_->Enter();
        }
    }
    ~SpirvToolsCall() {
        if (observer_) {
            observer_->Leave();
        }
    }
    SpirvToolsCall(const SpirvToolsCall&) = delete;
    SpirvToolsCall& operator=(const SpirvToolsCall&) = delete;

  private:
    SpirvToolsObserver* const observer_;
};

/// @param operand a literal string operand
/// @param decoded storage for the decoded string, where the host cannot read it in place
/// @returns the string as Operand::AsString() decodes it: the characters up to the first zero
/// byte, four to a word, the lowest-order byte first. A little-endian host holds them in that
/// order, so the words are read in place.
std::string_view LiteralString(const spvtools::opt::Operand& operand, std::string& decoded) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    (void)decoded;
    if (operand.words.size() == 0) {
        return {};
    }
    const char* chars = reinterpret_cast<const char*>(&operand.words[0]);
    return std::string_view(chars, strnlen(chars, operand.words.size() * sizeof(uint32_t)));
#else
    decoded = operand.AsString();
    return decoded;
#endif
}

spv_context CreateSpirvContext() {
    SpirvToolsCall call;
    return spvContextCreate(kTargetEnv);
}

}  // namespace

SpirvToolsObserver::~SpirvToolsObserver() = default;

SpirvToolsObserver* SetSpirvToolsObserver(SpirvToolsObserver* observer) {
    SpirvToolsObserver* previous = tools_observer;
    tools_observer = observer;
    return previous;
}

bool IsWgslIdentifier(const std::string& str) {
    if (str.empty()) {
        return false;
    }
    if (str[0] == '_') {
        if (str.size() == 1 || str[1] == '_') {
            return false;
        }
    } else if (!IsAsciiLetter(str[0])) {
        return false;
    }
    for (char c : str) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_') {
            return false;
        }
    }
    return true;
}

ParserImpl::ParserImpl(const std::vector<uint32_t>& input)
    : ParserImpl(input, /* read_in_place */ false) {}

ParserImpl::ParserImpl(const std::vector<uint32_t>& input, bool read_in_place)
    : owned_words_(read_in_place ? std::vector<uint32_t>{} : input),
      words_(read_in_place ? input : owned_words_),
      failure_stream_(&succeeded_, &failure_log_),
      names_(failure_stream_),
      enums_(failure_stream_),
      spirv_context_(CreateSpirvContext(), &spvContextDestroy) {
    tools_consumer_ = [this](spv_message_level_t level, const char* source,
                             const spv_position_t& position, const char* message) {
        MessageConsumer(level, source, position, message);
    };
}

ParserImpl::~ParserImpl() {
    SpirvToolsCall call;
    module_context_.reset();
    spirv_context_.reset();
}

void ParserImpl::MessageConsumer(spv_message_level_t level,
                                 const char*,
                                 const spv_position_t& position,
                                 const char* message) {
    switch (level) {
        case SPV_MSG_WARNING:
        case SPV_MSG_INFO:
            return;
        default:
            break;
    }
    Fail() << "line:" << uint64_t(position.index) << ": " << (message ? message : "");
}

bool ParserImpl::Parse() {
    if (!ParseDeclarationsOnly()) {
        return false;
    }
    if (!CheckEntryPointNamesDiffer()) {
        return false;
    }
    if (!CheckEarlyFragmentTests()) {
        return false;
    }
    if (!TranslateFunctions()) {
        return false;
    }
    return succeeded_;
}

bool ParserImpl::CheckEntryPointNamesDiffer() {
    // SPIR-V tells entry points apart by name and execution model; WGSL by name alone.
    std::unordered_map<std::string, const Instruction*> named;
    for (const auto& entry_point : spirv_module_->entry_points()) {
        const std::string name = entry_point.GetInOperand(2).AsString();
        const auto [first_entry, added] = named.emplace(name, &entry_point);
        if (added) {
            continue;
        }
        const Instruction& first = *first_entry->second;
        return Fail() << "two entry points are named " << name << " ("
                      << SpirvEnumName(SpirvEnum::kExecutionModel, first.GetSingleWordInOperand(0))
                      << " %" << first.GetSingleWordInOperand(1) << " and "
                      << SpirvEnumName(SpirvEnum::kExecutionModel,
                                       entry_point.GetSingleWordInOperand(0))
                      << " %" << entry_point.GetSingleWordInOperand(1)
                      << "), and WGSL gives each entry point a name of its own";
    }
    return true;
}

bool ParserImpl::ParseDeclarationsOnly() {
    if (!succeeded_) {
        return false;
    }
    // SPIRV-Tools spends time and memory exponential in the sharing of types, so hostile type
    // graphs are turned away before the validator sees them.
    if (!CheckTypeSizes()) {
        return false;
    }
    // The validator's time is cubic in the nesting of structured control flow.
    if (!CheckStructuredNesting()) {
        return false;
    }
    if (!Validate()) {
        succeeded_ = false;
        return false;
    }
    if (!BuildInternalModule()) {
        return false;
    }
    RegisterLineNumbers();
    return ParseModuleDeclarations();
}

bool ParserImpl::Validate() {
    validator_ran_ = true;
    SpirvToolsCall call;
    // The validator's friendly names (`%main` rather than `%4`) serve only its messages, and
    // making them costs about a quarter of the validation. A module is validated without them
    // first, its messages discarded; only a module refused that way is validated again with
    // them, which reports the messages it always did.
    spvtools::SpirvTools quiet(kTargetEnv);
    quiet.SetMessageConsumer(
        [](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
    spvtools::ValidatorOptions without_names;
    without_names.SetFriendlyNames(false);
    if (quiet.Validate(words_.data(), words_.size(), without_names)) {
        return true;
    }
    spvtools::SpirvTools tools(kTargetEnv);
    tools.SetMessageConsumer(tools_consumer_);
    return tools.Validate(words_);
}

bool ParserImpl::CheckTypeSizes() {
    const std::optional<RawWords> word = RawWords::Of(words_);
    if (!word) {
        return true;
    }
    // The size of each type declared so far: 1 plus the sizes of the types it refers to, 0 for
    // an id without one. Sizes stop just past the limit, so they fit in 32 bits.
    const uint64_t limit = kMaxTypeNodes;
    static_assert(kMaxTypeNodes < 0xffffffffu);
    IdValues sizes(*word, 0);
    auto add = [&](uint64_t a, uint64_t b) { return std::min(a + b, limit + 1); };
    uint64_t total = 0;
    return word->ForEachInstruction([&](size_t i, uint32_t opcode, uint32_t count) -> bool {
        // The operand positions (word indices) that may name types, from `from` to `to`.
        size_t from = 0;
        size_t to = 0;
        switch (opcode) {
            case 19:  // OpTypeVoid
            case 20:  // OpTypeBool
            case 21:  // OpTypeInt
            case 22:  // OpTypeFloat
            case 26:  // OpTypeSampler
            case 31:  // OpTypeOpaque
            case 34:  // OpTypeEvent
            case 35:  // OpTypeDeviceEvent
            case 36:  // OpTypeReserveId
            case 37:  // OpTypeQueue
            case 38:  // OpTypePipe
                break;
            case 23:  // OpTypeVector: component type
            case 24:  // OpTypeMatrix: column type
            case 25:  // OpTypeImage: sampled type
            case 27:  // OpTypeSampledImage: image type
            case 28:  // OpTypeArray: element type (the length is a constant)
            case 29:  // OpTypeRuntimeArray: element type
                from = 2;
                to = 3;
                break;
            case 30:  // OpTypeStruct: member types
            case 33:  // OpTypeFunction: return and parameter types
                from = 2;
                to = count;
                break;
            case 32:  // OpTypePointer: pointee type
                from = 3;
                to = 4;
                break;
            default:
                return true;
        }
        if (count < 2) {
            return true;
        }
        to = std::min<size_t>(to, count);
        uint64_t size = 1;
        for (size_t k = from; k < to; k++) {
            size = add(size, sizes.Get((*word)[i + k]));
        }
        const uint32_t result_id = (*word)[i + 1];
        sizes.Set(result_id, static_cast<uint32_t>(size));
        total = add(total, size);
        if (total > limit) {
            return Fail() << "unsupported: types too large or too deeply nested (more than "
                          << limit << " type nodes at ID %" << result_id << ")";
        }
        return true;
    });
}

bool ParserImpl::CheckStructuredNesting() {
    const std::optional<RawWords> word = RawWords::Of(words_);
    if (!word) {
        return true;
    }
    // The blocks of the module, in module order, each with its structured declarations and the
    // range of its successors in `successors`.
    struct Block {
        uint32_t label = 0;
        uint32_t merge = 0;
        uint32_t continue_target = 0;
        uint32_t first_successor = 0;
        uint32_t end_successor = 0;
        /// The innermost construct holding the block: its index in `constructs` plus 1, or 0 for
        /// none; valid once `seen`
        uint32_t construct = 0;
        bool seen = false;
        /// Ends in an OpSwitch
        bool is_switch = false;
        /// Holds an instruction that is always a statement of its own where the block lies
        bool has_statement = false;
        /// May leave the function: ends in a return, OpKill or OpUnreachable, or calls a
        /// function (a callee that ends the invocation makes its caller return)
        bool may_return = false;
    };
    // A construct: the one around it (index plus 1, or 0) and the statement depth of the blocks
    // that lie in it: the number of statement scopes open around them in the translation.
    struct Construct {
        uint32_t parent = 0;
        uint32_t depth = 0;
        /// The loop's header label, or 0 for a selection
        uint32_t loop_header = 0;
        /// Some block of the construct may leave the function
        bool may_return = false;
        /// A loop that some block leaves through its merge block
        bool breaks = false;
    };
    std::vector<Block> blocks;
    std::vector<uint32_t> successors;
    std::vector<Construct> constructs;
    // By label id: the block (index plus 1), and the construct (index plus 1) that declares the
    // block as its merge block or as its continue target. An entry outside the function walked
    // is a stale one of an earlier function (ids repeat only in modules left to the validator).
    IdValues block_of(*word, 0);
    IdValues merge_of(*word, 0);
    IdValues continue_of(*word, 0);
    // Switch literals take two words where the selector is a 64-bit integer: by id, 1 for a
    // 64-bit integer type and 2 for a value of one; made with the first such type.
    std::optional<IdValues> wide;

    size_t function_begin = 0;  // the first block of the function being read
    // Gives every block of the function its innermost construct, from the entry block along the
    // branches. A block lies in the constructs of the block it is first reached from, and in
    // the construct that block heads, unless it is the merge block of one of them (it then lies
    // in that construct's parent) or the continue target of a loop (it then lies in the loop).
    // In a valid module every way to a block gives it the same constructs, whatever the order of
    // the blocks. Each block and branch is taken once.
    auto walk_function = [&]() -> bool {
        const size_t function_end = blocks.size();
        const size_t first_construct = constructs.size();
        auto block_index = [&](uint32_t label) -> size_t {
            const uint32_t at = block_of.Get(label);
            return at > function_begin && at <= function_end ? at - 1 : function_end;
        };
        auto owner = [&](const IdValues& of, uint32_t label) -> uint32_t {
            const uint32_t at = of.Get(label);
            return at > first_construct && at <= constructs.size() ? at : 0;
        };
        // The construct that a block lies in when it is reached from one that lies in `inner`.
        auto construct_reached = [&](uint32_t label, uint32_t inner) -> uint32_t {
            if (const uint32_t merged = owner(merge_of, label)) {
                return constructs[merged - 1].parent;
            }
            if (const uint32_t loop = owner(continue_of, label)) {
                return loop;
            }
            return inner;
        };
        auto too_deep = [&](uint32_t label, uint32_t depth) {
            return Fail() << "structured control flow nested too deeply: the statements of block %"
                          << label << " would lie " << depth
                          << " statement scopes deep, beyond the limit of " << kMaxStatementDepth;
        };
        std::vector<size_t> work;
        auto visit = [&](size_t root, uint32_t construct) -> bool {
            blocks[root].seen = true;
            blocks[root].construct = construct;
            work.push_back(root);
            while (!work.empty()) {
                Block& block = blocks[work.back()];
                work.pop_back();
                uint32_t inner = block.construct;
                // The scopes open around the block's statements: the function body, and those
                // of the constructs holding the block.
                const uint32_t base = inner == 0 ? 1 : constructs[inner - 1].depth;
                if (base > kMaxStatementDepth ||
                    (block.has_statement && base + 1 > kMaxStatementDepth)) {
                    return too_deep(block.label, base + (block.has_statement ? 1 : 0));
                }
                if (block.merge != 0) {
                    // A selection's clauses lie in an if statement and its block, a switch's in
                    // a switch statement, a case and its block, and a loop's body and
                    // continuing blocks in a loop statement.
                    const bool loop = block.continue_target != 0;
                    const uint32_t depth = base + (block.is_switch ? 3 : 2);
                    // A loop whose header branches to its merge block or into its body leaves
                    // it from an if statement at the top of the body:
                    // `if (c) {} else { break; }`.
                    bool exit_if = false;
                    if (loop && block.end_successor - block.first_successor == 2) {
                        uint32_t body = successors[block.first_successor];
                        const uint32_t other = successors[block.first_successor + 1];
                        if (body == block.merge) {
                            body = other;
                        } else if (other != block.merge) {
                            body = block.merge;
                        }
                        exit_if = body != block.merge && body != block.label &&
                                  body != block.continue_target;
                    }
                    if ((loop && depth > kMaxStatementDepth) ||
                        (exit_if && depth + 3 > kMaxStatementDepth)) {
                        return too_deep(block.label, exit_if ? depth + 3 : depth);
                    }
                    constructs.push_back({inner, depth, loop ? block.label : 0});
                    inner = static_cast<uint32_t>(constructs.size());
                    if (owner(merge_of, block.merge) == 0) {
                        merge_of.Set(block.merge, inner);
                    }
                    if (block.continue_target != 0 &&
                        owner(continue_of, block.continue_target) == 0) {
                        continue_of.Set(block.continue_target, inner);
                    }
                }
                if (block.may_return && inner != 0) {
                    constructs[inner - 1].may_return = true;
                }
                for (uint32_t k = block.first_successor; k < block.end_successor; k++) {
                    if (const uint32_t merged = owner(merge_of, successors[k])) {
                        constructs[merged - 1].breaks = true;
                    }
                    const size_t next = block_index(successors[k]);
                    if (next == function_end || blocks[next].seen) {
                        continue;
                    }
                    blocks[next].seen = true;
                    blocks[next].construct = construct_reached(successors[k], inner);
                    work.push_back(next);
                }
            }
            return true;
        };
        // The entry block first; then each block no branch reaches, in module order.
        for (size_t b = function_begin; b < function_end; b++) {
            if (!blocks[b].seen && !visit(b, construct_reached(blocks[b].label, 0))) {
                return false;
            }
        }
        // A loop that neither breaks nor may return gains `if (false) { break; }` at the top of
        // its body: an if statement and its block around the `break`, a statement of its own. A
        // construct comes after the one around it, so one backward pass hands each one's returns to
        // its parent.
        for (size_t c = constructs.size(); c-- > first_construct;) {
            const Construct& construct = constructs[c];
            if (construct.may_return && construct.parent != 0) {
                constructs[construct.parent - 1].may_return = true;
            }
        }
        for (size_t c = first_construct; c < constructs.size(); c++) {
            const Construct& construct = constructs[c];
            if (construct.loop_header != 0 && !construct.breaks && !construct.may_return &&
                construct.depth + 3 > kMaxStatementDepth) {
                return too_deep(construct.loop_header, construct.depth + 3);
            }
        }
        return true;
    };

    bool in_function = false;
    const bool walked = word->ForEachInstruction([&](size_t i, uint32_t opcode, uint32_t count) {
        if (opcode == 56) {  // OpFunctionEnd
            in_function = false;
            return walk_function();
        }
        if (count < 2) {
            // OpReturn, OpKill, OpUnreachable and OpTerminateInvocation leave the function, each
            // through a statement of its own where the block lies (a return or a discard).
            if (in_function && blocks.size() > function_begin &&
                (opcode == 252 || opcode == 253 || opcode == 255 || opcode == 4416)) {
                blocks.back().may_return = true;
                blocks.back().has_statement = true;
            }
            return true;
        }
        auto at = [&](size_t k) { return (*word)[i + k]; };
        switch (opcode) {
            case 21:  // OpTypeInt: result, width, signedness
                if (count > 2 && at(2) == 64) {
                    if (!wide) {
                        wide.emplace(*word, 0);
                    }
                    wide->Set(at(1), 1);
                }
                return true;
            case 54:  // OpFunction
                function_begin = blocks.size();
                in_function = true;
                return true;
            case 248:  // OpLabel
                if (in_function) {
                    blocks.push_back({});
                    blocks.back().label = at(1);
                    blocks.back().first_successor = static_cast<uint32_t>(successors.size());
                    blocks.back().end_successor = blocks.back().first_successor;
                    block_of.Set(at(1), static_cast<uint32_t>(blocks.size()));
                }
                return true;
            default:
                break;
        }
        if (wide && count > 2 && wide->Get(at(1)) == 1) {
            wide->Set(at(2), 2);  // A value of a 64-bit integer type.
        }
        if (!in_function || blocks.size() == function_begin) {
            return true;
        }
        Block& block = blocks.back();
        auto successor = [&](uint32_t label) {
            successors.push_back(label);
            block.end_successor = static_cast<uint32_t>(successors.size());
        };
        switch (opcode) {
            case 246:  // OpLoopMerge: merge block, continue target, control
                block.merge = at(1);
                block.continue_target = count > 2 ? at(2) : 0;
                break;
            case 247:  // OpSelectionMerge: merge block, control
                block.merge = at(1);
                break;
            case 249:  // OpBranch: target
                successor(at(1));
                break;
            case 250:  // OpBranchConditional: condition, true target, false target
                for (size_t k = 2; k < 4 && k < count; k++) {
                    successor(at(k));
                }
                // An if statement, a `break if`, or a break or continue in an if statement.
                block.has_statement = block.has_statement || (count > 3 && at(2) != at(3));
                break;
            case 251: {  // OpSwitch: selector, default, then literal and target pairs
                block.is_switch = true;
                const size_t literal_words = wide && wide->Get(at(1)) == 2 ? 2 : 1;
                if (count > 2) {
                    successor(at(2));
                }
                for (size_t k = 3 + literal_words; k < count; k += literal_words + 1) {
                    successor(at(k));
                }
                break;
            }
            case 57:  // OpFunctionCall
                block.may_return = true;
                break;
            case 254:  // OpReturnValue: a return statement
                block.may_return = true;
                block.has_statement = true;
                break;
            case 62:   // OpStore
            case 63:   // OpCopyMemory
            case 99:   // OpImageWrite
            case 224:  // OpControlBarrier
            case 228:  // OpAtomicStore
                block.has_statement = true;
                break;
            default:
                break;
        }
        return true;
    });
    // A function the words end in without its OpFunctionEnd is measured too.
    return walked && (!in_function || walk_function()) && succeeded_;
}

Program ParserImpl::MakeProgram() {
    return Program(std::move(program_builder_));
}

bool ParserImpl::BuildInternalModule() {
    if (!succeeded_) {
        return false;
    }
    {
        SpirvToolsCall call;
        module_context_ = spvtools::BuildModule(
            spirv_context_->target_env, spirv_context_->consumer, words_.data(), words_.size());
        if (module_context_) {
            spirv_module_ = module_context_->module();
            def_use_ = module_context_->get_def_use_mgr();
            constant_analysis_ = module_context_->get_constant_mgr();
            type_analysis_ = module_context_->get_type_mgr();
        }
    }
    if (!module_context_) {
        return Fail() << "internal error: couldn't build the internal representation of the "
                         "module";
    }
    IndexDecorations();

    // Order the functions callees first, with an explicit stack so that no call depth exhausts
    // the machine stack. A function is appended once every function it calls has been.
    functions_callees_first_.clear();
    std::unordered_map<uint32_t, const spvtools::opt::Function*> by_id;
    for (const auto& function : *spirv_module_) {
        by_id.emplace(function.result_id(), &function);
    }
    std::unordered_set<const spvtools::opt::Function*> visited;
    struct Frame {
        const spvtools::opt::Function* function;
        std::vector<const spvtools::opt::Function*> callees;
        size_t next = 0;
    };
    auto enter = [&](const spvtools::opt::Function* function, std::vector<Frame>& stack) {
        visited.insert(function);
        Frame frame{function, {}, 0};
        for (const auto& block : *function) {
            for (const auto& inst : block) {
                if (OpcodeOf(inst) == kOpFunctionCall && inst.NumInOperands() > 0) {
                    auto found = by_id.find(inst.GetSingleWordInOperand(0));
                    if (found != by_id.end()) {
                        frame.callees.push_back(found->second);
                    }
                }
            }
        }
        stack.push_back(std::move(frame));
    };
    for (const auto& function : *spirv_module_) {
        if (visited.count(&function)) {
            continue;
        }
        std::vector<Frame> stack;
        enter(&function, stack);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.callees.size()) {
                const auto* callee = top.callees[top.next++];
                if (!visited.count(callee)) {
                    enter(callee, stack);  // may reallocate: `top` is not used after this
                }
                continue;
            }
            functions_callees_first_.push_back(top.function);
            stack.pop_back();
        }
    }
    return succeeded_;
}

bool ParserImpl::ParseInternalModule() {
    if (!succeeded_) {
        return false;
    }
    RegisterLineNumbers();
    if (!ParseModuleDeclarations()) {
        return false;
    }
    if (!TranslateFunctions()) {
        return false;
    }
    return succeeded_;
}

bool ParserImpl::RegisterLineNumbers() {
    // The locations are looked up for few instructions, and for none in most modules the reader
    // refuses, so the instructions are numbered on the first lookup. The reader may add
    // instructions to the module in between (a pointer type it asks for); those are left out, as
    // if the instructions had been numbered now: each instruction made from here on takes a
    // larger unique id than the limit.
    line_number_limit_ = module_context_->TakeNextUniqueId();
    instructions_numbered_ = false;
    instruction_locations_.clear();
    return true;
}

void ParserImpl::NumberInstructions() const {
    instructions_numbered_ = true;
    if (spirv_module_ == nullptr) {
        return;
    }
    const uint32_t limit = line_number_limit_;
    size_t instruction_number = 0;
    bool in_op_line_scope = false;
    Source::Location op_line_source{};
    auto record = [&](const Instruction* inst) {
        if (inst->unique_id() >= limit) {
            return;
        }
        instruction_number++;
        const uint32_t opcode = OpcodeOf(*inst);
        if (opcode == kOpNoLine) {
            in_op_line_scope = false;
        } else if (opcode == kOpLine) {
            in_op_line_scope = true;
            op_line_source.line = inst->NumInOperands() > 1 ? inst->GetSingleWordInOperand(1) : 0;
            op_line_source.column = inst->NumInOperands() > 2 ? inst->GetSingleWordInOperand(2) : 0;
        }
        Source::Location location{};
        if (in_op_line_scope) {
            location = op_line_source;
        } else {
            location.line = instruction_number;
            location.column = 0;
        }
        const size_t id = inst->unique_id();
        if (id >= instruction_locations_.size()) {
            instruction_locations_.resize(std::max(id + 1, instruction_locations_.size() * 2));
        }
        instruction_locations_[id] = {inst, location};
    };

    // The instructions are numbered in the order of Module::ForEachInst() with the debug line
    // instructions: each instruction after the line instructions attached to it. That walk calls
    // through a std::function for every instruction; the same order is walked here directly.
    // Only a function's parameters, blocks and end are reachable from outside it: its debug
    // instructions in the header and the non-semantic instructions after it are not, and a module
    // can have them only through an extended-instruction import other than GLSL.std.450, so such
    // a module is still walked by ForEachInst().
    for (const auto& import : spirv_module_->ext_inst_imports()) {
        if (import.NumInOperands() < 1 || import.GetInOperand(0).AsString() != "GLSL.std.450") {
            spirv_module_->ForEachInst([&](const Instruction* inst) { record(inst); }, true);
            return;
        }
    }
    auto visit = [&](const Instruction& inst) {
        for (const Instruction& line : inst.dbg_line_insts()) {
            record(&line);
        }
        record(&inst);
    };
    auto visit_all = [&](const auto& range) {
        for (const Instruction& inst : range) {
            visit(inst);
        }
    };
    const spvtools::opt::Module& module = *spirv_module_;
    visit_all(module.capabilities());
    visit_all(module.extensions());
    visit_all(module.ext_inst_imports());
    if (const Instruction* memory_model = module.GetMemoryModel()) {
        visit(*memory_model);
    }
    if (const Instruction* address_mode = module.GetSampledImageAddressMode()) {
        visit(*address_mode);
    }
    visit_all(module.entry_points());
    visit_all(module.execution_modes());
    visit_all(module.debugs1());
    visit_all(module.debugs2());
    visit_all(module.debugs3());
    visit_all(module.ext_inst_debuginfo());
    visit_all(module.annotations());
    visit_all(module.types_values());
    for (const auto& function : module) {
        visit(function.DefInst());
        function.ForEachParam([&](const Instruction* param) { visit(*param); });
        for (const auto& block : function) {
            if (const Instruction* label = block.GetLabelInst()) {
                visit(*label);
            }
            visit_all(block);
        }
        if (const Instruction* end = function.EndInst()) {
            visit(*end);
        }
    }
}

Source ParserImpl::SourceOfInstruction(const Instruction* inst) const {
    if (inst == nullptr) {
        return Source{};
    }
    if (!instructions_numbered_) {
        NumberInstructions();
    }
    const size_t id = inst->unique_id();
    if (id >= instruction_locations_.size() || instruction_locations_[id].inst != inst) {
        return Source{};
    }
    const Source::Location& location = instruction_locations_[id].location;
    return Source(Source::Range(location, location));
}

bool ParserImpl::IsGlslExtendedInstruction(const Instruction& inst) const {
    return inst.opcode() == spv::Op::OpExtInst && inst.NumInOperands() > 0 &&
           glsl_import_ids_.count(inst.GetSingleWordInOperand(0));
}

bool ParserImpl::IsIgnoredExtendedInstruction(const Instruction& inst) const {
    return inst.opcode() == spv::Op::OpExtInst && inst.NumInOperands() > 0 &&
           ignored_import_ids_.count(inst.GetSingleWordInOperand(0));
}

bool ParserImpl::ParseModuleDeclarations() {
    if (!succeeded_) {
        return false;
    }
    if (!ClassifyExtInstImports()) {
        return false;
    }
    if (!RegisterDebugNames()) {
        return false;
    }
    if (!FindWorkgroupSizeBuiltin()) {
        return false;
    }
    if (!CollectEntryPoints()) {
        return false;
    }
    if (!RegisterHandleUsage()) {
        return false;
    }
    if (!RegisterModuleTypes()) {
        return false;
    }
    if (!CheckPointerRoots()) {
        return false;
    }
    if (!EmitSpecConstantOverrides()) {
        return false;
    }
    if (!EmitGlobalVariables()) {
        return false;
    }
    return succeeded_;
}

bool ParserImpl::ClassifyExtInstImports() {
    for (const auto& import : spirv_module_->ext_inst_imports()) {
        const std::string name = import.GetInOperand(0).AsString();
        if (name == "GLSL.std.450") {
            glsl_import_ids_.insert(import.result_id());
        } else if (name.rfind("NonSemantic.", 0) == 0) {
            ignored_import_ids_.insert(import.result_id());
        } else {
            return Fail() << "Unrecognized extended instruction set: " << name;
        }
    }
    return true;
}

bool ParserImpl::RegisterDebugNames() {
    if (!succeeded_) {
        return false;
    }
    for (const auto& entry_point : spirv_module_->entry_points()) {
        const uint32_t function_id = entry_point.GetSingleWordInOperand(1);
        const std::string name = entry_point.GetInOperand(2).AsString();
        if (!IsWgslIdentifier(name)) {
            return Fail() << "entry point name is not a valid WGSL identifier: " << name;
        }
        // A keyword or reserved word cannot name a function. An entry point keeps its name, so
        // it is refused.
        if (reader::wgsl::IsKeywordOrReservedWord(name)) {
            return Fail() << "entry point name is not a valid WGSL identifier: " << name
                          << " is a WGSL keyword or reserved word";
        }
        names_.SuggestName(function_id, name);
        if (!names_.IsRegistered(name) && !names_.Register(name)) {
            return false;
        }
    }
    std::string decoded;
    for (const auto& inst : spirv_module_->debugs2()) {
        const uint32_t opcode = OpcodeOf(inst);
        if (opcode == kOpName && inst.NumInOperands() > 1) {
            const std::string_view name = LiteralString(inst.GetInOperand(1), decoded);
            if (!name.empty()) {
                names_.SuggestName(inst.GetSingleWordInOperand(0), name);
            }
        } else if (opcode == kOpMemberName && inst.NumInOperands() > 2) {
            const std::string_view name = LiteralString(inst.GetInOperand(2), decoded);
            if (!name.empty()) {
                names_.SuggestMemberName(inst.GetSingleWordInOperand(0),
                                         inst.GetSingleWordInOperand(1), name);
            }
        }
    }
    // FinishStructMemberNames drops names past the last member, so an OpMemberName whose index
    // is out of range is ignored.
    for (const auto& type : spirv_module_->types_values()) {
        if (OpcodeOf(type) == kOpTypeStruct) {
            names_.FinishStructMemberNames(type.result_id(), type.NumInOperands());
        }
    }
    return true;
}

bool ParserImpl::CheckEarlyFragmentTests() {
    std::unordered_map<uint32_t, const spvtools::opt::Function*> functions;
    for (const auto& function : *spirv_module_) {
        functions.emplace(function.result_id(), &function);
    }
    // The first instruction of `function` or of a function it calls that writes storage memory
    // or is an atomic, or null.
    auto first_observable = [&](uint32_t function_id) -> const Instruction* {
        auto writes_storage = [&](uint32_t pointer_id) {
            const Instruction* pointer = def_use_->GetDef(pointer_id);
            const Instruction* type = pointer ? def_use_->GetDef(pointer->type_id()) : nullptr;
            if (type == nullptr || OpcodeOf(*type) != kOpTypePointer) {
                return false;
            }
            const uint32_t storage_class = type->GetSingleWordInOperand(0);
            return storage_class == kStorageClassUniform ||
                   storage_class == kStorageClassStorageBuffer ||
                   storage_class == kStorageClassImage;
        };
        std::vector<uint32_t> pending{function_id};
        std::unordered_set<uint32_t> seen{function_id};
        while (!pending.empty()) {
            auto found = functions.find(pending.back());
            pending.pop_back();
            if (found == functions.end()) {
                continue;
            }
            const Instruction* observable = nullptr;
            found->second->WhileEachInst([&](const Instruction* inst) {
                const uint32_t opcode = OpcodeOf(*inst);
                if ((opcode >= kOpAtomicLoad && opcode <= kOpAtomicXor) ||
                    opcode == kOpAtomicFlagTestAndSet || opcode == kOpAtomicFlagClear ||
                    opcode == kOpImageWrite ||
                    ((opcode == kOpStore || opcode == kOpCopyMemory ||
                      opcode == kOpCopyMemorySized) &&
                     writes_storage(inst->GetSingleWordInOperand(0)))) {
                    observable = inst;
                    return false;
                }
                if (opcode == kOpFunctionCall) {
                    const uint32_t callee = inst->GetSingleWordInOperand(0);
                    if (seen.insert(callee).second) {
                        pending.push_back(callee);
                    }
                }
                return true;
            });
            if (observable != nullptr) {
                return observable;
            }
        }
        return nullptr;
    };
    for (const auto& mode : spirv_module_->execution_modes()) {
        if (mode.NumInOperands() < 2 ||
            mode.GetSingleWordInOperand(1) != kExecutionModeEarlyFragmentTests) {
            continue;
        }
        const uint32_t function_id = mode.GetSingleWordInOperand(0);
        auto records = entry_points_by_function_.find(function_id);
        if (records == entry_points_by_function_.end()) {
            continue;
        }
        for (const EntryPointRecord& ep : records->second) {
            if (ep.stage != ast::PipelineStage::kFragment) {
                continue;
            }
            const char* const intro =
                " asks for early fragment tests (the EarlyFragmentTests execution mode), which "
                "WGSL cannot express, and ";
            for (const uint32_t id : ep.outputs) {
                for (const auto& decoration : DecorationsOf(id)) {
                    if (decoration.size() == 2 && decoration[0] == kDecorationBuiltIn &&
                        decoration[1] == kBuiltInFragDepth) {
                        return Fail() << "entry point " << ep.name << intro
                                      << "writes the depth: output variable " << names_.Name(id)
                                      << " (%" << id << ")";
                    }
                }
            }
            if (const Instruction* inst = first_observable(function_id)) {
                return Fail() << "entry point " << ep.name << intro
                              << "writes storage memory or uses atomics: " << inst->PrettyPrint();
            }
        }
    }
    return true;
}

bool ParserImpl::FindWorkgroupSizeBuiltin() {
    for (const auto& inst : spirv_module_->annotations()) {
        if (OpcodeOf(inst) != kOpDecorate || inst.NumInOperands() < 3) {
            continue;
        }
        if (inst.GetSingleWordInOperand(1) == kDecorationBuiltIn &&
            inst.GetSingleWordInOperand(2) == kBuiltInWorkgroupSize) {
            workgroup_size_decoration_.decorated_id = inst.GetSingleWordInOperand(0);
        }
    }
    if (workgroup_size_decoration_.decorated_id == 0) {
        return true;
    }
    const Instruction* composite = def_use_->GetDef(workgroup_size_decoration_.decorated_id);
    if (composite == nullptr) {
        return Fail() << "Invalid WorkgroupSize builtin value";
    }
    const uint32_t opcode = OpcodeOf(*composite);
    if (opcode != kOpConstantComposite && opcode != kOpSpecConstantComposite) {
        return Fail() << "Invalid WorkgroupSize builtin.  Expected 3-element "
                         "OpSpecConstantComposite or OpConstantComposite:  "
                      << composite->PrettyPrint();
    }
    workgroup_size_decoration_.vector_type_id = composite->type_id();
    const Instruction* vector_type = def_use_->GetDef(composite->type_id());
    if (vector_type != nullptr && vector_type->NumInOperands() > 0) {
        workgroup_size_decoration_.component_type_id = vector_type->GetSingleWordInOperand(0);
    }
    for (uint32_t i = 0; i < 3; i++) {
        if (!ReadWorkgroupSizeComponent(*composite, &workgroup_size_decoration_.component_ids[i],
                                        &workgroup_size_decoration_.component_values[i], i)) {
            return false;
        }
    }
    return true;
}

bool ParserImpl::ReadWorkgroupSizeComponent(const Instruction& composite,
                                            uint32_t* id_field,
                                            uint32_t* value_field,
                                            uint32_t index) {
    // A malformed composite with too few components has no definition for the missing ones.
    const uint32_t id =
        index < composite.NumInOperands() ? composite.GetSingleWordInOperand(index) : 0;
    const Instruction* def = id != 0 ? def_use_->GetDef(id) : nullptr;
    if (def != nullptr && (OpcodeOf(*def) == kOpConstant || OpcodeOf(*def) == kOpSpecConstant) &&
        def->NumInOperands() == 1) {
        *id_field = id;
        *value_field = def->GetSingleWordInOperand(0);
        return true;
    }
    return Fail() << "invalid component " << index << " of workgroupsize "
                  << (def != nullptr ? def->PrettyPrint() : std::string("no definition"));
}

bool ParserImpl::CollectEntryPoints() {
    std::unordered_map<uint32_t, WorkgroupDims> local_sizes;
    for (const auto& mode : spirv_module_->execution_modes()) {
        if (mode.NumInOperands() < 2 || mode.GetSingleWordInOperand(1) != kExecutionModeLocalSize) {
            continue;
        }
        if (mode.NumInOperands() != 5) {
            return Fail() << "invalid LocalSize execution mode: " << mode.PrettyPrint();
        }
        local_sizes[mode.GetSingleWordInOperand(0)] = {mode.GetSingleWordInOperand(2),
                                                       mode.GetSingleWordInOperand(3),
                                                       mode.GetSingleWordInOperand(4)};
    }

    for (const auto& entry_point : spirv_module_->entry_points()) {
        const uint32_t model = entry_point.GetSingleWordInOperand(0);
        const uint32_t function_id = entry_point.GetSingleWordInOperand(1);
        std::string ep_name = entry_point.GetInOperand(2).AsString();
        if (!IsWgslIdentifier(ep_name)) {
            return Fail() << "entry point name is not a valid WGSL identifier: " << ep_name;
        }
        const std::string declared_name = ep_name;

        bool owns_inner_function = false;
        std::string inner_implementation_name;
        auto existing = entry_points_by_function_.find(function_id);
        if (existing != entry_points_by_function_.end() && !existing->second.empty()) {
            inner_implementation_name = existing->second[0].inner_name;
        } else {
            inner_implementation_name = names_.MakeDerivedName(declared_name);
            owns_inner_function = true;
        }
        VESK_ASSERT(Reader, !inner_implementation_name.empty());
        VESK_ASSERT(Reader, ep_name != inner_implementation_name);

        std::vector<uint32_t> inputs;
        std::vector<uint32_t> outputs;
        for (uint32_t i = 3; i < entry_point.NumInOperands(); i++) {
            const uint32_t var_id = entry_point.GetSingleWordInOperand(i);
            const Instruction* var = def_use_->GetDef(var_id);
            if (var == nullptr || var->NumInOperands() < 1) {
                continue;
            }
            const uint32_t storage_class = var->GetSingleWordInOperand(0);
            std::vector<uint32_t>* list = storage_class == kStorageClassInput    ? &inputs
                                          : storage_class == kStorageClassOutput ? &outputs
                                                                                 : nullptr;
            if (list != nullptr) {
                list->push_back(var_id);
            }
        }
        // In id order, each once: an interface may name a variable twice.
        for (std::vector<uint32_t>* list : {&inputs, &outputs}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        utils::Vector<uint32_t, 8> input_ids;
        for (uint32_t id : inputs) {
            input_ids.Push(id);
        }
        utils::Vector<uint32_t, 8> output_ids;
        for (uint32_t id : outputs) {
            output_ids.Push(id);
        }

        const ast::PipelineStage stage = enums_.ToPipelineStage(model);
        WorkgroupDims workgroup_size;
        if (stage == ast::PipelineStage::kCompute) {
            if (workgroup_size_decoration_.decorated_id != 0) {
                workgroup_size = {workgroup_size_decoration_.component_values[0],
                                  workgroup_size_decoration_.component_values[1],
                                  workgroup_size_decoration_.component_values[2]};
            } else {
                auto found = local_sizes.find(function_id);
                if (found != local_sizes.end()) {
                    workgroup_size = found->second;
                }
            }
        }
        entry_points_by_function_[function_id].emplace_back(
            ep_name, stage, owns_inner_function, std::move(inner_implementation_name),
            std::move(input_ids), std::move(output_ids), workgroup_size);
    }
    return succeeded_;
}

void ParserImpl::GatherFunctionFacts() {
    function_facts_.clear();
    // The Input variables of the workgroup id and the number of workgroups.
    std::unordered_set<uint32_t> uniform_inputs;
    for (const auto& [id, builtin] : special_builtin_ids_) {
        if (builtin != kBuiltInWorkgroupId && builtin != kBuiltInNumWorkgroups) {
            continue;
        }
        const Instruction* var = def_use_->GetDef(id);
        if (var != nullptr && OpcodeOf(*var) == kOpVariable && var->NumInOperands() > 0 &&
            var->GetSingleWordInOperand(0) == kStorageClassInput) {
            uniform_inputs.insert(id);
        }
    }
    // Callees come first, so the facts of every callee are complete when a caller is walked.
    // Each function gathers only the inputs it meets, so that the walk costs the size of the
    // function, however many such inputs the module declares.
    for (const spvtools::opt::Function* function : functions_callees_first_) {
        FunctionFacts facts;
        facts.never_returns = function->begin() != function->end();
        std::vector<uint32_t>& reads = facts.uniform_builtin_inputs;
        for (const auto& block : *function) {
            for (const auto& inst : block) {
                const uint32_t opcode = OpcodeOf(inst);
                if (opcode == kOpKill) {
                    facts.may_kill = true;
                } else if (opcode == kOpReturn || opcode == kOpReturnValue) {
                    facts.never_returns = false;
                } else if (opcode == kOpFunctionCall && inst.NumInOperands() > 0) {
                    auto callee = function_facts_.find(inst.GetSingleWordInOperand(0));
                    if (callee != function_facts_.end()) {
                        facts.may_kill |= callee->second.may_kill;
                        reads.insert(reads.end(), callee->second.uniform_builtin_inputs.begin(),
                                     callee->second.uniform_builtin_inputs.end());
                    }
                }
                if (uniform_inputs.empty()) {
                    continue;
                }
                for (uint32_t i = 0; i < inst.NumInOperands(); i++) {
                    const spvtools::opt::Operand& operand = inst.GetInOperand(i);
                    if (spvIsInIdType(operand.type) && !operand.words.empty() &&
                        uniform_inputs.count(operand.words[0]) != 0) {
                        reads.push_back(operand.words[0]);
                    }
                }
            }
        }
        // In id order, each once.
        std::sort(reads.begin(), reads.end());
        reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
        function_facts_[function->result_id()] = std::move(facts);
    }
}

const FunctionFacts& ParserImpl::FactsOfFunction(uint32_t function_id) const {
    static const FunctionFacts kNone;
    auto found = function_facts_.find(function_id);
    return found == function_facts_.end() ? kNone : found->second;
}

const std::string& ParserImpl::KillFlagName() {
    if (kill_flag_name_.empty()) {
        kill_flag_name_ = names_.MakeDerivedName("killed");
    }
    return kill_flag_name_;
}

bool ParserImpl::TranslateFunctions() {
    if (!succeeded_) {
        return false;
    }
    GatherFunctionFacts();
    for (const auto* function : functions_callees_first_) {
        if (!succeeded_) {
            return false;
        }
        auto found = entry_points_by_function_.find(function->result_id());
        if (found == entry_points_by_function_.end()) {
            FunctionEmitter emitter(this, *function, nullptr);
            const bool result = emitter.EmitFunction();
            // An emitter that reports success must not hide a failure it recorded.
            succeeded_ = succeeded_ && result;
            continue;
        }
        for (const auto& ep_info : found->second) {
            FunctionEmitter emitter(this, *function, &ep_info);
            const bool result = emitter.EmitFunction();
            succeeded_ = succeeded_ && result;
            if (!result) {
                return false;
            }
        }
    }
    return succeeded_;
}

}  // namespace vesk::reader::spirv
