#ifndef SRC_VESK_PROGRAM_BUILDER_H_
#define SRC_VESK_PROGRAM_BUILDER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vesk/ast/node_id.h"
#include "vesk/ast/type.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/node_allocators.h"
#include "vesk/number.h"
#include "vesk/program_id.h"
#include "vesk/sem/info.h"
#include "vesk/source.h"
#include "vesk/symbol.h"
#include "vesk/symbol_table.h"
#include "vesk/type/manager.h"
#include "vesk/utils/block_allocator.h"
#include "vesk/utils/vector.h"

namespace vesk {
class Program;
namespace ast {
class Attribute;
class BinaryExpression;
class BlockStatement;
class CallExpression;
class Const;
class Enable;
class Expression;
class Function;
class Identifier;
class IdentifierExpression;
class IndexAccessorExpression;
class IntLiteralExpression;
class InterpolateAttribute;
class Let;
class Module;
class Node;
class Parameter;
class Statement;
class StrideAttribute;
class TemplatedIdentifier;
class TypeDecl;
class Var;
class Variable;
class VariableDeclStatement;
class WorkgroupAttribute;
}  // namespace ast
namespace builtin {
enum class Access : int32_t;
enum class AddressSpace : int32_t;
enum class Builtin : int32_t;
enum class BuiltinValue : int32_t;
enum class Extension : int32_t;
enum class InterpolationSampling : int32_t;
enum class InterpolationType : int32_t;
enum class TexelFormat : int32_t;
}  // namespace builtin
namespace constant {
class Value;
}  // namespace constant
namespace sem {
class Node;
}  // namespace sem
namespace type {
class Type;
enum class SamplerKind : int32_t;
enum class TextureDimension : int32_t;
}  // namespace type
}  // namespace vesk

namespace vesk {

namespace detail {

/// True for the argument kinds accepted by the variadic ProgramBuilder::Call().
template <typename T>
constexpr bool kIsCallArg =
    std::is_pointer_v<std::decay_t<T>> || std::is_same_v<std::decay_t<T>, AInt> ||
    std::is_same_v<std::decay_t<T>, AFloat> || std::is_convertible_v<T, std::string_view>;

}  // namespace detail

/// ProgramBuilder is a program under construction. It owns the syntax-tree nodes, semantic
/// nodes, constant values and types made through it, the module, the semantic table, the symbol
/// table and the diagnostics, until it is moved into a Program.
class ProgramBuilder {
  public:
    /// Attribute list argument of the node builders.
    using AttributeList = utils::VectorRef<const ast::Attribute*>;
    /// Expression list argument of the node builders.
    using ExpressionList = utils::VectorRef<const ast::Expression*>;
    /// Statement list argument of the node builders.
    using StatementList = utils::VectorRef<const ast::Statement*>;
    /// Parameter list argument of the node builders.
    using ParameterList = utils::VectorRef<const ast::Parameter*>;

    /// TypesBuilder makes the syntax-tree expressions that name types, e.g. "vec3<f32>". An
    /// operation given an invalid argument reports an internal error into the builder's
    /// diagnostics and returns a null type.
    class TypesBuilder {
      public:
        /// Constructor
        /// @param builder the builder that makes the nodes
        explicit TypesBuilder(ProgramBuilder* builder) : builder_(builder) {}

        /// @returns "bool"
        ast::Type bool_() const;
        /// @returns "i32"
        ast::Type i32() const;
        /// @returns "u32"
        ast::Type u32() const;
        /// @returns "f32"
        ast::Type f32() const;
        /// @returns "f16"
        ast::Type f16() const;

        /// @returns the type named by the number class T (or bool)
        template <typename T>
        ast::Type Of() const {
            if constexpr (std::is_same_v<T, bool>) {
                return bool_();
            } else if constexpr (std::is_same_v<T, vesk::i32>) {
                return i32();
            } else if constexpr (std::is_same_v<T, vesk::u32>) {
                return u32();
            } else if constexpr (std::is_same_v<T, vesk::f32>) {
                return f32();
            } else {
                static_assert(std::is_same_v<T, vesk::f16>, "unsupported element type");
                return f16();
            }
        }

        /// @returns the type named by `name`
        ast::Type FromSymbol(Symbol name) const;
        /// @returns the builtin type `builtin` with the template argument `arg`
        ast::Type FromBuiltin(builtin::Builtin builtin, ast::Type arg) const;
        /// @returns "atomic<T>"
        ast::Type atomic(ast::Type type) const;
        /// @returns "texture_external"
        ast::Type external_texture() const;

        /// @returns "vecN<T>" for a width of 2, 3 or 4
        ast::Type vec(const Source& source, ast::Type type, uint32_t width) const;
        /// @returns "vec2<T>"
        template <typename T>
        ast::Type vec2(const Source& source = {}) const {
            return vec(source, Of<T>(), 2);
        }
        /// @returns "vec3<T>"
        template <typename T>
        ast::Type vec3(const Source& source = {}) const {
            return vec(source, Of<T>(), 3);
        }
        /// @returns "vec4<T>"
        template <typename T>
        ast::Type vec4(const Source& source = {}) const {
            return vec(source, Of<T>(), 4);
        }

        /// @returns "matCxR<T>" for columns and rows in 2..4
        ast::Type mat(const Source& source, ast::Type type, uint32_t columns, uint32_t rows) const;

        /// @returns the runtime-sized "array<T>"
        ast::Type array(const Source& source, ast::Type type, AttributeList attrs = {}) const;
        /// @returns "array<T, Nu>"
        ast::Type array(const Source& source,
                        ast::Type type,
                        uint32_t count,
                        AttributeList attrs = {}) const;
        /// @returns "array<T, count>"
        ast::Type array(const Source& source,
                        ast::Type type,
                        const ast::Expression* count,
                        AttributeList attrs = {}) const;
        /// @returns "array<T, name>", the count named by the declaration `count`
        ast::Type array(const Source& source,
                        ast::Type type,
                        const ast::Variable* count,
                        AttributeList attrs = {}) const;

        /// @returns "ptr<address_space, T, access>", or "ptr<address_space, T>" when the access
        /// is undefined
        ast::Type ptr(const Source& source,
                      ast::Type type,
                      builtin::AddressSpace address_space,
                      builtin::Access access) const;

        /// @returns "sampler" or "sampler_comparison"
        ast::Type sampler(const Source& source, type::SamplerKind kind) const;
        /// @returns "texture_depth_<dims>"
        ast::Type depth_texture(const Source& source, type::TextureDimension dims) const;
        /// @returns "texture_depth_multisampled_2d"
        ast::Type depth_multisampled_texture(const Source& source,
                                             type::TextureDimension dims) const;
        /// @returns "texture_<dims><T>"
        ast::Type sampled_texture(const Source& source,
                                  type::TextureDimension dims,
                                  ast::Type type) const;
        /// @returns "texture_multisampled_2d<T>"
        ast::Type multisampled_texture(const Source& source,
                                       type::TextureDimension dims,
                                       ast::Type type) const;
        /// @returns "texture_storage_<dims><format, access>"
        ast::Type storage_texture(const Source& source,
                                  type::TextureDimension dims,
                                  builtin::TexelFormat format,
                                  builtin::Access access) const;

      private:
        ast::Type Named(const Source& source, std::string_view name) const;
        ast::Type Templated(const Source& source,
                            std::string_view name,
                            ExpressionList args,
                            AttributeList attrs = {}) const;
        diag::List& Diagnostics() const;

        ProgramBuilder* const builder_;
    };

    /// The options of a variable declaration.
    struct VarOptions {
        /// Constructor: no type, address space, access, initializer or attributes.
        VarOptions();
        /// Constructor
        /// @param b the builder that makes the address-space and access expressions
        /// @param type the type
        /// @param address_space the address space; undefined for none
        /// @param access the access; undefined for none
        /// @param initializer the initializer, or null
        /// @param attrs the attributes
        VarOptions(ProgramBuilder& b,
                   ast::Type type,
                   builtin::AddressSpace address_space,
                   builtin::Access access,
                   const ast::Expression* initializer = nullptr,
                   AttributeList attrs = {});
        /// Destructor
        ~VarOptions();

        /// The type, or none
        ast::Type type;
        /// The address-space expression, or null
        const ast::Expression* address_space = nullptr;
        /// The access expression, or null
        const ast::Expression* access = nullptr;
        /// The initializer, or null
        const ast::Expression* initializer = nullptr;
        /// The attributes
        utils::Vector<const ast::Attribute*, 4> attributes;
    };

    /// Constructor: a new program id and an empty module with node id 0.
    ProgramBuilder();

    /// Move constructor. The new builder has an empty current Source and resolves on build.
    ProgramBuilder(ProgramBuilder&&);

    /// Destructor
    virtual ~ProgramBuilder();

    /// Move assignment. A moved-from builder cannot be assigned to.
    ProgramBuilder& operator=(ProgramBuilder&&);

    ProgramBuilder(const ProgramBuilder&) = delete;
    ProgramBuilder& operator=(const ProgramBuilder&) = delete;

    /// @returns a builder that continues `program`: new nodes, types and names join those of the
    /// program, which must outlive the builder
    static ProgramBuilder Wrap(const Program* program);

    /// @returns the program id
    ProgramID ID() const {
        AssertNotMoved();
        return id_;
    }

    /// @returns the type manager
    type::Manager& Types() {
        AssertNotMoved();
        return types_;
    }
    /// @returns the type manager
    const type::Manager& Types() const {
        AssertNotMoved();
        return types_;
    }

    /// @returns the allocator of the syntax-tree nodes
    ASTNodeAllocator& ASTNodes() {
        AssertNotMoved();
        return ast_nodes_;
    }
    /// @returns the allocator of the syntax-tree nodes
    const ASTNodeAllocator& ASTNodes() const {
        AssertNotMoved();
        return ast_nodes_;
    }

    /// @returns the allocator of the semantic nodes
    SemNodeAllocator& SemNodes() {
        AssertNotMoved();
        return sem_nodes_;
    }
    /// @returns the allocator of the semantic nodes
    const SemNodeAllocator& SemNodes() const {
        AssertNotMoved();
        return sem_nodes_;
    }

    /// @returns the allocator of the constant values
    ConstantAllocator& ConstantNodes() {
        AssertNotMoved();
        return constant_nodes_;
    }
    /// @returns the allocator of the constant values
    const ConstantAllocator& ConstantNodes() const {
        AssertNotMoved();
        return constant_nodes_;
    }

    /// @returns the module
    ast::Module& AST() {
        AssertNotMoved();
        return *ast_;
    }
    /// @returns the module
    const ast::Module& AST() const {
        AssertNotMoved();
        return *ast_;
    }

    /// @returns the semantic table
    sem::Info& Sem() {
        AssertNotMoved();
        return sem_;
    }
    /// @returns the semantic table
    const sem::Info& Sem() const {
        AssertNotMoved();
        return sem_;
    }

    /// @returns the symbol table
    SymbolTable& Symbols() {
        AssertNotMoved();
        return symbols_;
    }
    /// @returns the symbol table
    const SymbolTable& Symbols() const {
        AssertNotMoved();
        return symbols_;
    }

    /// @returns the diagnostics
    diag::List& Diagnostics() {
        AssertNotMoved();
        return diagnostics_;
    }
    /// @returns the diagnostics
    const diag::List& Diagnostics() const {
        AssertNotMoved();
        return diagnostics_;
    }

    /// @returns true when the diagnostics hold no error. Does not check for a moved builder.
    bool IsValid() const;

    /// Controls whether a Program built from this builder runs the resolver.
    void SetResolveOnBuild(bool resolve) { resolve_on_build_ = resolve; }

    /// @returns whether a Program built from this builder runs the resolver
    bool ResolveOnBuild() const { return resolve_on_build_; }

    /// Reports an internal error into the builder's diagnostics when it was moved from. Inline:
    /// every node the builder makes checks it.
    void AssertNotMoved() const {
        if (moved_) {
            ReportUseAfterMove();
        }
    }

    /// Reports an internal error when already moved from, then marks the builder as moved.
    void MarkAsMoved();

    /// @returns the last syntax-tree node id handed out
    ast::NodeID LastAllocatedNodeID() const { return ast::NodeID{last_ast_node_id_}; }

    /// @returns the next syntax-tree node id
    ast::NodeID AllocateNodeID() { return ast::NodeID{++last_ast_node_id_}; }

    /// Sets the Source given to nodes made by operations that take none.
    void SetSource(const Source& source) {
        AssertNotMoved();
        source_ = source;
    }

    /// @returns the Source given to nodes made by operations that take none
    const Source& GetSource() const { return source_; }

    /// Creates a syntax-tree node (with this program's id and the next node id before the
    /// arguments), a semantic node or a constant value, owned by this builder.
    template <typename T, typename... ARGS>
    T* create(ARGS&&... args) {
        AssertNotMoved();
        if constexpr (std::is_base_of_v<ast::Node, T>) {
            const ast::NodeID node_id = AllocateNodeID();
            return ast_nodes_.template Create<T>(id_, node_id, std::forward<ARGS>(args)...);
        } else if constexpr (std::is_base_of_v<sem::Node, T>) {
            return sem_nodes_.template Create<T>(std::forward<ARGS>(args)...);
        } else {
            static_assert(std::is_base_of_v<constant::Value, T>,
                          "create<T>() needs a syntax-tree node, semantic node or constant value");
            return constant_nodes_.template Create<T>(std::forward<ARGS>(args)...);
        }
    }

    /// Same as create().
    template <typename T, typename... ARGS>
    T* Create(ARGS&&... args) {
        return create<T>(std::forward<ARGS>(args)...);
    }

    /// @returns the semantic type of `expr`, or null
    const type::Type* TypeOf(const ast::Expression* expr) const;
    /// @returns the type of the declared variable `var`, or null
    const type::Type* TypeOf(const ast::Variable* var) const;
    /// @returns the type declared by `type_decl`, or null
    const type::Type* TypeOf(const ast::TypeDecl* type_decl) const;

    /// @returns the symbol registered for `name`
    Symbol Sym(std::string_view name);
    /// @returns the symbol of the WGSL name of the enumerator
    Symbol Sym(builtin::Builtin value);
    /// @copydoc Sym(builtin::Builtin)
    Symbol Sym(builtin::BuiltinValue value);
    /// @copydoc Sym(builtin::Builtin)
    Symbol Sym(builtin::AddressSpace value);
    /// @copydoc Sym(builtin::Builtin)
    Symbol Sym(builtin::Access value);
    /// @copydoc Sym(builtin::Builtin)
    Symbol Sym(builtin::TexelFormat value);
    /// @copydoc Sym(builtin::Builtin)
    Symbol Sym(builtin::InterpolationType value);
    /// @copydoc Sym(builtin::Builtin)
    Symbol Sym(builtin::InterpolationSampling value);

    /// @returns an identifier of `name`
    const ast::Identifier* Ident(const Source& source, std::string_view name);
    /// @returns an identifier of `name`
    const ast::Identifier* Ident(const Source& source, Symbol name);
    /// @returns an identifier of `name` at the current Source
    const ast::Identifier* Ident(std::string_view name);
    /// @returns an identifier of `name` at the current Source
    const ast::Identifier* Ident(Symbol name);
    /// @returns an identifier of `name`, templated when `args` is not empty
    const ast::Identifier* Ident(const Source& source, std::string_view name, ExpressionList args);

    /// @returns a templated identifier of `name` with the template arguments `args`
    const ast::TemplatedIdentifier* TemplatedIdent(const Source& source,
                                                   std::string_view name,
                                                   ExpressionList args);
    /// @returns a templated identifier of the builtin type with the template arguments `args`
    const ast::TemplatedIdentifier* TemplatedIdent(const Source& source,
                                                   builtin::Builtin name,
                                                   ExpressionList args);

    /// @returns an identifier expression of `ident` with its Source, or null for null
    const ast::IdentifierExpression* Expr(const ast::Identifier* ident);
    /// @returns an identifier expression naming `name`, at the current Source
    const ast::IdentifierExpression* Expr(std::string_view name);
    /// @returns an identifier expression naming `name`, at the current Source
    const ast::IdentifierExpression* Expr(Symbol name);
    /// @returns an identifier expression naming the enumerator, at the current Source
    const ast::IdentifierExpression* Expr(builtin::BuiltinValue value);
    /// @copydoc Expr(builtin::BuiltinValue)
    const ast::IdentifierExpression* Expr(builtin::AddressSpace value);
    /// @copydoc Expr(builtin::BuiltinValue)
    const ast::IdentifierExpression* Expr(builtin::Access value);
    /// @copydoc Expr(builtin::BuiltinValue)
    const ast::IdentifierExpression* Expr(builtin::TexelFormat value);
    /// @copydoc Expr(builtin::BuiltinValue)
    const ast::IdentifierExpression* Expr(builtin::InterpolationType value);
    /// @copydoc Expr(builtin::BuiltinValue)
    const ast::IdentifierExpression* Expr(builtin::InterpolationSampling value);
    /// @returns the integer literal `value` with the suffix "i"
    const ast::IntLiteralExpression* Expr(const Source& source, int32_t value);

    /// @returns a call of `target` with the arguments `args`
    const ast::CallExpression* Call(const Source& source,
                                    const ast::IdentifierExpression* target,
                                    ExpressionList args);
    /// @returns a call of `target` (wrapped in an identifier expression) with `args`
    const ast::CallExpression* Call(const Source& source,
                                    const ast::Identifier* target,
                                    ExpressionList args);
    /// @returns a call of `target` with the arguments `args`, each an expression, a name (an
    /// identifier expression), an AInt (a literal without suffix) or an AFloat (a float literal
    /// without suffix); the argument nodes are made in order before the call
    template <typename TARGET,
              typename... ARGS,
              typename = std::enable_if_t<(detail::kIsCallArg<ARGS> && ...)>>
    const ast::CallExpression* Call(const Source& source, TARGET* target, ARGS&&... args) {
        utils::Vector<const ast::Expression*, sizeof...(ARGS)> list{
            ToExpr(std::forward<ARGS>(args))...};
        return Call(source, target, ExpressionList(std::move(list)));
    }

    /// @returns a `let` named `name` with the initializer `init`
    const ast::Let* Let(const Source& source, Symbol name, const ast::Expression* init);
    /// @returns a `const` named `name` with the initializer `init`
    const ast::Const* Const(const Source& source,
                            std::string_view name,
                            const ast::Expression* init);
    /// @returns a `const` with the given parts
    const ast::Const* Const(const Source& source,
                            const ast::Identifier* name,
                            ast::Type type,
                            const ast::Expression* init,
                            AttributeList attrs);

    /// @returns a `var` named `name` of type `type`
    const ast::Var* Var(const Source& source, Symbol name, ast::Type type);
    /// @returns a `var` named `name` of type `type`
    const ast::Var* Var(const Source& source, std::string_view name, ast::Type type);
    /// @returns a `var` named `name` of type `type` with the initializer `init`
    const ast::Var* Var(const Source& source,
                        Symbol name,
                        ast::Type type,
                        const ast::Expression* init);
    /// @returns a `var` named `name` with the given options
    const ast::Var* Var(const Source& source, Symbol name, VarOptions options);
    /// @returns a `var` named `name` with the given options
    const ast::Var* Var(const Source& source, std::string_view name, VarOptions options);

    /// @returns a declaration statement of `var`, at the current Source
    const ast::VariableDeclStatement* Decl(const ast::Variable* var);

    /// @returns a block of `statements`, at the current Source
    const ast::BlockStatement* Block(StatementList statements, AttributeList attrs = {});

    /// Makes a function and adds it to the module.
    /// @returns the function
    const ast::Function* Func(const Source& source,
                              std::string_view name,
                              ParameterList params,
                              ast::Type return_type,
                              StatementList body,
                              AttributeList attrs = {},
                              AttributeList return_type_attrs = {});
    /// @copydoc Func(const Source&, std::string_view, ParameterList, ast::Type, StatementList,
    /// AttributeList, AttributeList)
    const ast::Function* Func(const Source& source,
                              Symbol name,
                              ParameterList params,
                              ast::Type return_type,
                              StatementList body,
                              AttributeList attrs = {},
                              AttributeList return_type_attrs = {});

    /// @returns a workgroup-size attribute of three i32 literals, at the current Source
    const ast::WorkgroupAttribute* WorkgroupSize(int32_t x, int32_t y, int32_t z);

    /// @returns an interpolate attribute; no sampling expression when `sampling` is undefined
    const ast::InterpolateAttribute* Interpolate(const Source& source,
                                                 builtin::InterpolationType type,
                                                 builtin::InterpolationSampling sampling);

    /// @returns a stride attribute, at the current Source
    const ast::StrideAttribute* Stride(uint32_t stride);

    /// @returns `name[index]` with the index a u32 literal
    const ast::IndexAccessorExpression* IndexAccessor(Symbol name, vesk::u32 index);
    /// @returns `name[index]` with the index a u32 literal
    const ast::IndexAccessorExpression* IndexAccessor(std::string_view name, vesk::u32 index);

    /// @returns `n - name` with `n` a literal without suffix
    const ast::BinaryExpression* Sub(AInt n, std::string_view name);
    /// @returns `var + n` with `n` a u32 literal
    const ast::BinaryExpression* Add(const ast::Variable* var, vesk::u32 n);
    /// @returns `var < n` with `n` a u32 literal
    const ast::BinaryExpression* LessThan(const ast::Variable* var, vesk::u32 n);

    /// Makes an enable directive of `extension` and adds it to the module.
    /// @returns the enable directive
    const ast::Enable* Enable(builtin::Extension extension);

    /// Makes a compute entry point "test_function" holding `statements`.
    /// @returns the function
    const ast::Function* WrapInFunction(StatementList statements);

    /// @returns a declaration of a `let` with a new name, initialized with `expr`
    const ast::VariableDeclStatement* WrapInLet(const ast::Expression* expr);

    /// The type-expression builder.
    const TypesBuilder ty{this};

  private:
    const ast::Expression* ToExpr(const ast::Expression* expr) { return expr; }
    const ast::Expression* ToExpr(std::string_view name);
    const ast::Expression* ToExpr(AInt value);
    const ast::Expression* ToExpr(AFloat value);

    /// Raises the internal error of AssertNotMoved().
    void ReportUseAfterMove() const;

    ProgramID id_;
    uint32_t last_ast_node_id_ = ~uint32_t{0};
    type::Manager types_;
    ASTNodeAllocator ast_nodes_;
    SemNodeAllocator sem_nodes_;
    ConstantAllocator constant_nodes_;
    ast::Module* ast_ = nullptr;
    sem::Info sem_;
    SymbolTable symbols_{id_};
    mutable diag::List diagnostics_;
    Source source_;
    bool resolve_on_build_ = true;
    bool moved_ = false;
};

/// Makes the constant of a composite type from its elements: a splat when every element equals
/// the first, otherwise a composite.
/// @param builder the builder that owns the new constant
/// @param type the composite type
/// @param elements the element constants
/// @returns the constant, or null for an empty list or a null element
const constant::Value* CreateComposite(ProgramBuilder& builder,
                                       const type::Type* type,
                                       utils::VectorRef<const constant::Value*> elements);

/// @returns the id of `builder`, or the invalid id for null
inline ProgramID ProgramIDFor(const ProgramBuilder* builder) {
    return builder ? builder->ID() : ProgramID();
}

}  // namespace vesk

#endif  // SRC_VESK_PROGRAM_BUILDER_H_
