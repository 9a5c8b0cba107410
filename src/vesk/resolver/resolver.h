// Copyright 2026 The vesk Authors
//
// Resolver: turns the syntax tree of a ProgramBuilder into the semantic model.
//
// The implementation is split by area:
//   resolver.cc            construction, the module walk, marking, override ids, shadowing
//   resolver_variable.cc   module- and function-scope var, let, const and override
//   resolver_materialize.cc  materialization of abstract values, loads, address-space usage
//   resolver_expression.cc the expression driver, kind-checked entries, short-circuit records
//   resolver_identifier.cc identifier expressions
//   resolver_type.cc       the predeclared type names (vec3<f32>, ptr<...>, array<...>, ...)
//   resolver_operator.cc   literals, unary and binary operators
//   resolver_attribute.cc  attribute values, diagnostic controls, enable directives
//   resolver_struct.cc     aliases and structures with their layout
//   resolver_array.cc      array counts, array attributes and array types
//   resolver_function.cc   functions and const assertions
//   resolver_call.cc       calls, value constructors and conversions
//   resolver_access.cc     member access, swizzles, index accessors and bitcasts
#ifndef SRC_VESK_RESOLVER_RESOLVER_H_
#define SRC_VESK_RESOLVER_RESOLVER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/resolver/const_eval.h"
#include "vesk/resolver/dependency_graph.h"
#include "vesk/resolver/sem_helper.h"
#include "vesk/resolver/validator.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/evaluation_stage.h"
#include "vesk/sem/function.h"
#include "vesk/type/struct.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/result.h"
#include "vesk/utils/unique_vector.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk {
class ProgramBuilder;
class Source;
}  // namespace vesk
namespace vesk::ast {
class Alias;
class Attribute;
class BinaryExpression;
class BindingAttribute;
class BitcastExpression;
class BuiltinAttribute;
class CallExpression;
class Const;
class ConstAssert;
struct DiagnosticControl;
class DiagnosticDirective;
class Enable;
class Expression;
class Function;
class GroupAttribute;
class Identifier;
class IdentifierExpression;
class IndexAccessorExpression;
class InterpolateAttribute;
class InternalAttribute;
class Let;
class LiteralExpression;
class LocationAttribute;
class MemberAccessorExpression;
class Node;
class Override;
class Struct;
class TemplatedIdentifier;
class TypeDecl;
class UnaryOpExpression;
class Var;
class Variable;
class WorkgroupAttribute;
}  // namespace vesk::ast
namespace vesk::sem {
class Expression;
class GlobalVariable;
class Parameter;
class Statement;
class CompoundStatement;
class Struct;
class TypeExpression;
class ValueExpression;
class Variable;
}  // namespace vesk::sem
namespace vesk::type {
class Array;
class ArrayCount;
class Type;
}  // namespace vesk::type
namespace vesk::diag {
class List;
}  // namespace vesk::diag

namespace vesk::resolver {

class IntrinsicTable;
class ResolvedIdentifier;

/// Resolver resolves the syntax tree of one ProgramBuilder: it records a semantic node for every
/// syntax-tree node in the builder's semantic table, makes the types and constant values, checks
/// the language rules and reports every problem as a diagnostic of the builder.
class Resolver {
  public:
    /// Constructor
    /// @param builder the program to resolve, not owned
    explicit Resolver(ProgramBuilder* builder);

    /// Destructor
    ~Resolver();

    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;

    /// Resolves the program. Call once.
    /// @returns true when the program resolved and validated without error
    bool Resolve();

  private:
    /// The latest evaluation stage that the expressions resolved from now on may have, and the
    /// words naming what is being resolved. Nothing is checked while `constraint` is null.
    struct StageLimit {
        /// The latest stage allowed
        sem::EvaluationStage stage = sem::EvaluationStage::kRuntime;
        /// What is being resolved, such as "const initializer"
        const char* constraint = nullptr;
    };

    /// What the next expression handed to Expression() must name: identifier resolution uses the
    /// usage word and the suggestions when the hinted identifier expression names nothing.
    struct ExpectedKindHint {
        /// The expression the hint is about
        const ast::Expression* expression = nullptr;
        /// The word for what the expression must be
        const char* usage = "identifier";
        /// The names offered as alternatives
        const char* const* suggestions = nullptr;
        /// The number of names in `suggestions`
        size_t suggestion_count = 0;
    };

    /// The module-scope variables and parameters that one function reads and writes. Entries are
    /// only ever added; the first expression recorded for a variable stays.
    struct FunctionVariableAccesses {
        /// Module-scope variables written, with the first writing expression
        utils::Hashmap<const sem::GlobalVariable*, const sem::ValueExpression*, 4>
            module_scope_writes;
        /// Module-scope variables read, with the first reading expression
        utils::Hashmap<const sem::GlobalVariable*, const sem::ValueExpression*, 4>
            module_scope_reads;
        /// Parameters written through
        utils::Hashset<const sem::Parameter*, 4> parameter_writes;
        /// Parameters read through
        utils::Hashset<const sem::Parameter*, 4> parameter_reads;
    };

    /// The insertion-ordered set of overrides collected while a declaration is resolved.
    using OverrideCollector = utils::UniqueVector<const sem::GlobalVariable*, 4>;

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Driver (resolver.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves the module-scope declarations in dependency order, then runs the module-wide
    /// steps and the reached-node check.
    /// @returns true on success
    bool ResolveInternal();

    /// Gives every override without an @id attribute the next free id.
    /// @returns false when the ids ran out
    bool AssignOverrideIds();

    /// Records on every local variable and parameter the semantic node it shadows.
    void RecordShadowing();

    /// Reports, as internal errors, every syntax-tree node of the builder that was not marked.
    /// @returns true when every node was marked
    bool CheckReachedNodes();

    /// Records that the resolver reached `node`.
    /// @param node the syntax-tree node
    /// @returns false (after an internal error) for a null node or a node reached twice
    bool Mark(const ast::Node* node);

    /// Adds an error of system Resolver.
    void AddError(std::string_view msg, const Source& source) const;

    /// Adds a warning of system Resolver.
    void AddWarning(std::string_view msg, const Source& source) const;

    /// Adds a note of system Resolver.
    void AddNote(std::string_view msg, const Source& source) const;

    /// Adds the error "@<name> is not valid for <use>" at the attribute.
    /// @param attribute the misplaced attribute
    /// @param use the place the attribute is not valid for
    void ReportAttributeNotValid(const ast::Attribute* attribute, std::string_view use) const;

    /// Copies the rule severities in force in the innermost scope of the validator's severity
    /// stack into `map`.
    void CaptureSeverities(builtin::RuleSeverityMap& map) const;

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Variables (resolver_variable.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves a module-scope declaration of a var, let, const or override, with the checks of
    /// module-scope variables and its override references.
    sem::GlobalVariable* GlobalVariable(const ast::Variable* var);

    /// Resolves a var, let, const or override declaration.
    /// @param var the declaration
    /// @param is_global true at module scope
    sem::Variable* Variable(const ast::Variable* var, bool is_global);

    /// Resolves a `let` declaration.
    sem::Variable* Let(const ast::Let* v, bool is_global);

    /// Resolves an `override` declaration.
    sem::Variable* Override(const ast::Override* v);

    /// Resolves a `const` declaration.
    sem::Variable* Const(const ast::Const* c, bool is_global);

    /// Resolves a `var` declaration.
    sem::Variable* Var(const ast::Var* var, bool is_global);

    /// Resolves an expression that must name an address space.
    const sem::BuiltinEnumExpression<builtin::AddressSpace>* ResolveAddressSpace(
        const ast::Expression* expr);

    /// Resolves an expression that must name an access mode.
    const sem::BuiltinEnumExpression<builtin::Access>* ResolveAccess(const ast::Expression* expr);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Materialization, loads and address-space usage (resolver_materialize.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Converts a value of an abstract type to a concrete type.
    /// @param expr the value, or null
    /// @param target the concrete type, or null for the default concrete type
    /// @returns `expr` itself when it needs no materialization, its Materialize, or null after an
    /// error (and for a null input)
    const sem::ValueExpression* Materialize(const sem::ValueExpression* expr,
                                            const type::Type* target = nullptr);

    /// Reads the value out of a reference-typed expression and records the read for the current
    /// function.
    /// @param expr the value, or null
    /// @returns `expr` itself when it is not a reference, its Load, or null for a null input
    const sem::ValueExpression* Load(const sem::ValueExpression* expr);

    /// Records that `type` is used in `address_space` and checks the rules of that space.
    /// @param address_space the address space (undefined for values)
    /// @param type the type, a reference is unwrapped
    /// @param usage where errors are reported
    /// @returns false after an error
    bool ApplyAddressSpaceUsage(builtin::AddressSpace address_space,
                                const type::Type* type,
                                const Source& usage);

    /// @param type the type of a value
    /// @param target the target type, or null
    /// @param source the source used for types made on the way
    /// @returns the concrete type `type` materializes to, or null when it holds no abstract
    /// number
    const type::Type* MaterializedType(const type::Type* type,
                                       const type::Type* target,
                                       const Source& source);

    /// @returns true when the innermost element of `type` exists and is not abstract
    static bool HasConcreteElement(const type::Type* type);

    /// Converts `value` to `target` in place.
    /// @returns false after the evaluator's error
    bool ConvertConstant(const constant::Value*& value,
                         const type::Type* target,
                         const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Expressions (resolver_expression.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves the expression tree under `root`.
    /// @returns the semantic node of the root, or null after an error
    const sem::Expression* Expression(const ast::Expression* root);

    /// Resolves an expression that must be a value.
    /// @returns the value, or null after an error
    const sem::ValueExpression* ValueExpression(const ast::Expression* expr);

    /// Resolves an expression that must name a type.
    const sem::TypeExpression* TypeExpression(const ast::Expression* expr);

    /// Resolves an expression that must name a builtin value.
    const sem::BuiltinEnumExpression<builtin::BuiltinValue>* BuiltinValueExpression(
        const ast::Expression* expr);

    /// Resolves an expression that must name a texel format.
    const sem::BuiltinEnumExpression<builtin::TexelFormat>* TexelFormatExpression(
        const ast::Expression* expr);

    /// Resolves an expression that must name an interpolation sampling.
    const sem::BuiltinEnumExpression<builtin::InterpolationSampling>*
    InterpolationSamplingExpression(const ast::Expression* expr);

    /// Resolves an expression that must name an interpolation type.
    const sem::BuiltinEnumExpression<builtin::InterpolationType>* InterpolationTypeExpression(
        const ast::Expression* expr);

    /// Sets the expected-kind hint for the next call of Expression().
    template <size_t N>
    void SetHint(const ast::Expression* expr,
                 const char* usage,
                 const char* const (&suggestions)[N]) {
        expected_kind_hint_ = ExpectedKindHint{expr, usage, suggestions, N};
    }

    /// Sets the expected-kind hint, without suggestions, for the next call of Expression().
    void SetHint(const ast::Expression* expr, const char* usage) {
        expected_kind_hint_ = ExpectedKindHint{expr, usage, nullptr, 0};
    }

    /// Adds the nodes of the right operand of a decided `&&` or `||` to the unevaluated set,
    /// when `expr` is the left operand of one.
    /// @returns false when the walk failed
    bool ShortCircuit(const sem::ValueExpression* expr);

    /// Records a write through `expr` for the current function.
    void RecordWrite(const sem::ValueExpression* expr);

    /// Reports "cannot use <identifier> as <wanted>" with the declaration note.
    void ReportWrongIdentifierKind(const Source& source,
                                   const ResolvedIdentifier& resolved,
                                   std::string_view wanted);

    /// Resolves the dependency expressions of an internal attribute.
    /// @returns false when one failed
    bool InternalAttribute(const ast::InternalAttribute* attr);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Identifiers (resolver_identifier.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves an identifier expression.
    const sem::Expression* ResolveIdentifier(const ast::IdentifierExpression* expr);

    /// Reports "<kind> '<name>' does not take template arguments" when `ident` has a template
    /// list.
    /// @returns true when it has none
    bool RejectTemplateArguments(const char* kind, const ast::Identifier* ident);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Predeclared types (resolver_type.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves a predeclared type name with its template arguments.
    /// @returns the type, or null after an error
    const type::Type* ResolvePredeclaredType(builtin::Builtin name, const ast::Identifier* ident);

    /// Checks the number of template arguments of `ident`.
    /// @param min the least number
    /// @param max the largest number, 0 for `min`
    /// @returns the templated identifier, or null after an error
    const ast::TemplatedIdentifier* CheckTemplateArgumentCount(const ast::Identifier* ident,
                                                               size_t min,
                                                               size_t max = 0);

    /// @returns the type named by a template argument, or null after an error
    const type::Type* TemplateType(const ast::Expression* arg);

    /// @returns the type `vecN<el>` after the vector element rule, or null
    const type::Type* VectorType(const type::Type* el, uint32_t width, const Source& source);

    /// @returns the type `matCxR<el>` after the matrix element rule, or null
    const type::Type* MatrixType(const type::Type* el,
                                 uint32_t columns,
                                 uint32_t rows,
                                 const Source& source);

    /// @returns f16 when the f16 extension is enabled, else null after an error
    const type::Type* F16(const Source& source);

    /// Resolves the type of `ptr<...>`.
    const type::Type* PointerType(const ast::Identifier* ident);

    /// Resolves the type of `array<...>`.
    const type::Type* ArrayType(const ast::Identifier* ident);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Operators and literals (resolver_operator.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves a literal.
    const sem::ValueExpression* ResolveLiteral(const ast::LiteralExpression* literal);

    /// Resolves a binary expression.
    const sem::ValueExpression* ResolveBinary(const ast::BinaryExpression* expr);

    /// Resolves a unary expression.
    const sem::ValueExpression* ResolveUnary(const ast::UnaryOpExpression* expr);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Attributes (resolver_attribute.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// @returns the value of a @location attribute
    utils::Result<uint32_t> LocationAttribute(const ast::LocationAttribute* attr);

    /// @returns the value of a @binding attribute
    utils::Result<uint32_t> BindingAttribute(const ast::BindingAttribute* attr);

    /// @returns the value of a @group attribute
    utils::Result<uint32_t> GroupAttribute(const ast::GroupAttribute* attr);

    /// @returns the value of a @workgroup_size attribute
    utils::Result<sem::WorkgroupSize> WorkgroupAttribute(const ast::WorkgroupAttribute* attr);

    /// @returns the value of a @builtin attribute
    utils::Result<builtin::BuiltinValue> BuiltinAttribute(const ast::BuiltinAttribute* attr);

    /// @returns the value of an @interpolate attribute
    utils::Result<type::Interpolation> InterpolateAttribute(const ast::InterpolateAttribute* attr);

    /// The shared step of LocationAttribute(), BindingAttribute() and GroupAttribute().
    utils::Result<uint32_t> U32Attribute(const ast::Attribute* attr,
                                         const ast::Expression* expr,
                                         const char* limit,
                                         const char* type_message,
                                         const char* sign_message);

    /// Applies a diagnostic control to the innermost scope of the severity stack.
    /// @returns true
    bool DiagnosticControl(const ast::DiagnosticControl& control);

    /// Applies a diagnostic directive.
    /// @returns true
    bool DiagnosticDirective(const ast::DiagnosticDirective* directive);

    /// Adds the extensions of an enable directive.
    /// @returns true
    bool Enable(const ast::Enable* enable);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Type declarations (resolver_struct.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves a module-scope alias or structure.
    const type::Type* TypeDecl(const ast::TypeDecl* decl);

    /// Resolves an alias.
    const type::Type* Alias(const ast::Alias* alias);

    /// Resolves a structure and lays out its members.
    const sem::Struct* Structure(const ast::Struct* str);

    /// @returns the nesting depth of `type`: 1 for a vector, 2 for a matrix, the recorded depth of
    /// an array or structure, 0 otherwise
    uint64_t NestingDepth(const type::Type* type) const;

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Arrays (resolver_array.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves the element count expression of an array type.
    const type::ArrayCount* ArrayCount(const ast::Expression* count_expr);

    /// Checks the attributes written on an array type.
    /// @param explicit_stride receives the value of a stride attribute
    bool ArrayAttributes(utils::VectorRef<const ast::Attribute*> attributes,
                         const type::Type* el_ty,
                         uint32_t& explicit_stride);

    /// Makes an array type with its layout.
    const type::Array* Array(const Source& array_source,
                             const Source& el_source,
                             const Source& count_source,
                             const type::Type* el_ty,
                             const type::ArrayCount* el_count,
                             uint32_t explicit_stride);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Functions and const assertions (resolver_function.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves a function declaration.
    sem::Function* Function(const ast::Function* decl);

    /// Resolves a const assertion.
    const sem::Statement* ConstAssert(const ast::ConstAssert* assertion);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Calls (resolver_call.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves a call expression.
    const sem::Expression* Call(const ast::CallExpression* expr);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Access (resolver_access.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves an index accessor expression.
    const sem::ValueExpression* IndexAccessor(const ast::IndexAccessorExpression* expr);

    /// Resolves a bitcast expression.
    const sem::ValueExpression* Bitcast(const ast::BitcastExpression* expr);

    /// Resolves a member accessor expression.
    const sem::ValueExpression* ResolveMemberAccess(const ast::MemberAccessorExpression* expr);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Members
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// The program being resolved
    ProgramBuilder* const builder_;
    /// The builder's diagnostics
    diag::List& diagnostics_;
    /// The intrinsic table; declared first so that it is destroyed last
    std::unique_ptr<IntrinsicTable> intrinsic_table_;
    /// The constant evaluator
    ConstEval const_eval_;
    /// The module's declaration order and identifier bindings
    DependencyGraph dependencies_;
    /// Lookups shared with the validator
    SemHelper sem_;
    /// The extensions enabled by `enable` directives
    EnabledExtensions enabled_extensions_;
    /// Composite types holding an atomic, with the source of the atomic
    AtomicCompositeInfo atomic_sources_;
    /// The store type / address space pairs whose layout the validator accepted
    ValidStorageLayouts valid_storage_layouts_;
    /// The validator
    Validator validator_;
    /// The entry points, in resolution order
    utils::Vector<sem::Function*, 8> entry_points_;
    /// One flag per syntax-tree node id: the node was reached
    std::vector<bool> reached_nodes_;
    /// The stage limit applied to the expressions resolved now
    StageLimit stage_limit_;
    /// What the next hinted expression must name
    ExpectedKindHint expected_kind_hint_;
    /// The reads and writes of every function
    utils::Hashmap<const sem::Function*, FunctionVariableAccesses, 8> function_variable_accesses_;
    /// Override ids given by @id attributes
    OverrideIdMap override_id_owners_;
    /// The function being resolved
    sem::Function* current_function_ = nullptr;
    /// The innermost statement being resolved
    sem::Statement* current_statement_ = nullptr;
    /// The innermost compound statement being resolved
    sem::CompoundStatement* current_compound_statement_ = nullptr;
    /// The number of open statement scopes
    uint32_t statement_depth_ = 0;
    /// The number of calls of Expression() in progress (template arguments nest them)
    uint32_t expression_nesting_ = 0;
    /// Collects the overrides named while a module-scope variable or an array is resolved
    OverrideCollector* override_collector_ = nullptr;
    /// Left operand of a `&&` or `||` to the binary expression
    utils::Hashmap<const ast::Expression*, const ast::BinaryExpression*, 8> short_circuit_parents_;
    /// Expressions whose constant evaluation is skipped
    utils::Hashset<const ast::Expression*, 8> unevaluated_exprs_;
    /// Nesting depth of every array and structure type made
    utils::Hashmap<const type::Type*, uint64_t, 8> nesting_depths_;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_RESOLVER_H_
