// Copyright 2026 The vesk Authors
//
// ParserImpl: reads a SPIR-V module and builds the WGSL program it stands for; the function
// bodies are left to FunctionEmitter (function.h).
//
// The implementation is split by area:
//   parser_impl.cc              construction, the parse driver, debug names, entry points,
//                               extended-instruction imports and the function translation loop
//   parser_impl_types.cc        SPIR-V types to reader types, with their structure and array
//                               declarations
//   parser_impl_decorations.cc  decorations of variables and members as WGSL attributes
//   parser_impl_handles.cc      image and sampler handle types, from how each is used
//   parser_impl_constants.cc    constant expressions, zero values and signedness bitcasts
//   parser_impl_module_vars.cc  module-scope types, overrides and variables, and the declaration
//                               makers the function emitter shares

#ifndef SRC_VESK_READER_SPIRV_PARSER_IMPL_H_
#define SRC_VESK_READER_SPIRV_PARSER_IMPL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/extension.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/program_builder.h"
#include "vesk/reader/reader.h"
#include "vesk/reader/spirv/entry_point_info.h"
#include "vesk/reader/spirv/enum_converter.h"
#include "vesk/reader/spirv/failure_stream.h"
#include "vesk/reader/spirv/namer.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_type_store.h"
#include "vesk/reader/spirv/typed_expression.h"
#include "vesk/reader/spirv/usage.h"
#include "vesk/source.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/string_stream.h"
#include "vesk/utils/vector.h"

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

namespace spvtools::opt::analysis {
class IntConstant;
class Type;
}  // namespace spvtools::opt::analysis

namespace spvtools::opt::analysis {
class Constant;
}  // namespace spvtools::opt::analysis

namespace vesk::ast {
class Attribute;
class Expression;
class Let;
class Override;
class Parameter;
class TypeDecl;
class Var;
}  // namespace vesk::ast

namespace vesk::reader::spirv {

/// Told when a reader on its thread enters and leaves the SPIRV-Tools work it builds on: the
/// validation, the module building, the four analyses (def-use, constants, types, decorations)
/// and the destruction of the SPIRV-Tools context and module. Benchmarks use it to tell that work
/// from the reader's own where both run, in the reader; a reader without one pays a null check
/// at each of those calls.
class SpirvToolsObserver {
  public:
    virtual ~SpirvToolsObserver();
    /// Called before a call into SPIRV-Tools.
    virtual void Enter() = 0;
    /// Called after it.
    virtual void Leave() = 0;
};

/// Sets the observer of the readers that run on the calling thread.
/// @param observer the observer, or nullptr for none
/// @returns the observer it replaces
SpirvToolsObserver* SetSpirvToolsObserver(SpirvToolsObserver* observer);

/// @param str a string
/// @returns true when `str` is a WGSL identifier: ASCII letters, digits and underscores, starting
/// with a letter, or with one underscore followed by a letter or digit. Keywords pass.
bool IsWgslIdentifier(const std::string& str);

/// One SPIR-V decoration: the decoration kind, then its literal operands. The decorated id, and
/// the member index of a member decoration, are not part of it.
using Decoration = std::vector<uint32_t>;
/// A list of decorations.
using DecorationList = std::vector<Decoration>;

/// How ConvertType renders an OpTypePointer.
enum class PtrAs : uint32_t {
    /// As a reader Pointer
    Ptr = 0,
    /// As a reader Reference
    Ref = 1,
};

/// The attributes of a declaration the reader makes, in the order they were added.
struct Attributes {
    /// The flags of the record
    enum Flags : uint32_t {
        /// No flag
        kNone = 0,
        /// A builtin attribute for sample_mask was added through Add()
        kHasBuiltinSampleMask = 1,
    };

    /// Appends a builtin attribute for `builtin`, and records a sample mask.
    /// @param b the builder that makes the attribute
    /// @param source the source of the attribute
    /// @param builtin the builtin value
    void Add(ProgramBuilder& b, const Source& source, builtin::BuiltinValue builtin);

    /// @param flag a flag
    /// @returns true when `flag` is set
    bool Has(Flags flag) const { return (flags & flag) != 0; }

    /// The attributes
    utils::Vector<const ast::Attribute*, 8> list;
    /// The flags, a combination of Flags
    uint32_t flags = kNone;
};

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
    /// The pointer type to the Position member in that storage class; 0 when it was not looked
    /// for, because an access chain into the member takes the member's reference type without it
    /// (ParserImpl::MakesReferenceWithoutPointerType())
    uint32_t position_member_pointer_type_id = 0;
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

/// What the callers of a function must know of it, through the functions it calls too.
struct FunctionFacts {
    /// The WorkgroupId and NumWorkgroups Input variables that the function or a function it
    /// calls reads, in id order: WGSL takes them as uniform only as an entry point's parameters,
    /// so each such function receives them as parameters of its own
    std::vector<uint32_t> uniform_builtin_inputs;
    /// Whether the function or a function it calls may execute OpKill, which ends the
    /// invocation: the function tells its caller whether it did through a kill parameter
    bool may_kill = false;
    /// Whether the function has a body without a return: a call of it does not come back
    bool never_returns = false;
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

    /// Clears the success flag and starts the message of a failure.
    /// @returns the failure stream, to append the message to
    FailureStream& Fail() { return failure_stream_.Fail(); }
    /// @returns true while no failure has been recorded
    bool success() const { return succeeded_; }
    /// Adds an `enable` of `extension` to the program, once.
    void EnableExtension(builtin::Extension extension) {
        if (enabled_extensions_.Add(extension)) {
            program_builder_.Enable(extension);
        }
    }
    /// @returns what the translation made so far of what only some clean-ups look for
    const TranslatedFeatures& translated_features() const { return translated_features_; }
    /// Records that the translation made the stub function of an atomic builtin.
    void NoteAtomicStub() { translated_features_.atomic_stubs = true; }
    /// @returns every failure message, in order, back to back
    std::string error() const { return failure_log_.Joined(); }
    /// @returns the message of each failure, in order; an internal error recorded after the
    /// parse had failed is left out (FailureLog)
    std::vector<std::string> errors() const { return failure_log_.Messages(); }

    /// Validates the module, builds the in-memory module and translates the module-level
    /// declarations: everything Parse does short of translating the functions.
    /// @returns true on success
    bool ParseDeclarationsOnly();

    /// Builds the in-memory module and its analyses and orders the functions callees first.
    /// @returns true on success
    bool BuildInternalModule();
    /// Numbers the instructions, translates the module-level declarations and the functions.
    /// @returns true on success
    bool ParseInternalModule();
    /// Fixes the instructions that get a source location: those of the module as it is now. The
    /// locations themselves are worked out on the first SourceOfInstruction() call.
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
    /// Fails on two entry points of one name, which WGSL cannot tell apart.
    /// @returns true on success
    bool CheckEntryPointNamesDiffer();
    /// Makes one entry-point record per OpEntryPoint.
    /// @returns true on success
    bool CollectEntryPoints();
    /// Fails on a fragment entry point that asks for early fragment tests where they can be
    /// observed: its fragments, in the entry point or in a function it calls, write storage
    /// memory, use atomics or write the depth. Elsewhere the mode changes nothing WGSL can see,
    /// and it is dropped.
    /// @returns true on success
    bool CheckEarlyFragmentTests();
    /// Translates every function, callees first.
    /// @returns true on success
    bool TranslateFunctions();
    /// Works out the facts of every function, callees first: one walk over the instructions of
    /// the functions.
    void GatherFunctionFacts();
    /// @param function_id the id of a function
    /// @returns the facts of the function; none for an id that is not a function
    const FunctionFacts& FactsOfFunction(uint32_t function_id) const;
    /// @returns the name of the kill flag, a bool that tells whether an OpKill ended the
    /// invocation: an entry point's variable, whose address it passes to the functions it
    /// calls that may kill, each of which takes it as a pointer parameter of that name. No
    /// other name of the module is the same.
    const std::string& KillFlagName();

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

    /// Converts a SPIR-V type into a reader type. Structures and decorated arrays are declared in
    /// the module on first conversion; the result of each successful conversion is remembered, so
    /// converting a type again is cheap and makes no new declaration.
    /// @param type_id the id of the SPIR-V type
    /// @param ptr_as how to render a pointer type
    /// @returns the reader type; null on failure, and without failure for a function type, a
    /// pointer to the Position structure and a structure whose members are all built-ins
    const Type* ConvertType(uint32_t type_id, PtrAs ptr_as = PtrAs::Ptr);

    /// @param pointee_type_id the id of a type
    /// @param storage_class a storage class
    /// @returns the id the type analysis's FindPointerToType() gives for the pair, which may
    /// declare the pointer type; the id found is kept, so later requests skip the analysis's
    /// search through every type of the module
    uint32_t PointerTypeTo(uint32_t pointee_type_id, uint32_t storage_class);

    /// @param pointee_type_id the id of a type
    /// @param storage_class a storage class
    /// @returns the reference type to the pair: what ConvertType(PointerTypeTo(pointee_type_id,
    /// storage_class), PtrAs::Ref) gives, with the same failures, mostly made without finding or
    /// declaring the pointer type
    const Type* ReferenceTypeTo(uint32_t pointee_type_id, uint32_t storage_class);

    /// @param pointee_type_id the id of a type
    /// @returns true when ReferenceTypeTo() makes the reference type to the pointee, in any
    /// storage class, without finding or declaring a pointer type
    bool MakesReferenceWithoutPointerType(uint32_t pointee_type_id);

    /// @param id a SPIR-V id
    /// @returns the OpDecorate decorations of the id, at most one of each kind (the first),
    /// without Restrict and RestrictPointer
    DecorationList DecorationsOf(uint32_t id);
    /// @param struct_id a structure type id
    /// @param member_index a member index
    /// @returns the OpMemberDecorate decorations of the member, at most one of each kind (the
    /// first), without Restrict and RestrictPointer
    DecorationList MemberDecorationsOf(uint32_t struct_id, uint32_t member_index);
    /// @param type_id a type id
    /// @returns the one-line assembly text of the id's definition, or "SPIR-V type " and the id
    std::string DescribeType(uint32_t type_id) const;
    /// @param decl a variable, function parameter or other instruction of the module
    /// @returns the instruction's one-line assembly text, as PrettyPrint() gives it
    std::string DescribeDeclaration(const spvtools::opt::Instruction& decl) const;
    /// @param s a structure converted by ConvertType
    /// @param member_index a member index
    /// @returns the member's name, or an empty string (failing when the structure is unknown)
    std::string GetMemberNameForSymbol(const Struct* s, uint32_t member_index);

    /// Adds a type declaration to the module unless one of the same name was added before.
    /// @param decl the declaration
    void AddTypeDeclOnce(const ast::TypeDecl* decl);

    /// Converts the decorations of a variable (or parameter) into attributes.
    /// @param id the id of the variable
    /// @param store_type the store type; may be changed to the unsigned type a builtin needs
    /// @param attributes receives the attributes
    /// @param transfer_pipeline_io true for the values of a pipeline interface
    /// @returns false on failure, and without failure for a PointSize builtin (the variable is
    /// dropped)
    bool ConvertDecorationsForVariable(uint32_t id,
                                       const Type** store_type,
                                       Attributes& attributes,
                                       bool transfer_pipeline_io);
    /// Adds the location and interpolate attributes of pipeline decorations.
    /// @param store_type the store type
    /// @param decorations the pipeline decorations
    /// @param attributes receives the attributes
    /// @returns false on failure
    bool InterpolationAttributesFromDecorations(const Type* store_type,
                                                const DecorationList& decorations,
                                                Attributes& attributes);
    /// @param s a structure converted by ConvertType
    /// @param member_index a member index
    /// @returns the member's Location, Flat, NoPerspective, Centroid and Sample decorations
    DecorationList PipelineDecorationsOfMember(const Struct& s, uint32_t member_index);
    /// Replaces the first location attribute of `attributes` with `location`, or appends it.
    /// @param attributes the attributes
    /// @param location the location attribute, or null for no change
    void ReplaceOrAddLocationAttribute(Attributes& attributes, const ast::Attribute* location);
    /// @param var_id an id
    /// @returns the length of the array that the variable `var_id` holds, or null
    const spvtools::opt::analysis::IntConstant* ArraySizeOfVariable(uint32_t var_id);
    /// @param type a reader type
    /// @returns the u32 type of the same shape for an i32 scalar or vector, else null
    const Type* UnsignedTypeFor(const Type* type);

    /// Records how every image and sampler is used, following calls from callees to callers.
    /// @returns false on failure
    bool RegisterHandleUsage();
    /// Checks the buffer variables and converts every type of the module.
    /// @returns false on failure
    bool RegisterModuleTypes();
    /// Fails on a structure that a uniform buffer holds in which a member follows a structure
    /// member at a distance that is not a multiple of 16 bytes, which WGSL's uniform address
    /// space cannot lay out.
    /// @param struct_id the buffer's structure
    /// @returns false on failure
    bool CheckUniformMemberSpacing(uint32_t struct_id);
    /// Fails on module-scope pointer values other than variables.
    /// @returns false on failure
    bool CheckPointerRoots();
    /// Declares an override for every scalar specialization constant.
    /// @returns false on failure
    bool EmitSpecConstantOverrides();
    /// Declares the module-scope variables.
    /// @returns false on failure
    bool EmitGlobalVariables();

    /// @param id the id of the variable
    /// @param address_space its address space
    /// @param access its access
    /// @param store_type its store type
    /// @param init its initializer, or null
    /// @param attributes its attributes so far
    /// @returns a new variable, not added to the module; null on failure or for a dropped
    /// builtin
    const ast::Var* MakeVar(uint32_t id,
                            builtin::AddressSpace address_space,
                            builtin::Access access,
                            const Type* store_type,
                            const ast::Expression* init,
                            Attributes attributes);
    /// @returns a new `let` for `id`
    const ast::Let* MakeLet(uint32_t id, const Type* type, const ast::Expression* init);
    /// @returns a new parameter for `id`, or null
    const ast::Parameter* MakeParameter(uint32_t id, const Type* type, Attributes attributes);
    /// Declares an override for `id` in the module.
    /// @returns the override, or null
    const ast::Override* MakeOverride(uint32_t id,
                                      const Type* type,
                                      const ast::Expression* init,
                                      Attributes attributes);
    /// @returns read for a storage variable of a read-only structure, read_write for other
    /// storage variables, else undefined
    builtin::Access VarAccess(const Type* store_type, builtin::AddressSpace address_space);

    /// @param id the id of a constant
    /// @returns the constant as an expression, or the empty value on failure
    TypedExpression MakeConstantExpression(uint32_t id);
    /// @returns the scalar constant as a literal of `type`, or the empty value on failure
    TypedExpression MakeScalarConstantExpression(const Source& source,
                                                 const Type* type,
                                                 const spvtools::opt::analysis::Constant* constant);
    /// @returns the zero value of `type`, or null on failure
    const ast::Expression* MakeNullValue(const Type* type);
    /// @returns the type and its zero value
    TypedExpression MakeNullExpression(const Type* type);
    /// @returns the operand, bitcast to the signedness the instruction requires
    TypedExpression RectifyOperandSignedness(const spvtools::opt::Instruction& inst,
                                             TypedExpression&& operand);
    /// @returns the second operand, bitcast to the first operand's type where the instruction
    /// needs both alike
    TypedExpression MatchSecondOperandSignedness(const spvtools::opt::Instruction& inst,
                                                 const Type* first_operand_type,
                                                 TypedExpression&& second_operand);
    /// @returns the type a WGSL result of the instruction has (the first operand's), or null
    const Type* OperandDictatedResultType(const spvtools::opt::Instruction& inst,
                                          const Type* first_operand_type);
    /// @returns the result, bitcast to its declared type where WGSL gives it another
    TypedExpression CastToDeclaredResultType(TypedExpression&& result,
                                             const spvtools::opt::Instruction& inst,
                                             const Type* first_operand_type);
    /// @returns the value bitcast to unsigned when it is a signed integer scalar or vector
    TypedExpression BitcastToUnsigned(TypedExpression&& value);
    /// @returns the value bitcast to signed when it is an unsigned integer scalar or vector
    TypedExpression BitcastToSigned(TypedExpression&& value);
    /// @returns the i32 scalar or vector of the shape of `type`, or null
    const Type* SignedIntTypeOfShape(const Type* type);
    /// @returns the u32 scalar or vector of the shape of `type`, or null
    const Type* UnsignedIntTypeOfShape(const Type* type);
    /// @returns the i32 type of the same shape for a u32 scalar or vector, else null
    const Type* SignedTypeFor(const Type* type);

    /// @param id the id of an image or sampler value
    /// @param follow_image true to follow the image of a sampled image, false its sampler
    /// @returns the variable or function parameter the handle comes from, or null
    const spvtools::opt::Instruction* GetMemoryObjectDeclarationForHandle(uint32_t id,
                                                                          bool follow_image);
    /// @returns the image or sampler type of a handle declaration, or null
    const spvtools::opt::Instruction* SpirvImageOrSamplerTypeOf(
        const spvtools::opt::Instruction* decl);
    /// @returns the handle type of a variable or function parameter, or null
    const Type* GetHandleTypeForSpirvHandle(const spvtools::opt::Instruction& decl);
    /// @returns the recorded usage of the declaration `id`
    Usage HandleUsageOf(uint32_t id) const;
    /// @returns the component type of a texel format, or null
    const Type* ComponentTypeOfFormat(builtin::TexelFormat format);
    /// @returns the texel type (a vector of 4) of a texel format, or null
    const Type* TexelTypeOfFormat(builtin::TexelFormat format);
    /// @returns the number of channels of a texel format, 0 on failure
    uint32_t ChannelCountOfTexelFormat(builtin::TexelFormat format);

    /// @returns the module-scope variables by id
    const utils::Hashmap<uint32_t, ModuleVariable, 16>& ModuleVariables() const {
        return module_variables_;
    }
    /// @returns the scalar specialization constants that became overrides
    const std::unordered_set<uint32_t>& ScalarOverrideIds() const { return scalar_override_ids_; }

    /// @returns the structure that carries the Position built-in
    const PositionBuiltinInfo& PositionBuiltin() const { return position_builtin_; }
    /// @returns the BufferBlock structures and the types over them
    const std::unordered_set<uint32_t>& BufferBlockTypeIds() const {
        return buffer_block_type_ids_;
    }
    /// @param name a structure name
    /// @returns true when every member of the structure is NonWritable
    bool IsReadOnlyStruct(Symbol name) const { return read_only_struct_names_.count(name) != 0; }
    /// @returns the variables whose builtin needs special handling, with the SPIR-V builtin
    const std::unordered_map<uint32_t, uint32_t>& SpecialBuiltinIds() const {
        return special_builtin_ids_;
    }

    /// The largest total of type nodes a module may declare.
    static constexpr uint64_t kMaxTypeNodes = 1000000;

    /// Validates the module; the validator's messages go to the parser's failure stream.
    /// @returns true when the module is valid
    bool Validate();
    /// @returns true once the module has been handed to the validator. The checks that guard
    /// the validator against hostile modules refuse them before this turns true.
    bool ValidatorRan() const { return validator_ran_; }

    /// Fails when the module's type declarations, each counted as a tree of type nodes, are too
    /// large in total. Runs on the raw words, in either byte order, before validation.
    /// @returns true when the types are small enough or the words do not parse
    bool CheckTypeSizes();

    /// Fails when structured control flow nests so deeply that the translation would open more
    /// than kMaxStatementDepth statement scopes around a block's statements, which the resolver
    /// refuses: the validator's time grows with the cube of the depth. Runs on the raw words, in
    /// either byte order, before validation, in time linear in their number. A selection opens
    /// two scopes (an if statement and its block), a switch three (and a case), a loop two (its
    /// body or continuing block); a block's own statements lie one deeper, and a loop header
    /// that branches to its merge block is an if statement with a break, three deeper than the
    /// loop. The constructs holding a block are found along the branches from the function's
    /// entry block, whatever the order of the blocks in the module; blocks that no branch
    /// reaches are measured from themselves. Only instructions that are always statements of
    /// their own count as statements, so the measure never exceeds the translation's depth.
    /// @returns true when the nesting is shallow enough or the words do not parse
    bool CheckStructuredNesting();

  private:
    /// Appends a message of the SPIRV-Tools validator.
    void MessageConsumer(spv_message_level_t level,
                         const char* source,
                         const spv_position_t& position,
                         const char* message);

    using Instruction = spvtools::opt::Instruction;
    using SymbolHasher = utils::KeyHasher<Symbol>;
    using SpvType = spvtools::opt::analysis::Type;

    /// @param decl a variable or function parameter of the module, read alone by the disassembler
    /// @returns the instruction's one-line assembly text
    std::string DescribeDeclarationByDisassembly(const Instruction& decl) const;

    const Type* ConvertTypeUncached(uint32_t type_id, PtrAs ptr_as);
    const Type* ConvertOpTypeInt(const SpvType& int_ty);
    const Type* ConvertOpTypeFloat(const SpvType& float_ty);
    const Type* ConvertOpTypeVector(const SpvType& vec_ty);
    const Type* ConvertOpTypeMatrix(const SpvType& mat_ty);
    const Type* ConvertOpTypeArray(uint32_t type_id, const SpvType& arr_ty);
    const Type* ConvertOpTypeRuntimeArray(uint32_t type_id, const SpvType& rtarr_ty);
    const Type* ConvertOpTypeStruct(uint32_t type_id, const SpvType& struct_ty);
    const Type* ConvertOpTypePointer(uint32_t type_id, PtrAs ptr_as);
    bool ReadArrayStride(uint32_t type_id, uint32_t* stride);
    /// @returns true when the type is held, directly or as a part, only in memory without an
    /// explicit layout (Function, Private and Workgroup), or when it holds a bool, which no
    /// host-shareable memory holds: its strides and offsets are dropped
    bool LayoutIsDropped(uint32_t type_id);
    /// Records in the translated features that `array` builds with a stride attribute, if it does.
    void NoteArrayStride(const Array* array) {
        if (array->HasStrideAttribute()) {
            translated_features_.array_strides = true;
        }
    }
    const Type* AliasArrayType(uint32_t type_id, const SpvType& spv_ty, const Type* ty);
    utils::Vector<const ast::Attribute*, 2> MemberAttributesFromDecoration(
        uint32_t struct_id,
        uint32_t member_index,
        const Type* member_ty,
        const Decoration& decoration);
    /// The member decorations of every member of a structure, indexed by member.
    std::vector<DecorationList> AllMemberDecorationsOf(uint32_t struct_id, uint32_t num_members);
    /// Fills the decoration index below in one walk over the module's annotations.
    void IndexDecorations();
    /// Appends to `list` the OpDecorate decorations of the decoration group `group_id`.
    void AppendGroupDecorations(uint32_t group_id, DecorationList& list) const;

    /// Parse() keeps its input alive for the whole parse, so its parser reads the words in
    /// place rather than copying the module.
    friend Program Parse(const std::vector<uint32_t>& input, const Options& options);
    /// Constructor
    /// @param input the words of the SPIR-V module
    /// @param read_in_place true to read `input` where it is, which must then outlive the parser
    ParserImpl(const std::vector<uint32_t>& input, bool read_in_place);

    /// The copy of the input made by the public constructor; empty for a parser reading in place.
    std::vector<uint32_t> owned_words_;
    /// The module's words: `owned_words_` or the caller's.
    const std::vector<uint32_t>& words_;
    ProgramBuilder program_builder_;
    ParserTypeStore type_store_;
    bool succeeded_ = true;
    bool validator_ran_ = false;
    /// The message of each failure.
    FailureLog failure_log_;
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
    /// One source of decorations of an id: a decoration instruction naming the id, or a
    /// decoration group applied to it (to the member `member`, for a member decoration).
    struct DecorationSource {
        /// An OpDecorate or OpMemberDecorate, or null for a group
        const spvtools::opt::Instruction* inst = nullptr;
        uint32_t group_id = 0;
        uint32_t member = 0;
    };
    /// The sources of the decorations of each id, in the module's order: a group applied by
    /// OpGroupDecorate counts as if its decorations were written where it is applied.
    std::unordered_map<uint32_t, std::vector<DecorationSource>> decorations_by_id_;
    /// The same for the member decorations of each structure, with OpGroupMemberDecorate.
    std::unordered_map<uint32_t, std::vector<DecorationSource>> member_decorations_by_id_;
    /// The OpDecorate instructions naming each decoration group.
    std::unordered_map<uint32_t, std::vector<const spvtools::opt::Instruction*>> group_decorations_;
    std::vector<const spvtools::opt::Function*> functions_callees_first_;
    /// Where each instruction is, indexed by the instruction's unique id (ids are dense in a
    /// module). An entry whose instruction is not the one asked about is a miss.
    struct InstructionLocation {
        const Instruction* inst = nullptr;
        Source::Location location;
    };
    mutable std::vector<InstructionLocation> instruction_locations_;
    /// Whether instruction_locations_ has been filled since RegisterLineNumbers()
    mutable bool instructions_numbered_ = false;
    /// The instructions whose unique id is below this had been made by RegisterLineNumbers()
    uint32_t line_number_limit_ = 0;
    /// Fills instruction_locations_: numbers the instructions below line_number_limit_ in the
    /// order of the module's walk, where no OpLine applies, and gives the others their OpLine's
    /// line and column.
    void NumberInstructions() const;
    std::unordered_set<uint32_t> glsl_import_ids_;
    std::unordered_set<uint32_t> ignored_import_ids_;
    PositionBuiltinInfo position_builtin_;
    std::unordered_set<uint32_t> buffer_block_type_ids_;
    /// The types that LayoutIsDropped() accepts, found on its first call
    std::optional<std::unordered_set<uint32_t>> layout_dropped_type_ids_;
    /// The extensions that EnableExtension() has enabled
    utils::Hashset<builtin::Extension, 4> enabled_extensions_;
    std::unordered_set<Symbol, SymbolHasher> read_only_struct_names_;
    std::unordered_map<uint32_t, Symbol> named_constant_composites_;
    std::unordered_set<uint32_t> scalar_override_ids_;
    std::unordered_map<uint32_t, std::vector<EntryPointRecord>> entry_points_by_function_;
    std::unordered_map<uint32_t, const Instruction*> handle_declaration_via_image_;
    std::unordered_map<uint32_t, const Instruction*> handle_declaration_via_sampler_;
    std::unordered_map<const Instruction*, Usage> handle_usages_;
    std::unordered_map<const Instruction*, const Type*> handle_types_;
    /// The first instructions that compare through, and that sample plainly through, a handle
    /// declaration, or through a parameter that it is passed to
    struct HandleUses {
        const Instruction* compare = nullptr;
        const Instruction* plain = nullptr;
    };
    std::unordered_map<const Instruction*, HandleUses> handle_uses_;
    utils::Hashmap<uint32_t, ModuleVariable, 16> module_variables_;
    std::unordered_set<Symbol, SymbolHasher> declared_type_names_;
    std::unordered_map<Symbol, uint32_t, SymbolHasher> struct_id_by_name_;
    std::unordered_map<uint32_t, uint32_t> special_builtin_ids_;
    /// The facts of each function, by id (GatherFunctionFacts())
    std::unordered_map<uint32_t, FunctionFacts> function_facts_;
    /// The name of the kill flag, empty until it is first asked for
    std::string kill_flag_name_;
    WorkgroupSizeBuiltinRecord workgroup_size_decoration_;
    /// Nothing of it is made until the translation makes it.
    TranslatedFeatures translated_features_{/* member_strides */ false, /* array_strides */ false,
                                            /* atomic_stubs */ false};
    // Successful conversions keyed by type id (high half) and ptr_as (low half); null results
    // are never stored.
    utils::Hashmap<uint64_t, const Type*, 16> converted_types_;
    /// PointerTypeTo()'s results, by pointee type id (high half) and storage class; few, since
    /// ReferenceTypeTo() makes most references without a pointer type
    utils::Hashmap<uint64_t, uint32_t, 4> pointer_types_;
    /// ReferenceTypeTo()'s results made from the pair alone, keyed as pointer_types_. A table's
    /// slots held in the parser are all written when the parser is made, so the table holds few.
    utils::Hashmap<uint64_t, const Type*, 8> reference_types_;
    /// Whether ReferenceTypeTo() may make a reference without the pointer type: unknown (-1) until
    /// its first call, then 1 or 0
    int8_t references_without_pointer_types_ = -1;
    /// The type ids whose conversion is under way: a type met again while it is converted
    /// refers to itself.
    utils::Hashset<uint32_t, 16> types_in_conversion_;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_PARSER_IMPL_H_
