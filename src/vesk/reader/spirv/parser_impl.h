// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_PARSER_IMPL_H_
#define SRC_VESK_READER_SPIRV_PARSER_IMPL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/program_builder.h"
#include "vesk/reader/reader.h"
#include "vesk/reader/spirv/entry_point_info.h"
#include "vesk/reader/spirv/enum_converter.h"
#include "vesk/reader/spirv/failure_stream.h"
#include "vesk/reader/spirv/namer.h"
#include "vesk/reader/spirv/parser_type_store.h"
#include "vesk/reader/spirv/usage.h"
#include "vesk/source.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/string_stream.h"

// The SPIRV-Tools front object's message consumer, as spirv-tools/libspirv.hpp declares it.
#include "spirv-tools/libspirv.hpp"

namespace spvtools::opt {
class Function;
class Instruction;
class IRContext;
class Module;
namespace analysis {
class ConstantManager;
class DecorationManager;
class DefUseManager;
class TypeManager;
}  // namespace analysis
}  // namespace spvtools::opt

namespace vesk::ast {
class Var;
}  // namespace vesk::ast

namespace vesk::reader::spirv {

/// @param str a string
/// @returns true when `str` is a WGSL identifier: ASCII letters, digits and underscores, starting
/// with a letter, or with one underscore followed by a letter or digit. Keywords pass.
bool IsWgslIdentifier(const std::string& str);

/// The structure that carries the Position built-in, and the pointer to it.
struct PositionBuiltinInfo {
    /// The structure with a member decorated BuiltIn Position; 0 for none
    uint32_t struct_type_id = 0;
    /// The index of that member
    int32_t position_member_index = 0;
    /// The type id of that member
    uint32_t position_member_type_id = 0;
    /// The index of the member decorated BuiltIn PointSize
    int32_t point_size_member_index = 0;
    /// The pointer type whose pointee is the structure
    uint32_t pointer_type_id = 0;
    /// The storage class recorded for that pointer (Output)
    uint32_t storage_class = 3;
    /// The module-scope variable of that pointer type
    uint32_t per_vertex_var_id = 0;
    /// The initializer of that variable, 0 for none
    uint32_t per_vertex_var_init_id = 0;
};

/// The WorkgroupSize built-in of a module.
struct WorkgroupSizeBuiltinRecord {
    /// The id decorated BuiltIn WorkgroupSize; 0 when the module has none
    uint32_t decorated_id = 0;
    /// The result type id of that composite constant
    uint32_t vector_type_id = 0;
    /// The component type id of that vector type
    uint32_t component_type_id = 0;
    /// The ids of the x, y and z component constants
    uint32_t component_ids[3] = {0, 0, 0};
    /// The literal word of each component constant (for a specialization constant, its default)
    uint32_t component_values[3] = {0, 0, 0};
};

/// A module-scope variable made for a SPIR-V variable.
struct ModuleVariable {
    /// The variable
    const ast::Var* var = nullptr;
    /// Its address space
    builtin::AddressSpace address_space = builtin::AddressSpace::kUndefined;
    /// Its access
    builtin::Access access = builtin::Access::kUndefined;
};

/// Turns one SPIR-V module into a syntax tree in its own program builder.
class ParserImpl : public Reader {
  public:
    /// Constructor
    /// @param input the words of the SPIR-V module; they are copied
    explicit ParserImpl(const std::vector<uint32_t>& input);
    /// Destructor
    ~ParserImpl() override;

    /// Validates the module, builds the in-memory module and translates it.
    /// @returns true on success
    bool Parse() override;

    /// @returns a program made by moving the builder into it
    Program MakeProgram() override;

    /// @returns the program builder
    ProgramBuilder& builder() { return program_builder_; }
    /// @returns the type store
    ParserTypeStore& type_store() { return type_store_; }
    /// @returns the namer
    Namer& namer() { return names_; }
    /// @returns the enumeration converter
    EnumConverter& enums() { return enums_; }

    /// Clears the success flag.
    /// @returns the failure stream, to append the message to
    FailureStream& Fail() {
        succeeded_ = false;
        return failure_stream_;
    }
    /// @returns true while no failure has been recorded
    bool success() const { return succeeded_; }
    /// @returns every failure message, in order
    std::string error() const { return error_text_.str(); }

    /// Builds the in-memory module and its analyses and orders the functions callees first.
    /// @returns true on success
    bool BuildInternalModule();
    /// Numbers the instructions, translates the module-level declarations and the functions.
    /// @returns true on success
    bool ParseInternalModule();
    /// Records a source location for every instruction of the module.
    /// @returns true
    bool RegisterLineNumbers();
    /// Translates the module-level declarations.
    /// @returns true on success
    bool ParseModuleDeclarations();
    /// Sorts the extended-instruction imports into GLSL.std.450 and ignored sets.
    /// @returns false for an unrecognized set
    bool ClassifyExtInstImports();
    /// Hands the names that the module suggests to the namer.
    /// @returns true on success
    bool RegisterDebugNames();
    /// Reads the constant decorated with the WorkgroupSize built-in.
    /// @returns true on success
    bool FindWorkgroupSizeBuiltin();
    /// Reads one component of the WorkgroupSize composite.
    /// @param composite the composite constant
    /// @param id_field receives the component id
    /// @param value_field receives the component value
    /// @param index the component index, 0 to 2
    /// @returns true on success
    bool ReadWorkgroupSizeComponent(const spvtools::opt::Instruction& composite,
                                    uint32_t* id_field,
                                    uint32_t* value_field,
                                    uint32_t index);
    /// Makes one entry-point record per OpEntryPoint.
    /// @returns true on success
    bool CollectEntryPoints();
    /// Translates every function, callees first.
    /// @returns true on success
    bool TranslateFunctions();

    /// @param inst an instruction of the module
    /// @returns the instruction's recorded location, or an empty source
    Source SourceOfInstruction(const spvtools::opt::Instruction* inst) const;
    /// @param inst an instruction
    /// @returns true for an OpExtInst of a GLSL.std.450 import
    bool IsGlslExtendedInstruction(const spvtools::opt::Instruction& inst) const;
    /// @param inst an instruction
    /// @returns true for an OpExtInst of an ignored (NonSemantic.*) import
    bool IsIgnoredExtendedInstruction(const spvtools::opt::Instruction& inst) const;

    /// @returns the functions, every callee before its callers
    const std::vector<const spvtools::opt::Function*>& FunctionsCalleesFirst() const {
        return functions_callees_first_;
    }
    /// @returns the entry-point records by function id
    const std::unordered_map<uint32_t, std::vector<EntryPointRecord>>& EntryPointsByFunction()
        const {
        return entry_points_by_function_;
    }
    /// @returns the WorkgroupSize built-in record
    const WorkgroupSizeBuiltinRecord& WorkgroupSizeBuiltin() const {
        return workgroup_size_decoration_;
    }
    /// @returns the ids of the GLSL.std.450 imports
    const std::unordered_set<uint32_t>& GlslImportIds() const { return glsl_import_ids_; }
    /// @returns the ids of the ignored imports
    const std::unordered_set<uint32_t>& IgnoredImportIds() const { return ignored_import_ids_; }
    /// @returns the in-memory module, or null before it is built
    spvtools::opt::Module* module() const { return spirv_module_; }

    /// The largest total of type nodes a module may declare.
    static constexpr uint64_t kMaxTypeNodes = 1000000;

    /// Fails when the module's type declarations, each counted as a tree of type nodes, are too
    /// large in total. Runs on the raw words, in either byte order, before validation.
    /// @returns true when the types are small enough or the words do not parse
    bool CheckTypeSizes();

  private:
    /// Appends a message of the SPIRV-Tools validator.
    void MessageConsumer(spv_message_level_t level,
                         const char* source,
                         const spv_position_t& position,
                         const char* message);

    using Instruction = spvtools::opt::Instruction;
    using SymbolHasher = utils::KeyHasher<Symbol>;

    std::vector<uint32_t> words_;
    ProgramBuilder program_builder_;
    ParserTypeStore type_store_;
    bool succeeded_ = true;
    utils::StringStream error_text_;
    FailureStream failure_stream_;
    spvtools::MessageConsumer tools_consumer_;
    Namer names_;
    EnumConverter enums_;
    std::unique_ptr<spv_context_t, void (*)(spv_context)> spirv_context_;
    std::unique_ptr<spvtools::opt::IRContext> module_context_;
    spvtools::opt::Module* spirv_module_ = nullptr;
    spvtools::opt::analysis::DefUseManager* def_use_ = nullptr;
    spvtools::opt::analysis::ConstantManager* constant_analysis_ = nullptr;
    spvtools::opt::analysis::TypeManager* type_analysis_ = nullptr;
    spvtools::opt::analysis::DecorationManager* decoration_analysis_ = nullptr;
    std::vector<const spvtools::opt::Function*> functions_callees_first_;
    std::unordered_map<const Instruction*, Source::Location> instruction_locations_;
    std::unordered_set<uint32_t> glsl_import_ids_;
    std::unordered_set<uint32_t> ignored_import_ids_;
    PositionBuiltinInfo position_builtin_;
    std::unordered_set<uint32_t> buffer_block_type_ids_;
    std::unordered_set<Symbol, SymbolHasher> read_only_struct_names_;
    std::unordered_map<uint32_t, Symbol> named_constant_composites_;
    std::unordered_set<uint32_t> scalar_override_ids_;
    std::unordered_map<uint32_t, std::vector<EntryPointRecord>> entry_points_by_function_;
    std::unordered_map<uint32_t, const Instruction*> handle_declaration_via_image_;
    std::unordered_map<uint32_t, const Instruction*> handle_declaration_via_sampler_;
    std::unordered_map<const Instruction*, Usage> handle_usages_;
    std::unordered_map<const Instruction*, const Type*> handle_types_;
    utils::Hashmap<uint32_t, ModuleVariable, 16> module_variables_;
    std::unordered_set<Symbol, SymbolHasher> declared_type_names_;
    std::unordered_map<Symbol, uint32_t, SymbolHasher> struct_id_by_name_;
    std::unordered_map<uint32_t, uint32_t> special_builtin_ids_;
    WorkgroupSizeBuiltinRecord workgroup_size_decoration_;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_PARSER_IMPL_H_
