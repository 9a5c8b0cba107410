// Copyright 2026 The vesk Authors
//
// The SPIR-V reader over one large module made of many corpus modules, so that the growth of its
// cost with the size of a module can be read off: the modules of the corpus that the reader loads
// and that can share one per-vertex structure are merged into one module (each with its ids moved
// past those before it, its entry points and names renamed), and that module of N copies of them
// is read whole.
//
// BM_ConcatenatedRead/<copies>: the whole reader (reader::spirv::Parse, the program destroyed in
// the timed part) over the module of `copies` copies, 1, 2, 4 and 8. The time column is the whole
// reader; `tools_ms` is the SPIRV-Tools work in it (validation, module building, the four
// analyses and the destruction of the context and module, timed at each call, as
// bench/spirv_reader.cc's BM_SpirvToolsInReader times them), `own_ms` the reader's own work (the
// rest), in milliseconds of processor time per read. `module_kb`, `modules` (the corpus modules
// merged, of the `loadable` ones that the reader loads), `functions` and `entry_points` describe
// the module.
// BM_ConcatenatedValidation/<copies>: the validation alone, as the reader first runs it.
//
// Under callgrind each benchmark counts one read (or one validation) only, its first timed one,
// which follows an untimed read. Run one benchmark at a time with collection off at the start;
// the instructions collected are then, for BM_ConcatenatedRead, the reader's own work alone
// (collection stops in its calls into SPIRV-Tools, which the benchmark is told of as
// bench/spirv_reader.cc's BM_SpirvToolsInReader is), and for BM_ConcatenatedValidation the
// validator's:
//   valgrind --tool=callgrind --collect-atstart=no
//     build-release/bench/vesk_bench_spirv_reader_concatenated
//     --benchmark_filter='BM_ConcatenatedRead/copies:8$'
// scripts/spirv-reader-growth.sh runs every benchmark and size that way and prints the counts
// with their growth per doubling.
//
// Build with an optimized configuration; run pinned to one core, for example
//   taskset -c 2 build-release/bench/vesk_bench_spirv_reader_concatenated

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "spirv-tools/libspirv.h"
#include "spirv-tools/libspirv.hpp"
#include "thread_clock.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/utils/corpus_files.h"

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VESK_BENCH_CALLGRIND 1
#endif
#endif

namespace vesk::bench {
namespace {

constexpr spv_target_env kTargetEnv = SPV_ENV_VULKAN_1_1;

// Collection of callgrind's counts, when the benchmark runs under it.
bool UnderCallgrind() {
#if defined(VESK_BENCH_CALLGRIND)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}
void StartCounting() {
#if defined(VESK_BENCH_CALLGRIND)
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;
#endif
}
void StopCounting() {
#if defined(VESK_BENCH_CALLGRIND)
    CALLGRIND_TOGGLE_COLLECT;
#endif
}

// SPIR-V opcodes, decorations and storage classes used by the merge.
constexpr uint32_t kOpSourceContinued = 2;
constexpr uint32_t kOpSource = 3;
constexpr uint32_t kOpSourceExtension = 4;
constexpr uint32_t kOpName = 5;
constexpr uint32_t kOpMemberName = 6;
constexpr uint32_t kOpString = 7;
constexpr uint32_t kOpExtension = 10;
constexpr uint32_t kOpExtInstImport = 11;
constexpr uint32_t kOpMemoryModel = 14;
constexpr uint32_t kOpEntryPoint = 15;
constexpr uint32_t kOpExecutionMode = 16;
constexpr uint32_t kOpCapability = 17;
constexpr uint32_t kOpTypeVoid = 19;
constexpr uint32_t kOpTypeArray = 28;
constexpr uint32_t kOpTypeRuntimeArray = 29;
constexpr uint32_t kOpTypeStruct = 30;
constexpr uint32_t kOpTypePointer = 32;
constexpr uint32_t kOpTypeFunction = 33;
constexpr uint32_t kOpConstant = 43;
constexpr uint32_t kOpFunction = 54;
constexpr uint32_t kOpVariable = 59;
constexpr uint32_t kOpDecorate = 71;
constexpr uint32_t kOpMemberDecorate = 72;
constexpr uint32_t kOpDecorationGroup = 73;
constexpr uint32_t kOpGroupDecorate = 74;
constexpr uint32_t kOpGroupMemberDecorate = 75;
constexpr uint32_t kOpModuleProcessed = 330;
constexpr uint32_t kOpExecutionModeId = 331;
constexpr uint32_t kOpDecorateId = 332;
constexpr uint32_t kOpDecorateString = 5632;
constexpr uint32_t kOpMemberDecorateString = 5633;
constexpr uint32_t kDecorationSpecId = 1;
constexpr uint32_t kDecorationBuiltIn = 11;
constexpr uint32_t kStorageClassInput = 1;
constexpr uint32_t kStorageClassOutput = 3;

/// One instruction of a module, with its operands as SPIRV-Tools' binary parser describes them.
struct ParsedInstruction {
    std::vector<uint32_t> words;
    std::vector<spv_parsed_operand_t> operands;
    uint32_t opcode = 0;
    uint32_t result_id = 0;

    /// @returns true when operand `i` is an id (of a result, a type, a value, a scope or a
    /// memory semantics)
    bool IsId(size_t i) const {
        switch (operands[i].type) {
            case SPV_OPERAND_TYPE_ID:
            case SPV_OPERAND_TYPE_TYPE_ID:
            case SPV_OPERAND_TYPE_RESULT_ID:
            case SPV_OPERAND_TYPE_MEMORY_SEMANTICS_ID:
            case SPV_OPERAND_TYPE_SCOPE_ID:
                return true;
            default:
                return false;
        }
    }
    /// @returns the first word of operand `i`
    uint32_t Word(size_t i) const { return words[operands[i].offset]; }
};

/// A module split into instructions.
struct ParsedModule {
    uint32_t version = 0;
    uint32_t generator = 0;
    uint32_t bound = 0;
    std::vector<ParsedInstruction> instructions;
};

bool SplitIntoInstructions(const std::vector<uint32_t>& words, ParsedModule* out) {
    spv_context context = spvContextCreate(kTargetEnv);
    auto header = [](void* user, spv_endianness_t, uint32_t, uint32_t version, uint32_t generator,
                     uint32_t bound, uint32_t) -> spv_result_t {
        auto* module = static_cast<ParsedModule*>(user);
        module->version = version;
        module->generator = generator;
        module->bound = bound;
        return SPV_SUCCESS;
    };
    auto instruction = [](void* user, const spv_parsed_instruction_t* parsed) -> spv_result_t {
        auto* module = static_cast<ParsedModule*>(user);
        ParsedInstruction inst;
        inst.words.assign(parsed->words, parsed->words + parsed->num_words);
        inst.operands.assign(parsed->operands, parsed->operands + parsed->num_operands);
        inst.opcode = parsed->opcode;
        inst.result_id = parsed->result_id;
        module->instructions.push_back(std::move(inst));
        return SPV_SUCCESS;
    };
    const spv_result_t result =
        spvBinaryParse(context, out, words.data(), words.size(), header, instruction, nullptr);
    spvContextDestroy(context);
    return result == SPV_SUCCESS;
}

/// @returns the words of a literal string operand holding `text`
std::vector<uint32_t> StringWords(const std::string& text) {
    std::vector<uint32_t> words(text.size() / 4 + 1, 0);
    std::memcpy(words.data(), text.data(), text.size());
    return words;
}

/// @returns the literal string operand `i` of `inst`
std::string StringOperand(const ParsedInstruction& inst, size_t i) {
    const auto& operand = inst.operands[i];
    const char* chars = reinterpret_cast<const char*>(&inst.words[operand.offset]);
    return std::string(chars, strnlen(chars, operand.num_words * 4u));
}

/// Merges modules into one. Each added module's ids are moved past those of the modules before
/// it; its entry points and debug names get a suffix, so that every copy of a module keeps names
/// of its own. What SPIR-V allows a module to declare once is shared: the capabilities, the
/// extensions, the extended-instruction imports, the memory model and the non-aggregate types
/// (with the pointer types, the arrays of shared types and the structures of built-in members
/// with the Input and Output variables of those structures, since the reader takes one such
/// variable per module). Specialization ids are renumbered where an earlier module took them.
class ModuleMerger {
  public:
    /// Adds `module`. A module that cannot share what it must (another memory model, or a
    /// structure of built-in members other than the one an earlier module declared) is left
    /// out.
    /// @returns true when the module was added
    bool Add(const ParsedModule& module, const std::string& suffix) {
        // The decorations of each id, for the keys of the shared declarations.
        std::map<uint32_t, std::vector<std::vector<uint32_t>>> decorations;
        std::map<uint32_t, const ParsedInstruction*> constants;
        std::set<uint32_t> builtin_structs;
        std::map<uint32_t, const ParsedInstruction*> structs;
        for (const auto& inst : module.instructions) {
            if (inst.opcode == kOpTypeStruct) {
                structs[inst.result_id] = &inst;
            }
            if (inst.opcode == kOpDecorate || inst.opcode == kOpMemberDecorate) {
                decorations[inst.Word(0)].emplace_back(inst.words.begin() + 2, inst.words.end());
                const size_t kind = inst.opcode == kOpDecorate ? 1 : 2;
                if (inst.opcode == kOpMemberDecorate && inst.operands.size() > kind &&
                    inst.Word(kind) == kDecorationBuiltIn) {
                    builtin_structs.insert(inst.Word(0));
                }
            } else if (inst.opcode == kOpConstant) {
                constants[inst.result_id] = &inst;
            }
        }
        for (auto& [id, list] : decorations) {
            std::sort(list.begin(), list.end());
        }
        // The member types of the structures of built-ins, shared with them.
        std::set<uint32_t> builtin_members;
        for (const uint32_t id : builtin_structs) {
            if (auto found = structs.find(id); found != structs.end()) {
                for (size_t i = 1; i < found->second->operands.size(); i++) {
                    builtin_members.insert(found->second->Word(i));
                }
            }
        }

        // The ids this module shares with the modules before it, and the shared declarations it
        // makes.
        const uint32_t base = bound_ - 1;
        std::map<uint32_t, uint32_t> shared;
        std::map<std::vector<uint32_t>, uint32_t> new_keys;
        bool new_builtin_struct = false;
        auto map_id = [&](uint32_t id) {
            auto found = shared.find(id);
            return found != shared.end() ? found->second : id + base;
        };
        // The key of a declaration: its words with ids mapped, the result id left out, an array
        // length given by its value, then its decorations.
        auto key_of = [&](const ParsedInstruction& inst) {
            std::vector<uint32_t> key{inst.opcode};
            for (size_t i = 0; i < inst.operands.size(); i++) {
                if (inst.operands[i].type == SPV_OPERAND_TYPE_RESULT_ID) {
                    continue;
                }
                const uint32_t word = inst.Word(i);
                if (inst.opcode == kOpTypeArray && i == 2 && constants.count(word)) {
                    const ParsedInstruction& length = *constants[word];
                    key.push_back(map_id(length.Word(0)));
                    key.insert(key.end(), length.words.begin() + 3, length.words.end());
                    continue;
                }
                for (uint32_t k = 0; k < inst.operands[i].num_words; k++) {
                    const uint32_t w = inst.words[inst.operands[i].offset + k];
                    key.push_back(inst.IsId(i) ? map_id(w) : w);
                }
            }
            key.push_back(0xffffffffu);
            for (const auto& decoration : decorations[inst.result_id]) {
                key.insert(key.end(), decoration.begin(), decoration.end());
                key.push_back(0xfffffffeu);
            }
            return key;
        };
        auto is_shared_id = [&](uint32_t id) { return shared.count(id) != 0; };
        auto share = [&](const ParsedInstruction& inst, std::vector<uint32_t> key) {
            auto found = keys_.find(key);
            if (found == keys_.end()) {
                found = new_keys.find(key);
                if (found == new_keys.end()) {
                    new_keys.emplace(std::move(key), inst.result_id + base);
                    return;
                }
            }
            shared[inst.result_id] = found->second;
        };
        std::vector<uint32_t> memory_model;
        std::set<uint32_t> builtin_pointers;
        for (const auto& inst : module.instructions) {
            const uint32_t op = inst.opcode;
            if (op == kOpExtInstImport) {
                auto found = imports_.find(StringOperand(inst, 1));
                if (found != imports_.end()) {
                    shared[inst.result_id] = found->second;
                }
            } else if (op == kOpMemoryModel) {
                memory_model = inst.words;
            } else if (op >= kOpTypeVoid && op <= kOpTypeFunction) {
                switch (op) {
                    case kOpTypeRuntimeArray:
                        break;  // an aggregate that no structure of built-ins holds
                    case kOpTypeArray:
                        if (builtin_members.count(inst.result_id)) {
                            share(inst, key_of(inst));
                        }
                        break;
                    case kOpTypeStruct:
                        if (builtin_structs.count(inst.result_id)) {
                            auto key = key_of(inst);
                            if (keys_.count(key) == 0) {
                                if (builtin_struct_declared_ || new_builtin_struct) {
                                    return false;
                                }
                                new_builtin_struct = true;
                            }
                            share(inst, std::move(key));
                        }
                        break;
                    default:
                        share(inst, key_of(inst));
                        break;
                }
                if (op == kOpTypePointer && builtin_structs.count(inst.Word(2))) {
                    builtin_pointers.insert(map_id(inst.result_id));
                }
            } else if (op == kOpVariable) {
                const uint32_t storage = inst.Word(2);
                if ((storage == kStorageClassInput || storage == kStorageClassOutput) &&
                    (builtin_pointers.count(map_id(inst.Word(0))) != 0)) {
                    share(inst, key_of(inst));
                }
            }
        }
        if (!memory_model_.empty() && memory_model != memory_model_) {
            return false;
        }

        // Committed from here on.
        memory_model_ = memory_model;
        builtin_struct_declared_ = builtin_struct_declared_ || new_builtin_struct;
        for (auto& [key, id] : new_keys) {
            keys_.emplace(key, id);
        }
        version_ = std::max(version_, module.version);
        if (generator_ == 0) {
            generator_ = module.generator;
        }
        std::map<uint32_t, uint32_t> spec_ids;  // this module's specialization ids, renumbered
        for (const auto& inst : module.instructions) {
            const uint32_t op = inst.opcode;
            if (inst.result_id != 0 && is_shared_id(inst.result_id)) {
                continue;  // declared by an earlier module
            }
            std::vector<uint32_t> words = inst.words;
            for (size_t i = 0; i < inst.operands.size(); i++) {
                if (inst.IsId(i)) {
                    words[inst.operands[i].offset] = map_id(inst.Word(i));
                }
            }
            switch (op) {
                case kOpCapability:
                case kOpExtension:
                    if (once_.insert(words).second) {
                        (op == kOpCapability ? capabilities_ : extensions_).push_back(words);
                    }
                    break;
                case kOpExtInstImport:
                    imports_.emplace(StringOperand(inst, 1), words[1]);
                    imports_words_.push_back(words);
                    break;
                case kOpMemoryModel:
                    break;
                case kOpEntryPoint:
                    entry_points_.push_back(Renamed(inst, words, 2, suffix));
                    break;
                case kOpExecutionMode:
                case kOpExecutionModeId:
                    execution_modes_.push_back(words);
                    break;
                case kOpString:
                case kOpSource:
                case kOpSourceContinued:
                case kOpSourceExtension:
                    sources_.push_back(words);
                    break;
                case kOpName:
                case kOpMemberName:
                    if (is_shared_id(inst.Word(0))) {
                        break;
                    }
                    names_.push_back(op == kOpName ? Renamed(inst, words, 1, suffix) : words);
                    break;
                case kOpModuleProcessed:
                    processed_.push_back(words);
                    break;
                case kOpDecorate:
                case kOpMemberDecorate:
                case kOpDecorateId:
                case kOpDecorateString:
                case kOpMemberDecorateString:
                case kOpDecorationGroup:
                case kOpGroupDecorate:
                case kOpGroupMemberDecorate:
                    if (op != kOpDecorationGroup && is_shared_id(inst.Word(0))) {
                        break;
                    }
                    if (op == kOpDecorate && words.size() == 4 && words[2] == kDecorationSpecId) {
                        auto [at, added] = spec_ids.emplace(words[3], words[3]);
                        if (added && !spec_ids_.insert(words[3]).second) {
                            while (!spec_ids_.insert(next_spec_id_).second) {
                                next_spec_id_++;
                            }
                            at->second = next_spec_id_;
                        }
                        words[3] = at->second;
                    }
                    annotations_.push_back(words);
                    break;
                default:
                    (in_functions_ || op == kOpFunction ? functions_ : globals_).push_back(words);
                    in_functions_ = in_functions_ || op == kOpFunction;
                    break;
            }
        }
        in_functions_ = false;
        bound_ += module.bound - 1;
        return true;
    }

    /// @returns the words of the merged module
    std::vector<uint32_t> Words() const {
        std::vector<uint32_t> out{0x07230203u, version_, generator_, bound_, 0};
        for (const auto* section :
             {&capabilities_, &extensions_, &imports_words_, &entry_points_, &execution_modes_,
              &sources_, &names_, &processed_, &annotations_, &globals_, &functions_}) {
            if (section == &entry_points_) {
                out.insert(out.end(), memory_model_.begin(), memory_model_.end());
            }
            for (const auto& words : *section) {
                out.insert(out.end(), words.begin(), words.end());
            }
        }
        return out;
    }

  private:
    /// @returns `words`, the mapped words of `inst`, with `suffix` added to its literal string
    /// operand `i`
    static std::vector<uint32_t> Renamed(const ParsedInstruction& inst,
                                         const std::vector<uint32_t>& words,
                                         size_t i,
                                         const std::string& suffix) {
        const auto& operand = inst.operands[i];
        std::vector<uint32_t> out(words.begin(), words.begin() + operand.offset);
        const std::string name = StringOperand(inst, i);
        const auto text = StringWords(name.empty() ? name : name + suffix);
        out.insert(out.end(), text.begin(), text.end());
        out.insert(out.end(), words.begin() + operand.offset + operand.num_words, words.end());
        out[0] = static_cast<uint32_t>(out.size() << 16) | inst.opcode;
        return out;
    }

    uint32_t version_ = 0;
    uint32_t generator_ = 0;
    uint32_t bound_ = 1;
    std::vector<uint32_t> memory_model_;
    std::set<std::vector<uint32_t>> once_;
    std::map<std::string, uint32_t> imports_;
    std::map<std::vector<uint32_t>, uint32_t> keys_;
    bool builtin_struct_declared_ = false;
    std::set<uint32_t> spec_ids_;
    uint32_t next_spec_id_ = 0;
    bool in_functions_ = false;
    std::vector<std::vector<uint32_t>> capabilities_, extensions_, imports_words_, entry_points_,
        execution_modes_, sources_, names_, processed_, annotations_, globals_, functions_;
};

/// The corpus modules that the reader loads, each split into instructions, in name order.
const std::vector<ParsedModule>& LoadableCorpus() {
    static const std::vector<ParsedModule> modules = [] {
        std::vector<ParsedModule> out;
        const std::string dir = std::string(VESK_CORPUS_DIR) + "/../spirv";
        for (const auto& [name, bytes] : utils::CorpusFilesWithText(dir, ".spv")) {
            std::vector<uint32_t> words(bytes.size() / 4);
            std::memcpy(words.data(), bytes.data(), words.size() * 4);
            ParsedModule module;
            if (reader::spirv::Parse(words, {}).IsValid() &&
                SplitIntoInstructions(words, &module)) {
                out.push_back(std::move(module));
            }
        }
        return out;
    }();
    return modules;
}

/// @returns the corpus modules that merge into one: those that share the structure of built-ins
/// (the vertex shaders' per-vertex block) that most of them declare, in name order
const std::vector<const ParsedModule*>& MergingModules() {
    static const std::vector<const ParsedModule*> modules = [] {
        // The first structure of built-ins met decides which other modules merge; a first merge
        // tells which it leaves out, and a second one takes those first. The larger set wins.
        auto merge = [](const std::vector<const ParsedModule*>& order,
                        std::vector<const ParsedModule*>* left_out) {
            ModuleMerger merger;
            std::vector<const ParsedModule*> taken;
            for (const ParsedModule* module : order) {
                (merger.Add(*module, "") ? taken : *left_out).push_back(module);
            }
            return taken;
        };
        std::vector<const ParsedModule*> all;
        for (const auto& module : LoadableCorpus()) {
            all.push_back(&module);
        }
        std::vector<const ParsedModule*> left_out;
        std::vector<const ParsedModule*> taken = merge(all, &left_out);
        if (!left_out.empty()) {
            std::vector<const ParsedModule*> order = left_out;
            order.insert(order.end(), taken.begin(), taken.end());
            std::vector<const ParsedModule*> unused;
            std::vector<const ParsedModule*> retaken = merge(order, &unused);
            if (retaken.size() > taken.size()) {
                std::sort(retaken.begin(), retaken.end());
                taken.clear();
                for (const ParsedModule* module : all) {
                    if (std::binary_search(retaken.begin(), retaken.end(), module)) {
                        taken.push_back(module);
                    }
                }
            }
        }
        return taken;
    }();
    return modules;
}

/// The merged module of `copies` copies of the corpus modules that merge, with its description.
struct Concatenated {
    std::vector<uint32_t> words;
    int64_t modules = 0;
    int64_t functions = 0;
    int64_t entry_points = 0;
};

const Concatenated& ConcatenatedModule(int64_t copies) {
    static std::map<int64_t, Concatenated> made;
    auto found = made.find(copies);
    if (found != made.end()) {
        return found->second;
    }
    ModuleMerger merger;
    Concatenated out;
    for (int64_t copy = 0; copy < copies; copy++) {
        for (const ParsedModule* module : MergingModules()) {
            if (!merger.Add(*module, "_m" + std::to_string(out.modules))) {
                continue;  // not met: the modules merged alone
            }
            out.modules++;
            for (const auto& inst : module->instructions) {
                out.functions += inst.opcode == kOpFunction;
                out.entry_points += inst.opcode == kOpEntryPoint;
            }
        }
    }
    out.words = merger.Words();
    return made.emplace(copies, std::move(out)).first->second;
}

using Clock = ThreadClock;

/// Times the reader's calls into SPIRV-Tools and, under callgrind, leaves them uncounted.
class ToolsObserver : public reader::spirv::SpirvToolsObserver {
  public:
    explicit ToolsObserver(bool counting)
        : counting_(counting), previous_(reader::spirv::SetSpirvToolsObserver(this)) {}
    ~ToolsObserver() override { reader::spirv::SetSpirvToolsObserver(previous_); }
    void Enter() override {
        if (counting_) {
            StopCounting();
        }
        entered_ = Clock::now();
    }
    void Leave() override {
        total_ += Clock::now() - entered_;
        if (counting_) {
            StartCounting();
        }
    }
    Clock::duration total() const { return total_; }

  private:
    const bool counting_;
    reader::spirv::SpirvToolsObserver* const previous_;
    Clock::duration entered_{};
    Clock::duration total_{};
};

void SetModuleCounters(benchmark::State& state, const Concatenated& module) {
    state.counters["module_kb"] = double(module.words.size() * 4) / 1024.0;
    state.counters["modules"] = double(module.modules);
    state.counters["loadable"] = double(LoadableCorpus().size());
    state.counters["functions"] = double(module.functions);
    state.counters["entry_points"] = double(module.entry_points);
    state.SetBytesProcessed(state.iterations() * int64_t(module.words.size() * 4));
}

void BM_ConcatenatedRead(benchmark::State& state) {
    const Concatenated& module = ConcatenatedModule(state.range(0));
    {
        // Untimed, and a check that the module loads.
        const Program program = reader::spirv::Parse(module.words, {});
        if (!program.IsValid()) {
            state.SkipWithError(program.Diagnostics().Str().c_str());
            return;
        }
    }
    static bool counted = false;
    Clock::duration whole{};
    Clock::duration tools{};
    for (auto _ : state) {
        const bool count = UnderCallgrind() && !counted;
        counted = true;
        ToolsObserver observer(count);
        const auto start = Clock::now();
        if (count) {
            StartCounting();
        }
        {
            Program program = reader::spirv::Parse(module.words, {});
            benchmark::DoNotOptimize(program.IsValid());
        }
        if (count) {
            StopCounting();
        }
        whole += Clock::now() - start;
        tools += observer.total();
    }
    auto ms = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / double(state.iterations());
    };
    state.counters["tools_ms"] = ms(tools);
    state.counters["own_ms"] = ms(whole) - ms(tools);
    SetModuleCounters(state, module);
}

void BM_ConcatenatedValidation(benchmark::State& state) {
    const Concatenated& module = ConcatenatedModule(state.range(0));
    // As the reader validates a module first: without the friendly names of the messages.
    auto validate = [&] {
        spvtools::SpirvTools tools(kTargetEnv);
        tools.SetMessageConsumer(
            [](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
        spvtools::ValidatorOptions without_names;
        without_names.SetFriendlyNames(false);
        return tools.Validate(module.words.data(), module.words.size(), without_names);
    };
    if (!validate()) {
        state.SkipWithError("the module does not validate");
        return;
    }
    static bool counted = false;
    for (auto _ : state) {
        const bool count = UnderCallgrind() && !counted;
        counted = true;
        if (count) {
            StartCounting();
        }
        benchmark::DoNotOptimize(validate());
        if (count) {
            StopCounting();
        }
    }
    SetModuleCounters(state, module);
}

BENCHMARK(BM_ConcatenatedRead)
    ->ArgName("copies")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConcatenatedValidation)
    ->ArgName("copies")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesk::bench
