#ifndef SRC_VESK_RESOLVER_VALIDATOR_H_
#define SRC_VESK_RESOLVER_VALIDATOR_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vesk/ast/pipeline_stage.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/diagnostic_rule.h"
#include "vesk/builtin/diagnostic_severity.h"
#include "vesk/builtin/extension.h"
#include "vesk/sem/evaluation_stage.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/scope_stack.h"
#include "vesk/utils/unique_vector.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk {
class ProgramBuilder;
class Source;
class SymbolTable;
}  // namespace vesk
namespace vesk::ast {
class Alias;
class Attribute;
class BitcastExpression;
class BuiltinAttribute;
class CallExpression;
struct DiagnosticControl;
class Function;
class IncrementDecrementStatement;
class InterpolateAttribute;
class LocationAttribute;
class ReturnStatement;
class Statement;
class StrideAttribute;
class SwitchStatement;
class TemplatedIdentifier;
class Variable;
enum class ValidationKind : uint32_t;
}  // namespace vesk::ast
namespace vesk::diag {
class List;
}  // namespace vesk::diag
namespace vesk::resolver {
class SemHelper;
}  // namespace vesk::resolver
namespace vesk::sem {
class BreakIfStatement;
class Call;
class ForLoopStatement;
class Function;
class GlobalVariable;
class IfStatement;
class LoopStatement;
class Parameter;
class Statement;
class Struct;
class ValueExpression;
class Variable;
class WhileStatement;
}  // namespace vesk::sem
namespace vesk::type {
class Array;
class Atomic;
class MultisampledTexture;
class Pointer;
class SampledTexture;
class StorageTexture;
class Type;
}  // namespace vesk::type

namespace vesk::resolver {

/// A store type together with the address space it lives in. The validator keeps
/// the pairs whose memory layout it has already checked.
struct TypeAndAddressSpace {
    /// The store type
    const type::Type* type = nullptr;
    /// The address space
    builtin::AddressSpace address_space = builtin::AddressSpace::kUndefined;

    /// @returns true when both fields are equal
    bool operator==(const TypeAndAddressSpace& other) const {
        return type == other.type && address_space == other.address_space;
    }

    /// @returns the hash of the pair
    uint64_t HashCode() const { return utils::HashOf(type, address_space); }
};

/// The extensions enabled by the module's `enable` directives.
using EnabledExtensions = utils::UniqueVector<builtin::Extension, 4>;

/// For every structure or array type that holds an atomic at some depth, the
/// source where the innermost atomic was written.
using AtomicCompositeInfo = utils::Hashmap<const type::Type*, const Source*, 8>;

/// The store type / address space pairs whose layout has been checked.
using ValidStorageLayouts = utils::Hashset<TypeAndAddressSpace, 8>;

/// Override id to the first `override` that carries it.
using OverrideIdMap = utils::Hashmap<uint16_t, const sem::GlobalVariable*, 8>;

/// The stack of diagnostic-rule severities. The outermost scope holds the
/// defaults and the module's diagnostic directives.
using DiagnosticSeverityStack =
    utils::ScopeStack<builtin::DiagnosticRule, builtin::DiagnosticSeverity>;

/// Validator checks the language rules of each construct the resolver builds.
/// Every rule returns true when the construct is valid, and false after it has
/// added its error (system Resolver), often followed by notes.
class Validator {
  public:
    /// Constructor
    /// @param builder the program being resolved
    /// @param helper the resolver's semantic helper
    /// @param enabled_extensions the extensions enabled so far
    /// @param atomic_composite_info the composite types that hold atomics
    /// @param valid_storage_layouts the layouts already checked
    Validator(ProgramBuilder* builder,
              SemHelper& helper,
              const EnabledExtensions& enabled_extensions,
              const AtomicCompositeInfo& atomic_composite_info,
              ValidStorageLayouts& valid_storage_layouts);

    /// Destructor
    ~Validator();

    Validator(const Validator&) = delete;
    Validator& operator=(const Validator&) = delete;

    // -- Diagnostics ----------------------------------------------------------

    /// Adds an error.
    /// @param msg the message
    /// @param source the source of the error
    void AddError(std::string_view msg, const Source& source) const;

    /// Adds a warning.
    /// @param msg the message
    /// @param source the source of the warning
    void AddWarning(std::string_view msg, const Source& source) const;

    /// Adds a note.
    /// @param msg the message
    /// @param source the source of the note
    void AddNote(std::string_view msg, const Source& source) const;

    /// Adds a diagnostic whose severity is that of `rule` in the innermost scope of
    /// the severity stack that names it; nothing when the rule is off.
    /// @param rule the diagnostic rule
    /// @param msg the message
    /// @param source the source of the diagnostic
    /// @returns false when the rule's severity is error
    bool AddDiagnostic(builtin::DiagnosticRule rule,
                       std::string_view msg,
                       const Source& source) const;

    /// @returns the stack of rule severities, which the resolver keeps in step with
    /// functions, statements and diagnostic directives
    DiagnosticSeverityStack& SeverityStack() { return severity_stack_; }

    /// @returns the stack of rule severities
    const DiagnosticSeverityStack& SeverityStack() const { return severity_stack_; }

    /// @returns the AST statement of the continuing block (or for-loop continuing
    /// statement) that encloses `current_statement`, or null
    /// @param stop_at_loop when true, a loop or while statement met on the way up
    /// ends the walk with null
    /// @param current_statement the statement to start from
    const ast::Statement* EnclosingContinuing(bool stop_at_loop,
                                              const sem::Statement* current_statement) const;

    // -- Type predicates ------------------------------------------------------

    /// @returns true for a scalar, atomic, vector, matrix, array or structure type
    bool IsPlain(const type::Type* type) const;

    /// @returns true when the type's size is known at pipeline creation
    bool IsFixedFootprint(const type::Type* type) const;

    /// @returns true when the type may live in a host-shareable address space
    bool IsHostShareable(const type::Type* type) const;

    /// @returns true when the type may be stored in memory
    bool IsStorable(const type::Type* type) const;

    // -- Disabled validation --------------------------------------------------

    /// @returns false when `attributes` holds a disable-validation attribute of
    /// `validation`, true otherwise
    bool IsValidationEnabled(utils::VectorRef<const ast::Attribute*> attributes,
                             ast::ValidationKind validation) const;

    /// @returns true when `attributes` holds a disable-validation attribute of
    /// `validation`
    bool IsValidationDisabled(utils::VectorRef<const ast::Attribute*> attributes,
                              ast::ValidationKind validation) const;

    // -- Expressions and calls ------------------------------------------------

    /// Checks that `expr` is evaluated no later than `latest_stage`.
    /// @param expr the expression
    /// @param latest_stage the latest allowed stage
    /// @param constraint the text naming the constraint, e.g. "const initializer"
    bool CheckExpressionStage(const sem::ValueExpression* expr,
                              sem::EvaluationStage latest_stage,
                              std::string_view constraint) const;

    /// Checks that a value of type `from` may be materialized to type `to`.
    bool CheckMaterialization(const type::Type* to,
                              const type::Type* from,
                              const Source& source) const;

    /// Checks a bitcast to `to`.
    bool Bitcast(const ast::BitcastExpression* cast, const type::Type* to) const;

    /// Checks the rules on a call statement.
    /// @param call the call
    /// @param current_statement the current statement, null at module scope
    bool CallStatement(const sem::Call* call, const sem::Statement* current_statement) const;

    /// Checks a call of a user-declared function.
    /// @param call the call
    /// @param current_statement the current statement, null at module scope
    bool FunctionCall(const sem::Call* call, const sem::Statement* current_statement) const;

    /// Checks a builtin call used as a value.
    bool BuiltinCall(const sem::Call* call) const;

    /// Checks that the extension a builtin needs is enabled.
    bool BuiltinNeedsExtension(const sem::Call* call) const;

    /// Checks the offset and component arguments of a texture builtin.
    bool TextureBuiltinFunction(const sem::Call* call) const;

    /// Checks the argument of workgroupUniformLoad.
    bool WorkgroupUniformLoad(const sem::Call* call) const;

    /// Checks that the f16 extension is enabled for a use of f16 at `source`.
    bool F16NeedsExtension(const Source& source) const;

    // -- Types ----------------------------------------------------------------

    /// Checks an atomic type.
    bool Atomic(const ast::TemplatedIdentifier* a, const type::Atomic* s) const;

    /// Checks a pointer type.
    bool Pointer(const ast::TemplatedIdentifier* a, const type::Pointer* s) const;

    /// Checks that a store type, access mode and address space go together.
    /// @param store_ty the store type
    /// @param access the access mode
    /// @param address_space the address space
    /// @param attributes the attributes of the declaration
    /// @param source the source of the declaration or pointer type
    bool CheckAddressSpaceAccess(const type::Type* store_ty,
                                 builtin::Access access,
                                 builtin::AddressSpace address_space,
                                 utils::VectorRef<const ast::Attribute*> attributes,
                                 const Source& source) const;

    /// Checks the memory layout of a store type in a host-shareable address space.
    /// Each {type, address space} pair is examined once.
    /// @param store_ty the store type
    /// @param address_space the address space
    /// @param source the source of the use
    bool CheckAddressSpaceLayout(const type::Type* store_ty,
                                 builtin::AddressSpace address_space,
                                 const Source& source) const;

    /// Checks a storage texture type.
    bool StorageTexture(const type::StorageTexture* t, const Source& source) const;

    /// Checks a sampled texture type.
    bool SampledTexture(const type::SampledTexture* t, const Source& source) const;

    /// Checks a multisampled texture type.
    bool MultisampledTexture(const type::MultisampledTexture* t, const Source& source) const;

    /// Checks the element type of a vector type.
    bool Vector(const type::Type* el_ty, const Source& source) const;

    /// Checks the element type of a matrix type.
    bool Matrix(const type::Type* el_ty, const Source& source) const;

    /// Checks an array type.
    /// @param arr the array type
    /// @param el_source the source of the element type expression
    bool Array(const type::Array* arr, const Source& el_source) const;

    /// Checks a stride attribute of an array type.
    bool ArrayStrideAttribute(const ast::StrideAttribute* attr,
                              uint32_t el_size,
                              uint32_t el_align) const;

    /// Checks an alias declaration.
    bool Alias(const ast::Alias* alias) const;

    /// Checks a structure declaration.
    /// @param str the structure
    /// @param stage the pipeline stage of the current function, or none
    bool Structure(const sem::Struct* str, ast::PipelineStage stage) const;

    /// Checks a value constructor of a structure.
    bool StructureConstructor(const ast::CallExpression* ctor,
                              const sem::Struct* struct_type) const;

    /// Checks a value constructor of an array.
    bool ArrayConstructor(const ast::CallExpression* ctor, const type::Array* arr_type) const;

    // -- Declarations ---------------------------------------------------------

    /// Checks the initializer of a declaration.
    /// @param v the declaration
    /// @param storage_type the store type of the declaration
    /// @param initializer the initializer
    bool VariableInitializer(const ast::Variable* v,
                             const type::Type* storage_type,
                             const sem::ValueExpression* initializer) const;

    /// Checks a function-scope `var`, `let` or `const`.
    bool LocalVariable(const sem::Variable* v) const;

    /// Checks a module-scope `var`, `override` or `const`.
    /// @param global the variable
    /// @param override_id the resolver's override ids
    bool GlobalVariable(const sem::GlobalVariable* global, const OverrideIdMap& override_id) const;

    /// Checks a `var` declaration.
    bool Var(const sem::Variable* v) const;

    /// Checks a `let` declaration.
    bool Let(const sem::Variable* v) const;

    /// Checks an `override` declaration.
    /// @param v the override
    /// @param override_id the resolver's override ids
    bool Override(const sem::GlobalVariable* v, const OverrideIdMap& override_id) const;

    /// Checks a function parameter.
    bool Parameter(const sem::Parameter* param) const;

    /// Checks a function.
    /// @param func the function
    /// @param stage the pipeline stage of the function
    bool Function(const sem::Function* func, ast::PipelineStage stage) const;

    /// Checks an entry point's declaration and interface.
    /// @param func the entry point
    /// @param stage the pipeline stage of the entry point
    bool EntryPoint(const sem::Function* func, ast::PipelineStage stage) const;

    // -- Attributes -----------------------------------------------------------

    /// Checks a builtin attribute against the type it marks.
    /// @param attr the attribute
    /// @param storage_type the store type of the marked value
    /// @param stage the pipeline stage, or none
    /// @param is_input true for an entry point input
    bool BuiltinAttribute(const ast::BuiltinAttribute* attr,
                          const type::Type* storage_type,
                          ast::PipelineStage stage,
                          bool is_input) const;

    /// Checks an interpolate attribute against the type it marks.
    /// @param attr the attribute
    /// @param storage_type the store type of the marked value
    bool InterpolateAttribute(const ast::InterpolateAttribute* attr,
                              const type::Type* storage_type) const;

    /// Checks a location attribute.
    /// @param loc_attr the attribute
    /// @param location the resolved location
    /// @param type the type of the marked value
    /// @param locations the locations used so far, filled with this one
    /// @param stage the pipeline stage, or none
    /// @param source the source of the marked declaration
    /// @param is_input true for an entry point input
    bool LocationAttribute(const ast::LocationAttribute* loc_attr,
                           uint32_t location,
                           const type::Type* type,
                           utils::Hashset<uint32_t, 8>& locations,
                           ast::PipelineStage stage,
                           const Source& source,
                           bool is_input = false) const;

    /// Checks an attribute list for repeated attributes and conflicting
    /// diagnostic attributes.
    bool DuplicateAttributes(utils::VectorRef<const ast::Attribute*> attributes) const {
        // Most lists hold one attribute or none: nothing to be duplicated or to conflict with.
        return attributes.Length() < 2 || DuplicateAttributesOfList(attributes);
    }

    /// Checks that no two controls set different severities for one rule.
    /// @param controls the diagnostic controls
    /// @param use the kind of control: "directive" or "attribute"
    bool ConflictingDiagnosticControls(utils::VectorRef<const ast::DiagnosticControl*> controls,
                                       std::string_view use) const;

    // -- Statements -----------------------------------------------------------

    /// Checks an assignment or compound assignment statement.
    /// @param a the statement
    /// @param rhs_ty the type of the value to store
    bool Assignment(const ast::Statement* a, const type::Type* rhs_ty) const;

    /// Checks an increment or decrement statement.
    bool IncrementDecrementStatement(const ast::IncrementDecrementStatement* stmt) const;

    /// Checks a return statement.
    /// @param ret the statement
    /// @param func_type the function's return type
    /// @param ret_type the type of the returned value (void when none)
    /// @param current_statement the current statement
    bool Return(const ast::ReturnStatement* ret,
                const type::Type* func_type,
                const type::Type* ret_type,
                const sem::Statement* current_statement) const;

    /// Checks a switch statement once all its clauses are resolved.
    bool SwitchStatement(const ast::SwitchStatement* s) const;

    /// Checks a break statement.
    bool BreakStatement(const sem::Statement* stmt, const sem::Statement* current_statement) const;

    /// Checks a break-if statement.
    bool BreakIfStatement(const sem::BreakIfStatement* stmt,
                          const sem::Statement* current_statement) const;

    /// Checks a continue statement.
    bool ContinueStatement(const sem::Statement* stmt,
                           const sem::Statement* current_statement) const;

    /// Checks an if statement.
    bool IfStatement(const sem::IfStatement* stmt) const;

    /// Checks a loop statement.
    bool LoopStatement(const sem::LoopStatement* stmt) const;

    /// Checks a for-loop statement.
    bool ForLoopStatement(const sem::ForLoopStatement* stmt) const;

    /// Checks a while statement.
    bool WhileStatement(const sem::WhileStatement* stmt) const;

    /// Reports the first unreachable statement of `stmts` under the
    /// unreachable-code rule.
    bool CheckUnreachableCode(utils::VectorRef<const ast::Statement*> stmts) const;

    // -- Module ---------------------------------------------------------------

    /// Checks that no entry point reaches a feature its stage does not allow.
    bool PipelineStages(utils::VectorRef<sem::Function*> entry_points) const;

    /// Checks that no entry point reaches two different push-constant variables.
    bool PushConstants(utils::VectorRef<sem::Function*> entry_points) const;

    // -- Helpers --------------------------------------------------------------

    /// @returns the friendly name of the vector type of `width` elements of `el_ty`
    std::string VectorPretty(uint32_t width, const type::Type* el_ty) const;

  private:
    /// DuplicateAttributes() for a list of two attributes or more.
    bool DuplicateAttributesOfList(utils::VectorRef<const ast::Attribute*> attributes) const;

    SymbolTable& symbols_;
    diag::List& diagnostics_;
    SemHelper& sem_;
    DiagnosticSeverityStack severity_stack_;
    const EnabledExtensions& enabled_extensions_;
    const AtomicCompositeInfo& atomic_composite_info_;
    ValidStorageLayouts& valid_storage_layouts_;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_VALIDATOR_H_
