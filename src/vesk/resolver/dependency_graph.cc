#include "vesk/resolver/dependency_graph.h"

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
#include "vesk/source.h"
#include "vesk/symbol.h"
#include "vesk/utils/block_allocator.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/unique_vector.h"

namespace vesk::resolver {

namespace {

/// One module-scope declaration and the declarations it names.
struct GlobalRecord {
    /// Constructor
    /// @param n the declaration
    explicit GlobalRecord(const ast::Node* n) : node(n) {}

    /// The declaration
    const ast::Node* const node;
    /// The globals this one names, each once, in order of first reference
    utils::Vector<const GlobalRecord*, 8> deps;
};

/// A reference from one global to another.
struct GlobalEdge {
    /// The global that names `to`
    const GlobalRecord* from;
    /// The global named
    const GlobalRecord* to;

    /// @returns true when both ends are the same
    bool operator==(const GlobalEdge& other) const { return from == other.from && to == other.to; }

    /// @returns the hash of the edge
    uint64_t HashCode() const { return utils::HashOf(from, to); }
};

/// Where an edge was first made.
struct EdgeSource {
    /// The source of the first identifier in `from` that names `to`
    Source source;
};

using GlobalMap = utils::Hashmap<Symbol, GlobalRecord*, 16>;
using EdgeMap = utils::Hashmap<GlobalEdge, EdgeSource, 64>;

/// @returns the index of `symbol` in a table indexed by symbol: the invalid symbol has index 0,
/// the others follow it in the order of their values, which are dense within a program
size_t SymbolIndex(Symbol symbol) {
    return symbol.IsValid() ? static_cast<size_t>(symbol.Value()) + 1 : 0;
}

/// SymbolScopes maps symbols to declarations through nested scopes, like utils::ScopeStack, but
/// indexed by the symbol's value, which is dense within a program: a lookup reads one entry
/// instead of probing a table per open scope. Closing a scope undoes its declarations.
class SymbolScopes {
  public:
    /// Opens a new, empty innermost scope.
    void Push() { depth_++; }

    /// Closes the innermost scope, unless it is the outermost one.
    void Pop() {
        if (depth_ == 0) {
            return;
        }
        while (!undo_.empty() && undo_.back().depth == depth_) {
            const Undo& undo = undo_.back();
            bindings_[undo.index] = undo.previous;
            undo_.pop_back();
        }
        depth_--;
    }

    /// Sets `symbol` to `node` in the innermost scope.
    /// @returns what `symbol` was set to in the innermost scope before, or null
    const ast::Node* Set(Symbol symbol, const ast::Node* node) {
        const size_t index = SymbolIndex(symbol);
        if (index >= bindings_.size()) {
            bindings_.resize(index + 1);
        }
        Binding& binding = bindings_[index];
        if (binding.node != nullptr && binding.depth == depth_) {
            const ast::Node* previous = binding.node;
            binding.node = node;
            return previous;
        }
        undo_.push_back(Undo{index, depth_, binding});
        binding = Binding{node, depth_};
        return nullptr;
    }

    /// @returns the declaration of `symbol` in the innermost scope that has one, or null
    const ast::Node* Get(Symbol symbol) const {
        const size_t index = SymbolIndex(symbol);
        return index < bindings_.size() ? bindings_[index].node : nullptr;
    }

  private:
    struct Binding {
        const ast::Node* node = nullptr;
        size_t depth = 0;
    };
    struct Undo {
        size_t index;
        size_t depth;
        Binding previous;
    };
    /// The declaration in force for each symbol value, with the depth of its scope
    std::vector<Binding> bindings_;
    /// The bindings replaced by each open scope, innermost last
    std::vector<Undo> undo_;
    size_t depth_ = 0;
};

/// @returns the symbol that a module-scope declaration declares; the invalid
/// symbol for directives and const assertions
Symbol DeclarationName(const ast::Node* node, diag::List& diagnostics) {
    if (auto* type_decl = node->As<ast::TypeDecl>()) {
        return type_decl->name->symbol;
    }
    if (auto* func = node->As<ast::Function>()) {
        return func->name->symbol;
    }
    if (auto* var = node->As<ast::Variable>()) {
        return var->name->symbol;
    }
    if (node->IsAnyOf<ast::Enable, ast::DiagnosticDirective, ast::ConstAssert>()) {
        return Symbol();
    }
    VESK_INTERNAL_ERROR(Resolver, diagnostics) << "unhandled node type: " << node->TypeInfo().name;
    return Symbol();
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
    /// @param globals the first declaration of each module-scope name
    /// @param diagnostics the list that receives errors and notes
    /// @param graph the output graph
    /// @param edges the references between globals
    ReferenceScanner(const GlobalMap& globals,
                     diag::List& diagnostics,
                     DependencyGraph& graph,
                     EdgeMap& edges)
        : diagnostics_(diagnostics), graph_(graph), edges_(edges) {
        for (auto& entry : globals) {
            scope_stack_.Set(entry.key, entry.value->node);
            const size_t index = SymbolIndex(entry.key);
            if (index >= global_by_symbol_.size()) {
                global_by_symbol_.resize(index + 1, nullptr);
            }
            global_by_symbol_[index] = entry.value;
        }
    }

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
            if (IsExactly<ast::Var>(var)) {
                auto* v = static_cast<const ast::Var*>(var);
                TraverseExpression(v->declared_address_space);
                TraverseExpression(v->declared_access);
            }
            TraverseExpression(var->type.expr);
            TraverseAttributes(var->attributes);
            TraverseExpression(var->initializer);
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
        scope_stack_.Push();
        for (auto* param : func->params) {
            ShadowCheck(param->name->symbol, param);
            Declare(param->name->symbol, param);
        }
        if (func->body) {
            for (auto* stmt : func->body->statements) {
                TraverseStatement(stmt);
            }
        }
        scope_stack_.Pop();
    }

    /// Declares `symbol` as `node` in the innermost scope, reporting a second
    /// declaration of the name in that scope.
    void Declare(Symbol symbol, const ast::Node* node) {
        const ast::Node* previous = scope_stack_.Set(symbol, node);
        if (previous && previous != node) {
            const std::string name = symbol.Name();
            diagnostics_.AddError(diag::System::Resolver, "redeclaration of '" + name + "'",
                                  node->source);
            diagnostics_.AddNote(diag::System::Resolver, "'" + name + "' previously declared here",
                                 previous->source);
        }
    }

    /// Records which declaration `node` hides, if any.
    void ShadowCheck(Symbol symbol, const ast::Node* node) {
        if (const ast::Node* hidden = scope_stack_.Get(symbol)) {
            graph_.hidden_declarations.Add(node, hidden);
        }
    }

    void TraverseAttributes(utils::VectorRef<const ast::Attribute*> attributes) {
        for (auto* attribute : attributes) {
            TraverseAttribute(attribute);
        }
    }

    void TraverseAttribute(const ast::Attribute* attribute) {
        if (auto* binding = attribute->As<ast::BindingAttribute>()) {
            TraverseExpression(binding->expr);
        } else if (auto* builtin = attribute->As<ast::BuiltinAttribute>()) {
            TraverseExpression(builtin->builtin);
        } else if (auto* group = attribute->As<ast::GroupAttribute>()) {
            TraverseExpression(group->expr);
        } else if (auto* id = attribute->As<ast::IdAttribute>()) {
            TraverseExpression(id->expr);
        } else if (auto* location = attribute->As<ast::LocationAttribute>()) {
            TraverseExpression(location->expr);
        } else if (auto* align = attribute->As<ast::StructMemberAlignAttribute>()) {
            TraverseExpression(align->expr);
        } else if (auto* size = attribute->As<ast::StructMemberSizeAttribute>()) {
            TraverseExpression(size->expr);
        } else if (auto* interpolate = attribute->As<ast::InterpolateAttribute>()) {
            TraverseExpression(interpolate->type);
            TraverseExpression(interpolate->sampling);
        } else if (auto* workgroup = attribute->As<ast::WorkgroupAttribute>()) {
            TraverseExpression(workgroup->x);
            TraverseExpression(workgroup->y);
            TraverseExpression(workgroup->z);
        } else if (auto* internal = attribute->As<ast::InternalAttribute>()) {
            for (auto* dependency : internal->dependencies) {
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
    void TraverseExpression(const ast::Expression* root) {
        if (root == nullptr) {
            return;
        }
        // Most roots are a lone literal or a name without template arguments: nothing to walk.
        if (root->Is<ast::LiteralExpression>()) {
            return;
        }
        if (auto* lone = root->As<ast::IdentifierExpression>();
            lone && !lone->identifier->Is<ast::TemplatedIdentifier>()) {
            BindIdentifier(lone->identifier);
            return;
        }

        // One frame per tree list in progress: the expressions of the tree being
        // walked, and the roots still to walk after it.
        struct Frame {
            ast::detail::TraverseStack walk;
            utils::Vector<const ast::Expression*, 8> pending;
        };
        utils::Vector<Frame, 4> frames;
        frames.Push(Frame{});
        frames.Back().pending.Push(root);

        while (!frames.IsEmpty()) {
            Frame& frame = frames.Back();
            if (frame.walk.IsEmpty()) {
                if (frame.pending.IsEmpty()) {
                    frames.Pop();
                } else {
                    frame.walk.Push(ast::detail::TraverseEntry{frame.pending.Pop(), 0});
                }
                continue;
            }

            ast::detail::TraverseEntry entry = frame.walk.Pop();
            const ast::Expression* expr = entry.expr;
            if (expr == nullptr) {
                ast::detail::ReportNullExpression(diagnostics_);
                frame.walk.Clear();
                continue;
            }
            if (auto* ident = expr->As<ast::IdentifierExpression>()) {
                BindIdentifier(ident->identifier);
                if (auto* tmpl = ident->identifier->As<ast::TemplatedIdentifier>()) {
                    for (auto* arg : tmpl->arguments) {
                        frame.pending.Push(arg);
                    }
                }
                continue;  // a name has no operands
            }
            if (!ast::detail::PushOperands(expr, entry.depth + 1, ast::TraverseOrder::LeftToRight,
                                           frame.walk, diagnostics_)) {
                // The walk of this tree ends at an expression it does not know.
                frame.walk.Clear();
                continue;
            }
            // The call's target and the bitcast's type go first, on a frame of their
            // own. `frame` may dangle after the push.
            const ast::Expression* nested = nullptr;
            if (auto* call = expr->As<ast::CallExpression>()) {
                nested = call->target;
            } else if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
                nested = bitcast->type.expr;
            }
            if (auto* lone = nested ? nested->As<ast::IdentifierExpression>() : nullptr;
                lone && !lone->identifier->Is<ast::TemplatedIdentifier>()) {
                // A frame of its own would bind this name next, and do nothing else.
                BindIdentifier(lone->identifier);
            } else if (nested) {
                frames.Push(Frame{});
                frames.Back().pending.Push(nested);
            }
        }
    }

    /// Records what `ident` names.
    void BindIdentifier(const ast::Identifier* ident) {
        const Symbol symbol = ident->symbol;
        if (const ast::Node* found = scope_stack_.Get(symbol)) {
            const size_t index = SymbolIndex(symbol);
            if (index < global_by_symbol_.size()) {
                GlobalRecord* global = global_by_symbol_[index];
                if (global != nullptr && global->node == found) {
                    AddDependency(current_global_, global, ident->source);
                }
            }
            graph_.identifier_bindings.Add(ident, ResolvedIdentifier(found));
            return;
        }
        graph_.identifier_bindings.Add(ident, BuiltinBinding(symbol));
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

    /// Records that `from` names `to`, first at `source`.
    void AddDependency(GlobalRecord* from, const GlobalRecord* to, const Source& source) {
        if (edges_.Add(GlobalEdge{from, to}, EdgeSource{source})) {
            from->deps.Push(to);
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
            if (auto* if_stmt = stmt->As<ast::IfStatement>()) {
                TraverseExpression(if_stmt->condition);
                TraverseStatement(if_stmt->body);
                stmt = if_stmt->else_statement;
                continue;
            }
            TraverseOtherStatement(stmt);
            return;
        }
    }

    void TraverseOtherStatement(const ast::Statement* stmt) {
        if (auto* assign = stmt->As<ast::AssignmentStatement>()) {
            TraverseExpression(assign->lhs);
            TraverseExpression(assign->rhs);
        } else if (auto* compound = stmt->As<ast::CompoundAssignmentStatement>()) {
            TraverseExpression(compound->lhs);
            TraverseExpression(compound->rhs);
        } else if (auto* block = stmt->As<ast::BlockStatement>()) {
            scope_stack_.Push();
            for (auto* s : block->statements) {
                TraverseStatement(s);
            }
            scope_stack_.Pop();
        } else if (auto* break_if = stmt->As<ast::BreakIfStatement>()) {
            TraverseExpression(break_if->condition);
        } else if (auto* call = stmt->As<ast::CallStatement>()) {
            TraverseExpression(call->expr);
        } else if (auto* for_loop = stmt->As<ast::ForLoopStatement>()) {
            scope_stack_.Push();
            TraverseStatement(for_loop->initializer);
            TraverseExpression(for_loop->condition);
            TraverseStatement(for_loop->continuing);
            TraverseStatement(for_loop->body);
            scope_stack_.Pop();
        } else if (auto* inc_dec = stmt->As<ast::IncrementDecrementStatement>()) {
            TraverseExpression(inc_dec->lhs);
        } else if (auto* loop = stmt->As<ast::LoopStatement>()) {
            scope_stack_.Push();
            if (loop->body) {
                for (auto* s : loop->body->statements) {
                    TraverseStatement(s);
                }
            }
            TraverseStatement(loop->continuing);
            scope_stack_.Pop();
        } else if (auto* ret = stmt->As<ast::ReturnStatement>()) {
            TraverseExpression(ret->value);
        } else if (auto* switch_stmt = stmt->As<ast::SwitchStatement>()) {
            TraverseExpression(switch_stmt->condition);
            for (auto* clause : switch_stmt->body) {
                for (auto* selector : clause->selectors) {
                    TraverseExpression(selector->expr);
                }
                TraverseStatement(clause->body);
            }
        } else if (auto* decl = stmt->As<ast::VariableDeclStatement>()) {
            const ast::Variable* var = decl->variable;
            ShadowCheck(var->name->symbol, var);
            if (IsExactly<ast::Var>(var)) {
                auto* v = static_cast<const ast::Var*>(var);
                TraverseExpression(v->declared_address_space);
                TraverseExpression(v->declared_access);
            }
            TraverseExpression(var->type.expr);
            TraverseAttributes(var->attributes);
            TraverseExpression(var->initializer);
            Declare(var->name->symbol, var);
        } else if (auto* loop_while = stmt->As<ast::WhileStatement>()) {
            scope_stack_.Push();
            TraverseExpression(loop_while->condition);
            TraverseStatement(loop_while->body);
            scope_stack_.Pop();
        } else if (auto* assertion = stmt->As<ast::ConstAssert>()) {
            TraverseExpression(assertion->condition);
        } else if (!stmt->IsAnyOf<ast::BreakStatement, ast::ContinueStatement,
                                  ast::DiscardStatement>()) {
            UnhandledNode(stmt);
        }
    }

    void UnhandledNode(const ast::Node* node) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_)
            << "unhandled node type: " << node->TypeInfo().name;
    }

    /// The first declaration of each module-scope name, indexed by SymbolIndex() of the name
    std::vector<GlobalRecord*> global_by_symbol_;
    diag::List& diagnostics_;
    DependencyGraph& graph_;
    EdgeMap& edges_;
    SymbolScopes scope_stack_;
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
            ReferenceScanner scanner(globals_by_name_, diagnostics_, graph_, edges_);
            for (auto* global : declaration_records_) {
                scanner.Scan(global);
            }
        }
        if (diagnostics_.ContainsErrors()) {
            graph_.resolution_order = std::move(placed_.vector);
            return false;
        }
        OrderGlobals();
        graph_.resolution_order = std::move(placed_.vector);
        return !diagnostics_.ContainsErrors();
    }

  private:
    void CollectGlobals() {
        const auto& decls = module_.GlobalDeclarations();
        declaration_records_.Reserve(decls.Length());
        for (auto* decl : decls) {
            GlobalRecord* global = allocator_.Create(decl);
            declaration_records_.Push(global);
            Symbol symbol = DeclarationName(decl, diagnostics_);
            if (symbol.IsValid()) {
                globals_by_name_.Add(symbol, global);
            }
        }
    }

    /// Places the directives first, then every other global after the globals it
    /// names, with a depth-first post-order walk that reports cycles.
    void OrderGlobals() {
        for (auto* global : declaration_records_) {
            if (global->node->IsAnyOf<ast::Enable, ast::DiagnosticDirective>()) {
                placed_.Add(global->node);
            }
        }

        struct WalkEntry {
            const GlobalRecord* global;
            size_t next;
        };
        utils::Vector<WalkEntry, 16> stack;
        for (auto* root : declaration_records_) {
            if (root->node->IsAnyOf<ast::Enable, ast::DiagnosticDirective>()) {
                continue;
            }
            if (TraverseDependencies(root)) {
                stack.Push(WalkEntry{root, 0});
                while (!stack.IsEmpty()) {
                    WalkEntry& top = stack.Back();
                    if (top.next < top.global->deps.Length()) {
                        const GlobalRecord* dep = top.global->deps[top.next];
                        if (TraverseDependencies(dep)) {
                            stack.Push(WalkEntry{dep, 0});
                        } else {
                            top.next++;
                        }
                        continue;
                    }
                    placed_.Add(top.global->node);
                    Leave();
                    stack.Pop();
                    if (!stack.IsEmpty()) {
                        stack.Back().next++;
                    }
                }
            }
            placed_.Add(root->node);
            if (!path_.IsEmpty()) {
                VESK_INTERNAL_ERROR(Resolver, diagnostics_)
                    << "stack not empty after returning from TraverseDependencies()";
                path_.Clear();
            }
            visiting_.Clear();
        }
    }

    /// Enters `global` when it is neither on the path (a cycle, reported) nor placed.
    /// @returns true when its dependencies must be walked
    bool TraverseDependencies(const GlobalRecord* global) {
        if (!visiting_.Add(global)) {
            ReportDependencyCycle(global);
            return false;
        }
        path_.Push(global);
        if (placed_.Contains(global->node)) {
            Leave();
            return false;
        }
        return true;
    }

    /// Drops the last global of the path.
    void Leave() {
        visiting_.Remove(path_.Back());
        path_.Pop();
    }

    void ReportDependencyCycle(const GlobalRecord* root) {
        size_t start = 0;
        while (start < path_.Length() && path_[start] != root) {
            start++;
        }
        std::string msg = "cyclic dependency found: ";
        for (size_t i = start; i < path_.Length(); i++) {
            msg += "'" + NameOf(path_[i]) + "' -> ";
        }
        msg += "'" + NameOf(root) + "'";
        diagnostics_.AddError(diag::System::Resolver, msg, root->node->source);

        for (size_t i = start; i < path_.Length(); i++) {
            const GlobalRecord* from = path_[i];
            const GlobalRecord* to = (i + 1 < path_.Length()) ? path_[i + 1] : path_[start];
            Source source;
            if (const EdgeSource* edge = edges_.Find(GlobalEdge{from, to})) {
                source = edge->source;
            } else {
                VESK_INTERNAL_ERROR(Resolver, diagnostics_)
                    << "failed to find dependency info for edge: '" << NameOf(from) << "' -> '"
                    << NameOf(to) << "'";
            }
            diagnostics_.AddNote(diag::System::Resolver,
                                 DeclarationKindText(from->node, diagnostics_) + " '" +
                                     NameOf(from) + "' references " +
                                     DeclarationKindText(to->node, diagnostics_) + " '" +
                                     NameOf(to) + "' here",
                                 source);
        }
    }

    std::string NameOf(const GlobalRecord* global) {
        return DeclarationName(global->node, diagnostics_).Name();
    }

    const ast::Module& module_;
    diag::List& diagnostics_;
    DependencyGraph& graph_;
    utils::BlockAllocator<GlobalRecord> allocator_;
    GlobalMap globals_by_name_;
    EdgeMap edges_;
    utils::Vector<GlobalRecord*, 64> declaration_records_;
    utils::UniqueVector<const ast::Node*, 64> placed_;
    utils::Vector<const GlobalRecord*, 8> path_;
    utils::Hashset<const GlobalRecord*, 8> visiting_;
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
