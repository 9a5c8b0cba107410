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
//   resolver_function.cc   functions, parameters and const assertions
//   resolver_statement.cc  statement scopes, dispatch, lists, blocks, if, loops, switch, case
//   resolver_statement_leaf.cc  declarations, assignments, return, break, continue, discard,
//                          call statements
//   resolver_call.cc       calls of functions and builtins, arguments, texture/sampler pairs
//   resolver_aliasing.cc   aliasing of pointer arguments in calls of user functions
//   resolver_constructor.cc  value constructors and conversions
//   resolver_access.cc     member access, swizzles, index accessors and bitcasts
#ifndef SRC_VESK_RESOLVER_RESOLVER_H_
#define SRC_VESK_RESOLVER_RESOLVER_H_

#include <array>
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
#include "vesk/sem/behavior.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/evaluation_stage.h"
#include "vesk/sem/function.h"
#include "vesk/type/struct.h"
#include "vesk/utils/block_allocator.h"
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
class AssignmentStatement;
class Attribute;
class BinaryExpression;
class BindingAttribute;
class BitcastExpression;
class BlockStatement;
class BreakIfStatement;
class BreakStatement;
class BuiltinAttribute;
class CallExpression;
class CallStatement;
class CaseStatement;
class CompoundAssignmentStatement;
class Const;
class ConstAssert;
class ContinueStatement;
struct DiagnosticControl;
class DiagnosticDirective;
class DiscardStatement;
class Enable;
class Expression;
class ForLoopStatement;
class Function;
class GroupAttribute;
class Identifier;
class IdentifierExpression;
class IfStatement;
class IncrementDecrementStatement;
class IndexAccessorExpression;
class InterpolateAttribute;
class InternalAttribute;
class Let;
class LiteralExpression;
class LocationAttribute;
class LoopStatement;
class MemberAccessorExpression;
class Node;
class Override;
class Parameter;
class ReturnStatement;
class Statement;
class Struct;
class SwitchStatement;
class TemplatedIdentifier;
class TypeDecl;
class UnaryOpExpression;
class Var;
class Variable;
class VariableDeclStatement;
class WhileStatement;
class WorkgroupAttribute;
}  // namespace vesk::ast
namespace vesk::sem {
class BlockStatement;
class Builtin;
class Call;
class CallTarget;
class CaseStatement;
class CompoundStatement;
class Expression;
class ForLoopStatement;
class GlobalVariable;
class IfStatement;
class LoopStatement;
class Parameter;
class Statement;
class Struct;
class SwitchStatement;
class TypeExpression;
class ValueConstructor;
class ValueExpression;
class Variable;
class WhileStatement;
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
enum class CtorConvIntrinsic : int32_t;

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

    /// @returns how many programs this thread has resolved so far (calls of Resolve()), for
    /// measuring how often a chain of transforms resolves its programs
    static uint64_t ResolvesOnThisThread();

    /// @returns the first expression through which `func`, or a function it calls, reads
    /// (`write` false) or writes (`write` true) the module-scope variable `global`, in the order
    /// the function body was resolved; null when there is none. Calls exempt from the
    /// pointer-aliasing check do not pass their callee's accesses on.
    const sem::ValueExpression* ModuleScopeAccessOf(const sem::Function* func,
                                                    const sem::GlobalVariable* global,
                                                    bool write) const;

  private:
    /// The accesses of one function, in the order they were resolved. Module-scope accesses are
    /// kept as a log of the function's own accesses and of the calls whose callee's accesses
    /// count as the caller's, so that a record holds only what its own body contains; what a
    /// function reaches through its callees is found by following the calls.
    struct FunctionVariableAccesses {
        /// One module-scope access, or one call passing the callee's accesses on
        struct Event {
            /// The callee, or null for an access of `global`
            const FunctionVariableAccesses* callee = nullptr;
            /// The variable accessed
            const sem::GlobalVariable* global = nullptr;
            /// The accessing expression
            const sem::ValueExpression* expr = nullptr;
            /// True for a write, false for a read
            bool write = false;
        };
        /// The module-scope accesses and the calls passing accesses on; most functions have a
        /// few, held inline
        utils::Vector<Event, 4> events;
        /// Parameters written through (this table and the next hold their first four slots inline,
        /// so a function without pointer parameters allocates nothing for them)
        utils::Hashset<const sem::Parameter*, 3> parameter_writes;
        /// Parameters read through
        utils::Hashset<const sem::Parameter*, 3> parameter_reads;
        /// The last search that reached this record
        mutable uint32_t search_stamp = 0;
    };

    /// @returns the record of `func`, made empty when there is none yet
    FunctionVariableAccesses& VariableAccessesFor(const sem::Function* func);

    /// @returns the record of `func`, or null when there is none
    FunctionVariableAccesses* FindVariableAccesses(const sem::Function* func);

    /// Makes the module-scope accesses of `callee` count as those of `caller`, unless the call
    /// is a self call or passes them on already.
    void PassOnAccesses(const FunctionVariableAccesses& callee,
                        FunctionVariableAccesses& caller,
                        bool self_call);

    /// @returns the first access of `global` of the given kind found in `record`'s events,
    /// following calls into callees; null when there is none
    const sem::ValueExpression* FindModuleScopeAccess(const FunctionVariableAccesses& record,
                                                      const sem::GlobalVariable* global,
                                                      bool write) const;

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

    /// The insertion-ordered set of overrides collected while a declaration is resolved.
    using OverrideCollector = utils::UniqueVector<const sem::GlobalVariable*, 4>;

    /// The key of the array and structure constructor caches. The hash is computed once, when
    /// the key is made.
    struct CtorConvKey {
        /// Constructor
        CtorConvKey(sem::EvaluationStage stage, uint64_t count, const type::Type* type);
        /// The arguments' evaluation stage
        sem::EvaluationStage stage;
        /// The number of arguments
        uint64_t arg_count;
        /// The constructed type
        const type::Type* type;
        /// The hash of the three fields
        uint64_t hash;
        /// @returns the precomputed hash
        uint64_t HashCode() const { return hash; }
        /// @returns true when the keys are equal
        bool operator==(const CtorConvKey& other) const {
            return hash == other.hash && stage == other.stage && arg_count == other.arg_count &&
                   type == other.type;
        }
    };

    /// The arguments of a call being resolved, with what Call() computed of them once.
    struct CallContext {
        /// The call expression
        const ast::CallExpression* expr = nullptr;
        /// The arguments in order; preparation replaces them by their materialized or loaded
        /// forms
        utils::Vector<const sem::ValueExpression*, 8> args;
        /// kConstant without arguments, else the later of kConstant and the latest argument
        /// stage
        sem::EvaluationStage stage = sem::EvaluationStage::kConstant;
        /// True when an argument has side effects
        bool has_side_effects = false;
        /// The union of the arguments' behaviours
        sem::Behaviors behaviors;
    };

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
    bool Mark(const ast::Node* node) {
        // Every node of the tree comes through here once: the common case stays inline.
        if (node != nullptr) {
            const uint64_t id = node->node_id.value;
            if (id < reached_size_ && reached_data_[id] == 0) {
                reached_data_[id] = 1;
                reached_count_++;
                return true;
            }
        }
        return MarkSlow(node);
    }

    /// Mark() for a null node, a node beyond the table or a node reached before.
    bool MarkSlow(const ast::Node* node);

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

    /// Copies the rule severities set in the innermost scope of the validator's severity stack
    /// into `map`.
    void CaptureSeverities(builtin::RuleSeverityMap& map) const;

    /// Copies the rule severities set in the innermost scope of the validator's severity stack
    /// into a function or statement.
    template <typename NODE>
    void CaptureSeverities(NODE* node) const {
        for (const auto& entry : validator_.SeverityStack().Innermost()) {
            node->SetDiagnosticSeverity(entry.key, entry.value);
        }
    }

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
    /// Defined in resolver_internal.h: the common case, a value that needs nothing, is tested
    /// inline.
    inline const sem::ValueExpression* Materialize(const sem::ValueExpression* expr,
                                                   const type::Type* target = nullptr);

    /// Materialize() of a value whose type is not a concrete scalar or vector.
    const sem::ValueExpression* MaterializeValue(const sem::ValueExpression* expr,
                                                 const type::Type* target);

    /// Reads the value out of a reference-typed expression and records the read for the current
    /// function.
    /// @param expr the value, or null
    /// @returns `expr` itself when it is not a reference, its Load, or null for a null input
    /// Defined in resolver_internal.h: the common case, a value that is not a reference, is
    /// tested inline.
    inline const sem::ValueExpression* Load(const sem::ValueExpression* expr);

    /// Load() of a reference-typed expression.
    const sem::ValueExpression* LoadReference(const sem::ValueExpression* expr);

    /// Records that `type` is used in `address_space` and checks the rules of that space.
    /// @param address_space the address space (undefined for values)
    /// @param type the type, a reference is unwrapped
    /// @param usage where errors are reported
    /// @returns false after an error
    bool ApplyAddressSpaceUsage(builtin::AddressSpace address_space,
                                const type::Type* type,
                                const Source& usage);

    /// ApplyAddressSpaceUsage() for a structure: records the use once and applies it to the
    /// members.
    bool ApplyAddressSpaceUsageToStruct(builtin::AddressSpace address_space,
                                        const sem::Struct* str);

    /// Checks the count of an array used in an address space other than storage.
    /// @returns false after an error
    bool CheckArrayCountOfAddressSpace(const type::Array* arr, const Source& usage);

    /// Reports that `type`, which is not host-shareable, is used in `address_space`.
    /// @returns false
    bool ReportNotHostShareable(builtin::AddressSpace address_space,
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

    /// @returns true when `expr` is in the unevaluated set (see ShortCircuit())
    bool IsUnevaluated(const ast::Expression* expr) const {
        // Most programs decide no `&&` or `||` by a constant: the set stays empty.
        return !unevaluated_exprs_.IsEmpty() && unevaluated_exprs_.Contains(expr);
    }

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
    bool RejectTemplateArguments(const char* kind, const ast::Identifier* ident) {
        // Nearly every identifier has no template list: that case stays inline.
        return !IsExactly<ast::TemplatedIdentifier>(ident) || ReportTemplateArguments(kind, ident);
    }

    /// RejectTemplateArguments() for an identifier with a template list: reports it.
    /// @returns false
    bool ReportTemplateArguments(const char* kind, const ast::Identifier* ident);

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

    /// Resolves a parameter of `func`.
    /// @param param the parameter
    /// @param func the function that declares it
    /// @param index the position of the parameter
    sem::Parameter* Parameter(const ast::Parameter* param,
                              const ast::Function* func,
                              uint32_t index);

    /// Adds the note "while instantiating parameter <name>".
    void NoteParameterInstantiation(const ast::Parameter* param);

    /// Resolves a const assertion, at module scope or as a statement.
    sem::Statement* ConstAssert(const ast::ConstAssert* assertion);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Statement scopes and compound statements (resolver_statement.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves `stmt` inside a statement scope: records `sem` for it, opens a diagnostic
    /// severity scope, checks the statement's own attributes, makes `sem` the current statement
    /// (and compound statement), checks the nesting limit and runs `step`. Everything is
    /// restored on every exit. Defined in resolver_statement_scope.h.
    /// @returns `sem` when `step` returned true, else null
    template <typename SEM, typename STEP>
    SEM* InStatementScope(const ast::Statement* stmt, SEM* sem, STEP&& step);

    /// Resolves a list of statements in the current scope: their reachability, and the list's
    /// behaviours stored on the current statement.
    /// @returns false after an error
    bool StatementList(utils::VectorRef<const ast::Statement*> statements);

    /// Resolves one statement (already marked) by its class.
    /// @returns the semantic statement, or null after an error
    sem::Statement* DispatchStatement(const ast::Statement* stmt);

    /// Makes the semantic node of a block and resolves it in a scope of its own.
    sem::BlockStatement* BlockStatement(const ast::BlockStatement* block);

    /// Resolves the statements of `body` in the scope of `sem` (a body that is already made).
    template <typename SEM>
    SEM* ResolveBlock(const ast::BlockStatement* body, SEM* sem);

    /// Resolves the body of the current function.
    sem::BlockStatement* FunctionBody(const ast::BlockStatement* body);

    /// Resolves an if statement with its else chain.
    sem::IfStatement* IfStatement(const ast::IfStatement* stmt);

    /// Resolves a loop statement.
    sem::LoopStatement* LoopStatement(const ast::LoopStatement* stmt);

    /// Resolves a for-loop statement.
    sem::ForLoopStatement* ForLoopStatement(const ast::ForLoopStatement* stmt);

    /// Resolves a while statement.
    sem::WhileStatement* WhileStatement(const ast::WhileStatement* stmt);

    /// Resolves a switch statement.
    sem::SwitchStatement* SwitchStatement(const ast::SwitchStatement* stmt);

    /// Resolves one clause of a switch statement.
    /// @param stmt the clause
    /// @param sem its semantic node, already made
    /// @param selector_ty the type of the switch's selectors, i32 or u32
    sem::CaseStatement* CaseStatement(const ast::CaseStatement* stmt,
                                      sem::CaseStatement* sem,
                                      const type::Type* selector_ty);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Simple statements (resolver_statement_leaf.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves a function-scope var, let or const declaration.
    sem::Statement* VariableDeclStatement(const ast::VariableDeclStatement* stmt);

    /// Resolves an assignment.
    sem::Statement* AssignmentStatement(const ast::AssignmentStatement* stmt);

    /// Resolves a compound assignment.
    sem::Statement* CompoundAssignmentStatement(const ast::CompoundAssignmentStatement* stmt);

    /// Resolves an increment or decrement.
    sem::Statement* IncrementDecrementStatement(const ast::IncrementDecrementStatement* stmt);

    /// Resolves a return statement.
    sem::Statement* ReturnStatement(const ast::ReturnStatement* stmt);

    /// Resolves a break statement.
    sem::Statement* BreakStatement(const ast::BreakStatement* stmt);

    /// Resolves a break-if statement.
    sem::Statement* BreakIfStatement(const ast::BreakIfStatement* stmt);

    /// Resolves a continue statement.
    sem::Statement* ContinueStatement(const ast::ContinueStatement* stmt);

    /// Resolves a discard statement.
    sem::Statement* DiscardStatement(const ast::DiscardStatement* stmt);

    /// Resolves a call statement.
    sem::Statement* CallStatement(const ast::CallStatement* stmt);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Calls (resolver_call.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves a call expression.
    const sem::Call* Call(const ast::CallExpression* expr);

    /// Resolves a call of a builtin function.
    const sem::Call* BuiltinCall(CallContext& call, builtin::Function fn);

    /// Resolves a call of a user function.
    const sem::Call* FunctionCall(CallContext& call, const sem::Function* target);

    /// Checks that the pointer arguments of the user-function call `call` alias neither each
    /// other nor the module-scope variables the callee accesses, in a way that a write could
    /// observe, and passes the callee's accesses on to the current function.
    /// @returns false after an error
    bool CheckPointerAliasing(const sem::Call* call);

    /// Materializes and loads the arguments for the parameters of `target`.
    /// @returns false after an error
    bool PrepareArguments(CallContext& call, const sem::CallTarget* target);

    /// @returns the constant values of the arguments, converted to the parameter types of
    /// `target`, or failure after an error
    utils::Result<utils::Vector<const constant::Value*, 8>> ConvertArgumentConstants(
        const CallContext& call,
        const sem::CallTarget* target);

    /// Records the texture/sampler pair of a texture builtin call on the current function.
    void RecordTextureSamplerPairs(const sem::Builtin* builtin,
                                   utils::VectorRef<const sem::ValueExpression*> args);

    /// Records on the current function the texture/sampler pairs of a called function, its
    /// parameters replaced by the call's arguments.
    void RecordTextureSamplerPairs(const sem::Function* func,
                                   utils::VectorRef<const sem::ValueExpression*> args);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Value constructors and conversions (resolver_constructor.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves a call that constructs or converts to `type`.
    const sem::Call* ConstructOrConvert(CallContext& call, const type::Type* type);

    /// Resolves a constructor or conversion of a scalar, vector or matrix through the intrinsic
    /// table.
    /// @param template_type the element type, or null to infer it from the arguments
    const sem::Call* IntrinsicConstructOrConvert(CallContext& call,
                                                 CtorConvIntrinsic intrinsic,
                                                 const type::Type* template_type);

    /// Makes the call of an array or structure constructor.
    const sem::Call* CompositeConstructorCall(CallContext& call,
                                              const type::Type* type,
                                              const sem::ValueConstructor* ctor);

    /// Resolves `array(...)` without template arguments.
    const sem::Call* InferredArrayConstructor(CallContext& call);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Access (resolver_access.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Resolves an index accessor expression.
    const sem::ValueExpression* IndexAccessor(const ast::IndexAccessorExpression* expr);

    /// Resolves a bitcast expression.
    const sem::ValueExpression* Bitcast(const ast::BitcastExpression* expr);

    /// Resolves a member accessor expression.
    const sem::ValueExpression* ResolveMemberAccess(const ast::MemberAccessorExpression* expr);

    /// Reports a member access on a type that is neither a structure nor a vector.
    void ReportInvalidMemberAccess(const type::Type* type,
                                   const ast::MemberAccessorExpression* expr);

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
    /// True once a module-scope variable of the push_constant address space is resolved
    bool has_push_constants_ = false;
    /// One flag per syntax-tree node id: the node was reached (bytes, not bits: every node of
    /// every resolve is marked and checked)
    std::vector<uint8_t> reached_nodes_;
    /// The number of flags set in `reached_nodes_`
    size_t reached_count_ = 0;
    /// The flags and the size of `reached_nodes_`, kept apart for Mark(): a vector's size is a
    /// difference of two pointers. Set by SetReachedTableSize().
    uint8_t* reached_data_ = nullptr;
    size_t reached_size_ = 0;

    /// Sizes `reached_nodes_` to `size` flags, the new ones clear, and keeps its flags and
    /// size for Mark().
    void SetReachedTableSize(size_t size) {
        reached_nodes_.resize(size, 0);
        reached_data_ = reached_nodes_.data();
        reached_size_ = reached_nodes_.size();
    }
    /// The stage limit applied to the expressions resolved now
    StageLimit stage_limit_;
    /// What the next hinted expression must name
    ExpectedKindHint expected_kind_hint_;
    /// The variable accesses of every function, in an arena so that they never move
    utils::BlockAllocator<FunctionVariableAccesses> variable_access_records_;
    /// The record of each function in `variable_access_records_`
    utils::Hashmap<const sem::Function*, FunctionVariableAccesses*, 8> function_variable_accesses_;
    /// A function and its record
    struct RecentAccesses {
        const sem::Function* function = nullptr;
        FunctionVariableAccesses* record = nullptr;
    };
    /// The last two records found or made, the latest first (null functions before): nearly
    /// every request is for the function being resolved or the function it calls
    std::array<RecentAccesses, 2> recent_accesses_{};
    /// The stamp of the latest search of the access records
    mutable uint32_t access_search_stamp_ = 0;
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
    /// The number of continuing blocks being resolved, one inside the other
    uint32_t open_continuing_blocks_ = 0;
    /// Collects the overrides named while a module-scope variable or an array is resolved
    OverrideCollector* override_collector_ = nullptr;
    /// Left operand of a `&&` or `||` to the binary expression
    utils::Hashmap<const ast::Expression*, const ast::BinaryExpression*, 8> short_circuit_parents_;
    /// Expressions whose constant evaluation is skipped
    utils::Hashset<const ast::Expression*, 8> unevaluated_exprs_;
    /// Whether a builtin call that may ask for uniformity was resolved (see MayRequireUniformity)
    bool may_require_uniformity_ = false;
    /// Nesting depth of every array and structure type made
    utils::Hashmap<const type::Type*, uint64_t, 8> nesting_depths_;
    /// The type of each predeclared name that stands for one fixed type, by the name's
    /// enumerant, once it was made (see ResolvePredeclaredType()). The enumerants are in
    /// alphabetical order, kVec4U last.
    std::array<const type::Type*, static_cast<size_t>(builtin::Builtin::kVec4U) + 1>
        predeclared_types_{};
    /// The array constructors made so far
    utils::Hashmap<CtorConvKey, const sem::ValueConstructor*, 8> array_ctors_;
    /// The structure constructors made so far
    utils::Hashmap<CtorConvKey, const sem::ValueConstructor*, 8> struct_ctors_;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_RESOLVER_H_
