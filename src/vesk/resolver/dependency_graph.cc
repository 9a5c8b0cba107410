#include "vesk/resolver/dependency_graph.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vesk/ast/alias.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/diagnostic_attribute.h"
#include "vesk/ast/diagnostic_directive.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/id_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/internal_attribute.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/module.h"
#include "vesk/ast/must_use_attribute.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/stage_attribute.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/struct_member_align_attribute.h"
#include "vesk/ast/struct_member_offset_attribute.h"
#include "vesk/ast/struct_member_size_attribute.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/ast/workgroup_attribute.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/resolver/expression_operands.h"
#include "vesk/source.h"
#include "vesk/symbol.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

namespace {

struct GlobalRecord;

/// A reference from one module-scope declaration to another.
struct Dependency {
    /// The declaration named
    GlobalRecord* global;
    /// The source of the first identifier that names it
    const Source* source;
};

/// One module-scope declaration and the declarations it names.
struct GlobalRecord {
    /// Constructor
    /// @param n the declaration
    explicit GlobalRecord(const ast::Node* n) : node(n) {}

    /// The declaration
    const ast::Node* const node;
    /// The record of the first occurrence of `node` among the module's declarations: itself,
    /// unless the module lists the node more than once
    GlobalRecord* first = nullptr;
    /// The globals this one names, each once, in order of first reference
    utils::Vector<Dependency, 8> deps;
    /// The global whose scan named this one last; a global is scanned in one go, so a
    /// reference from the global being scanned is new exactly when this is another one
    const GlobalRecord* last_referrer = nullptr;
    /// True while the ordering walk is below this global
    bool visiting = false;
    /// True once the node is in the resolution order; kept on `first`
    bool placed = false;
};

/// @returns the index of `symbol` in a table indexed by symbol: the invalid symbol has index 0,
/// the others follow it in the order of their values, which are dense within a program
size_t SymbolIndex(const Symbol& symbol) {
    return symbol.IsValid() ? static_cast<size_t>(symbol.Value()) + 1 : 0;
}

/// NameTable tells, for every symbol, what the name means at the point of the scan. Like
/// utils::ScopeStack it maps names to declarations through nested scopes, but it is indexed by
/// the symbol's value, which is dense within a program: a lookup reads one entry instead of
/// probing a table per open scope. Closing a scope undoes its declarations. Each entry also
/// holds what does not depend on the scope: the first module-scope declaration of the name and
/// the binding of the name when no declaration is in force.
///
/// Every resolve of a transform chain scans a program of about the same size, so the entries
/// are handed from the table of one scan to the next on the same thread. They are not cleared in
/// between: each table has a number of its own, and an entry that holds another number is taken
/// as empty and cleared when it is first touched.
class NameTable {
  public:
    /// What one name means
    struct Name {
        /// The declaration in force, or null
        const ast::Node* node = nullptr;
        /// The depth of the scope of `node`
        uint32_t depth = 0;
        /// The number of the table that last cleared the entry
        uint32_t table = 0;
        /// The binding to `node`, made when first needed
        const ResolvedIdentifier* node_value = nullptr;
        /// The first module-scope declaration of the name; not scoped
        GlobalRecord* global = nullptr;
        /// The binding when no declaration is in force: a builtin or an unresolved name, made
        /// when first needed; not scoped
        const ResolvedIdentifier* builtin_value = nullptr;
    };

    /// Constructor: takes the entries that the last table of this thread left, if any
    NameTable() {
        Spare& spare = ThreadSpare();
        if (++spare.last_table == 0) {
            // The numbers wrapped around: entries of old tables may hold any number.
            spare.names.clear();
            spare.last_table = 1;
        }
        table_ = spare.last_table;
        names_.swap(spare.names);
        size_ = names_.size();
    }

    /// Destructor: leaves the entries to the next table of this thread, unless they are many
    ~NameTable() {
        Spare& spare = ThreadSpare();
        if (names_.capacity() <= kMaxSpareNames && names_.capacity() > spare.names.capacity()) {
            spare.names.swap(names_);
        }
    }

    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    /// @returns the entry of the symbol of index `index`
    Name& At(size_t index) {
        if (index >= size_) {
            Grow(index);
        }
        Name& name = names_[index];
        if (name.table != table_) {
            name = Name{};
            name.table = table_;
        }
        return name;
    }

    /// Opens a new, empty innermost scope.
    void Push() { depth_++; }

    /// Closes the innermost scope, unless it is the outermost one.
    void Pop() {
        if (depth_ == 0) {
            return;
        }
        while (!undo_.IsEmpty() && undo_.Back().depth == depth_) {
            const Undo& undo = undo_.Back();
            Name& name = names_[undo.index];
            name.node = undo.node;
            name.depth = undo.node_depth;
            name.node_value = undo.node_value;
            undo_.Pop();
        }
        depth_--;
    }

    /// Sets the symbol of index `index` to `node` in the innermost scope.
    /// @returns what the symbol was set to in the innermost scope before, or null
    const ast::Node* Set(size_t index, const ast::Node* node) {
        Name& name = At(index);
        if (name.node != nullptr && name.depth == depth_) {
            const ast::Node* previous = name.node;
            if (previous != node) {
                name.node = node;
                name.node_value = nullptr;
            }
            return previous;
        }
        undo_.Push(Undo{index, depth_, name.node, name.depth, name.node_value});
        name.node = node;
        name.depth = depth_;
        name.node_value = nullptr;
        return nullptr;
    }

    /// @returns the declaration of the symbol of index `index` in the innermost scope that has
    /// one, or null
    const ast::Node* Get(size_t index) const {
        if (index >= size_ || names_[index].table != table_) {
            return nullptr;
        }
        return names_[index].node;
    }

  private:
    /// The size of the table once it holds an entry
    static constexpr size_t kMinSize = 64;
    /// The most entries kept for the next table (320 KiB): the transform chains of ordinary
    /// shaders stay well below it, and a very large program does not keep its table alive after
    /// its scan.
    static constexpr size_t kMaxSpareNames = size_t{1} << 13;

    /// The entries that the last table of a thread left for the next, and the number of that
    /// table
    struct Spare {
        std::vector<Name> names;
        uint32_t last_table = 0;
    };

    static Spare& ThreadSpare() {
        thread_local Spare spare;
        return spare;
    }

    /// Makes room for the symbol of index `index`. Symbols mostly come in increasing order, and
    /// a program has dozens at least: the size doubles, and skips the smallest sizes.
    __attribute__((noinline)) void Grow(size_t index) {
        names_.resize(std::max({index + 1, 2 * names_.size(), kMinSize}));
        size_ = names_.size();
    }

    /// The scoped part of an entry, as it was before a scope changed it
    struct Undo {
        size_t index;
        uint32_t depth;
        const ast::Node* node;
        uint32_t node_depth;
        const ResolvedIdentifier* node_value;
    };
    /// The entries, indexed by SymbolIndex()
    std::vector<Name> names_;
    /// The number of entries, kept apart: a vector's size is a division by the entry's size
    size_t size_ = 0;
    /// The entries changed by each open scope, innermost last
    utils::Vector<Undo, 32> undo_;
    /// The number of this table
    uint32_t table_ = 0;
    uint32_t depth_ = 0;
};

/// @returns the symbol that a module-scope declaration declares; null for directives and const
/// assertions
const Symbol* DeclarationName(const ast::Node* node, diag::List& diagnostics) {
    if (auto* type_decl = node->As<ast::TypeDecl>()) {
        return &type_decl->name->symbol;
    }
    if (auto* func = node->As<ast::Function>()) {
        return &func->name->symbol;
    }
    if (auto* var = node->As<ast::Variable>()) {
        return &var->name->symbol;
    }
    if (node->IsAnyOf<ast::Enable, ast::DiagnosticDirective, ast::ConstAssert>()) {
        return nullptr;
    }
    VESK_INTERNAL_ERROR(Resolver, diagnostics) << "unhandled node type: " << node->TypeInfo().name;
    return nullptr;
}

/// @returns the keyword of a module-scope declaration for cycle notes
std::string DeclarationKindText(const ast::Node* node, diag::List& diagnostics) {
    if (IsExactly<ast::Struct>(node)) {
        return "struct";
    }
    if (IsExactly<ast::Alias>(node)) {
        return "alias";
    }
    if (IsExactly<ast::Function>(node)) {
        return "function";
    }
    if (auto* var = node->As<ast::Variable>()) {
        return var->Kind();
    }
    if (node->Is<ast::ConstAssert>()) {
        return "const_assert";
    }
    VESK_INTERNAL_ERROR(Resolver, diagnostics) << "unhandled node type: " << node->TypeInfo().name;
    return "<error>";
}

/// ReferenceScanner binds every identifier of one module-scope declaration, reports
/// redeclarations and records the references between globals.
class ReferenceScanner {
  public:
    /// Constructor
    /// @param names the names, whose `global` is set for each module-scope name
    /// @param diagnostics the list that receives errors and notes
    /// @param graph the output graph
    ReferenceScanner(NameTable& names, diag::List& diagnostics, DependencyGraph& graph)
        : names_(names), diagnostics_(diagnostics), graph_(graph) {}

    /// Scans the module-scope declaration of `global`.
    void Scan(GlobalRecord* global) {
        current_global_ = global;
        const ast::Node* node = global->node;

        if (IsExactly<ast::Struct>(node)) {
            auto* str = static_cast<const ast::Struct*>(node);
            Declare(str->name->symbol, str);
            for (auto* member : str->members) {
                TraverseAttributes(member->attributes);
                TraverseExpression(member->type.expr);
            }
        } else if (IsExactly<ast::Alias>(node)) {
            auto* alias = static_cast<const ast::Alias*>(node);
            Declare(alias->name->symbol, alias);
            TraverseExpression(alias->type.expr);
        } else if (IsExactly<ast::Function>(node)) {
            ScanFunction(static_cast<const ast::Function*>(node));
        } else if (auto* var = node->As<ast::Variable>()) {
            Declare(var->name->symbol, var);
            TraverseVariable(var);
        } else if (node->IsAnyOf<ast::Enable, ast::DiagnosticDirective>()) {
            // Directives name nothing.
        } else if (auto* assertion = node->As<ast::ConstAssert>()) {
            TraverseExpression(assertion->condition);
        } else {
            UnhandledNode(node);
        }
    }

  private:
    void ScanFunction(const ast::Function* func) {
        Declare(func->name->symbol, func);
        TraverseAttributes(func->attributes);
        TraverseAttributes(func->return_type_attributes);
        // Parameter types, the return type and attributes are in module scope.
        for (auto* param : func->params) {
            TraverseAttributes(param->attributes);
            TraverseExpression(param->type.expr);
        }
        TraverseExpression(func->return_type.expr);

        // The parameters and the body's top-level declarations share one scope.
        names_.Push();
        for (auto* param : func->params) {
            ShadowCheck(param->name->symbol, param);
            Declare(param->name->symbol, param);
        }
        if (func->body) {
            for (auto* stmt : func->body->statements) {
                TraverseStatement(stmt);
            }
        }
        names_.Pop();
    }

    /// Declares `symbol` as `node` in the innermost scope, reporting a second
    /// declaration of the name in that scope.
    void Declare(const Symbol& symbol, const ast::Node* node) {
        const ast::Node* previous = names_.Set(SymbolIndex(symbol), node);
        if (previous && previous != node) {
            ReportRedeclaration(symbol, node, previous);
        }
    }

    /// Reports that `node` declares `symbol` again in the scope where `previous` declared it.
    __attribute__((noinline)) void ReportRedeclaration(const Symbol& symbol,
                                                       const ast::Node* node,
                                                       const ast::Node* previous) {
        const std::string name = symbol.Name();
        diagnostics_.AddError(diag::System::Resolver, "redeclaration of '" + name + "'",
                              node->source);
        diagnostics_.AddNote(diag::System::Resolver, "'" + name + "' previously declared here",
                             previous->source);
    }

    /// Records which declaration `node` hides, if any.
    void ShadowCheck(const Symbol& symbol, const ast::Node* node) {
        if (const ast::Node* hidden = names_.Get(SymbolIndex(symbol))) {
            graph_.hidden_declarations.Add(node, hidden);
        }
    }

    void TraverseAttributes(utils::VectorRef<const ast::Attribute*> attributes) {
        for (auto* attribute : attributes) {
            TraverseAttribute(attribute);
        }
    }

    void TraverseAttribute(const ast::Attribute* attribute) {
        const utils::TypeInfo& info = attribute->TypeInfo();
        if (info.Is<ast::BuiltinAttribute>()) {
            TraverseExpression(static_cast<const ast::BuiltinAttribute*>(attribute)->builtin);
        } else if (info.Is<ast::LocationAttribute>()) {
            TraverseExpression(static_cast<const ast::LocationAttribute*>(attribute)->expr);
        } else if (info.Is<ast::BindingAttribute>()) {
            TraverseExpression(static_cast<const ast::BindingAttribute*>(attribute)->expr);
        } else if (info.Is<ast::GroupAttribute>()) {
            TraverseExpression(static_cast<const ast::GroupAttribute*>(attribute)->expr);
        } else if (info.Is<ast::IdAttribute>()) {
            TraverseExpression(static_cast<const ast::IdAttribute*>(attribute)->expr);
        } else if (info.Is<ast::StructMemberAlignAttribute>()) {
            TraverseExpression(
                static_cast<const ast::StructMemberAlignAttribute*>(attribute)->expr);
        } else if (info.Is<ast::StructMemberSizeAttribute>()) {
            TraverseExpression(static_cast<const ast::StructMemberSizeAttribute*>(attribute)->expr);
        } else if (info.Is<ast::InterpolateAttribute>()) {
            auto* interpolate = static_cast<const ast::InterpolateAttribute*>(attribute);
            TraverseExpression(interpolate->type);
            TraverseExpression(interpolate->sampling);
        } else if (info.Is<ast::WorkgroupAttribute>()) {
            auto* workgroup = static_cast<const ast::WorkgroupAttribute*>(attribute);
            TraverseExpression(workgroup->x);
            TraverseExpression(workgroup->y);
            TraverseExpression(workgroup->z);
        } else if (info.Is<ast::InternalAttribute>()) {
            for (auto* dependency :
                 static_cast<const ast::InternalAttribute*>(attribute)->dependencies) {
                TraverseExpression(dependency);
            }
        } else if (!attribute->IsAnyOf<ast::DiagnosticAttribute, ast::InvariantAttribute,
                                       ast::MustUseAttribute, ast::StageAttribute,
                                       ast::StrideAttribute, ast::StructMemberOffsetAttribute>()) {
            UnhandledNode(attribute);
        }
    }

    /// Walks the expression tree below `root` and the trees it leads to: the
    /// template arguments of identifiers (after the tree that holds them), the
    /// targets of calls and the types of bitcasts (each completely, before the
    /// operands of the call or bitcast). Every tree is walked with an explicit stack,
    /// so neither deep expressions nor nested templates cost recursion.
    ///
    /// One frame per tree list in progress: the expressions of the tree being walked and the
    /// roots still to walk after it, which are the entries of `walk_` and `pending_` above the
    /// frame's bases. A frame ends before the one below it goes on, so all frames share the
    /// two stacks.
    void TraverseExpression(const ast::Expression* root) {
        if (root == nullptr || root->TypeInfo().Is<ast::LiteralExpression>() ||
            BindLoneName(root)) {
            // Most roots are a lone literal or name: nothing to walk.
            return;
        }
        Frame frame{walk_.Length(), pending_.Length()};
        walk_.Push(root, 0);

        while (true) {
            if (walk_.Length() == frame.walk_base) {
                if (pending_.Length() > frame.pending_base) {
                    walk_.Push(pending_.Pop(), 0);
                } else if (frames_.IsEmpty()) {
                    return;
                } else {
                    frame = frames_.Pop();
                }
                continue;
            }

            const ast::Expression* expr = walk_.Pop().expr;
            if (expr == nullptr) {
                ast::detail::ReportNullExpression(diagnostics_);
                walk_.Truncate(frame.walk_base);
                continue;
            }
            // The call's target and the bitcast's type go first, on a frame of their own.
            const ast::Expression* nested = nullptr;
            switch (detail::PushOperands<ast::TraverseOrder::LeftToRight>(expr, 0, walk_)) {
                case ast::detail::ExpressionClass::kIdentifier: {
                    const ast::Identifier* ident =
                        static_cast<const ast::IdentifierExpression*>(expr)->identifier;
                    BindIdentifier(ident);
                    if (ident->TypeInfo().Is<ast::TemplatedIdentifier>()) {
                        for (auto* arg :
                             static_cast<const ast::TemplatedIdentifier*>(ident)->arguments) {
                            pending_.Push(arg);
                        }
                    }
                    continue;
                }
                case ast::detail::ExpressionClass::kCall:
                    nested = static_cast<const ast::CallExpression*>(expr)->target;
                    break;
                case ast::detail::ExpressionClass::kBitcast:
                    nested = static_cast<const ast::BitcastExpression*>(expr)->type.expr;
                    break;
                case ast::detail::ExpressionClass::kUnknown:
                    // The walk of this tree ends at an expression it does not know.
                    ast::detail::ReportUnknownExpression(expr, diagnostics_);
                    walk_.Truncate(frame.walk_base);
                    continue;
                default:
                    continue;
            }
            if (nested == nullptr) {
                continue;
            }
            // A frame of its own for a lone name would bind it next, and do nothing else.
            if (!BindLoneName(nested)) {
                frames_.Push(frame);
                frame = Frame{walk_.Length(), pending_.Length()};
                walk_.Push(nested, 0);
            }
        }
    }

    /// Binds the name of `expr` when it is an identifier expression without template
    /// arguments.
    /// @returns true when it was one
    bool BindLoneName(const ast::Expression* expr) {
        if (!expr->TypeInfo().Is<ast::IdentifierExpression>()) {
            return false;
        }
        const ast::Identifier* ident =
            static_cast<const ast::IdentifierExpression*>(expr)->identifier;
        if (ident->TypeInfo().Is<ast::TemplatedIdentifier>()) {
            return false;
        }
        BindIdentifier(ident);
        return true;
    }

    /// Records what `ident` names. Every identifier of the program comes here: the common case,
    /// a name whose binding was made before, takes no call; making a binding and recording a new
    /// reference between globals are out of line.
    void BindIdentifier(const ast::Identifier* ident) {
        NameTable::Name& name = names_.At(SymbolIndex(ident->symbol));
        const ResolvedIdentifier* value = nullptr;
        if (name.node != nullptr) {
            if (name.global != nullptr && name.global->node == name.node &&
                name.global->last_referrer != current_global_) {
                AddDependency(name.global, ident->source);
            }
            value = name.node_value != nullptr ? name.node_value : NewNodeValue(name);
        } else {
            value = name.builtin_value != nullptr ? name.builtin_value
                                                  : NewBuiltinValue(name, ident->symbol);
        }
        graph_.identifier_bindings.Add(ident, value);
    }

    /// Makes the binding to the declaration in force of `name`.
    __attribute__((noinline)) const ResolvedIdentifier* NewNodeValue(NameTable::Name& name) {
        name.node_value = graph_.identifier_bindings.NewValue(name.node);
        return name.node_value;
    }

    /// Makes the binding of `name`, spelled `symbol`, when no declaration is in force.
    __attribute__((noinline)) const ResolvedIdentifier* NewBuiltinValue(NameTable::Name& name,
                                                                        const Symbol& symbol) {
        if (symbol.Kind() != Symbol::BuiltinKind::kNone) {
            name.builtin_value = BuiltinWordBinding(symbol);
        } else {
            name.builtin_value = graph_.identifier_bindings.NewValue(BuiltinBinding(symbol));
        }
        return name.builtin_value;
    }

    /// @returns the binding of the builtin word `symbol`. What a builtin word names depends on
    /// the word alone, so the scans of a thread share one value per word, kept for as long as
    /// the thread runs: a scan makes none.
    static const ResolvedIdentifier* BuiltinWordBinding(const Symbol& symbol) {
        struct Shared {
            /// By builtin kind, then by the word's enumerant
            std::array<std::vector<const ResolvedIdentifier*>, 9> by_kind;
            /// The values, which never move
            std::deque<ResolvedIdentifier> values;
        };
        thread_local Shared shared;
        std::vector<const ResolvedIdentifier*>& words =
            shared.by_kind[static_cast<size_t>(symbol.Kind())];
        const size_t index = EnumerantIndex(symbol);
        if (index >= words.size()) {
            words.resize(index + 1, nullptr);
        }
        if (words[index] == nullptr) {
            words[index] = &shared.values.emplace_back(BuiltinBinding(symbol));
        }
        return words[index];
    }

    /// @returns the enumerant of the builtin word `symbol` as an index
    static size_t EnumerantIndex(const Symbol& symbol) {
        using Kind = Symbol::BuiltinKind;
        int32_t value = 0;
        switch (symbol.Kind()) {
            case Kind::kFunction:
                value = static_cast<int32_t>(*symbol.EnumerantAs<builtin::Function>());
                break;
            case Kind::kType:
                value = static_cast<int32_t>(*symbol.EnumerantAs<builtin::Builtin>());
                break;
            case Kind::kBuiltinValue:
                value = static_cast<int32_t>(*symbol.EnumerantAs<builtin::BuiltinValue>());
                break;
            case Kind::kAddressSpace:
                value = static_cast<int32_t>(*symbol.EnumerantAs<builtin::AddressSpace>());
                break;
            case Kind::kTexelFormat:
                value = static_cast<int32_t>(*symbol.EnumerantAs<builtin::TexelFormat>());
                break;
            case Kind::kAccess:
                value = static_cast<int32_t>(*symbol.EnumerantAs<builtin::Access>());
                break;
            case Kind::kInterpolationType:
                value = static_cast<int32_t>(*symbol.EnumerantAs<builtin::InterpolationType>());
                break;
            case Kind::kInterpolationSampling:
                value = static_cast<int32_t>(*symbol.EnumerantAs<builtin::InterpolationSampling>());
                break;
            case Kind::kNone:
                break;
        }
        // Every kind's enumerants start at -1 at the lowest (builtin::Function's none value).
        return static_cast<size_t>(value + 1);
    }

    /// @returns what a name that no declaration in scope gives means
    static ResolvedIdentifier BuiltinBinding(const Symbol& symbol) {
        using Kind = Symbol::BuiltinKind;
        switch (symbol.Kind()) {
            case Kind::kFunction:
                return *symbol.EnumerantAs<builtin::Function>();
            case Kind::kType:
                return *symbol.EnumerantAs<builtin::Builtin>();
            case Kind::kBuiltinValue:
                return *symbol.EnumerantAs<builtin::BuiltinValue>();
            case Kind::kAddressSpace:
                return *symbol.EnumerantAs<builtin::AddressSpace>();
            case Kind::kTexelFormat:
                return *symbol.EnumerantAs<builtin::TexelFormat>();
            case Kind::kAccess:
                return *symbol.EnumerantAs<builtin::Access>();
            case Kind::kInterpolationType:
                return *symbol.EnumerantAs<builtin::InterpolationType>();
            case Kind::kInterpolationSampling:
                return *symbol.EnumerantAs<builtin::InterpolationSampling>();
            case Kind::kNone:
                break;
        }
        return UnresolvedIdentifier{symbol.Name()};
    }

    /// Records that the global being scanned names `to`, first at `source`.
    __attribute__((noinline)) void AddDependency(GlobalRecord* to, const Source& source) {
        if (to->last_referrer != current_global_) {
            to->last_referrer = current_global_;
            current_global_->deps.Push(Dependency{to, &source});
        }
    }

    /// Scans a statement and everything below it. Blocks recurse once per nesting
    /// level; an else-if chain is followed in a loop, as the reader builds such
    /// chains at no nesting cost. Transforms can build programs nested far deeper than
    /// any parsed one (the resolver rejects those), so the recursion stops at a bound
    /// well above the resolver's nesting limit and reports that limit.
    void TraverseStatement(const ast::Statement* stmt) {
        if (stmt == nullptr || too_deep_) {
            return;
        }
        if (statement_depth_ >= kMaxTraversalDepth) {
            too_deep_ = true;
            diagnostics_.AddError(diag::System::Resolver,
                                  "statement nesting depth / chaining length exceeds limit of " +
                                      std::to_string(kResolverStatementDepthLimit),
                                  stmt->source);
            return;
        }
        statement_depth_++;
        TraverseStatementChain(stmt);
        statement_depth_--;
    }

    /// Scans `stmt`, following an else-if chain in a loop.
    void TraverseStatementChain(const ast::Statement* stmt) {
        while (stmt) {
            if (stmt->TypeInfo().Is<ast::IfStatement>()) {
                auto* if_stmt = static_cast<const ast::IfStatement*>(stmt);
                TraverseExpression(if_stmt->condition);
                TraverseStatement(if_stmt->body);
                stmt = if_stmt->else_statement;
                continue;
            }
            TraverseOtherStatement(stmt);
            return;
        }
    }

    /// Scans what a variable's declaration names: a var's address space and access, the type,
    /// the attributes and the initializer.
    void TraverseVariable(const ast::Variable* var) {
        if (IsExactly<ast::Var>(var)) {
            auto* v = static_cast<const ast::Var*>(var);
            TraverseExpression(v->declared_address_space);
            TraverseExpression(v->declared_access);
        }
        TraverseExpression(var->type.expr);
        TraverseAttributes(var->attributes);
        TraverseExpression(var->initializer);
    }

    /// Scans a statement other than an if statement. The most frequent classes come first.
    void TraverseOtherStatement(const ast::Statement* stmt) {
        const utils::TypeInfo& info = stmt->TypeInfo();
        if (info.Is<ast::VariableDeclStatement>()) {
            const ast::Variable* var =
                static_cast<const ast::VariableDeclStatement*>(stmt)->variable;
            ShadowCheck(var->name->symbol, var);
            TraverseVariable(var);
            Declare(var->name->symbol, var);
        } else if (info.Is<ast::AssignmentStatement>()) {
            auto* assign = static_cast<const ast::AssignmentStatement*>(stmt);
            TraverseExpression(assign->lhs);
            TraverseExpression(assign->rhs);
        } else if (info.Is<ast::ReturnStatement>()) {
            TraverseExpression(static_cast<const ast::ReturnStatement*>(stmt)->value);
        } else if (info.Is<ast::CallStatement>()) {
            TraverseExpression(static_cast<const ast::CallStatement*>(stmt)->expr);
        } else if (info.Is<ast::BlockStatement>()) {
            names_.Push();
            for (auto* s : static_cast<const ast::BlockStatement*>(stmt)->statements) {
                TraverseStatement(s);
            }
            names_.Pop();
        } else if (info.Is<ast::CompoundAssignmentStatement>()) {
            auto* compound = static_cast<const ast::CompoundAssignmentStatement*>(stmt);
            TraverseExpression(compound->lhs);
            TraverseExpression(compound->rhs);
        } else if (info.Is<ast::IncrementDecrementStatement>()) {
            TraverseExpression(static_cast<const ast::IncrementDecrementStatement*>(stmt)->lhs);
        } else if (info.Is<ast::ForLoopStatement>()) {
            auto* for_loop = static_cast<const ast::ForLoopStatement*>(stmt);
            names_.Push();
            TraverseStatement(for_loop->initializer);
            TraverseExpression(for_loop->condition);
            TraverseStatement(for_loop->continuing);
            TraverseStatement(for_loop->body);
            names_.Pop();
        } else if (info.Is<ast::LoopStatement>()) {
            auto* loop = static_cast<const ast::LoopStatement*>(stmt);
            names_.Push();
            if (loop->body) {
                for (auto* s : loop->body->statements) {
                    TraverseStatement(s);
                }
            }
            TraverseStatement(loop->continuing);
            names_.Pop();
        } else if (info.Is<ast::BreakIfStatement>()) {
            TraverseExpression(static_cast<const ast::BreakIfStatement*>(stmt)->condition);
        } else if (info.Is<ast::SwitchStatement>()) {
            auto* switch_stmt = static_cast<const ast::SwitchStatement*>(stmt);
            TraverseExpression(switch_stmt->condition);
            for (auto* clause : switch_stmt->body) {
                for (auto* selector : clause->selectors) {
                    TraverseExpression(selector->expr);
                }
                TraverseStatement(clause->body);
            }
        } else if (info.Is<ast::WhileStatement>()) {
            auto* loop_while = static_cast<const ast::WhileStatement*>(stmt);
            names_.Push();
            TraverseExpression(loop_while->condition);
            TraverseStatement(loop_while->body);
            names_.Pop();
        } else if (info.Is<ast::ConstAssert>()) {
            TraverseExpression(static_cast<const ast::ConstAssert*>(stmt)->condition);
        } else if (!stmt->IsAnyOf<ast::BreakStatement, ast::ContinueStatement,
                                  ast::DiscardStatement>()) {
            UnhandledNode(stmt);
        }
    }

    void UnhandledNode(const ast::Node* node) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_)
            << "unhandled node type: " << node->TypeInfo().name;
    }

    /// The bases of one frame of TraverseExpression()
    struct Frame {
        size_t walk_base;
        size_t pending_base;
    };

    NameTable& names_;
    diag::List& diagnostics_;
    DependencyGraph& graph_;
    /// The frames of TraverseExpression() below the one in progress, innermost last
    utils::Vector<Frame, 4> frames_;
    /// The expressions still to walk of the trees in progress
    detail::OperandStack walk_;
    /// The roots still to walk after the trees in progress
    utils::Vector<const ast::Expression*, 8> pending_;
    /// The resolver's limit on open statement scopes, named in the depth error
    static constexpr size_t kResolverStatementDepthLimit = 127;
    /// The deepest statement recursion of the scan; far above what the resolver accepts
    static constexpr size_t kMaxTraversalDepth = 1024;
    /// The statement recursion depth of the scan
    size_t statement_depth_ = 0;
    /// True once the scan stopped at kMaxTraversalDepth
    bool too_deep_ = false;
    GlobalRecord* current_global_ = nullptr;
};

/// The working state of one DependencyGraph::Build.
class DependencyBuildState {
  public:
    DependencyBuildState(const ast::Module& module, diag::List& diagnostics, DependencyGraph& graph)
        : module_(module), diagnostics_(diagnostics), graph_(graph) {}

    bool Run() {
        CollectGlobals();
        {
            ReferenceScanner scanner(names_, diagnostics_, graph_);
            for (auto& global : records_) {
                scanner.Scan(&global);
            }
        }
        if (diagnostics_.ContainsErrors()) {
            return false;
        }
        OrderGlobals();
        return !diagnostics_.ContainsErrors();
    }

  private:
    /// Makes a record per module-scope declaration and declares the first declaration of each
    /// name in module scope.
    void CollectGlobals() {
        const auto& decls = module_.GlobalDeclarations();
        // A node is made after its children, so the declarations mostly have the highest node
        // ids of the module. When their ids increase along the list, as they do unless a
        // transform inserted a declaration, no node can be listed twice.
        uint64_t node_id_count = 0;
        bool ids_increase = true;
        for (auto* decl : decls) {
            ids_increase = ids_increase && decl->node_id.value >= node_id_count;
            node_id_count = std::max(node_id_count, uint64_t{decl->node_id.value} + 1);
        }
        graph_.identifier_bindings.Reserve(node_id_count);

        // Records are referred to by address: they are made in storage that never moves.
        records_.reserve(decls.Length());
        for (auto* decl : decls) {
            GlobalRecord& global = records_.emplace_back(decl);
            global.first = &global;
            const Symbol* symbol = DeclarationName(decl, diagnostics_);
            if (symbol != nullptr && symbol->IsValid()) {
                const size_t index = SymbolIndex(*symbol);
                if (names_.At(index).global == nullptr) {
                    names_.At(index).global = &global;
                    names_.Set(index, decl);
                }
            }
        }
        if (!ids_increase) {
            // The records of one node are next to each other once sorted by node, and in module
            // order among themselves, as their addresses increase along the module's list.
            utils::Vector<GlobalRecord*, 64> sorted;
            sorted.Reserve(records_.size());
            for (auto& global : records_) {
                sorted.Push(&global);
            }
            std::sort(sorted.begin(), sorted.end(),
                      [](const GlobalRecord* a, const GlobalRecord* b) {
                          if (a->node != b->node) {
                              return std::less<const ast::Node*>{}(a->node, b->node);
                          }
                          return std::less<const GlobalRecord*>{}(a, b);
                      });
            for (size_t i = 1; i < sorted.Length(); i++) {
                if (sorted[i]->node == sorted[i - 1]->node) {
                    sorted[i]->first = sorted[i - 1]->first;
                }
            }
        }
    }

    /// Places the directives first, then every other global after the globals it
    /// names, with a depth-first post-order walk that reports cycles.
    void OrderGlobals() {
        for (auto& global : records_) {
            if (global.node->IsAnyOf<ast::Enable, ast::DiagnosticDirective>()) {
                Place(&global);
            }
        }

        for (auto& root : records_) {
            if (root.node->IsAnyOf<ast::Enable, ast::DiagnosticDirective>()) {
                continue;
            }
            if (Enter(&root)) {
                path_.Push(WalkEntry{&root, 0});
                while (!path_.IsEmpty()) {
                    WalkEntry& top = path_.Back();
                    if (top.next < top.global->deps.Length()) {
                        GlobalRecord* dep = top.global->deps[top.next].global;
                        if (Enter(dep)) {
                            path_.Push(WalkEntry{dep, 0});
                        } else {
                            top.next++;
                        }
                        continue;
                    }
                    Place(top.global);
                    top.global->visiting = false;
                    path_.Pop();
                    if (!path_.IsEmpty()) {
                        path_.Back().next++;
                    }
                }
            }
            Place(&root);
        }
    }

    /// Enters `global` when it is neither on the path (a cycle, reported) nor placed.
    /// @returns true when its dependencies must be walked
    bool Enter(GlobalRecord* global) {
        if (global->visiting) {
            ReportDependencyCycle(global);
            return false;
        }
        if (global->first->placed) {
            return false;
        }
        global->visiting = true;
        return true;
    }

    /// Appends the node of `global` to the resolution order unless it is there already.
    void Place(GlobalRecord* global) {
        if (!global->first->placed) {
            global->first->placed = true;
            graph_.resolution_order.Push(global->node);
        }
    }

    /// Reports the cycle that closes at `root`, which is on the path.
    void ReportDependencyCycle(const GlobalRecord* root) {
        size_t start = 0;
        while (start < path_.Length() && path_[start].global != root) {
            start++;
        }
        std::string msg = "cyclic dependency found: ";
        for (size_t i = start; i < path_.Length(); i++) {
            msg += "'" + NameOf(path_[i].global) + "' -> ";
        }
        msg += "'" + NameOf(root) + "'";
        diagnostics_.AddError(diag::System::Resolver, msg, root->node->source);

        // Each global of the path is walking the dependency that leads to the next one; the
        // last one's leads back to `root`.
        for (size_t i = start; i < path_.Length(); i++) {
            const GlobalRecord* from = path_[i].global;
            const Dependency& edge = from->deps[path_[i].next];
            const GlobalRecord* to = edge.global;
            diagnostics_.AddNote(diag::System::Resolver,
                                 DeclarationKindText(from->node, diagnostics_) + " '" +
                                     NameOf(from) + "' references " +
                                     DeclarationKindText(to->node, diagnostics_) + " '" +
                                     NameOf(to) + "' here",
                                 *edge.source);
        }
    }

    std::string NameOf(const GlobalRecord* global) {
        const Symbol* symbol = DeclarationName(global->node, diagnostics_);
        return symbol != nullptr ? symbol->Name() : std::string();
    }

    /// One global of the ordering walk and the index of the dependency it walks
    struct WalkEntry {
        GlobalRecord* global;
        size_t next;
    };

    const ast::Module& module_;
    diag::List& diagnostics_;
    DependencyGraph& graph_;
    /// A record per module-scope declaration, in order
    std::vector<GlobalRecord> records_;
    NameTable names_;
    /// The globals the ordering walk is below, outermost first
    utils::Vector<WalkEntry, 16> path_;
};

}  // namespace

DependencyGraph::DependencyGraph() = default;
DependencyGraph::DependencyGraph(DependencyGraph&&) = default;
DependencyGraph::~DependencyGraph() = default;

bool DependencyGraph::Build(const ast::Module& module,
                            diag::List& diagnostics,
                            DependencyGraph& output) {
    DependencyBuildState state(module, diagnostics, output);
    return state.Run();
}

}  // namespace vesk::resolver
